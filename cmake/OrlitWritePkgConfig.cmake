# Run by `cmake --install` (and cpack): writes the pkg-config files from their templates in
# ORLIT_PC_TEMPLATES into <prefix>/<ORLIT_PC_LIBDIR>/pkgconfig, with the prefix of this installation, which
# is known only now (`cmake --install --prefix` chooses it). An archive made by cpack may be unpacked
# anywhere: its files name the prefix by their own place (${pcfiledir}), which pkg-config resolves.
set(orlit_pc_folder "${CMAKE_INSTALL_PREFIX}/${ORLIT_PC_LIBDIR}/pkgconfig")
if(CMAKE_INSTALL_PREFIX MATCHES "/_CPack_Packages/" AND "$ENV{DESTDIR}" STREQUAL "")
    file(RELATIVE_PATH orlit_pc_up "${orlit_pc_folder}" "${CMAKE_INSTALL_PREFIX}")
    string(REGEX REPLACE "/$" "" orlit_pc_up "${orlit_pc_up}")
    set(ORLIT_PC_PREFIX "\${pcfiledir}/${orlit_pc_up}")
else()
    set(ORLIT_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
endif()
file(GLOB orlit_pc_templates "${ORLIT_PC_TEMPLATES}/*.pc.in")
foreach(orlit_pc_template IN LISTS orlit_pc_templates)
    get_filename_component(orlit_pc_name "${orlit_pc_template}" NAME_WLE)
    set(orlit_pc_file "$ENV{DESTDIR}${orlit_pc_folder}/${orlit_pc_name}")
    message(STATUS "Installing: ${orlit_pc_file}")
    configure_file("${orlit_pc_template}" "${orlit_pc_file}" @ONLY)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${orlit_pc_file}")
endforeach()
