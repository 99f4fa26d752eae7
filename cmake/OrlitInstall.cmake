# Installs the static libraries with their public headers (each library names them where it is defined) and
# a CMake package, so that other programs of the host family can find_package(Orlit) and link orlit::core.
# The plug-in and orlit-host install themselves in plugin/ and host/.
include(CMakePackageConfigHelpers)

set(ORLIT_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Orlit)

get_property(orlit_exported GLOBAL PROPERTY ORLIT_EXPORTED_LIBRARIES)
install(TARGETS ${orlit_exported} EXPORT OrlitTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT OrlitTargets NAMESPACE orlit:: DESTINATION ${ORLIT_INSTALL_CMAKEDIR})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/OrlitConfig.cmake.in
    ${PROJECT_BINARY_DIR}/OrlitConfig.cmake INSTALL_DESTINATION ${ORLIT_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/OrlitConfigVersion.cmake COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/OrlitConfig.cmake ${PROJECT_BINARY_DIR}/OrlitConfigVersion.cmake
        DESTINATION ${ORLIT_INSTALL_CMAKEDIR})
