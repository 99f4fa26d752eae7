#!/usr/bin/env bash
# Installs a built tree into a scratch prefix and checks that every function its installed headers declare
# is defined where a consumer looks for it: for each library (core, settings, update), a program that takes
# the address of each declared function is linked against that library alone, through its find_package
# component; for the plug-in's C interface, each declared entry point is among the plug-in's exported
# symbols. The declarations are read by clang (declaredFunctions.py).
# Arguments: BUILD_DIR CXX_COMPILER QT_MAJOR CLANGXX NM
set -euo pipefail
build=$(cd "$1" && pwd)
cxx=$2
qt_major=$3
clangxx=$4
nm=$5
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/orlit-declarations-XXXXXX")
trap 'rm -rf "$work"' EXIT
die() { echo "$*"; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" > "$work/install.log" 2>&1 || { cat "$work/install.log"; die "install"; }
include=$prefix/include
qt_flags=$(pkg-config --cflags "Qt${qt_major}Core" "Qt${qt_major}Network")

# declare COMPONENT LAYER...: the names and the consumer of the headers of the layers, in $work/generated.
mkdir -p "$work/generated"
declare_functions() {
    local component=$1 headers=() layer
    shift
    for layer in "$@"; do
        headers+=("$include"/orlit/"$layer"/*.h)
    done
    # shellcheck disable=SC2086  # the flags are words
    python3 "$here/declaredFunctions.py" "$clangxx" "$work/generated/$component.names" \
        "$work/generated/$component.cpp" "${headers[@]}" -- -I"$include" $qt_flags \
        || die "$component: the declarations could not be read"
    echo "$component: $(wc -l < "$work/generated/$component.names") functions declared"
}
declare_functions core util platform
declare_functions settings settings
declare_functions update update
declare_functions plugin plugin

# ---- Each library alone -------------------------------------------------------------------------------------
components="core;settings;update"
cmake -S "$here/everyDeclaration" -B "$work/consumer" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_PREFIX_PATH="$prefix" -DORLIT_GENERATED_DIR="$work/generated" -DORLIT_COMPONENTS="$components" \
    > "$work/configure.log" 2>&1 || { cat "$work/configure.log"; die "the consumers did not configure"; }
# shared, the libraries that a library needs are found beside it
libraries=$(dirname "$(find "$prefix" -name 'liborlit_core-qt*' | head -n 1)")
failed=0
for component in ${components//;/ }; do
    if ! cmake --build "$work/consumer" --target "every_$component" > "$work/$component.log" 2>&1; then
        grep -E "undefined reference|undefined symbol|Undefined symbols|error:" "$work/$component.log" | head -n 20
        echo "orlit_$component lacks functions that its installed headers declare"
        failed=1
        continue
    fi
    LD_LIBRARY_PATH="$libraries${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" DYLD_LIBRARY_PATH="$libraries" \
        "$work/consumer/every_$component" || die "every_$component did not run"
done

# ---- The plug-in's entry points -------------------------------------------------------------------------------
plugin=$(find "$prefix" -name 'libsimExtOrlit.*' | head -n 1)
[ -n "$plugin" ] || die "the plug-in is not installed"
if [ "$(uname)" = Darwin ]; then
    "$nm" -gU "$plugin" | awk '{print $NF}' | sed 's/^_//' | sort -u > "$work/plugin.defined"
else
    "$nm" -D --defined-only "$plugin" | awk '{print $NF}' | sort -u > "$work/plugin.defined"
fi
missing=$(cut -f1 "$work/generated/plugin.names" | sort -u | comm -23 - "$work/plugin.defined")
if [ -n "$missing" ]; then
    echo "the plug-in does not export these entry points of its header: $missing"
    failed=1
fi
[ "$failed" = 0 ] || exit 1
echo "every declared function is defined by the library that installs its header"
