# Included before project(): sets the environment's CFLAGS, CXXFLAGS and LDFLAGS that project() reads into
# the first configuration of a build folder (later configurations keep the cache and read none of them).
#   CPPFLAGS                preprocessor flags (-D_FORTIFY_SOURCE=2, -Wdate-time), put in front of CFLAGS and
#                           CXXFLAGS, which CMake would otherwise ignore
#   ORLIT_DPKG_BUILDFLAGS   ON: every one of CFLAGS, CXXFLAGS, CPPFLAGS and LDFLAGS that the environment does
#                           not set comes from dpkg-buildflags (a package build outside dpkg-buildpackage, which
#                           sets them itself), with DEB_BUILD_MAINT_OPTIONS=hardening=+all when that is unset:
#                           PIE, stack protector, _FORTIFY_SOURCE, RELRO and bindnow
option(ORLIT_DPKG_BUILDFLAGS
       "Take the compiler and linker flags that the environment does not set from dpkg-buildflags" OFF)
if(ORLIT_DPKG_BUILDFLAGS AND NOT DEFINED CACHE{CMAKE_CXX_FLAGS})
    find_program(ORLIT_DPKG_BUILDFLAGS_PROGRAM dpkg-buildflags)
    if(NOT ORLIT_DPKG_BUILDFLAGS_PROGRAM)
        message(FATAL_ERROR "ORLIT_DPKG_BUILDFLAGS needs dpkg-buildflags (Debian package dpkg-dev)")
    endif()
    if(NOT DEFINED ENV{DEB_BUILD_MAINT_OPTIONS})
        set(ENV{DEB_BUILD_MAINT_OPTIONS} "hardening=+all")
    endif()
    foreach(orlit_flags CFLAGS CXXFLAGS CPPFLAGS LDFLAGS)
        if(NOT DEFINED ENV{${orlit_flags}})
            execute_process(COMMAND ${ORLIT_DPKG_BUILDFLAGS_PROGRAM} --get ${orlit_flags}
                OUTPUT_VARIABLE orlit_value OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE orlit_status)
            if(NOT orlit_status EQUAL 0)
                message(FATAL_ERROR "dpkg-buildflags --get ${orlit_flags} failed: ${orlit_status}")
            endif()
            set(ENV{${orlit_flags}} "${orlit_value}")
        endif()
    endforeach()
endif()
if(NOT "$ENV{CPPFLAGS}" STREQUAL "" AND NOT DEFINED CACHE{CMAKE_CXX_FLAGS})
    set(ENV{CFLAGS} "$ENV{CPPFLAGS} $ENV{CFLAGS}")
    set(ENV{CXXFLAGS} "$ENV{CPPFLAGS} $ENV{CXXFLAGS}")
endif()
# Optimised builds (Release, RelWithDebInfo, MinSizeRel) of the project's own sources check buffer sizes
# with _FORTIFY_SOURCE=2, the level of Debian's dpkg-buildflags, when their flags choose no level of their
# own: the builds of the tests, which make and check packages too, then hold what the packages hold. The
# macro is undefined first, as a compiler may predefine it; Debug builds stay without it (glibc warns about
# it without optimisation).
if(DEFINED CACHE{CMAKE_CXX_FLAGS})
    set(orlit_flags "$CACHE{CMAKE_CXX_FLAGS}")
else()
    set(orlit_flags "$ENV{CXXFLAGS}")
endif()
if(NOT orlit_flags MATCHES "_FORTIFY_SOURCE")
    set(orlit_fortify "$<AND:$<OR:$<CONFIG:Release>,$<CONFIG:RelWithDebInfo>,$<CONFIG:MinSizeRel>>,$<PLATFORM_ID:Linux>>")
    add_compile_options("$<${orlit_fortify}:-U_FORTIFY_SOURCE>" "$<${orlit_fortify}:-D_FORTIFY_SOURCE=2>")
endif()
