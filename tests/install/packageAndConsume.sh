#!/usr/bin/env bash
# Makes the packages of a configured and built tree with cpack and checks them as a distributor and a user
# would: what each package holds, stripped binaries with their symbols in -dbgsym packages, lintian, then,
# installed into a scratch root with dpkg -x, a consumer built against that root with CMake (components) and
# with pkg-config; find_package's answers for components, for the variant by name and for a consumer on the
# other Qt major; and the build tree itself used as Orlit_DIR.
# Arguments: BUILD_DIR CXX_COMPILER QT_MAJOR VERSION HARDENED (ON when built with dpkg-buildflags)
set -euo pipefail
build=$(cd "$1" && pwd)
cxx=$2
qt_major=$3
version=$4
hardened=${5:-OFF}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../../scripts/lib/common.sh"
source "$here/packageChecks.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/orlit-package-XXXXXX")
trap 'rm -rf "$work"' EXIT
die() { echo "$*"; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work/packages" > "$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log"; die "cpack failed"; }
runtime=$(ls "$work"/packages/orlit-qt"$qt_major"_"$version"-*.deb)
development=$(ls "$work"/packages/liborlit-qt"$qt_major"-dev_"$version"-*.deb)
archive=$(ls "$work"/packages/orlit-"$version"-qt"$qt_major"-*.tar.gz)
# built with BUILD_SHARED_LIBS, each shared library has a package of its own
mapfile -t libraries < <(find "$work/packages" -name "liborlit-*-qt${qt_major}-[0-9]*_$version-*.deb" | sort)
debs=("$runtime" "$development" "${libraries[@]}")
mapfile -t symbols < <(find "$work/packages" -name "*-dbgsym_*.ddeb" | sort)

# ---- What each package holds ------------------------------------------------------------------------------
dpkg-deb -c "$runtime" | awk '{print $6}' | sed 's|^\./|/|' > "$work/runtime.list"
dpkg-deb -c "$development" | awk '{print $6}' | sed 's|^\./|/|' > "$work/development.list"
tar tzf "$archive" | sed 's|^[^/]*||' > "$work/archive.list"
has() { grep -Eq "$2" "$work/$1.list" || die "$1 package lacks $2"; }
lacks() { ! grep -Eq "$2" "$work/$1.list" || die "$1 package holds $(grep -E "$2" "$work/$1.list" | head -n 1)"; }
for list in runtime archive; do
    has $list '/lib/([^/]+/)?vesmara/plugins/libsimExtOrlit\.so$'
    has $list '/bin/orlit-host$'
    has $list '/share/man/man1/orlit-host\.1\.gz$'
done
for list in development archive; do
    has $list '/include/orlit/util/tt\.h$'
    has $list '/include/orlit/orlitVersion\.h$'
    has $list '/include/orlit/orlitCoreExport\.h$'
    has $list '/include/orlit/plugin/simExtOrlit\.h$'
    has $list '/lib/([^/]+/)?cmake/Orlit/OrlitConfig\.cmake$'
    has $list "/lib/([^/]+/)?cmake/Orlit-Qt$qt_major/Orlit-Qt${qt_major}Config\\.cmake\$"
    has $list '/lib/([^/]+/)?pkgconfig/orlit\.pc$'
    has $list "/lib/([^/]+/)?pkgconfig/orlit-qt$qt_major\\.pc\$"
    has $list "/lib/([^/]+/)?liborlit_core-qt$qt_major\\.(a|so)\$"
    # what stays inside: the host binding, the plug-in core library, internal headers
    lacks $list 'hostBinding\.h|hostEntryPoints\.inc|liborlit_plugin|/vLocalPath\.h|/updateAnswer\.h|/aboutText\.h'
done
# the plug-in and orlit-host at run time: no header, no library of the development part
lacks runtime '\.(h|inc|a|pc|cmake)$|liborlit'
# the development part: neither the plug-in nor a command
lacks development 'libsimExtOrlit|/bin/|/man1/'
# the stand-in host library is for the tests only
for list in runtime development archive; do
    lacks $list 'libvesmara'
done
# every package states the copyright, with no licence chosen
for deb in "${debs[@]}"; do
    name=$(dpkg-deb -f "$deb" Package)
    dpkg-deb --fsys-tarfile "$deb" | tar xO "./usr/share/doc/$name/copyright" > "$work/copyright"
    grep -q "All rights reserved" "$work/copyright" || die "$name: no rights statement in its copyright file"
    grep -q "^Copyright: .* 2006-[0-9]\{4\}$" "$work/copyright" || die "$name: no copyright line"
done
# dependencies: the runtime package on Qt and zlib (from shlibdeps); the development package on the shared
# libraries' packages of its build, never on the plug-in's
depends=$(dpkg-deb -f "$runtime" Depends)
for library in "libqt${qt_major}core" "libqt${qt_major}network" zlib1g; do
    case $depends in *"$library"*) ;; *) die "orlit-qt$qt_major does not depend on $library: $depends" ;; esac
