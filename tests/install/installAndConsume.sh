#!/usr/bin/env bash
# Installs the project from BUILD into a fresh prefix, then configures, builds and runs a consumer that finds
# it with find_package(Orlit). Arguments: BUILD_DIR CONSUMER_SOURCE_DIR CXX_COMPILER
set -euo pipefail
build=$1
consumer=$2
cxx=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/orlit-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" > "$work/install.log"
# The plug-in, the stand-in host, the static libraries and their headers are all installed.
for file in bin/orlit-host include/orlit/platform/vFile.h include/orlit/platform/vQtCompat.h include/orlit/util/tt.h include/orlit/update/updateCheck.h \
            include/orlit/plugin/simExtOrlit.h include/orlit/plugin/pluginEntryPoints.inc \
            include/orlit/plugin/hostBinding.h include/orlit/plugin/hostEntryPoints.inc; do
    test -f "$work/prefix/$file" || { echo "not installed: $file"; exit 1; }
done
# Internal headers stay out, and nothing but headers lands in the include folder.
for file in include/orlit/platform/vLocalPath.h include/orlit/update/updateAnswer.h include/orlit/plugin/aboutText.h; do
    test ! -e "$work/prefix/$file" || { echo "internal header installed: $file"; exit 1; }
done
others=$(find "$work/prefix/include" -type f ! -name '*.h' ! -name '*.inc')
[ -z "$others" ] || { echo "not a header: $others"; exit 1; }
for name in libsimExtOrlit.* liborlit_core.a liborlit_update.a liborlit_plugin.a; do
    found=$(find "$work/prefix" -name "$name" | head -n 1)
    [ -n "$found" ] || { echo "not installed: $name"; exit 1; }
done
cmake -S "$consumer" -B "$work/build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$work/prefix" \
    -DCMAKE_CXX_FLAGS="${ORLIT_CONSUMER_FLAGS:-}" -DCMAKE_EXE_LINKER_FLAGS="${ORLIT_CONSUMER_FLAGS:-}" > "$work/configure.log"
cmake --build "$work/build" > "$work/build.log"
"$work/build/consumer" "$work"
