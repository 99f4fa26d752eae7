# CPack: a .deb for each install component (orlit: the plug-in; orlit-dev: libraries, headers, CMake and
# pkg-config files, orlit-host; liborlit<ABI>: the shared libraries when BUILD_SHARED_LIBS is on) and one
# .tar.gz with everything. The .deb dependencies on system libraries are read from the binaries
# (dpkg-shlibdeps); orlit-dev depends on orlit of the same version and on the development packages that its
# users compile against.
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
set(CPACK_STRIP_FILES ON)
# One .deb per component, one .tar.gz of the whole installation.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)

# Each package's description: the synopsis line, then the long description.
set(CPACK_COMPONENT_RUNTIME_DISPLAY_NAME "Orlit plug-in")
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "extension plug-in of the Vesmara simulation host
libsimExtOrlit, loaded by the Vesmara robot-simulation host from its plug-in
folder. It binds itself to the host library, answers the host's questions
about its edition, and in the educational edition checks at most once a day
whether a newer version exists.")
set(CPACK_COMPONENT_DEVELOPMENT_DISPLAY_NAME "Orlit development files")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "development files of Orlit, the Vesmara host family's utility layer
The libraries orlit::core (files, paths, a line archive, folder listing, time,
threads, text and number utilities), orlit::settings (configuration files)
and orlit::update (the update checker), with their headers, a CMake package
(find_package(Orlit)), pkg-config files, the plug-in's C interface header for
hosts, and orlit-host, a command-line stand-in for the host that tries the
plug-in.")
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)
set(CPACK_COMPONENT_LIBRARIES_DISPLAY_NAME "Orlit shared libraries")
set(CPACK_DEBIAN_LIBRARIES_DESCRIPTION "shared libraries of Orlit, the Vesmara host family's utility layer
The shared libraries orlit_core, orlit_settings and orlit_update, for the
programs of the Vesmara host family that link them.")
if(BUILD_SHARED_LIBS)
    list(APPEND CPACK_COMPONENT_DEVELOPMENT_DEPENDS libraries)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ORLIT_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${ORLIT_PACKAGE_runtime})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${ORLIT_PACKAGE_development})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_LIBRARIES_PACKAGE_NAME ${ORLIT_PACKAGE_libraries})
set(CPACK_DEBIAN_LIBRARIES_PACKAGE_SECTION libs)
# The shared libraries' package tells dpkg-shlibdeps of other packages what to depend on, and lets dpkg run
# ldconfig once after it (the trigger).
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
file(WRITE ${PROJECT_BINARY_DIR}/package/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_LIBRARIES_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/package/triggers)
# What the users of the development package compile and link against.
if(ORLIT_QT_MAJOR STREQUAL "5")
    set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "qtbase5-dev, zlib1g-dev")
else()
    set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "qt6-base-dev, zlib1g-dev")
endif()

include(CPack)