done
depends=$(dpkg-deb -f "$development" Depends)
case $depends in *orlit-qt*) die "the development package depends on the plug-in's: $depends" ;; esac
for deb in "${libraries[@]}"; do
    name=$(dpkg-deb -f "$deb" Package)
    case $depends in *"$name (= $version-"*) ;; *) die "the development package does not depend on $name" ;; esac
done
# the plug-in and development packages of the two Qt variants exclude each other
other=$((qt_major == 5 ? 6 : 5))
for deb in "$runtime" "$development"; do
    name=$(dpkg-deb -f "$deb" Package)
    for field in Conflicts Replaces; do
        for excluded in "$(dpkg-deb -f "$deb" Provides)" "${name/qt$qt_major/qt$other}"; do
            case ", $(dpkg-deb -f "$deb" $field), " in *", $excluded, "*) ;;
                *) die "$name: $field lacks $excluded" ;; esac
        done
    done
done

orlit_check_binaries "$work" "${debs[@]}" -- "${symbols[@]}"
orlit_check_lintian "$work" "$hardened" "${debs[@]}" "${symbols[@]}"
echo "packages: $(cd "$work/packages" && shopt -s nullglob && echo *.deb *.ddeb *.tar.gz), lintian clean"

# ---- Installed into a scratch root --------------------------------------------------------------------------
root=$work/root
for deb in "${debs[@]}"; do
    dpkg -x "$deb" "$root"
done
# The installed orlit-host finds the installed plug-in in the plug-in folder (none lies beside it), here
# against the build's stand-in host library.
[ "$("$root/usr/bin/orlit-host" --version)" = "orlit-host (Orlit) $version" ] || die "orlit-host --version"
"$root/usr/bin/orlit-host" --host-folder "$build/bin" about > "$work/about.log" 2>&1 \
    || { cat "$work/about.log"; die "the installed orlit-host and plug-in"; }
grep -q "^About Vesmara$" "$work/about.log" || { cat "$work/about.log"; die "no about box"; }
flags=${ORLIT_CONSUMER_FLAGS:-}
cmake -S "$here/consumer" -B "$work/cmake-consumer" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_PREFIX_PATH="$root/usr" -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=BOTH \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" > "$work/configure.log"
grep -q "$root" "$work/cmake-consumer/CMakeCache.txt" || die "the consumer did not find the scratch root's package"
cmake --build "$work/cmake-consumer" > "$work/build.log" || { cat "$work/build.log"; die "cmake consumer"; }
"$work/cmake-consumer/consumer" "$work" "$version"

# pkg-config reads the scratch root as a system root: its paths get the root's prefix. The root borrows the
# system's Qt headers, which it does not hold.
pc_folder=$(dirname "$(find "$root" -name orlit.pc | head -n 1)")
for include in $(pkg-config --cflags-only-I "Qt${qt_major}Core" "Qt${qt_major}Network" | tr ' ' '\n' | sed -n 's/^-I//p'); do
    [ -e "$root$include" ] || { mkdir -p "$(dirname "$root$include")"; ln -s "$include" "$root$include"; }
