# Runs one example program and compares what it prints with the expected output:
#   cmake -DPROGRAM=<program> [-DARGUMENTS=<arguments>] -DEXPECTED=<file.out> -P runExample.cmake
# Fails when the program fails or its standard output differs from the file; prints both then.
execute_process(COMMAND ${PROGRAM} ${ARGUMENTS} RESULT_VARIABLE status OUTPUT_VARIABLE output
                ERROR_VARIABLE errors)
file(READ ${EXPECTED} expected)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ${ARGUMENTS} failed (${status}):\n${output}${errors}")
endif()
if(NOT output STREQUAL expected)
    message(FATAL_ERROR "${PROGRAM} ${ARGUMENTS} printed\n${output}\ninstead of (${EXPECTED})\n${expected}")
endif()
