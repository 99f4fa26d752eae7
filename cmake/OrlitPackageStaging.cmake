# Run by cpack once the files are installed into its staging folder and before it packs them
# (CPACK_PRE_BUILD_SCRIPTS): the binaries as Debian ships them.
#   static libraries   stripped of their debug information, deterministically (Debian ships no debug
#                      symbols for them; their users' programs get their own)
#   every ELF file     without the compiler's .comment and the empty .note sections, which a program never
#                      reads; the debug symbols themselves go to the -dbgsym packages, taken by CPack after
#                      this script, or are stripped at installation (CPACK_STRIP_FILES)
file(GLOB_RECURSE orlit_staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(orlit_file IN LISTS orlit_staged)
    if(IS_SYMLINK "${orlit_file}")
        continue()
    endif()
    file(READ "${orlit_file}" orlit_magic LIMIT 8 HEX)
    if(orlit_magic STREQUAL "213c617263683e0a")  # "!<arch>\n"
        set(orlit_command ${ORLIT_PACKAGE_STRIP_PROGRAM} --strip-debug --enable-deterministic-archives
            --remove-section=.comment --remove-section=.note "${orlit_file}")
    elseif(orlit_magic MATCHES "^7f454c46")  # ELF
        set(orlit_command ${ORLIT_PACKAGE_OBJCOPY_PROGRAM} --remove-section=.comment --remove-section=.note
            "${orlit_file}")
    else()
        continue()
    endif()
    execute_process(COMMAND ${orlit_command} RESULT_VARIABLE orlit_status ERROR_VARIABLE orlit_error)
    if(NOT orlit_status EQUAL 0)
        message(FATAL_ERROR "${orlit_command}: ${orlit_error}")
    endif()
endforeach()
