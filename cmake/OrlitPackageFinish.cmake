# Run by cpack once it has made the archives (CPACK_POST_BUILD_SCRIPTS): each .tar.gz is made anew with GNU
# tar, its members sorted by name, owned by root, with the modes of a umask of 022 and the time
# SOURCE_DATE_EPOCH, and compressed without a name or time, so that the same files make the same bytes
# whatever the order in which CPack found them and whatever the packer's umask.
foreach(orlit_archive IN LISTS CPACK_PACKAGE_FILES)
    if(NOT orlit_archive MATCHES "\\.tar\\.gz$")
        continue()
    endif()
    set(orlit_tree "${orlit_archive}.tree")
    file(REMOVE_RECURSE "${orlit_tree}")
    file(MAKE_DIRECTORY "${orlit_tree}")
    execute_process(COMMAND ${ORLIT_PACKAGE_TAR} -xzf "${orlit_archive}" -C "${orlit_tree}"
        RESULT_VARIABLE orlit_status)
    if(NOT orlit_status EQUAL 0)
        message(FATAL_ERROR "${ORLIT_PACKAGE_TAR} could not unpack ${orlit_archive}")
    endif()
    file(GLOB orlit_top RELATIVE "${orlit_tree}" "${orlit_tree}/*")
    execute_process(
        COMMAND ${ORLIT_PACKAGE_TAR} --sort=name --owner=0 --group=0 --numeric-owner --mode=u+rwX,go+rX,go-w
                "--mtime=@$ENV{SOURCE_DATE_EPOCH}" --format=gnu -cf - ${orlit_top}
        COMMAND ${ORLIT_PACKAGE_GZIP} -9 -n
        WORKING_DIRECTORY "${orlit_tree}" OUTPUT_FILE "${orlit_archive}" RESULT_VARIABLE orlit_status)
    list(FILTER orlit_status EXCLUDE REGEX "^0$")
    if(orlit_status)
        message(FATAL_ERROR "${ORLIT_PACKAGE_TAR} could not make ${orlit_archive} anew: ${orlit_status}")
    endif()
    file(REMOVE_RECURSE "${orlit_tree}")
endforeach()
