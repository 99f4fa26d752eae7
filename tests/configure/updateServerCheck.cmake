# cmake -DORLIT_SOURCE_DIR=<source> -DSCRATCH_DIR=<folder> -P updateServerCheck.cmake
# The update server addresses that a build may carry, as a table through orlit_update_server_problem; then
# one configure of the project with a plain-HTTP server address that must stop with the reason.
include(${ORLIT_SOURCE_DIR}/cmake/OrlitUpdateServer.cmake)

set(failures "")
# <address>|<expected: ok, http (plain HTTP beyond loopback) or no (no http(s) base address)>
set(cases
    # accepted
    "https://updates.vesmara.example|ok"
    "HTTPS://Updates.Example:8443/base|ok"
    "http://127.0.0.1:8000|ok"
    "http://127.255.3.4|ok"
    "http://localhost:9|ok"
    "http://LocalHost|ok"
    "http://[::1]:8080|ok"
    "http://user@127.0.0.1|ok"
    # plain HTTP beyond loopback
    "http://updates.vesmara.example|http"
    "HTTP://updates.vesmara.example|http"
    "http://128.0.0.1|http"
    "http://10.0.0.1:80/x|http"
    "http://127.0.0.1.example|http"
    "http://localhost.example|http"
    "http://[::2]|http"
    "http://127.0.0.1@evil.example|http"
    # not an http(s) base address
    "ftp://127.0.0.1|no"
    "updates.vesmara.example|no"
    "https://|no"
    "https://host/?x=1|no"
    "https://host#f|no"
    "|no")
foreach(row IN LISTS cases)
    string(FIND "${row}" "|" bar REVERSE)
    string(SUBSTRING "${row}" 0 ${bar} address)
    math(EXPR after "${bar} + 1")
    string(SUBSTRING "${row}" ${after} -1 expected)
    orlit_update_server_problem("${address}" problem)
    if(problem STREQUAL "")
        set(got ok)
    elseif(problem MATCHES "is plain HTTP to a host that is not loopback")
        set(got http)
    elseif(problem MATCHES "is no http:// or https:// base address")
        set(got no)
    else()
        set(got "unexpected text: ${problem}")
    endif()
    if(NOT got STREQUAL expected)
        string(APPEND failures "  \"${address}\": expected ${expected}, got ${got}\n")
    endif()
endforeach()
if(failures)
    message(FATAL_ERROR "orlit_update_server_problem:\n${failures}")
endif()

# The project's configure stops at the check, before it looks for any package.
file(REMOVE_RECURSE "${SCRATCH_DIR}")
execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${ORLIT_SOURCE_DIR} -B ${SCRATCH_DIR}
            -DORLIT_UPDATE_SERVER=http://updates.vesmara.example
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(REMOVE_RECURSE "${SCRATCH_DIR}")
string(REGEX REPLACE "[ \n]+" " " err "${err}")  # CMake wraps the message
if(result EQUAL 0)
    message(FATAL_ERROR "configuring with a plain-HTTP update server succeeded:\n${out}${err}")
endif()
set(reason "ORLIT_UPDATE_SERVER: \"http://updates.vesmara.example\" is plain HTTP to a host that is not loopback, ")
string(APPEND reason "which would send the installation's identifiers in clear text")
string(FIND "${err}" "${reason}" found)
if(found EQUAL -1)
    message(FATAL_ERROR "configure failed without the reason:\n${err}")
endif()
