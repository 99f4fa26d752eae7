# The project's target conventions. Every flag is a property of the target that needs it: nothing here
# touches the directory or the global scope, so a parent project that adds Orlit inherits none of it.

include(GNUInstallDirs)

# Qt: the one place that names the Qt major version. Targets link ${ORLIT_QT}::Core and ${ORLIT_QT}::Network.
set(ORLIT_QT Qt${ORLIT_QT_MAJOR})

# The warning set, a private compile option of every target of the project (never part of a library's
# interface, so neither the installed package nor the build tree's export names it).
set(orlit_warning_options "")
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    set(orlit_warning_options -Wall -Wextra $<$<BOOL:${ORLIT_WERROR}>:-Werror>)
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

# The source and build folders are named relative to themselves in the debug information and in __FILE__,
# so that two builds of one commit in different folders make the same binaries.
set(orlit_prefix_map_options "")
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT CMAKE_CXX_COMPILER_VERSION VERSION_LESS 8
   OR CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND NOT CMAKE_CXX_COMPILER_VERSION VERSION_LESS 10)
    # gcc takes the last map that matches: the build folder, often inside the source folder, comes last.
    set(orlit_prefix_map_options -ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)
endif()

# orlit_target_defaults(<target>): C++17 without extensions, position-independent code, hidden symbols, the
# warning set, the chosen instrumentation, and boost::lexical_cast in the classic locale (no digit grouping
# whatever global C++ locale a process sets; the same for every target of the project, so that all of its
# instantiations agree). Called for every target the project builds.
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
    if(type MATCHES "^(STATIC|SHARED)_LIBRARY$")
        target_compile_features(${target} PUBLIC cxx_std_17)  # the public headers need C++17
    else()
        target_compile_features(${target} PRIVATE cxx_std_17)
    endif()
    target_compile_options(${target} PRIVATE ${orlit_warning_options} ${orlit_instrument_compile}
        ${orlit_prefix_map_options})
    target_compile_definitions(${target} PRIVATE BOOST_LEXICAL_CAST_ASSUME_C_LOCALE)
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

# orlit_export_library(<target>): a library of the package, orlit::<name without the orlit_ prefix>
# (orlit_core becomes orlit::core, as inside the build). It gets its export header orlit/orlit<Name>Export.h
# with the macro ORLIT_<NAME>_EXPORT that marks its public interface: shared, the library exports what the
# macro marks and nothing else, with a SOVERSION; static, the macro is empty and every symbol stays hidden.
# Its file carries the Qt major, as the two builds have two ABIs: liborlit_core-qt5.so.0.1, liborlit_core-qt6.a.
function(orlit_export_library target)
    include(GenerateExportHeader)
    string(REGEX REPLACE "^orlit_" "" export_name ${target})
    string(SUBSTRING ${export_name} 0 1 first)
    string(TOUPPER ${first} first)
    string(SUBSTRING ${export_name} 1 -1 rest)
    set(header ${PROJECT_BINARY_DIR}/include/orlit/orlit${first}${rest}Export.h)
    generate_export_header(${target} BASE_NAME ${target} EXPORT_FILE_NAME ${header})
    target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/include>)
    string(TOUPPER ${target} macro_base)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
        target_compile_definitions(${target} PUBLIC ${macro_base}_STATIC_DEFINE)
    endif()
    set_target_properties(${target} PROPERTIES EXPORT_NAME ${export_name} VERSION ${PROJECT_VERSION}
        SOVERSION ${ORLIT_SOVERSION} OUTPUT_NAME ${target}-qt${ORLIT_QT_MAJOR})
    if(type STREQUAL "SHARED_LIBRARY" AND NOT APPLE)
        # The build tree's RUNPATH (where a library finds the one it builds on) relative to the library,
        # $ORIGIN/../util: an absolute one would make the file, and its build ID, depend on the folder it was
        # built in. Installed, the library has no RUNPATH.
        set_target_properties(${target} PROPERTIES BUILD_RPATH_USE_ORIGIN ON)
        # Every exported symbol carries the library's version node (ORLIT_CORE_QT5_0.1): a program linked
        # against it binds to this library's definitions, not to a same-named one of another library that
        # defines its symbols with versions as well.
        string(TOUPPER "${target}_QT${ORLIT_QT_MAJOR}_${ORLIT_SOVERSION}" node)
        set(script ${PROJECT_BINARY_DIR}/exports/${target}.map)
        file(WRITE ${script} "${node} {\n  global:\n    *;\n};\n")
        target_link_options(${target} PRIVATE LINKER:--version-script=${script})
        set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
    endif()
    set_property(GLOBAL APPEND PROPERTY ORLIT_EXPORTED_LIBRARIES ${target})
    set_property(GLOBAL APPEND PROPERTY ORLIT_GENERATED_HEADERS ${header})
