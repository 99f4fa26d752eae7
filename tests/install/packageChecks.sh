# shellcheck shell=bash
# Checks of built packages shared by the package tests; source it (it defines functions only, and expects
# die MESSAGE from the script that sources it).

# orlit_check_binaries WORK DEB... -- DDEB...: every ELF file in the packages is stripped and carries no
# .comment section, every static library holds no debug information, and, when there are -dbgsym packages
# (a build with debug information), the debug file of each binary's build ID lies in one of them.
orlit_check_binaries() {
    local work=$1
    shift
    local debs=() ddebs=()
    while [ $# -gt 0 ] && [ "$1" != -- ]; do debs+=("$1"); shift; done
    [ $# -eq 0 ] || shift
    ddebs=("$@")
    local tree=$work/binaries debug=$work/debug-symbols
    rm -rf "$tree" "$debug"
    local deb
    for deb in "${debs[@]}"; do dpkg -x "$deb" "$tree"; done
    for deb in "${ddebs[@]}"; do dpkg -x "$deb" "$debug"; done
    # Each tool's whole output is read before it is searched: grep -q stops reading at its first match,
    # and the tool, killed by the closed pipe, would make the pipeline fail (pipefail) by chance.
    local file kind id sections binaries=0
    while IFS= read -r -d '' file; do
        kind=$(file -b "$file")
        case $kind in
            "current ar archive"*)
                sections=$(objdump -h "$file")
                ! grep -qE ' \.(debug_[a-z]+|comment) ' <<< "$sections" \
                    || die "${file#"$tree"}: a static library with debug information or .comment"
                ;;
            ELF*)
                binaries=$((binaries + 1))
                case $kind in *", stripped"*) ;; *) die "${file#"$tree"} is not stripped: $kind" ;; esac
                sections=$(readelf -S --wide "$file" 2> /dev/null)
                ! grep -qE ' \.comment ' <<< "$sections" || die "${file#"$tree"} has a .comment section"
                [ ${#ddebs[@]} -gt 0 ] || continue
                id=$(readelf -n "$file" 2> /dev/null | sed -n 's/^ *Build ID: //p')
                [ -n "$id" ] || die "${file#"$tree"} has no build ID"
                [ -f "$debug/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" ] \
                    || die "${file#"$tree"}: no debug symbols for build ID $id in the -dbgsym packages"
                sections=$(readelf -S --wide "$debug/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" 2> /dev/null)
                grep -q ' \.debug_info ' <<< "$sections" \
                    || die "${file#"$tree"}: the debug file of build ID $id holds no .debug_info"
                ;;
        esac
    done < <(find "$tree" -type f -print0)
    [ "$binaries" -gt 0 ] || die "no binaries found in ${debs[*]}"
}

# orlit_check_lintian WORK HARDENED FILE...: lintian --pedantic -I -E reports no tag on the packages or the
# .changes but those below, each for its reason. An entry with more than the tag also needs the tag's
# context (what follows the tag) to match the rest, a glob pattern. HARDENED is ON for a build with dpkg-buildflags' hardening flags.
orlit_check_lintian() {
    local work=$1 hardened=$2
    shift 2
    orlit_ensure_packages lintian
    local allowed=(
        # No bug report is closed: the packages' changelog has one entry, of the first version.
        "W initial-upload-closes-no-bugs"
        # The shared libraries' packages have a shlibs file (any version of the same soname will do, and
        # the soname changes with every minor version before 1.0); a symbols file lists every exported C++
        # symbol by version, which Orlit's packages do not keep (debian/rules).
        "I no-symbols-control-file"
        # (experimental) Doxygen's search index of orlit-doc has a file per kind and letter, and where every
        # name under a letter is of one kind, the file of all names and that kind's file are the same.
        "X duplicate-files"
        # The source package is native (its debian/ is the maker's own, and a fresh clone builds without an
        # upstream tarball); the watch file, commented, and the upstream metadata are there for when
        # releases are tagged and the package is made from their archives.
        "W debian-watch-file-in-native-package"
        "W upstream-metadata-in-native-source"
        # debian/copyright states the holders and licence of the scripts that Doxygen writes into orlit-doc
        # when the package is built; they are in the package, not in the source.
        "W superfluous-file-pattern usr/share/doc/orlit-doc/html/*"
        # debian/control states the Debian policy version of Debian 12, the oldest release the packages are
        # built for; lintian of a later release knows a later one, and none of its changes concern them.
        "I out-of-date-standards-version 4.6.2 *"
        # (experimental) The fuzzers' seed inputs are bytes, not lines.
        "X very-long-line-length-in-source-file *\\[fuzz/corpus/*"
    )
    if [ "$hardened" != ON ]; then
        # A build without dpkg-buildflags: no _FORTIFY_SOURCE, no bindnow. The Debian packages take
        # dpkg-buildflags, and their test finds neither tag there.
        allowed+=("I hardening-no-fortify-functions" "I hardening-no-bindnow")
    fi
    lintian --pedantic -I -E --fail-on none "$@" > "$work/lintian.log" 2> "$work/lintian.err" \
        || { cat "$work/lintian.log" "$work/lintian.err"; die "lintian failed"; }
    local line tag entry context known bad=()
    while IFS= read -r line; do
        [[ $line =~ ^([EWIPXCO]):\ [^:]+:\ ([^ ]+)\ ?(.*)$ ]] || continue
        tag="${BASH_REMATCH[1]} ${BASH_REMATCH[2]}"
        context=${BASH_REMATCH[3]}
        known=
        for entry in "${allowed[@]}"; do
            # shellcheck disable=SC2053  # the rest of the entry is a pattern
            if [ "$entry" = "$tag" ] || [[ $entry == "$tag "* && $context == ${entry#"$tag "} ]]; then
                known=1
                break
            fi
        done
        [ -n "$known" ] || bad+=("$line")
    done < "$work/lintian.log"
    [ ${#bad[@]} -eq 0 ] || { printf '%s\n' "${bad[@]}"; die "lintian: tags that are not expected"; }
}
