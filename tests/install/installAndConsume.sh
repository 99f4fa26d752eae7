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
test -f "$work/prefix/include/orlit/platform/vFile.h"
cmake -S "$consumer" -B "$work/build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$work/prefix" \
    -DCMAKE_CXX_FLAGS="${ORLIT_CONSUMER_FLAGS:-}" -DCMAKE_EXE_LINKER_FLAGS="${ORLIT_CONSUMER_FLAGS:-}" > "$work/configure.log"
cmake --build "$work/build" > "$work/build.log"
"$work/build/consumer" "$work"
