# The built-in update server address (ORLIT_UPDATE_SERVER) follows the rule that the update check applies at
# run time: HTTPS, or plain HTTP to a loopback host only (orlit/update/updateServerAddress.h says why). The
# rule is judged once, by the checker's own code: a small program, orlit_update_server_check, is built from
# orlit/update/updateServerAddress.cpp and the generated orlitBuildSettings.h, and run before anything that
# carries the address is built. A refused address stops the build there with the reason; so "http://127.1",
# "http://0x7f000001" and "http://2130706433" are judged as Qt reads them, alike at build and at run time.
#
# orlit_add_update_server_check(<target>...): builds and runs the check before each <target>. Call it once
# the libraries' targets exist (the program takes their include folders and Qt).
function(orlit_add_update_server_check)
    set(check orlit_update_server_check)
    add_executable(${check}
        ${PROJECT_SOURCE_DIR}/cmake/orlitUpdateServerCheck.cpp
        ${PROJECT_SOURCE_DIR}/orlit/update/updateServerAddress.cpp)
    # A tool of the build: the project's language level and warnings, but no sanitizer or fuzzing
    # instrumentation, whose run-time checks have nothing to say about a build step.
    set_target_properties(${check} PROPERTIES CXX_STANDARD 17 CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF
        RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tools)
    target_compile_options(${check} PRIVATE ${orlit_warning_options})
    # The rule's source as the update library compiles it, static (its export macro empty).
    target_include_directories(${check} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/include)
    target_compile_definitions(${check} PRIVATE ORLIT_UPDATE_STATIC_DEFINE)
    target_link_libraries(${check} PRIVATE orlit::build_settings ${ORLIT_QT}::Core ${ORLIT_QT}::Network)

    # The program is rebuilt when the generated settings change, and then run again.
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/orlit_update_server.checked)
    add_custom_command(OUTPUT ${stamp}
        COMMAND ${check}
        COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
        DEPENDS ${check}
        COMMENT "Checking the built-in update server address"
        VERBATIM)
    add_custom_target(orlit_update_server_checked DEPENDS ${stamp})
    foreach(target IN LISTS ARGN)
        add_dependencies(${target} orlit_update_server_checked)
    endforeach()
endfunction()
