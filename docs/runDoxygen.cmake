# Runs Doxygen on the configured Doxyfile, looking for Doxygen now rather than when the build was configured:
#   cmake -DORLIT_DOXYFILE=<Doxyfile> -DORLIT_DOCS_OUTPUT=<folder> -DORLIT_DOCS_FILTER=<doxygenFilter.py>
#         [-DORLIT_DOXYGEN_HINT=<doxygen>] [-DORLIT_PYTHON_HINT=<python3>] [-DORLIT_DOCS_STAMP=<file>]
#         -P runDoxygen.cmake
# The HTML goes to <folder>/html. The stamp file is removed first and written again only on success. Exits
# with an error, saying what to install, when Doxygen 1.9 or later or python3 (for the input filter) is
# missing, and when Doxygen fails (with the Doxyfile's WARN_AS_ERROR, on a warning).
cmake_minimum_required(VERSION 3.16)
foreach(variable ORLIT_DOXYFILE ORLIT_DOCS_OUTPUT ORLIT_DOCS_FILTER)
    if(NOT ${variable})
        message(FATAL_ERROR "runDoxygen.cmake: ${variable} is not set")
    endif()
endforeach()
if(ORLIT_DOCS_STAMP)
    file(REMOVE ${ORLIT_DOCS_STAMP})
endif()

set(hints "")
if(ORLIT_DOXYGEN_HINT)
    get_filename_component(hints ${ORLIT_DOXYGEN_HINT} DIRECTORY)
endif()
find_program(doxygen NAMES doxygen HINTS ${hints})
set(version "")
if(doxygen)
    execute_process(COMMAND ${doxygen} --version OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE status)
    string(REGEX MATCH "^[0-9]+\\.[0-9]+(\\.[0-9]+)?" version "${version}")
endif()
if(NOT doxygen)
    set(found "no doxygen was found")
elseif(NOT version OR version VERSION_LESS 1.9)
    set(found "${doxygen} is version ${version}")
endif()
if(found)
    message(FATAL_ERROR "Orlit: the API documentation needs Doxygen 1.9 or later, and ${found}; install it"
                        " (Debian: apt-get install doxygen, the scripts' ORLIT_DOCS_PACKAGES) and build the"
                        " docs target again")
endif()
set(hints "")
if(ORLIT_PYTHON_HINT)
    get_filename_component(hints ${ORLIT_PYTHON_HINT} DIRECTORY)
endif()
find_program(python NAMES python3 HINTS ${hints})
if(NOT python)
    message(FATAL_ERROR "Orlit: the API documentation needs python3 for its input filter; install it"
                        " (Debian: apt-get install python3) and build the docs target again")
endif()

# The configured Doxyfile, with the output folder and the filter's interpreter known only now. Doxygen hands
# the filter command to the shell, so single quotes keep a path with spaces whole.
# Doxygen leaves the pages of a former run in place, so the folder starts empty.
file(REMOVE_RECURSE ${ORLIT_DOCS_OUTPUT}/html)
file(MAKE_DIRECTORY ${ORLIT_DOCS_OUTPUT})
file(WRITE ${ORLIT_DOCS_OUTPUT}/Doxyfile.run "@INCLUDE = \"${ORLIT_DOXYFILE}\"\n"
           "OUTPUT_DIRECTORY = \"${ORLIT_DOCS_OUTPUT}\"\n"
           "INPUT_FILTER = \"'${python}' '${ORLIT_DOCS_FILTER}'\"\n")
execute_process(COMMAND ${doxygen} ${ORLIT_DOCS_OUTPUT}/Doxyfile.run WORKING_DIRECTORY ${ORLIT_DOCS_OUTPUT}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "Orlit: Doxygen failed (${status}); its messages are above")
endif()
if(ORLIT_DOCS_STAMP)
    file(TOUCH ${ORLIT_DOCS_STAMP})
endif()
