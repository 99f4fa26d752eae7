#!/usr/bin/env bash
# The packages as a distributor makes them, with the package presets of CMakePresets.json, from two copies
# of the source in different folders, and then installed as a user installs them:
#   - two builds of the Qt 5 packages in different folders make byte-identical files (.deb, .ddeb, .tar.gz);
#   - lintian --pedantic on the Qt 5 (static libraries) and Qt 6 (shared libraries) packages finds nothing
#     but the explained tags, hardening included, and every binary is stripped with its symbols in -dbgsym;
#   - with dpkg, in a scratch root with its own package database: the Qt 5 variant is installed, then the
#     Qt 6 variant, which replaces it; no Qt 5 package or file is left, and the plug-in and orlit-host both
#     use Qt 6.
# The copies are clones of the source's repository with its uncommitted changes applied, so that both have
# the last commit's time as their date (SOURCE_DATE_EPOCH is not set here).
# Arguments: SOURCE_DIR STANDIN_HOST_FOLDER VERSION
set -euo pipefail
source_dir=$(cd "$1" && pwd)
standin=$2
version=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../../scripts/lib/common.sh"
source "$here/packageChecks.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/orlit-variants-XXXXXX")
trap '[ -n "${ORLIT_KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
die() { echo "$*"; exit 1; }
# Without a repository (a source archive) there is no commit to clone: skipped.
git -C "$source_dir" rev-parse --is-inside-work-tree > /dev/null 2>&1 || { echo "not a git work tree"; exit 77; }
unset SOURCE_DATE_EPOCH CFLAGS CXXFLAGS CPPFLAGS LDFLAGS DEB_BUILD_MAINT_OPTIONS
mapfile -t packages < <(orlit_packages_for_qt 6)
orlit_ensure_packages "${packages[@]}" "${ORLIT_DOCS_PACKAGES[@]}" lintian

# copy FOLDER: the source as a clone of its repository, with the working tree's changes
copy() {
    git clone -q "$source_dir" "$1"
    git -C "$source_dir" diff HEAD --binary > "$work/changes.diff"
    [ ! -s "$work/changes.diff" ] || git -C "$1" apply --whitespace=nowarn "$work/changes.diff"
    (cd "$source_dir" && git ls-files -z --others --exclude-standard | xargs -0 -r cp --parents -t "$1")
}
# make SOURCE PRESET: configures and builds with the preset, then packs; prints the packages' folder
make_packages() {
    local src=$1 preset=$2
    (cd "$src" && cmake --preset "$preset" > "$work/$preset.configure.log" 2>&1) \
        || { cat "$work/$preset.configure.log"; die "$preset: configure failed"; }
    cmake --build "$src/build-$preset" -j8 > "$work/$preset.build.log" 2>&1 \
        || { tail -n 40 "$work/$preset.build.log"; die "$preset: build failed"; }
    (cd "$src" && cpack --preset "$preset" -B "$src/packages-$preset" > "$work/$preset.cpack.log" 2>&1) \
        || { cat "$work/$preset.cpack.log"; die "$preset: cpack failed"; }
    rm -rf "$src/packages-$preset/_CPack_Packages"
}

copy "$work/one/orlit"
copy "$work/two/elsewhere/source"
make_packages "$work/one/orlit" package
make_packages "$work/two/elsewhere/source" package
make_packages "$work/one/orlit" package-qt6-shared
qt5=$work/one/orlit/packages-package
qt6=$work/one/orlit/packages-package-qt6-shared
built=$(find "$work/one/orlit/build-package" -type f -perm -u+x \( -name '*_test' -o -name 'bench_*' \) | head -n 1)
[ -z "$built" ] || die "the package build built a test or benchmark: $built"

# ---- Reproducible --------------------------------------------------------------------------------------------
(cd "$qt5" && ls) > "$work/one.list"
(cd "$work/two/elsewhere/source/packages-package" && ls) > "$work/two.list"
diff "$work/one.list" "$work/two.list" || die "the two builds made different package files"
grep -q '\.ddeb$' "$work/one.list" || die "no -dbgsym packages"
while IFS= read -r name; do
    cmp "$qt5/$name" "$work/two/elsewhere/source/packages-package/$name" \
        || die "$name differs between two builds of one commit in two folders"
