#!/usr/bin/env bash
# Configures a parent project that adds Orlit with add_subdirectory, with Orlit's strictest options on, then
# checks that the parent's own program is compiled with none of Orlit's flags, that Orlit's tests are not
# built by default there, builds the parent's default target and checks that of Orlit only what the parent
# links was built, runs the parent's program, and installs the parent: none of Orlit's files come along.
# Arguments: SOURCE_DIR PARENT_DIR CXX_COMPILER [Orlit cmake options...]
set -euo pipefail
source=$1
parent=$2
cxx=$3
shift 3
work=$(mktemp -d "${TMPDIR:-/tmp}/orlit-parent-XXXXXX")
trap 'rm -rf "$work"' EXIT
cmake -S "$parent" -B "$work" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" -DORLIT_SOURCE_DIR="$source" \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DORLIT_WERROR=ON "$@" > "$work/configure.log"
# The parent's program: its compile line carries no warning, sanitizer, visibility or coverage flag of Orlit.
line=$(python3 -c 'import json,sys
for entry in json.load(open(sys.argv[1])):
    if entry["file"].endswith("parent/main.cpp"):
        print(entry["command"])' "$work/compile_commands.json")
[ -n "$line" ] || { echo "no compile line for the parent's program"; exit 1; }
for flag in -Wall -Wextra -Werror -fsanitize -fvisibility; do
    case " $line " in
        *" $flag"*) echo "the parent's program inherited $flag: $line"; exit 1 ;;
    esac
done
# Orlit's tests are not part of a parent's build unless asked for.
# (the whole list read first: grep -q stops at its first match, and the closed pipe would fail the pipeline)
targets=$(cmake --build "$work" --target help)
if grep -q "hostBinding_test" <<< "$targets"; then
    echo "Orlit's tests are built by default inside a parent project"; exit 1
fi
cmake --build "$work" > "$work/build.log"
for name in 'liborlit_core-qt*.a' 'liborlit_settings-qt*.a'; do
    [ -n "$(find "$work/orlit" -name "$name")" ] || { echo "$name, which the parent links, was not built"; exit 1; }
done
for name in 'libsimExtOrlit.*' 'liborlit_update*' 'libvesmara.*' orlit-host; do
    built=$(find "$work/orlit" -name "$name" | head -n 1)
    [ -z "$built" ] || { echo "built though the parent does not link it: $built"; exit 1; }
done
"$work/parent_program"
cmake --install "$work" --prefix "$work/prefix" > "$work/install.log"
installed=$(cd "$work/prefix" && find . -type f | sort | tr '\n' ' ')
[ "$installed" = "./bin/parent_program " ] || { echo "the parent's installation holds: $installed"; exit 1; }
echo "the parent's program builds with its own flags and runs; of Orlit, only what it links was built"