endfunction()

# orlit_add_static_copy(<target>): orlit::<name>_static, the library as a static library with every symbol
# hidden, for the plug-in and orlit-host (which carry their own copy whatever the package's libraries are)
# and for the tests of internal steps. When the library is static already it is that library; when it is
# shared, a second static library is built from the same sources with the same settings, linking the static
# copies of the libraries it builds on. Call it once every library's sources are known.
function(orlit_add_static_copy target)
    string(REGEX REPLACE "^orlit_" "orlit::" alias ${target})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
        add_library(${alias}_static ALIAS ${target})
        return()
    endif()
    set(copy ${target}_static)
    get_target_property(sources ${target} SOURCES)
    get_target_property(shared_only ${target} ORLIT_SHARED_ONLY_SOURCES)
    if(shared_only)
        list(REMOVE_ITEM sources ${shared_only})
    endif()
    add_library(${copy} STATIC ${sources})
    add_library(${alias}_static ALIAS ${copy})
    foreach(property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FEATURES LINK_OPTIONS
            INTERFACE_INCLUDE_DIRECTORIES INTERFACE_COMPILE_DEFINITIONS INTERFACE_COMPILE_FEATURES
            INTERFACE_LINK_OPTIONS AUTOMOC CXX_STANDARD CXX_STANDARD_REQUIRED CXX_EXTENSIONS
            POSITION_INDEPENDENT_CODE C_VISIBILITY_PRESET CXX_VISIBILITY_PRESET VISIBILITY_INLINES_HIDDEN)
        get_target_property(value ${target} ${property})
        if(NOT value STREQUAL "value-NOTFOUND")
            set_property(TARGET ${copy} PROPERTY ${property} "${value}")
        endif()
    endforeach()
    # Everything the library links, private parts included (a static library passes them on), with the
    # libraries of the project replaced by their static copies.
    get_target_property(links ${target} LINK_LIBRARIES)
    list(TRANSFORM links REPLACE "^(orlit::(core|settings|update))$" "\\1_static")
    target_link_libraries(${copy} PUBLIC ${links})
    string(TOUPPER ${target} macro_base)
    target_compile_definitions(${copy} PUBLIC ${macro_base}_STATIC_DEFINE)
    foreach(option IN LISTS orlit_instrument_link)
        target_link_options(${copy} INTERFACE $<BUILD_INTERFACE:${option}>)
    endforeach()
endfunction()

# orlit_install_headers(<folder> <header>...): installs public headers of orlit/<folder> under
# include/orlit/<folder>/. Headers not named stay internal; the docs target documents those named here.
# Installed with the headers part, the same for both Qt variants, and only when Orlit installs
# (ORLIT_INSTALL).
function(orlit_install_headers folder)
    list(TRANSFORM ARGN PREPEND ${PROJECT_SOURCE_DIR}/orlit/${folder}/ OUTPUT_VARIABLE headers)
    set_property(GLOBAL APPEND PROPERTY ORLIT_PUBLIC_HEADERS_${folder} ${headers})
    set_property(GLOBAL APPEND PROPERTY ORLIT_PUBLIC_HEADERS ${headers})
    if(ORLIT_INSTALL)
        install(FILES ${headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orlit/${folder} COMPONENT headers)
    endif()
endfunction()

# orlit_exclude_from_all(<folder>): takes every target defined in <folder> and the folders below it out of the
# default build, so that a parent project builds only what it links (and what that needs).
function(orlit_exclude_from_all folder)
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        set_property(TARGET ${target} PROPERTY EXCLUDE_FROM_ALL ON)
    endforeach()
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    foreach(subfolder IN LISTS subfolders)
        orlit_exclude_from_all(${subfolder})
    endforeach()
endfunction()
