#!/usr/bin/env bash
# The Debian source package (debian/) as a distributor builds it, in a clean Debian system of its own:
#   - the system: made with debootstrap in SYSTEM when it is not there yet (--release, default bookworm),
#     with the source package's build dependencies (apt-get build-dep) and lintian;
#   - two fresh clones of the source (the working tree's changes applied) in two folders, each built with
#     dpkg-buildpackage -us -uc: the first as root at umask 022, TZ UTC and the C.UTF-8 locale, the second
#     as another user at umask 002, 14 hours east of UTC and the de_DE.UTF-8 locale; every package of the
#     two builds is byte-identical;
#   - lintian --pedantic -E -I on the .changes of each build reports only the tags explained in
#     packageChecks.sh; every binary is stripped, with its debug file in a -dbgsym package;
#   - installed with apt: the Qt 5 and Qt 6 development packages side by side, where the autopkgtest's
#     script (debian/tests/consumer) passes; the Qt 5 plug-in then replaces the Qt 6 one; purged, nothing
#     of the packages is left.
# Run as root (debootstrap and chroot). DEB_BUILD_OPTIONS is passed to both builds (nocheck for a quick
# run); the builds use CMAKE_BUILD_PARALLEL_LEVEL or all processors.
#   tests/install/debianPackage.sh [--release bookworm|trixie] [--system DIR] [SOURCE_DIR]
set -euo pipefail
release=bookworm
system=
while [ $# -gt 0 ]; do
    case $1 in
        --release) release=$2; shift 2 ;;
        --system) system=$2; shift 2 ;;
        *) break ;;
    esac
done
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(cd "${1:-$here/../..}" && pwd)
system=${system:-${TMPDIR:-/tmp}/orlit-debian-$release}
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
options="parallel=$jobs${DEB_BUILD_OPTIONS:+ $DEB_BUILD_OPTIONS}"
die() { echo "$*"; exit 1; }
[ "$(id -u)" = 0 ] || { echo "debianPackage.sh needs root (debootstrap, chroot)"; exit 77; }
started=$(date +%s)
say() { echo "[$(($(date +%s) - started)) s] $*"; }

# ---- The system ---------------------------------------------------------------------------------------------
mirror=${ORLIT_DEBIAN_MIRROR:-}
if [ -z "$mirror" ]; then
    mirror=$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p' /etc/apt/sources.list.d/debian.sources 2> /dev/null | head -n 1)
