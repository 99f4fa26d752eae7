#!/usr/bin/env bash
# One check of the installation that installTree.sh made in WORK (the fixture of these tests), as a
# distributor and a user meet it:
#   contents     what each install component holds, and what stays inside the build
#   archive      the .tar.gz: the installation's files, sorted, owned by root, the same bytes at umask 022
#                and 002
#   cmake        a consumer built with CMake against the installed package (components), and run
#   pkgconfig    a consumer built with pkg-config against the installed files, and run
#   findpackage  find_package's answers for components, for the variant by name and for a project on the
#                other Qt major
#   buildtree    the build tree itself used as Orlit_DIR
# Arguments: CHECK BUILD_DIR WORK CXX_COMPILER QT_MAJOR VERSION
set -euo pipefail
check=$1
build=$(cd "$2" && pwd)
work=$3
cxx=$4
qt_major=$5
version=$6
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
die() { echo "$*"; exit 1; }
[ -d "$work/root" ] || die "no installation in $work (the fixture install_tree makes it)"
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
root=$work/root
other=$((qt_major == 5 ? 6 : 5))
flags=${ORLIT_CONSUMER_FLAGS:-}
scratch=$work/$check
rm -rf "$scratch"
mkdir -p "$scratch"

# list FOLDER: the files and links below FOLDER, as absolute paths of the installation
list() { (cd "$1" && find . -type f -o -type l) | sed 's|^\.||' | sort; }

check_contents() {
    local component
    for component in runtime headers development; do
        [ -d "$work/components/$component" ] || die "no install component $component"
        list "$work/components/$component" > "$scratch/$component.list"
    done
    has() { grep -Eq "$2" "$scratch/$1.list" || die "component $1 lacks $2"; }
    lacks() { ! grep -Eq "$2" "$scratch/$1.list" || die "component $1 holds $(grep -E "$2" "$scratch/$1.list" | head -n 1)"; }
    has runtime '/lib/([^/]+/)?vesmara/plugins/libsimExtOrlit\.so$'
    has runtime '/bin/orlit-host$'
    has runtime '/share/man/man1/orlit-host\.1\.gz$'
    has headers '/include/orlit/util/tt\.h$'
    has headers '/include/orlit/orlitVersion\.h$'
    has headers '/include/orlit/orlitCoreExport\.h$'
    has headers '/include/orlit/plugin/simExtOrlit\.h$'
    has headers '/share/cmake/Orlit/OrlitConfig\.cmake$'
    has development "/lib/([^/]+/)?cmake/Orlit-Qt$qt_major/Orlit-Qt${qt_major}Config\\.cmake\$"
    has development "/lib/([^/]+/)?pkgconfig/orlit-qt$qt_major\\.pc\$"
    has development "/lib/([^/]+/)?pkgconfig/orlit-core-qt$qt_major\\.pc\$"
    has development "/lib/([^/]+/)?liborlit_core-qt$qt_major\\.(a|so)\$"
    # the variant's files name their Qt major: nothing that the other variant's would install as well
    lacks development "/pkgconfig/orlit(-core|-settings|-update)?\\.pc\$|/cmake/Orlit/|/include/"
    # the headers are the same for both variants: no library, no file of a variant
    lacks headers '\.(a|so|pc)$|/lib/'
    # what stays inside: the host binding, the plug-in core library, internal headers, the stand-in host
    local part
    for part in runtime headers development; do
        lacks $part 'hostBinding\.h|hostEntryPoints\.inc|liborlit_plugin|/vLocalPath\.h|/updateAnswer\.h|/aboutText\.h'
        lacks $part 'libvesmara'
    done
    lacks runtime '\.(h|inc|a|pc|cmake)$|liborlit'
    lacks development 'libsimExtOrlit|/bin/|/man1/'
    # every part states the copyright in the machine-readable format, with no licence chosen for Orlit
    local copyright
    for copyright in "$work"/components/*/"$prefix"/share/doc/*/copyright; do
        grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' "$copyright" \
            || die "$copyright is not in the machine-readable format"
        grep -q "^License: all-rights-reserved$" "$copyright" || die "$copyright states no rights"
    done
    [ "$(find "$work"/components/*/"$prefix"/share/doc -name copyright | wc -l)" -ge 3 ] \
        || die "not every component has a copyright file"
    # the installed orlit-host finds the installed plug-in in the plug-in folder (none lies beside it), here
    # against the build's stand-in host library
    [ "$("$root$prefix/bin/orlit-host" --version)" = "orlit-host (Orlit) $version" ] || die "orlit-host --version"
    "$root$prefix/bin/orlit-host" --host-folder "$build/bin" about > "$scratch/about.log" 2>&1 \
        || { cat "$scratch/about.log"; die "the installed orlit-host and plug-in"; }
    grep -q "^About Vesmara$" "$scratch/about.log" || { cat "$scratch/about.log"; die "no about box"; }
    echo "each component holds its files; the installed orlit-host runs the installed plug-in"
}

