#!/usr/bin/env python3
"""Checks that every quoted include of the sources follows the layering of the tree.

    checkIncludes.py ROOT

Reads every '#include "..."' of the C++ sources under ROOT (build folders and .git aside), finds the folder
that the included file belongs to, and prints one line "file:line: ..." for each include that crosses the
layers in a way the rules below do not allow. Exits 1 when it found one, 0 otherwise.
"""
import os
import re
import sys

# The folders of the tree and what each may include. A folder always includes its own files; "*" names a
# whole folder, a path names one file of it. The generated build settings header counts as "generated".
RULES = {
    "util": {"platform/vDateTime.h", "platform/vQtCompat.h"},  # the unique strings take the time; Qt 5/6
    "platform": {"util/namesAndWords.h"},  # the program launcher splits its arguments
    "update": {"platform/*", "util/*", "generated"},
    "settings": {"platform/*", "util/*"},
    "plugin": {"update/*", "platform/*", "util/*", "generated"},
    # A host knows the plug-in through its C interface only, and loads it with the platform loader.
    "host": {"plugin/simExtOrlit.h", "plugin/pluginEntryPoints.inc", "plugin/hostEntryPoints.inc",
             "platform/vPlatform.h"},
    # What tests, benchmarks and fuzz targets share; it includes no test.
    "support": {"util/*", "platform/*", "update/*", "settings/*", "plugin/*", "generated"},
    "tests": {"util/*", "platform/*", "update/*", "settings/*", "plugin/*", "support/*", "generated"},
    "bench": {"util/*", "platform/*", "update/*", "settings/*", "plugin/*", "support/*", "generated"},
    "fuzz": {"util/*", "platform/*", "update/*", "settings/*", "plugin/*", "support/*", "generated"},
}
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inc")
# The folders that libraries export as include roots ("platform/vFile.h"); tests/, bench/ and fuzz/ are none,
# so their files include each other by plain name from the same folder.
INCLUDE_ROOTS = {"util", "platform", "update", "settings", "plugin", "host"}
GENERATED = {"orlitBuildSettings.h"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of(relative_path):
    """The layer of a file given by its path under the root ("tests/support/x.h" is in "support")."""
    parts = relative_path.split("/")
    if parts[0] == "tests" and len(parts) > 2 and parts[1] == "support":
        return "support"
    return parts[0] if parts[0] in RULES else None


def resolve(root, including_file, included):
    """The path under the root of an included file, as the build finds it, or None."""
    if included in GENERATED:
        return "generated"
    local = os.path.normpath(os.path.join(os.path.dirname(including_file), included))
    if os.path.isfile(os.path.join(root, local)) and not local.startswith(".."):
        return local.replace(os.sep, "/")
    first = included.split("/")[0]
    if first == "support":
        return "tests/" + included
    if first in INCLUDE_ROOTS and os.path.isfile(os.path.join(root, included)):
        return included
    return None


def allowed(source_folder, target_path):
    if target_path == "generated":
        return "generated" in RULES[source_folder]
    target_folder = folder_of(target_path)
    if target_folder == source_folder:
        return True
    # tests/support is included as "support/...".
    key = target_path[len("tests/"):] if target_folder == "support" else target_path
    rules = RULES[source_folder]
    return key in rules or (key.split("/")[0] + "/*") in rules


def source_files(root):
    for folder in RULES:
        if folder == "support":
            continue
        for directory, subfolders, files in os.walk(os.path.join(root, folder)):
            subfolders[:] = [s for s in subfolders if not s.startswith(("build", "."))]
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(directory, name), root).replace(os.sep, "/")


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    root = sys.argv[1]
    problems = []
    checked = 0
    for path in source_files(root):
        source_folder = folder_of(path)
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as text:
            for number, line in enumerate(text, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                checked += 1
                included = match.group(1)
                target = resolve(root, path, included)
                if target is None:
                    problems.append(f'{path}:{number}: include "{included}" is no file of the tree')
                elif not allowed(source_folder, target):
                    target_folder = "generated" if target == "generated" else folder_of(target)
                    problems.append(f'{path}:{number}: include "{included}": {source_folder}/ may not '
                                    f'include {target_folder}/ ({target})')
    for problem in problems:
        print(problem)
    print(f"{checked} includes checked, {len(problems)} outside the layering")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
