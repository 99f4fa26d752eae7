# CPack: one .tar.gz with everything the installation holds, to unpack anywhere (its pkg-config files find
# their prefix from their own place), named by the Qt variant and the kind of libraries:
#   orlit-0.1.0-qt5-static-Linux-x86_64.tar.gz     (qt6, shared: the other variants)
# The Debian packages are made from debian/ (dpkg-buildpackage), not by CPack. The binaries in the archive
# are stripped; its members are sorted, owned by root, with the same modes whatever the packer's umask and
# the time SOURCE_DATE_EPOCH (cmake/OrlitPackageFinish.cmake).
#   cmake --build build --target package     (or: cd build && cpack)

set(CPACK_PACKAGE_NAME orlit)
set(CPACK_PACKAGE_VENDOR "Vesmara makers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${ORLIT_MAKER_WEB_ADDRESS}")
set(CPACK_PACKAGE_CONTACT "${ORLIT_PACKAGE_MAINTAINER}")
set(CPACK_GENERATOR TGZ)
set(CPACK_SOURCE_GENERATOR "")
if(BUILD_SHARED_LIBS)
    set(orlit_library_kind shared)
else()
    set(orlit_library_kind static)
endif()
set(CPACK_PACKAGE_FILE_NAME
    orlit-${PROJECT_VERSION}-qt${ORLIT_QT_MAJOR}-${orlit_library_kind}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_COMPONENTS_ALL ${ORLIT_INSTALL_COMPONENTS})
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
set(CPACK_STRIP_FILES ON)
# The same modes whatever the umask of the one who packs.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
find_program(ORLIT_TAR NAMES gtar tar)
find_program(ORLIT_GZIP gzip REQUIRED)
set(ORLIT_PACKAGE_TAR ${ORLIT_TAR})
set(ORLIT_PACKAGE_GZIP ${ORLIT_GZIP})
# The environment of cpack: the source's date (cmake/OrlitSourceDate.cmake) unless the packer sets another.
configure_file(${PROJECT_SOURCE_DIR}/cmake/OrlitPackageEnvironment.cmake.in
    ${PROJECT_BINARY_DIR}/package/OrlitPackageEnvironment.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/package/OrlitPackageEnvironment.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/OrlitPackageFinish.cmake)

include(CPack)