done
export PKG_CONFIG_SYSROOT_DIR=$root PKG_CONFIG_PATH=$pc_folder
[ "$(pkg-config --modversion orlit)" = "$version" ] || die "pkg-config: orlit is not version $version"
# Qt 5 was built for position-independent code only, so its users compile with -fPIC.
# shellcheck disable=SC2046
"$cxx" -std=c++17 -fPIC $flags -I"$here/shadow" "$here/consumer/main.cpp" $(pkg-config --cflags orlit) \
    -o "$work/pc-consumer" $(pkg-config --libs orlit) || die "pkg-config consumer"
unset PKG_CONFIG_SYSROOT_DIR PKG_CONFIG_PATH
# shared libraries in the scratch root are not on the loader's path
LD_LIBRARY_PATH=$(dirname "$(find "$root" -name 'liborlit_core-qt*' | head -n 1)") "$work/pc-consumer" "$work" "$version"

# ---- find_package's answers ---------------------------------------------------------------------------------
# probe LABEL EXPECTED_STATUS EXPECTED_TEXT [cmake options...]
probe() {
    local label=$1 status=$2 text=$3
    shift 3
    local log=$work/probe.log
    rm -rf "$work/probe"
    set +e
    cmake -S "$here/probe" -B "$work/probe" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$root/usr" \
        "$@" > "$log" 2>&1
    local actual=$?
    set -e
    # the whole log on one line, read before it is searched (grep -q stops early, which pipefail would see)
    local said
    said=$(tr '\n' ' ' < "$log" | sed 's/  */ /g')
    if [ $((actual != 0)) != "$status" ] || ! grep -qF -- "$text" <<< "$said"; then
        cat "$log"
        die "find_package, $label: expected status $status and \"$text\""
    fi
}
probe "all components" 0 "Orlit_FOUND=1 Orlit_QT_MAJOR=$qt_major"
probe "named components" 0 "Orlit_settings_FOUND=TRUE" -DPROBE_COMPONENTS="core;settings;update"
probe "an unknown component" 1 'Orlit has no component "bogus"; its components are core, settings and update.' \
    -DPROBE_COMPONENTS="core;bogus"
probe "an unknown optional component" 0 "Orlit_bogus_FOUND=FALSE" -DPROBE_COMPONENTS=core -DPROBE_OPTIONAL=bogus
probe "Qt $other chosen" 1 "was built against Qt $qt_major, but this project uses Qt $other" \
    -DPROBE_QT_VARIABLE=$other
if [ -n "$(find /usr/lib /usr/local/lib -maxdepth 4 -name "Qt${other}CoreConfig.cmake" 2>/dev/null | head -n 1)" ]; then
    probe "Qt $other found" 1 "was built against Qt $qt_major, but this project uses Qt $other" -DPROBE_QT=$other
else
    echo "Qt $other is not installed: the consumer that finds it before Orlit is not tried"
fi
probe "the same Qt found" 0 "Orlit_FOUND=1" -DPROBE_QT=$qt_major
probe "the variant by name" 0 \
    "Orlit-Qt${qt_major}_FOUND=1 Orlit_QT_MAJOR=$qt_major Orlit-Qt${qt_major}_QT_MAJOR=$qt_major" \
    -DPROBE_PACKAGE=Orlit-Qt$qt_major -DPROBE_COMPONENTS=settings
probe "the other variant by name" 1 "Could not find a package configuration file provided by \"Orlit-Qt$other\"" \
    -DPROBE_PACKAGE=Orlit-Qt$other

# ---- The build tree as Orlit_DIR ------------------------------------------------------------------------------
cmake -S "$here/consumer" -B "$work/tree-consumer" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" -DOrlit_DIR="$build" \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" > "$work/tree.log"
cmake --build "$work/tree-consumer" > "$work/tree-build.log" || { cat "$work/tree-build.log"; die "build tree"; }
"$work/tree-consumer/consumer" "$work" "$version"
echo "the packages install, and consumers build against them and against the build tree"
