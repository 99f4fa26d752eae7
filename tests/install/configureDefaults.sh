#!/usr/bin/env bash
# What a configuration takes from its environment, one fresh build folder per row: the build type when none
# is given, CPPFLAGS in front of both compilers' flags, dpkg-buildflags' hardening flags with
# ORLIT_DPKG_BUILDFLAGS (and the environment's own flags kept), and the source's date that the archive's
# files get: SOURCE_DATE_EPOCH, the last commit's time, or without git the release date kept in the source.
# Arguments: SOURCE_DIR CXX_COMPILER
set -euo pipefail
source_dir=$(cd "$1" && pwd)
cxx=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/orlit-configure-XXXXXX")
trap 'rm -rf "$work"' EXIT
die() { echo "$*"; exit 1; }
unset CFLAGS CXXFLAGS CPPFLAGS LDFLAGS DEB_BUILD_MAINT_OPTIONS SOURCE_DATE_EPOCH CMAKE_BUILD_TYPE

# A copy of the sources without git: the tracked and untracked files of the working tree.
plain=$work/plain-source
mkdir -p "$plain"
(cd "$source_dir" && git ls-files -z --cached --others --exclude-standard | xargs -0 -r cp --parents -t "$plain") \
    || die "could not copy the sources"
release_epoch=$(sed -n 's/^set(ORLIT_RELEASE_EPOCH \([0-9]*\))$/\1/p' "$source_dir/CMakeLists.txt")
[ -n "$release_epoch" ] || die "no ORLIT_RELEASE_EPOCH in CMakeLists.txt"
commit_epoch=$(git -C "$source_dir" log -1 --format=%ct)

# row NAME SOURCE "ENV=VALUE..." "cmake options" CACHE_OR_FILE PATTERN...
#   each PATTERN (grep -E) must match the line of the cache variable (CMakeCache.txt) or the file named
fails=0
row() {
    local name=$1 src=$2 environment=$3 options=$4 where=$5
    shift 5
    local build=$work/$name
    # shellcheck disable=SC2086  # the environment and options are words
    if ! env $environment cmake -S "$src" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" -DORLIT_BUILD_TESTS=OFF \
        $options > "$build.log" 2>&1; then
        cat "$build.log"
        echo "$name: configure failed"
        fails=$((fails + 1))
        return
    fi
    local text pattern
    text=$(cat "$build/$where")
    for pattern in "$@"; do
        grep -qE -- "$pattern" <<< "$text" || { echo "$name: $where lacks $pattern"; fails=$((fails + 1)); }
    done
}

row no-build-type "$source_dir" "" "" CMakeCache.txt '^CMAKE_BUILD_TYPE:STRING=Release$'
row build-type-kept "$source_dir" "" "-DCMAKE_BUILD_TYPE=Debug" CMakeCache.txt '^CMAKE_BUILD_TYPE:STRING=Debug$'
row cppflags "$source_dir" "CPPFLAGS=-DORLIT_PROBE_CPP CXXFLAGS=-O1 CFLAGS=-Os" "" CMakeCache.txt \
    '^CMAKE_CXX_FLAGS:STRING=-DORLIT_PROBE_CPP -O1$' '^CMAKE_C_FLAGS:STRING=-DORLIT_PROBE_CPP -Os$'
row dpkg-buildflags "$source_dir" "" "-DORLIT_DPKG_BUILDFLAGS=ON" CMakeCache.txt \
    '^CMAKE_CXX_FLAGS:STRING=.*-D_FORTIFY_SOURCE=2.*-fstack-protector-strong' \
    '^CMAKE_MODULE_LINKER_FLAGS:STRING=.*-z,relro.*-z,now' '^CMAKE_EXE_LINKER_FLAGS:STRING=.*-z,now'
row dpkg-buildflags-kept "$source_dir" "CXXFLAGS=-O1 LDFLAGS=-Wl,--as-needed" "-DORLIT_DPKG_BUILDFLAGS=ON" \
    CMakeCache.txt '^CMAKE_CXX_FLAGS:STRING=.*-D_FORTIFY_SOURCE=2 -O1$' \
    '^CMAKE_SHARED_LINKER_FLAGS:STRING=-Wl,--as-needed$'
row epoch-from-environment "$source_dir" "SOURCE_DATE_EPOCH=86400" "" package/OrlitPackageEnvironment.cmake \
    'set\(ENV\{SOURCE_DATE_EPOCH\} "86400"\)'
row epoch-from-git "$source_dir" "" "" package/OrlitPackageEnvironment.cmake \
    "set\\(ENV\\{SOURCE_DATE_EPOCH\\} \"$commit_epoch\"\\)"
row epoch-without-git "$plain" "" "" package/OrlitPackageEnvironment.cmake \
    "set\\(ENV\\{SOURCE_DATE_EPOCH\\} \"$release_epoch\"\\)"
[ "$fails" -eq 0 ] || die "$fails finding(s)"
echo "every row configured as expected"
