# Run by cpack once it has made the packages (CPACK_POST_BUILD_SCRIPTS); mends what CPack's DEB generator
# makes otherwise than Debian does, then makes the package anew with dpkg-deb, its file times kept
# (SOURCE_DATE_EPOCH) and its owners root:
#   .deb    CPack gives a package with shared libraries under /usr/lib a postinst and a postrm that call
#           ldconfig; the libraries' packages have dpkg's ldconfig trigger instead (OrlitPackaging.cmake),
#           so those two scripts are taken out again
#   .ddeb   (the -dbgsym packages) md5sums names each file by its path inside the package, as dpkg reads
#           it, not by CPack's staging path; the debug files are not executable; the documentation folder
#           is a link to the one of the package whose symbols it holds, which the -dbgsym package depends on
foreach(orlit_package IN LISTS CPACK_PACKAGE_FILES)
    if(NOT orlit_package MATCHES "\\.d?deb$")
        continue()
    endif()
    set(orlit_tree "${orlit_package}.tree")
    file(REMOVE_RECURSE "${orlit_tree}")
    execute_process(COMMAND ${ORLIT_PACKAGE_DPKG_DEB} --raw-extract "${orlit_package}" "${orlit_tree}"
        RESULT_VARIABLE orlit_status)
    if(NOT orlit_status EQUAL 0)
        message(FATAL_ERROR "dpkg-deb --raw-extract ${orlit_package} failed")
    endif()
    set(orlit_changed OFF)
    foreach(orlit_script postinst postrm)
        set(orlit_file "${orlit_tree}/DEBIAN/${orlit_script}")
        if(EXISTS "${orlit_file}")
            file(STRINGS "${orlit_file}" orlit_lines)
            list(FILTER orlit_lines EXCLUDE REGEX
                "^(#!/bin/sh|set -e|if \\[ \"\\$1\" = \"(configure|remove)\" \\]; then|[ \t]*ldconfig|fi)?$")
            if(NOT orlit_lines)
                file(REMOVE "${orlit_file}")
                set(orlit_changed ON)
            endif()
        endif()
    endforeach()
    if(orlit_package MATCHES "\\.ddeb$")
        execute_process(COMMAND ${ORLIT_PACKAGE_DPKG_DEB} --field "${orlit_package}" Package
            OUTPUT_VARIABLE orlit_name OUTPUT_STRIP_TRAILING_WHITESPACE)
        string(REGEX REPLACE "-dbgsym$" "" orlit_owner "${orlit_name}")
        file(MAKE_DIRECTORY "${orlit_tree}/usr/share/doc")
        file(CREATE_LINK "${orlit_owner}" "${orlit_tree}/usr/share/doc/${orlit_name}" SYMBOLIC)
        file(GLOB_RECURSE orlit_files LIST_DIRECTORIES false RELATIVE "${orlit_tree}" "${orlit_tree}/usr/*")
        list(SORT orlit_files)
        set(orlit_sums "")
        foreach(orlit_file IN LISTS orlit_files)
            if(NOT IS_SYMLINK "${orlit_tree}/${orlit_file}")
                file(MD5 "${orlit_tree}/${orlit_file}" orlit_sum)
                string(APPEND orlit_sums "${orlit_sum}  ${orlit_file}\n")
                file(CHMOD "${orlit_tree}/${orlit_file}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ
                     WORLD_READ)
            endif()
        endforeach()
        file(WRITE "${orlit_tree}/DEBIAN/md5sums" "${orlit_sums}")
        set(orlit_changed ON)
    endif()
    if(orlit_changed)
        execute_process(COMMAND ${ORLIT_PACKAGE_DPKG_DEB} --root-owner-group -Zxz --build "${orlit_tree}"
                                "${orlit_package}"
            RESULT_VARIABLE orlit_status OUTPUT_QUIET)
        if(NOT orlit_status EQUAL 0)
            message(FATAL_ERROR "dpkg-deb --build ${orlit_package} failed")
        endif()
    endif()
    file(REMOVE_RECURSE "${orlit_tree}")
endforeach()