fi
mirror=${mirror:-http://deb.debian.org/debian}
if [ ! -e "$system/etc/debian_version" ]; then
    command -v debootstrap > /dev/null || die "debootstrap is not installed (apt-get install debootstrap)"
    script=()
    [ -e "/usr/share/debootstrap/scripts/$release" ] || script=(/usr/share/debootstrap/scripts/sid)
    say "making a $release system in $system from $mirror"
    debootstrap --variant=minbase --include=ca-certificates,git "$release" "$system" "$mirror" "${script[@]}" \
        > "$system.debootstrap.log" 2>&1 || { tail -n 30 "$system.debootstrap.log"; die "debootstrap failed"; }
fi
# The second build runs as another user, who must reach the system's /bin: its root is as a system's is,
# also in a folder made by mktemp -d (0700).
chmod 755 "$system"
mounted=()
# end_inside: ends every process whose root is the system (a build that a signal or a failure left running).
end_inside() {
    local proc root pids=()
    for proc in /proc/[0-9]*; do
        root=$(readlink "$proc/root" 2> /dev/null) || continue
        [ "$root" = "$(readlink -f "$system")" ] && pids+=("${proc#/proc/}")
    done
    [ ${#pids[@]} -eq 0 ] || { kill -KILL "${pids[@]}" 2> /dev/null || true; sleep 1; }
}
cleanup() {
    local i
    end_inside
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount "${mounted[$i]}" 2> /dev/null || true; done
}
trap cleanup EXIT
# a signal ends the script by way of exit, so that the mounts go on every way out
trap 'exit 1' INT TERM HUP
for folder in proc sys dev dev/pts dev/shm; do
    if ! mountpoint -q "$system/$folder"; then
        mkdir -p "$system/$folder"
        mount --bind "/$folder" "$system/$folder"
        mounted+=("$system/$folder")
    fi
done
# inside COMMAND: runs COMMAND with bash in the system, with a plain environment
inside() {
    chroot "$system" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
        DEBIAN_FRONTEND=noninteractive bash -c "$1"
}

# ---- Two clones -----------------------------------------------------------------------------------------------
work=/build
rm -rf "${system:?}$work"
mkdir -p "$system$work"
chmod 755 "$system$work"
# copy FOLDER: a clone of the source's repository, with the working tree's changes
copy() {
    local target=$system$1
    mkdir -p "$(dirname "$target")"
    git clone -q "$source_dir" "$target"
    git -C "$source_dir" diff HEAD --binary > "$system$work/changes.diff"
    [ ! -s "$system$work/changes.diff" ] || git -C "$target" apply --whitespace=nowarn "$system$work/changes.diff"
    (cd "$source_dir" && git ls-files -z --others --exclude-standard | xargs -0 -r cp --parents -t "$target")
}
one=$work/one/orlit
two=$work/second/other-place/src
copy "$one"
copy "$two"
say "building in $system: $one and $two (DEB_BUILD_OPTIONS=\"$options\")"
inside "apt-get update -qq && apt-get install -y -qq --no-install-recommends dpkg-dev debhelper lintian file \
    > /dev/null && apt-get build-dep -y -qq $one > /dev/null" || die "the build dependencies could not be installed"
inside "id builder > /dev/null 2>&1 || useradd --create-home builder"
inside "chown -R builder: $(dirname "$(dirname "$two")")"

# ---- Two builds, compared ---------------------------------------------------------------------------------------
inside "cd $one && umask 022 && TZ=UTC LC_ALL=C.UTF-8 DEB_BUILD_OPTIONS='$options' dpkg-buildpackage -us -uc" \
    > "$system$work/one.log" 2>&1 || { tail -n 60 "$system$work/one.log"; die "the first build failed"; }
say "first build done"
inside "cd $two && su builder -c \"umask 002 && TZ=XYZ-14 LC_ALL=de_DE.UTF-8 LANG=de_DE.UTF-8 \
    DEB_BUILD_OPTIONS='$options' dpkg-buildpackage -us -uc\"" \
    > "$system$work/two.log" 2>&1 || { tail -n 60 "$system$work/two.log"; die "the second build failed"; }
say "second build done"
(cd "$system$(dirname "$one")" && find . -maxdepth 1 -name '*.deb' | sort) > "$system$work/one.list"
(cd "$system$(dirname "$two")" && find . -maxdepth 1 -name '*.deb' | sort) > "$system$work/two.list"
diff "$system$work/one.list" "$system$work/two.list" || die "the two builds made different package files"
different=0
while IFS= read -r name; do
    if ! cmp -s "$system$(dirname "$one")/$name" "$system$(dirname "$two")/$name"; then
        different=$((different + 1))
        rm -rf "$system$work/a" "$system$work/b"
        dpkg-deb -R "$system$(dirname "$one")/$name" "$system$work/a"
        dpkg-deb -R "$system$(dirname "$two")/$name" "$system$work/b"
        echo "$name differs:"
        diff -rq "$system$work/a" "$system$work/b" || true
    fi
done < "$system$work/one.list"
[ "$different" = 0 ] || die "$different of $(wc -l < "$system$work/one.list") packages differ between the two builds"
say "two builds with other folders, user, umask, time zone and locale: $(wc -l < "$system$work/one.list") identical packages"
grep -q '^./orlit-doc_' "$system$work/one.list" || die "no orlit-doc package"
grep -q -- '-dbgsym_' "$system$work/one.list" || die "no -dbgsym packages"

# ---- lintian and the binaries, in the system ---------------------------------------------------------------------
for build in "$one" "$two"; do
    inside "set -e; cd $(dirname "$build"); die() { echo \"\$*\"; exit 1; }
        source $one/scripts/lib/common.sh; source $one/tests/install/packageChecks.sh
        mkdir -p lint; orlit_check_lintian lint ON ./*.changes
        orlit_check_binaries lint \$(ls ./*.deb | grep -v -- -dbgsym_) -- \$(ls ./*-dbgsym_*.deb)" \
        || die "lintian or the binaries of $build"
done
say "lintian --pedantic -E -I: only the explained tags, at umask 022 and 002; binaries stripped, debug files in -dbgsym"

# ---- Installed -------------------------------------------------------------------------------------------------
packages=$(dirname "$one")
inside "cd $packages && apt-get install -y -qq --no-install-recommends ./liborlit-qt5-dev_*.deb ./liborlit-qt6-dev_*.deb \
    ./liborlit-common-dev_*.deb ./liborlit-*-qt[56]-0.1_*.deb ./orlit-qt6_*.deb cmake ninja-build g++ pkg-config \
    > /dev/null" || die "the Qt 5 and Qt 6 development packages do not install side by side"
inside "cd $one && AUTOPKGTEST_TMP=\$(mktemp -d) debian/tests/consumer" > "$system$work/autopkgtest.log" 2>&1 \
    || { cat "$system$work/autopkgtest.log"; die "the autopkgtest failed"; }
say "$(tail -n 1 "$system$work/autopkgtest.log")"
inside "cd $packages && apt-get install -y -qq ./orlit-qt5_*.deb > /dev/null" || die "orlit-qt5 did not install"
installed=$(inside "dpkg-query -W -f='\${db:Status-Abbrev} \${Package}\n' 'orlit-qt*'" | awk '$1 == "ii" {print $2}' | tr '\n' ' ')
[ "$installed" = "orlit-qt5 " ] || die "after orlit-qt5 the plug-in packages installed are: $installed"
plugin=$(find "$system/usr/lib" -name libsimExtOrlit.so)
needed=$(readelf -d "$plugin")
case $needed in *libQt5Core*) ;; *) die "the plug-in after the switch does not use Qt 5" ;; esac
inside "apt-get purge -y -qq 'liborlit*' 'orlit-*' > /dev/null"
left=$(cd "$system" && find usr etc var/lib/dpkg/info -name '*orlit*' 2> /dev/null | head -n 5)
[ -z "$left" ] || die "left after the purge: $left"
say "Qt 5 and Qt 6 -dev side by side, the autopkgtest passes, orlit-qt5 replaces orlit-qt6, purge leaves nothing"
