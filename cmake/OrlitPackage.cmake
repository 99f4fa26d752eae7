# The CMake packages for the install tree and for this build tree, and the pkg-config files of the install
# tree. The Qt major is in the package's name, Orlit-Qt5 or Orlit-Qt6, which finds that variant only; the
# package Orlit (share/cmake/Orlit, the same file for both variants, with the headers) finds the variant
# that the project's Qt asks for, else whichever is installed. The development files of the two variants
# install side by side. A build tree serves as Orlit_DIR (or Orlit-Qt<major>_DIR) of another project with
# the same targets as the installed package:
#   cmake -S app -B app-build -DOrlit_DIR=$PWD/build
include(CMakePackageConfigHelpers)

set(ORLIT_VARIANT_PACKAGE Orlit-Qt${ORLIT_QT_MAJOR})
set(ORLIT_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/${ORLIT_VARIANT_PACKAGE})
set(ORLIT_INSTALL_GENERIC_CMAKEDIR ${CMAKE_INSTALL_DATADIR}/cmake/Orlit)
get_property(orlit_exported GLOBAL PROPERTY ORLIT_EXPORTED_LIBRARIES)

write_basic_package_version_file(${PROJECT_BINARY_DIR}/OrlitConfigVersion.cmake COMPATIBILITY SameMinorVersion)
configure_file(${PROJECT_BINARY_DIR}/OrlitConfigVersion.cmake
    ${PROJECT_BINARY_DIR}/${ORLIT_VARIANT_PACKAGE}ConfigVersion.cmake COPYONLY)
# The installed Orlit serves both variants and every architecture: its version file checks no pointer size
# (the variant's own package does).
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/OrlitConfigVersion.cmake
    COMPATIBILITY SameMinorVersion ARCH_INDEPENDENT)
set(ORLIT_CONFIG_FOR_BUILD_TREE OFF)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/OrlitConfig.cmake.in
    ${PROJECT_BINARY_DIR}/package/${ORLIT_VARIANT_PACKAGE}Config.cmake INSTALL_DESTINATION ${ORLIT_INSTALL_CMAKEDIR})
# Orlit, installed: chooses the variant (cmake/OrlitPackageAnyQt.cmake).
configure_file(${PROJECT_SOURCE_DIR}/cmake/OrlitPackageAnyQt.cmake ${PROJECT_BINARY_DIR}/package/OrlitConfig.cmake
    COPYONLY)

# The build tree's package: what a parent project builds itself, it does not need, so only a top-level
# build (or one that installs) writes it, under both names.
if(orlit_is_top_level OR ORLIT_INSTALL)
    set(ORLIT_CONFIG_FOR_BUILD_TREE ON)
    foreach(orlit_package_name Orlit ${ORLIT_VARIANT_PACKAGE})
        configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/OrlitConfig.cmake.in
            ${PROJECT_BINARY_DIR}/${orlit_package_name}Config.cmake INSTALL_DESTINATION ${PROJECT_BINARY_DIR}
            INSTALL_PREFIX ${PROJECT_BINARY_DIR})
    endforeach()
    export(TARGETS ${orlit_exported} NAMESPACE orlit:: FILE ${PROJECT_BINARY_DIR}/OrlitTargets.cmake)
endif()

# pkg-config: orlit-core-qtN, orlit-settings-qtN and orlit-update-qtN, one per library, and orlit-qtN for
# all three (N the Qt major: the two variants install side by side, so each file names its variant). A
# static library names what it links in Requires and Libs (its users link it); a shared one keeps that
# private. (Qt 5 was built for position-independent code only: its users compile with -fPIC, which
# pkg-config files may not say.) The files are written here as templates and completed with the prefix when
# installed (cmake/OrlitWritePkgConfig.cmake).
set(orlit_pc_qt Qt${ORLIT_QT_MAJOR})
set(orlit_pc_qt_suffix qt${ORLIT_QT_MAJOR})
if(BUILD_SHARED_LIBS)
    set(orlit_pc_core_requires "${orlit_pc_qt}Core")
    set(orlit_pc_core_libs "")
    set(orlit_pc_update_requires "orlit-core-${orlit_pc_qt_suffix} = ${PROJECT_VERSION}, ${orlit_pc_qt}Network")
    set(orlit_pc_update_private "Requires.private: zlib\n")
