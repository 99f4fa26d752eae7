# The project's target conventions. Every flag is a property of the target that needs it: nothing here
# touches the directory or the global scope, so a parent project that adds Orlit inherits none of it.

include(GNUInstallDirs)

# Qt: the one place that names the Qt major version. Targets link ${ORLIT_QT}::Core and ${ORLIT_QT}::Network.
set(ORLIT_QT Qt${ORLIT_QT_MAJOR})

# The warning set, linked privately (build tree only) by every target of the project.
add_library(orlit_warnings INTERFACE)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(orlit_warnings INTERFACE -Wall -Wextra $<$<BOOL:${ORLIT_WERROR}>:-Werror>)
endif()

# Sanitizer and fuzzing instrumentation, as compile and link options of the project's own targets.
set(orlit_instrument_compile "")
set(orlit_instrument_link "")
string(TOLOWER "${ORLIT_SANITIZE}" orlit_sanitize)
if(orlit_sanitize STREQUAL "thread")
    list(APPEND orlit_instrument_compile -fsanitize=thread -fno-omit-frame-pointer)
    list(APPEND orlit_instrument_link -fsanitize=thread)
elseif(orlit_sanitize)
    list(APPEND orlit_instrument_compile -fsanitize=address,undefined -fno-omit-frame-pointer
         -fno-sanitize-recover=undefined)
    list(APPEND orlit_instrument_link -fsanitize=address,undefined)
endif()
if(ORLIT_BUILD_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "ORLIT_BUILD_FUZZ needs clang (configure with -DCMAKE_CXX_COMPILER=clang++)")
    endif()
    # Coverage for everything the fuzzers reach; the fuzzer's main is linked into the fuzz targets only.
    list(APPEND orlit_instrument_compile -fsanitize=fuzzer-no-link)
    list(APPEND orlit_instrument_link -fsanitize=fuzzer-no-link)
endif()
set(ORLIT_INSTRUMENT_LINK_OPTIONS "${orlit_instrument_link}")

# orlit_target_defaults(<target>): C++17 without extensions, position-independent code, hidden symbols, the
# warning set and the chosen instrumentation. Called for every target the project builds.
function(orlit_target_defaults target)
    get_target_property(type ${target} TYPE)
    set_target_properties(${target} PROPERTIES
        CXX_STANDARD 17
        CXX_STANDARD_REQUIRED ON
        CXX_EXTENSIONS OFF
        POSITION_INDEPENDENT_CODE ON
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    if(type STREQUAL "STATIC_LIBRARY")
        target_compile_features(${target} PUBLIC cxx_std_17)
    else()
        target_compile_features(${target} PRIVATE cxx_std_17)
    endif()
    target_link_libraries(${target} PRIVATE $<BUILD_INTERFACE:orlit_warnings>)
    target_compile_options(${target} PRIVATE ${orlit_instrument_compile})
    if(type STREQUAL "STATIC_LIBRARY")
        # Whatever links an instrumented library needs the instrumentation's run-time libraries; the
        # compile flags stay the library's own.
        foreach(option IN LISTS orlit_instrument_link)
            target_link_options(${target} INTERFACE $<BUILD_INTERFACE:${option}>)
        endforeach()
    else()
        target_link_options(${target} PRIVATE ${orlit_instrument_link})
    endif()
endfunction()

# orlit_source_includes(<target> <scope>): the one include root of the sources. Every header of the project
# is included by its path under it, "orlit/platform/vFile.h", inside the tree and in a consumer's code alike;
# installed, the root is the include folder, which holds only orlit/. Which layer may include which is kept
# by the include check (tests/layering/checkIncludes.py) and by the libraries each target links.
function(orlit_source_includes target scope)
    target_include_directories(${target} ${scope}
        $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
endfunction()

# orlit_export_library(<target>): installs the static library with the OrlitTargets export set, under the
# name orlit::<name without the orlit_ prefix> (orlit_core becomes orlit::core, as inside the build).
function(orlit_export_library target)
    string(REGEX REPLACE "^orlit_" "" export_name ${target})
    set_target_properties(${target} PROPERTIES EXPORT_NAME ${export_name})
    set_property(GLOBAL APPEND PROPERTY ORLIT_EXPORTED_LIBRARIES ${target})
endfunction()

# orlit_install_headers(<folder> <header>...): installs public headers of orlit/<folder> under
# include/orlit/<folder>/. Headers not named stay internal; the docs target documents those named here.
function(orlit_install_headers folder)
    list(TRANSFORM ARGN PREPEND ${PROJECT_SOURCE_DIR}/orlit/${folder}/ OUTPUT_VARIABLE headers)
    set_property(GLOBAL APPEND PROPERTY ORLIT_PUBLIC_HEADERS ${headers})
    install(FILES ${headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orlit/${folder})
endfunction()
