# Install rules (only when ORLIT_INSTALL is on), in components that become the packages:
#   runtime      the plug-in in the plug-in folder (plugin/CMakeLists.txt) and orlit-host with its manual page
#                (host/CMakeLists.txt): the two always come from one build, against one Qt
#   development  the libraries with their public headers (each library names them where it is defined), the
#                CMake packages, the pkg-config files
#   core, settings, update   with BUILD_SHARED_LIBS, each shared library's versioned file, one soname each,
#                on which the development part builds
#   documentation  with ORLIT_INSTALL_DOCS, the API documentation's HTML (docs/CMakeLists.txt)
# Every installed file's package also gets the copyright file and the changelogs.
set(ORLIT_PACKAGE_MAINTAINER "Vesmara makers <packages@vesmara.example>" CACHE STRING
    "Maintainer of the packages, \"name <address>\" (the .deb control files and changelog)")
get_property(orlit_generated_headers GLOBAL PROPERTY ORLIT_GENERATED_HEADERS)

# The packages carry the Qt variant in their names (cmake/OrlitPackaging.cmake), the shared libraries' one
# the library's name and soname: liborlit_core-qt5.so.0.1 is in liborlit-core-qt5-0.1.
set(ORLIT_PACKAGE_runtime orlit-qt${ORLIT_QT_MAJOR})
set(ORLIT_PACKAGE_development liborlit-qt${ORLIT_QT_MAJOR}-dev)
set(ORLIT_INSTALL_COMPONENTS runtime development)
foreach(target IN LISTS orlit_exported)
    string(REGEX REPLACE "^orlit_" "" library ${target})
    install(TARGETS ${target} EXPORT OrlitTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${library} NAMELINK_COMPONENT development)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "SHARED_LIBRARY")
        set(ORLIT_PACKAGE_${library} liborlit-${library}-qt${ORLIT_QT_MAJOR}-${ORLIT_SOVERSION})
        list(APPEND ORLIT_INSTALL_COMPONENTS ${library})
        list(APPEND ORLIT_LIBRARY_COMPONENTS ${library})
        get_target_property(folder ${target} BINARY_DIR)
        list(APPEND ORLIT_LIBRARY_FOLDERS ${folder})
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
endif()
install(EXPORT OrlitTargets NAMESPACE orlit:: DESTINATION ${ORLIT_INSTALL_CMAKEDIR} COMPONENT development)
install(FILES ${PROJECT_BINARY_DIR}/package/${ORLIT_VARIANT_PACKAGE}Config.cmake
              ${PROJECT_BINARY_DIR}/${ORLIT_VARIANT_PACKAGE}ConfigVersion.cmake
        DESTINATION ${ORLIT_INSTALL_CMAKEDIR} COMPONENT development)
install(FILES ${PROJECT_BINARY_DIR}/package/OrlitConfig.cmake ${PROJECT_BINARY_DIR}/OrlitConfigVersion.cmake
        DESTINATION ${ORLIT_INSTALL_GENERIC_CMAKEDIR} COMPONENT development)
install(FILES ${orlit_generated_headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orlit COMPONENT development)
install(CODE "set(ORLIT_PC_TEMPLATES \"${PROJECT_BINARY_DIR}/pkgconfig\")
    set(ORLIT_PC_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/OrlitWritePkgConfig.cmake\")" COMPONENT development)

# The copyright file: the maker's copyright as the about text states it, up to the source's year, and no
# licence yet.
orlit_source_date(ORLIT_COPYRIGHT_YEAR "%Y")
configure_file(${PROJECT_SOURCE_DIR}/cmake/copyright.in ${PROJECT_BINARY_DIR}/package/copyright @ONLY)
foreach(component IN LISTS ORLIT_INSTALL_COMPONENTS)
    install(FILES ${PROJECT_BINARY_DIR}/package/copyright
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${ORLIT_PACKAGE_${component}} COMPONENT ${component})
endforeach()

# The changes: CHANGELOG.md as the upstream changelog, and the packages' own changelog dated by the source
# (SOURCE_DATE_EPOCH), both compressed as packages carry them, in every package's documentation folder.
orlit_source_date(orlit_changelog_date "%a, %d %b %Y %H:%M:%S +0000")
file(WRITE ${PROJECT_BINARY_DIR}/package/changelog.Debian
     "orlit (${PROJECT_VERSION}-1) unstable; urgency=medium\n\n"
     "  * Orlit ${PROJECT_VERSION}; the changes are listed in changelog.gz.\n\n"
     " -- ${ORLIT_PACKAGE_MAINTAINER}  ${orlit_changelog_date}\n")
find_program(ORLIT_GZIP gzip REQUIRED)
set(orlit_changelogs ${PROJECT_BINARY_DIR}/package/changelog.gz ${PROJECT_BINARY_DIR}/package/changelog.Debian.gz)
add_custom_command(OUTPUT ${orlit_changelogs}
    COMMAND ${ORLIT_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/CHANGELOG.md > ${PROJECT_BINARY_DIR}/package/changelog.gz
    COMMAND ${ORLIT_GZIP} -9 -n -c ${PROJECT_BINARY_DIR}/package/changelog.Debian
            > ${PROJECT_BINARY_DIR}/package/changelog.Debian.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_BINARY_DIR}/package/changelog.Debian VERBATIM)
add_custom_target(orlit_changelogs ALL DEPENDS ${orlit_changelogs})
foreach(component IN LISTS ORLIT_INSTALL_COMPONENTS)
    install(FILES ${orlit_changelogs}
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${ORLIT_PACKAGE_${component}} COMPONENT ${component})
endforeach()