else()
    set(orlit_pc_core_requires "${orlit_pc_qt}Core")
    set(orlit_pc_core_libs " -pthread")
    foreach(library IN LISTS CMAKE_DL_LIBS)
        string(APPEND orlit_pc_core_libs " -l${library}")
    endforeach()
    set(orlit_pc_update_requires "orlit-core-${orlit_pc_qt_suffix} = ${PROJECT_VERSION}, ${orlit_pc_qt}Network, zlib")
    set(orlit_pc_update_private "")
endif()
# Templates of an earlier configuration (other names) are not installed.
file(GLOB orlit_pc_old ${PROJECT_BINARY_DIR}/pkgconfig/*.pc.in)
if(orlit_pc_old)
    file(REMOVE ${orlit_pc_old})
endif()
# orlit_write_pc(<name> <summary> <requires> <cflags> <libs> [extra text])
function(orlit_write_pc name summary requires cflags libs)
    set(text "prefix=@ORLIT_PC_PREFIX@\nlibdir=\${prefix}/${CMAKE_INSTALL_LIBDIR}\n")
    string(APPEND text "includedir=\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}\n\n")
    string(APPEND text "Name: ${name}\nDescription: ${summary}\nVersion: ${PROJECT_VERSION}\n")
    string(APPEND text "URL: ${ORLIT_MAKER_WEB_ADDRESS}\nRequires: ${requires}\n${ARGN}")
    if(NOT cflags STREQUAL "")
        string(APPEND text "Cflags:${cflags}\n")
    endif()
    if(NOT libs STREQUAL "")
        string(APPEND text "Libs:${libs}\n")
    endif()
    file(WRITE ${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc.in "${text}")
endfunction()
set(orlit_static_define "")
if(NOT BUILD_SHARED_LIBS)
    set(orlit_static_define " -DORLIT_CORE_STATIC_DEFINE")
endif()
orlit_write_pc(orlit-core-${orlit_pc_qt_suffix} "Orlit's utility layer: files, paths, time, threads, text and number utilities"
    "${orlit_pc_core_requires}" " -I\${includedir}${orlit_static_define}"
    " -L\${libdir} -lorlit_core-${orlit_pc_qt_suffix}${orlit_pc_core_libs}")
set(orlit_static_define "")
if(NOT BUILD_SHARED_LIBS)
    set(orlit_static_define " -DORLIT_SETTINGS_STATIC_DEFINE")
endif()
orlit_write_pc(orlit-settings-${orlit_pc_qt_suffix} "Orlit's configuration files and user-settings look-ups"
    "orlit-core-${orlit_pc_qt_suffix} = ${PROJECT_VERSION}" "${orlit_static_define}" " -L\${libdir} -lorlit_settings-${orlit_pc_qt_suffix}")
set(orlit_static_define "")
if(NOT BUILD_SHARED_LIBS)
    set(orlit_static_define " -DORLIT_UPDATE_STATIC_DEFINE")
endif()
orlit_write_pc(orlit-update-${orlit_pc_qt_suffix} "Orlit's update checker and installation identifiers" "${orlit_pc_update_requires}"
    "${orlit_static_define}" " -L\${libdir} -lorlit_update-${orlit_pc_qt_suffix}" "${orlit_pc_update_private}")
# orlit-qt5 or orlit-qt6: all of Orlit, found only where the development files of that Qt variant are.
orlit_write_pc(orlit-${orlit_pc_qt_suffix} "Orlit built against Qt ${ORLIT_QT_MAJOR} (all of its libraries)"
    "orlit-settings-${orlit_pc_qt_suffix} = ${PROJECT_VERSION}, orlit-update-${orlit_pc_qt_suffix} = ${PROJECT_VERSION}"
    "" "")
