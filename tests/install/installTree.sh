#!/usr/bin/env bash
# The installation of a configured and built tree that the install checks (installChecks.sh) share, made
# once as their fixture: in WORK,
#   root/                 everything, installed with DESTDIR (cmake --install)
#   components/<name>/    each install component alone
#   archive-022/, archive-002/   the .tar.gz that cpack makes, at umask 022 and at umask 002
# Arguments: BUILD_DIR WORK
set -euo pipefail
build=$(cd "$1" && pwd)
work=$2
rm -rf "$work"
mkdir -p "$work"
DESTDIR=$work/root cmake --install "$build" > "$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }
components=$(sed -n 's/^set(CPACK_COMPONENTS_ALL "\(.*\)")$/\1/p' "$build/CPackConfig.cmake" | tr ';' ' ')
[ -n "$components" ] || { echo "no install components in $build/CPackConfig.cmake"; exit 1; }
for component in $components; do
    DESTDIR=$work/components/$component cmake --install "$build" --component "$component" > /dev/null
done
for mask in 022 002; do
    (umask $mask && cpack --config "$build/CPackConfig.cmake" -B "$work/archive-$mask") > "$work/cpack-$mask.log" 2>&1 \
        || { cat "$work/cpack-$mask.log"; exit 1; }
    rm -rf "$work/archive-$mask/_CPack_Packages"
done
echo "installed into $work/root ($components), archives made at umask 022 and 002"
