# Install rules (only when ORLIT_INSTALL is on), in components that become the packages (debian/control
# names the same packages):
#   runtime      the plug-in in the plug-in folder (plugin/CMakeLists.txt) and orlit-host with its manual page
#                (host/CMakeLists.txt): the two always come from one build, against one Qt
#   headers      the public headers and the CMake package Orlit, which chooses the variant: the same files
#                for both Qt variants (liborlit-common-dev)
#   development  the variant's libraries for linking, its CMake package Orlit-QtN and its pkg-config files
#   core, settings, update   with BUILD_SHARED_LIBS, each shared library's versioned file, one soname each,
#                on which the development part builds
#   documentation  with ORLIT_INSTALL_DOCS, the API documentation's HTML (docs/CMakeLists.txt) and the
#                sources of its example programs
# Every installed file's package also gets the copyright file and the changelogs. Folders that the
# installation makes get the same modes whatever the umask of the one who installs.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
set(ORLIT_PACKAGE_MAINTAINER "Vesmara makers <packages@vesmara.example>" CACHE STRING
    "Maintainer of the packages, \"name <address>\" (the packages' changelog)")
get_property(orlit_generated_headers GLOBAL PROPERTY ORLIT_GENERATED_HEADERS)

# The packages carry the Qt variant in their names (cmake/OrlitPackaging.cmake), the shared libraries' one
# the library's name and soname: liborlit_core-qt5.so.0.1 is in liborlit-core-qt5-0.1.
set(ORLIT_PACKAGE_runtime orlit-qt${ORLIT_QT_MAJOR})
set(ORLIT_PACKAGE_development liborlit-qt${ORLIT_QT_MAJOR}-dev)
set(ORLIT_PACKAGE_headers liborlit-common-dev)
set(ORLIT_INSTALL_COMPONENTS runtime headers development)
foreach(target IN LISTS orlit_exported)
    string(REGEX REPLACE "^orlit_" "" library ${target})
    install(TARGETS ${target} EXPORT OrlitTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${library} NAMELINK_COMPONENT development)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "SHARED_LIBRARY")
        set(ORLIT_PACKAGE_${library} liborlit-${library}-qt${ORLIT_QT_MAJOR}-${ORLIT_SOVERSION})
        list(APPEND ORLIT_INSTALL_COMPONENTS ${library})
    endif()
endforeach()
# The API documentation (docs/CMakeLists.txt, with ORLIT_INSTALL_DOCS): the same for both Qt variants.
# Registered with doc-base, which lists it for documentation browsers; the registration names the folder
# as a package installs it, under /usr.
if(ORLIT_INSTALL_DOCS)
    set(ORLIT_PACKAGE_documentation orlit-doc)
    list(APPEND ORLIT_INSTALL_COMPONENTS documentation)
    if(IS_ABSOLUTE "${ORLIT_INSTALL_DOCSDIR}")
        set(orlit_docs_folder "${ORLIT_INSTALL_DOCSDIR}")
    else()
        set(orlit_docs_folder "/usr/${ORLIT_INSTALL_DOCSDIR}")
    endif()
    file(WRITE ${PROJECT_BINARY_DIR}/package/orlit-doc.doc-base
         "Document: orlit-doc\nTitle: Orlit API documentation\nAuthor: Vesmara makers\n"
         "Abstract: The reference of Orlit's libraries orlit::core, orlit::settings and orlit::update and of\n"
         " the plug-in's C interface, with a getting-started page and example programs.\n"
         "Section: Programming/C++\n\nFormat: HTML\nIndex: ${orlit_docs_folder}/index.html\n"
         "Files: ${orlit_docs_folder}/*.html\n")
    install(FILES ${PROJECT_BINARY_DIR}/package/orlit-doc.doc-base DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc-base
            RENAME orlit-doc COMPONENT documentation)
    # The example programs of the getting-started page, with the output the page shows, beside the HTML.
    get_filename_component(orlit_examples_folder "${ORLIT_INSTALL_DOCSDIR}" DIRECTORY)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/examples/ DESTINATION ${orlit_examples_folder}/examples
            COMPONENT documentation)
endif()
install(EXPORT OrlitTargets NAMESPACE orlit:: DESTINATION ${ORLIT_INSTALL_CMAKEDIR} COMPONENT development)
install(FILES ${PROJECT_BINARY_DIR}/package/${ORLIT_VARIANT_PACKAGE}Config.cmake
              ${PROJECT_BINARY_DIR}/${ORLIT_VARIANT_PACKAGE}ConfigVersion.cmake
        DESTINATION ${ORLIT_INSTALL_CMAKEDIR} COMPONENT development)
install(FILES ${PROJECT_BINARY_DIR}/package/OrlitConfig.cmake ${PROJECT_BINARY_DIR}/package/OrlitConfigVersion.cmake
        DESTINATION ${ORLIT_INSTALL_GENERIC_CMAKEDIR} COMPONENT headers)
install(FILES ${orlit_generated_headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orlit COMPONENT headers)
install(CODE "set(ORLIT_PC_TEMPLATES \"${PROJECT_BINARY_DIR}/pkgconfig\")
    set(ORLIT_PC_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/OrlitWritePkgConfig.cmake\")" COMPONENT development)

# The copyright file of the packages (debian/copyright, in the machine-readable format): the maker's
# copyright, no licence chosen yet, and the licences of what Doxygen adds to the API documentation.
foreach(component IN LISTS ORLIT_INSTALL_COMPONENTS)
    install(FILES ${PROJECT_SOURCE_DIR}/debian/copyright
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${ORLIT_PACKAGE_${component}} COMPONENT ${component})
endforeach()

# The changes: CHANGELOG.md as the upstream changelog and debian/changelog as the packages' own, both
# compressed as packages carry them, in every package's documentation folder.
find_program(ORLIT_GZIP gzip REQUIRED)
set(orlit_changelogs ${PROJECT_BINARY_DIR}/package/changelog.gz ${PROJECT_BINARY_DIR}/package/changelog.Debian.gz)
add_custom_command(OUTPUT ${orlit_changelogs}
    COMMAND ${ORLIT_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/CHANGELOG.md > ${PROJECT_BINARY_DIR}/package/changelog.gz
    COMMAND ${ORLIT_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/debian/changelog
            > ${PROJECT_BINARY_DIR}/package/changelog.Debian.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/debian/changelog VERBATIM)
add_custom_target(orlit_changelogs ALL DEPENDS ${orlit_changelogs})
foreach(component IN LISTS ORLIT_INSTALL_COMPONENTS)
    install(FILES ${orlit_changelogs}
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${ORLIT_PACKAGE_${component}} COMPONENT ${component})
endforeach()
