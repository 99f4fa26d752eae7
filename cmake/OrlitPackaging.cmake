# CPack: a .deb for each install component and one .tar.gz with everything, all named by the Qt variant
# (N is ORLIT_QT_MAJOR, 5 or 6):
#   orlit-qtN                   the plug-in and orlit-host with its manual page
#   liborlit-qtN-dev            libraries, headers, the CMake packages, pkg-config files
#   liborlit-<library>-qtN-0.1  with BUILD_SHARED_LIBS: one package per shared library and soname
#   <package>-dbgsym            the debug symbols of the package's binaries, when the build has them
#   orlit-doc                   with ORLIT_INSTALL_DOCS: the API documentation, for either variant
# The two variants' shared libraries install side by side (their names and sonames differ); their plug-in
# packages and their development packages cannot, as the host fixes the plug-in's path and the headers have
# one place: each conflicts with and replaces the other variant's package by its name, so that installing
# one variant removes the other (dpkg does so for a real package that the new one replaces) instead of
# mixing them. Both provide, conflict with and replace a common name (orlit, liborlit-dev) as well, for
# other variants and the packages of earlier versions, which had these names. The .deb dependencies on
# system libraries are read from the binaries (dpkg-shlibdeps). File times are SOURCE_DATE_EPOCH.
#   cmake --build build --target package     (or: cd build && cpack)

set(CPACK_PACKAGE_NAME orlit)
set(CPACK_PACKAGE_VENDOR "Vesmara makers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Each .deb has its own synopsis, the first line of its description below. CPack's DEB generator puts the
# project's summary before a package's description unless the summary is CPack's default, so it keeps that.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_PACKAGE_HOMEPAGE_URL "${ORLIT_MAKER_WEB_ADDRESS}")
set(CPACK_PACKAGE_CONTACT "${ORLIT_PACKAGE_MAINTAINER}")
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_PACKAGE_FILE_NAME orlit-${PROJECT_VERSION}-qt${ORLIT_QT_MAJOR}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_COMPONENTS_ALL ${ORLIT_INSTALL_COMPONENTS})
# One .deb per component, one .tar.gz of the whole installation.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
# The same modes whatever the umask of the one who packs.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
set(ORLIT_PACKAGE_STRIP_PROGRAM ${CMAKE_STRIP})
set(ORLIT_PACKAGE_OBJCOPY_PROGRAM ${CMAKE_OBJCOPY})
find_program(ORLIT_DPKG_DEB dpkg-deb)
set(ORLIT_PACKAGE_DPKG_DEB ${ORLIT_DPKG_DEB})
# The environment of cpack: the source's date (cmake/OrlitSourceDate.cmake) unless the packer sets another.
configure_file(${PROJECT_SOURCE_DIR}/cmake/OrlitPackageEnvironment.cmake.in
    ${PROJECT_BINARY_DIR}/package/OrlitPackageEnvironment.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/package/OrlitPackageEnvironment.cmake)
# The staged files as Debian ships them (cmake/OrlitPackageStaging.cmake), and the shared libraries' packages
# without CPack's ldconfig scripts (cmake/OrlitPackageFinish.cmake).
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/OrlitPackageStaging.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/OrlitPackageFinish.cmake)

# Debug symbols: a build with debug information (RelWithDebInfo, Debug, or -g in the flags, as from
# dpkg-buildflags) gets a -dbgsym package per package with binaries, whose files CPack strips; any other
# build's binaries are stripped at installation.
string(TOUPPER "${CMAKE_BUILD_TYPE}" orlit_build_type)
if(orlit_build_type MATCHES "^(RELWITHDEBINFO|DEBUG)$" OR " ${CMAKE_CXX_FLAGS} " MATCHES " -g ")
    set(CPACK_STRIP_FILES OFF)
    set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
else()
    set(CPACK_STRIP_FILES ON)
    set(CPACK_DEBIAN_DEBUGINFO_PACKAGE OFF)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ORLIT_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(orlit_qt_variant "Qt ${ORLIT_QT_MAJOR}")
if(ORLIT_QT_MAJOR STREQUAL "5")
    set(orlit_other_qt 6)
else()
    set(orlit_other_qt 5)
endif()