check_archive() {
    local archive
    archive=$(cd "$work/archive-022" && ls ./*.tar.gz)
    [ "$(echo "$archive" | wc -l)" = 1 ] || die "not one archive: $archive"
    case $archive in *"-qt$qt_major-"*) ;; *) die "$archive does not name its Qt variant" ;; esac
    if grep -q '^BUILD_SHARED_LIBS:BOOL=ON$' "$build/CMakeCache.txt"; then
        case $archive in *-shared-*) ;; *) die "$archive (shared libraries) does not say so" ;; esac
    else
        case $archive in *-static-*) ;; *) die "$archive (static libraries) does not say so" ;; esac
    fi
    cmp "$work/archive-022/$archive" "$work/archive-002/$archive" \
        || die "$archive differs between umask 022 and umask 002"
    tar tzf "$work/archive-022/$archive" > "$scratch/members"
    # sorted as tar --sort=name sorts: the entries of each folder by name, byte by byte
    python3 - "$scratch/members" << 'SORTED' || die "the members of $archive are not sorted by name"
import os, sys
last = {}
for line in open(sys.argv[1], "rb").read().splitlines():
    path = line.rstrip(b"/")
    parent, name = os.path.split(path)
    if parent in last and name <= last[parent]:
        sys.exit(f"{path!r} after {last[parent]!r}")
    last[parent] = name
SORTED
    tar tvzf "$work/archive-022/$archive" > "$scratch/long"
    local owners modes
    owners=$(awk '{print $2}' "$scratch/long" | sort -u | tr '\n' ' ')
    [ "$owners" = "0/0 " ] || [ "$owners" = "root/root " ] || die "$archive has owners $owners"
    modes=$(awk '{print $1}' "$scratch/long" | grep -c 'w.\{1,4\}$' || true)
    [ "$modes" = 0 ] || die "$archive has $modes members writable by group or others"
    # the same files as the installation, below the archive's top folder
    sed 's|^[^/]*/||; /^$/d; /\/$/d' "$scratch/members" | sed 's|^|/|' | sort > "$scratch/archive.list"
    (cd "$root$prefix" && find . -type f -o -type l) | sed 's|^\.||' | sort > "$scratch/root.list"
    diff "$scratch/root.list" "$scratch/archive.list" > "$scratch/diff" \
        || { cat "$scratch/diff"; die "$archive does not hold the installation's files"; }
    echo "$archive: $(wc -l < "$scratch/archive.list") files, sorted, the same bytes at umask 022 and 002"
}

check_cmake() {
    cmake -S "$here/consumer" -B "$scratch/build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
        -DCMAKE_PREFIX_PATH="$root$prefix" -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=BOTH \
        -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" > "$scratch/configure.log" 2>&1 \
        || { cat "$scratch/configure.log"; die "cmake consumer: configure"; }
    grep -q "$root" "$scratch/build/CMakeCache.txt" || die "the consumer did not find the installed package"
    cmake --build "$scratch/build" > "$scratch/build.log" 2>&1 || { cat "$scratch/build.log"; die "cmake consumer"; }
    LD_LIBRARY_PATH=$(dirname "$(find "$root" -name "liborlit_core-qt$qt_major*" | head -n 1)") \
        "$scratch/build/consumer" "$scratch" "$version"
}

check_pkgconfig() {
    # pkg-config reads a copy of the installation (links to its files; the fixture stays as it is) as a system
    # root: its paths get the root's prefix. The copy borrows the system's Qt headers, which it does not hold.
    local sysroot=$scratch/sysroot pc_folder include
    cp -al "$root" "$sysroot"
    pc_folder=$(dirname "$(find "$sysroot" -name "orlit-qt$qt_major.pc" | head -n 1)")
    for include in $(pkg-config --cflags-only-I "Qt${qt_major}Core" "Qt${qt_major}Network" | tr ' ' '\n' | sed -n 's/^-I//p'); do
        [ -e "$sysroot$include" ] || { mkdir -p "$(dirname "$sysroot$include")"; ln -s "$include" "$sysroot$include"; }
    done
    export PKG_CONFIG_SYSROOT_DIR=$sysroot PKG_CONFIG_PATH=$pc_folder
    [ "$(pkg-config --modversion "orlit-qt$qt_major")" = "$version" ] || die "pkg-config: not version $version"
    ! pkg-config --exists "orlit-qt$other" || die "pkg-config finds the other variant, orlit-qt$other"
    # Qt 5 was built for position-independent code only, so its users compile with -fPIC.
    # shellcheck disable=SC2046,SC2086  # the flags are words
    "$cxx" -std=c++17 -fPIC $flags -I"$here/shadow" "$here/consumer/main.cpp" $(pkg-config --cflags "orlit-qt$qt_major") \
        -o "$scratch/consumer" $(pkg-config --libs "orlit-qt$qt_major") || die "pkg-config consumer"
    unset PKG_CONFIG_SYSROOT_DIR PKG_CONFIG_PATH
    # shared libraries in the installation are not on the loader's path
    LD_LIBRARY_PATH=$(dirname "$(find "$root" -name "liborlit_core-qt$qt_major*" | head -n 1)") \
        "$scratch/consumer" "$scratch" "$version"
}

# probe LABEL EXPECTED_STATUS EXPECTED_TEXT [cmake options...]
probe() {
    local label=$1 status=$2 text=$3
    shift 3
    local log=$scratch/probe.log
    rm -rf "$scratch/probe"
    set +e
    cmake -S "$here/probe" -B "$scratch/probe" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
        -DCMAKE_PREFIX_PATH="$root$prefix" "$@" > "$log" 2>&1
    local actual=$?
    set -e
    # the whole log on one line, read before it is searched
    local said
    said=$(tr '\n' ' ' < "$log" | sed 's/  */ /g')
    if [ $((actual != 0)) != "$status" ] || ! grep -qF -- "$text" <<< "$said"; then
        cat "$log"
        die "find_package, $label: expected status $status and \"$text\""
    fi
}

check_findpackage() {
    probe "all components" 0 "Orlit_FOUND=1 Orlit_QT_MAJOR=$qt_major"
    probe "named components" 0 "Orlit_settings_FOUND=TRUE" -DPROBE_COMPONENTS="core;settings;update"
    probe "an unknown component" 1 'Orlit has no component "bogus"; its components are core, settings and update.' \
        -DPROBE_COMPONENTS="core;bogus"
    probe "an unknown optional component" 0 "Orlit_bogus_FOUND=FALSE" -DPROBE_COMPONENTS=core -DPROBE_OPTIONAL=bogus
    probe "Qt $other chosen" 1 "was built against Qt $qt_major, but this project uses Qt $other" \
        -DPROBE_QT_VARIABLE="$other"
    if [ -n "$(find /usr/lib /usr/local/lib -maxdepth 4 -name "Qt${other}CoreConfig.cmake" 2> /dev/null | head -n 1)" ]; then
        probe "Qt $other found" 1 "was built against Qt $qt_major, but this project uses Qt $other" -DPROBE_QT="$other"
    else
        echo "Qt $other is not installed: the consumer that finds it before Orlit is not tried"
    fi
    probe "the same Qt found" 0 "Orlit_FOUND=1" -DPROBE_QT="$qt_major"
    probe "the variant by name" 0 \
        "Orlit-Qt${qt_major}_FOUND=1 Orlit_QT_MAJOR=$qt_major Orlit-Qt${qt_major}_QT_MAJOR=$qt_major" \
        -DPROBE_PACKAGE="Orlit-Qt$qt_major" -DPROBE_COMPONENTS=settings
    probe "the other variant by name" 1 "Could not find a package configuration file provided by \"Orlit-Qt$other\"" \
        -DPROBE_PACKAGE="Orlit-Qt$other"
    echo "find_package answers for components, variants and the other Qt"
}

check_buildtree() {
    cmake -S "$here/consumer" -B "$scratch/build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" -DOrlit_DIR="$build" \
        -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" > "$scratch/configure.log" 2>&1 \
        || { cat "$scratch/configure.log"; die "build tree: configure"; }
    cmake --build "$scratch/build" > "$scratch/build.log" 2>&1 || { cat "$scratch/build.log"; die "build tree"; }
    "$scratch/build/consumer" "$scratch" "$version"
}

case $check in
    contents | archive | cmake | pkgconfig | findpackage | buildtree) "check_$check" ;;
    *) die "unknown check $check" ;;
esac