done < "$work/one.list"
echo "two builds in two folders: $(wc -l < "$work/one.list") identical files"

# ---- Hardened, stripped, lintian-clean ------------------------------------------------------------------------
for folder in "$qt5" "$qt6"; do
    mapfile -t debs < <(find "$folder" -name '*.deb' | sort)
    mapfile -t ddebs < <(find "$folder" -name '*.ddeb' | sort)
    orlit_check_binaries "$work" "${debs[@]}" -- "${ddebs[@]}"
    orlit_check_lintian "$work" ON "${debs[@]}" "${ddebs[@]}"
done
[ "$(find "$qt6" -name 'liborlit-*-qt6-[0-9]*.deb' | wc -l)" = 3 ] || die "not one package per shared library"
echo "lintian --pedantic: only the explained tags, on $(find "$qt5" "$qt6" -name '*deb' | wc -l) packages"

# ---- Qt 5, then Qt 6, installed with dpkg ---------------------------------------------------------------------
root=$work/system
admin=$root/var/lib/dpkg
mkdir -p "$admin/updates" "$admin/info" "$admin/triggers"
touch "$admin/status" "$admin/available"
dpkg_scratch() { dpkg --root="$root" --admindir="$admin" --log=/dev/null --force-depends --no-triggers "$@"; }
installed() {
    dpkg-query --admindir="$admin" -W -f='${db:Status-Abbrev} ${Package}\n' | awk '$1 == "ii" {print $2}' | sort
}
dpkg_scratch -i "$qt5"/orlit-qt5_"$version"-*.deb "$qt5"/liborlit-qt5-dev_"$version"-*.deb > "$work/dpkg5.log" 2>&1 \
    || { cat "$work/dpkg5.log"; die "dpkg could not install the Qt 5 packages"; }
[ "$(installed | tr '\n' ' ')" = "liborlit-qt5-dev orlit-qt5 " ] || die "installed after Qt 5: $(installed)"
mapfile -t qt6_debs < <(find "$qt6" -name '*.deb' | sort)
dpkg_scratch -i "${qt6_debs[@]}" > "$work/dpkg6.log" 2>&1 || { cat "$work/dpkg6.log"; die "dpkg refused Qt 6"; }
expected=$(for deb in "${qt6_debs[@]}"; do dpkg-deb -f "$deb" Package; done | sort | tr '\n' ' ')
[ "$(installed | tr '\n' ' ')" = "$expected" ] || { cat "$work/dpkg6.log"; die "installed after Qt 6: $(installed)"; }
# every file in the root belongs to an installed Qt 6 package, and no Qt 5 file is left
(cd "$root" && find usr -type f -o -type l | sed 's|^|/|' | sort) > "$work/files"
for name in $(installed); do dpkg-query --admindir="$admin" -L "$name"; done | sort -u > "$work/owned"
stray=$(comm -23 "$work/files" "$work/owned")
[ -z "$stray" ] || die "files that no installed package owns: $stray"
! grep -qiE 'qt5' "$work/files" || die "a Qt 5 file is left: $(grep -iE 'qt5' "$work/files" | head -n 1)"
plugin=$(find "$root/usr/lib" -name libsimExtOrlit.so)
for binary in "$plugin" "$root/usr/bin/orlit-host"; do
    needed=$(readelf -d "$binary" | grep NEEDED)
    case $needed in *libQt6Core*) ;; *) die "$binary does not use Qt 6: $needed" ;; esac
    case $needed in *libQt5*) die "$binary uses Qt 5: $needed" ;; esac
done
"$root/usr/bin/orlit-host" --host-folder "$standin" about > "$work/about.log" 2>&1 \
    || { cat "$work/about.log"; die "the installed Qt 6 orlit-host and plug-in"; }
grep -q "^About Vesmara$" "$work/about.log" || { cat "$work/about.log"; die "no about box"; }
grep -q "Qt Version 6\." "$work/about.log" || { cat "$work/about.log"; die "the about box names no Qt 6"; }
echo "Qt 5 installed, then Qt 6: $(installed | tr '\n' ' ')- nothing of Qt 5 is left"