# Each package's description: the synopsis line, then the long description.
set(CPACK_COMPONENT_RUNTIME_DISPLAY_NAME "Orlit plug-in (${orlit_qt_variant})")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${ORLIT_PACKAGE_runtime})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "extension plug-in of the Vesmara simulation host (${orlit_qt_variant})
libsimExtOrlit, loaded by the Vesmara robot-simulation host from its plug-in
folder. It binds itself to the host library, answers the host's questions
about its edition, and in the educational edition checks at most once a day
whether a newer version exists. With orlit-host, a command-line stand-in for
the host that tries the plug-in.
.
This build uses ${orlit_qt_variant}, for a host that uses ${orlit_qt_variant}.")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_PROVIDES orlit)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONFLICTS "orlit, orlit-qt${orlit_other_qt}, orlit-dev")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_REPLACES "orlit, orlit-qt${orlit_other_qt}, orlit-dev")

set(CPACK_COMPONENT_DEVELOPMENT_DISPLAY_NAME "Orlit development files (${orlit_qt_variant})")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${ORLIT_PACKAGE_development})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "development files of Orlit, the Vesmara host family's utility layer
The libraries orlit::core (files, paths, a line archive, folder listing, time,
threads, text and number utilities), orlit::settings (configuration files)
and orlit::update (the update checker), with their headers, the CMake packages
Orlit and Orlit-Qt${ORLIT_QT_MAJOR}, pkg-config files, and the plug-in's C interface header
for hosts.
.
This build uses ${orlit_qt_variant}; its programs use ${orlit_qt_variant} as well.")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_PROVIDES liborlit-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_CONFLICTS "liborlit-dev, liborlit-qt${orlit_other_qt}-dev, orlit-dev")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_REPLACES "liborlit-dev, liborlit-qt${orlit_other_qt}-dev, orlit-dev")
# What the users of the development package compile and link against.
if(ORLIT_QT_MAJOR STREQUAL "5")
    set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "qtbase5-dev, zlib1g-dev")
else()
    set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "qt6-base-dev, zlib1g-dev")
endif()

# The API documentation, with ORLIT_INSTALL_DOCS (the package presets): one package for both Qt variants.
set(CPACK_COMPONENT_DOCUMENTATION_DISPLAY_NAME "Orlit API documentation")
set(CPACK_DEBIAN_DOCUMENTATION_PACKAGE_NAME orlit-doc)
set(CPACK_DEBIAN_DOCUMENTATION_PACKAGE_SECTION doc)
set(CPACK_DEBIAN_DOCUMENTATION_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_DOCUMENTATION_PACKAGE_MULTIARCH foreign)
set(CPACK_DEBIAN_DOCUMENTATION_DESCRIPTION "API documentation of Orlit, the Vesmara host family's utility layer
The HTML reference of the libraries orlit::core, orlit::settings and
orlit::update and of the plug-in's C interface, with a getting-started page
and example programs, for the development packages of either Qt variant.")

# The shared libraries: each package tells dpkg-shlibdeps of other packages what to depend on (its shlibs
# file), and lets dpkg run ldconfig once after it (the trigger).
# (CPack warns of the plug-in, which has no soname, as it should not: a host loads it by its path.) Their
# packages' dependencies on each other come from the components; dpkg-shlibdeps finds the libraries in the
# build folders, where they have no shlibs file yet.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${ORLIT_LIBRARY_FOLDERS})
file(WRITE ${PROJECT_BINARY_DIR}/package/triggers "activate-noawait ldconfig\n")
set(orlit_library_summary_core "files, paths, time, threads, text and number utilities")
set(orlit_library_summary_settings "configuration files and user-settings look-ups")
set(orlit_library_summary_update "the update checker and installation identifiers")
foreach(library IN LISTS ORLIT_LIBRARY_COMPONENTS)
    string(TOUPPER ${library} component)
    set(CPACK_COMPONENT_${component}_DISPLAY_NAME "Orlit shared library orlit_${library} (${orlit_qt_variant})")
    set(CPACK_DEBIAN_${component}_PACKAGE_NAME ${ORLIT_PACKAGE_${library}})
    set(CPACK_DEBIAN_${component}_PACKAGE_SECTION libs)
    set(CPACK_DEBIAN_${component}_DESCRIPTION "Orlit's ${library} library (${orlit_qt_variant})
The shared library orlit_${library} of Orlit, the Vesmara host family's
utility layer: ${orlit_library_summary_${library}}.
.
This build uses ${orlit_qt_variant}.")
    set(CPACK_DEBIAN_${component}_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/package/triggers)
    list(APPEND CPACK_COMPONENT_DEVELOPMENT_DEPENDS ${library})
endforeach()
# orlit_settings and orlit_update build on orlit_core.
if(ORLIT_LIBRARY_COMPONENTS)
    set(CPACK_COMPONENT_SETTINGS_DEPENDS core)
    set(CPACK_COMPONENT_UPDATE_DEPENDS core)
endif()

include(CPack)
