# The source's date, SOURCE_DATE_EPOCH (seconds since 1970, UTC), which everything that states a date uses
# instead of the build's clock, so that two builds of one commit make the same files: the copyright year
# and the packages' changelog, orlit-host's build date, the time stamps inside the packages (cpack reads the
# variable). Taken from the environment when set there; otherwise the time of the last commit when the
# source folder is the top of a git work tree (a new commit configures again); otherwise
# ORLIT_RELEASE_EPOCH, the date of the release that is kept in the source (set with the version).
# Sets ORLIT_SOURCE_DATE_EPOCH and defines orlit_source_date(); the environment stays as it was, so that a
# parent project's own dates are its own.
#   orlit_source_date(year "%Y")    # string(TIMESTAMP) of the source's date, in UTC
set(ORLIT_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
if(NOT ORLIT_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    set(orlit_epoch "${ORLIT_RELEASE_EPOCH}")
    find_package(Git QUIET)
    if(GIT_FOUND)
        execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} rev-parse --show-toplevel
                        --git-path logs/HEAD
            OUTPUT_VARIABLE orlit_git OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE orlit_status ERROR_QUIET)
        string(REPLACE "\n" ";" orlit_git "${orlit_git}")
        list(LENGTH orlit_git orlit_lines)
        if(orlit_status EQUAL 0 AND orlit_lines EQUAL 2)
            list(GET orlit_git 0 orlit_top)
            list(GET orlit_git 1 orlit_log)
            get_filename_component(orlit_top "${orlit_top}" REALPATH)
            get_filename_component(orlit_source "${PROJECT_SOURCE_DIR}" REALPATH)
            if(orlit_top STREQUAL orlit_source)
                execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
                    OUTPUT_VARIABLE orlit_commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
                if(orlit_commit MATCHES "^[0-9]+$")
                    set(orlit_epoch ${orlit_commit})
                endif()
                if(NOT IS_ABSOLUTE "${orlit_log}")
                    set(orlit_log "${PROJECT_SOURCE_DIR}/${orlit_log}")
                endif()
                if(EXISTS "${orlit_log}")
                    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${orlit_log}")
                endif()
            endif()
        endif()
    endif()
    set(ORLIT_SOURCE_DATE_EPOCH ${orlit_epoch})
endif()

function(orlit_source_date out format)
    set(was_set OFF)
    if(DEFINED ENV{SOURCE_DATE_EPOCH})
        set(was_set ON)
        set(saved "$ENV{SOURCE_DATE_EPOCH}")
    endif()
    set(ENV{SOURCE_DATE_EPOCH} ${ORLIT_SOURCE_DATE_EPOCH})
    string(TIMESTAMP value "${format}" UTC)
    if(was_set)
        set(ENV{SOURCE_DATE_EPOCH} "${saved}")
    else()
        unset(ENV{SOURCE_DATE_EPOCH})
    endif()
    set(${out} "${value}" PARENT_SCOPE)
endfunction()
