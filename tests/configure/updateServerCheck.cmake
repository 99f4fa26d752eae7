# cmake -DORLIT_SOURCE_DIR=<source> -DSCRATCH_DIR=<folder> -DCHECK_PROGRAM=<orlit_update_server_check>
#       -DQT_MAJOR=<5|6> -DGENERATOR=<generator> [-DCXX_COMPILER=<compiler>] [-DLAUNCHER=<launcher>]
#       -P updateServerCheck.cmake
# The build's check of its built-in update server address is the update check's own rule: first the built
# check program on the spellings that a second parser would judge otherwise (Qt reads 127.1, 0x7f000001 and
# 2130706433 as 127.0.0.1) and one address of each verdict; then a project built in a scratch folder, whose
# build stops at the check with the reason for a plain-HTTP address and goes on once the address is
# loopback.

set(failures "")
# <address>|<expected: ok, http (plain HTTP beyond loopback) or no (no http(s) base address)>
set(cases
    "http://127.1|ok"
    "http://0x7f000001|ok"
    "http://2130706433:8000|ok"
    "http://0x7f.0.0.1|ok"
    "https://updates.vesmara.example|ok"
    "http://[::1]:8080|ok"
    "http://127.0.0.1@evil.example|http"
    "http://2130706431|http"  # 126.255.255.255, the address below 127.0.0.0, as one number
    "http://updates.vesmara.example|http"
    "ftp://127.0.0.1|no"
    "https://host/?x=1|no"
    "|no")
foreach(row IN LISTS cases)
    string(FIND "${row}" "|" bar REVERSE)
    string(SUBSTRING "${row}" 0 ${bar} address)
    math(EXPR after "${bar} + 1")
    string(SUBSTRING "${row}" ${after} -1 expected)
    execute_process(COMMAND ${CHECK_PROGRAM} "${address}" RESULT_VARIABLE result ERROR_VARIABLE reason)
    if(result EQUAL 0 AND reason STREQUAL "")
        set(got ok)
    elseif(result EQUAL 1 AND reason MATCHES "is plain HTTP to a host that is not loopback")
        set(got http)
    elseif(result EQUAL 1 AND reason MATCHES "is no http:// or https:// base address")
        set(got no)
    else()
        set(got "exit ${result}, \"${reason}\"")
    endif()
    if(NOT got STREQUAL expected)
        string(APPEND failures "  \"${address}\": expected ${expected}, got ${got}\n")
    endif()
endforeach()
if(failures)
    message(FATAL_ERROR "orlit_update_server_check:\n${failures}")
endif()

# A project configured with a plain-HTTP address: the build stops at the check, before the plug-in, and
# says why; with a loopback address in a spelling that only Qt's reading accepts, it goes on.
file(REMOVE_RECURSE "${SCRATCH_DIR}")
set(options -G "${GENERATOR}" -DORLIT_QT_MAJOR=${QT_MAJOR} -DORLIT_BUILD_TESTS=OFF -DORLIT_INSTALL=OFF)
if(CXX_COMPILER)
    list(APPEND options -DCMAKE_CXX_COMPILER=${CXX_COMPILER})
endif()
if(LAUNCHER)
    list(APPEND options -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER})
endif()
# As many build jobs as CMAKE_BUILD_PARALLEL_LEVEL asks for, else one per core.
if(DEFINED ENV{CMAKE_BUILD_PARALLEL_LEVEL} AND NOT "$ENV{CMAKE_BUILD_PARALLEL_LEVEL}" STREQUAL "")
    set(jobs $ENV{CMAKE_BUILD_PARALLEL_LEVEL})
else()
    cmake_host_system_information(RESULT jobs QUERY NUMBER_OF_LOGICAL_CORES)
endif()

function(build_with address target out_result out_log)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -S ${ORLIT_SOURCE_DIR} -B ${SCRATCH_DIR} ${options}
                -DORLIT_UPDATE_SERVER=${address}
        RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "configuring with ORLIT_UPDATE_SERVER=${address} failed:\n${out}${err}")
    endif()
    execute_process(
        COMMAND ${CMAKE_COMMAND} --build ${SCRATCH_DIR} --target ${target} --parallel ${jobs}
        RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    set(${out_result} ${result} PARENT_SCOPE)
    set(${out_log} "${out}${err}" PARENT_SCOPE)
endfunction()

build_with(http://updates.vesmara.example simExtOrlit result log)
string(REGEX REPLACE "[ \n]+" " " flat "${log}")
if(result EQUAL 0)
    file(REMOVE_RECURSE "${SCRATCH_DIR}")
    message(FATAL_ERROR "building with a plain-HTTP update server succeeded:\n${log}")
endif()
set(reason "ORLIT_UPDATE_SERVER: the update server address \"http://updates.vesmara.example\" is plain HTTP ")
string(APPEND reason "to a host that is not loopback; accepted are https:// addresses, and http:// to ")
string(APPEND reason "127.0.0.0/8, ::1 or localhost.")
string(FIND "${flat}" "${reason}" found)
if(found EQUAL -1)
    file(REMOVE_RECURSE "${SCRATCH_DIR}")
    message(FATAL_ERROR "the build failed without the reason:\n${log}")
endif()
# the plug-in is not made: the check comes first
file(GLOB plugin "${SCRATCH_DIR}/bin/libsimExtOrlit.*")
if(plugin OR log MATCHES "Linking CXX shared library [^ \n]*simExtOrlit")
    file(REMOVE_RECURSE "${SCRATCH_DIR}")
    message(FATAL_ERROR "the plug-in was made although the check stopped the build:\n${log}")
endif()

build_with(http://0x7f000001:8000 orlit_update_server_checked result log)
file(REMOVE_RECURSE "${SCRATCH_DIR}")
if(NOT result EQUAL 0)
    message(FATAL_ERROR "building with ORLIT_UPDATE_SERVER=http://0x7f000001:8000 failed:\n${log}")
endif()
