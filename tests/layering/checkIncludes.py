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
# whole folder, a path names one file of it. The layers of the libraries are folders under orlit/ and are
# named here by that path.
RULES = {
    "orlit/util": {"orlit/platform/vDateTime.h", "orlit/platform/vQtCompat.h"},  # unique strings; Qt 5/6
    "orlit/platform": {"orlit/util/namesAndWords.h"},  # the program launcher splits its arguments
    "orlit/update": {"orlit/platform/*", "orlit/util/*"},
    "orlit/settings": {"orlit/platform/*", "orlit/util/*"},
    # The plug-in reads the host's user settings (the update check's off switch).
    "orlit/plugin": {"orlit/update/*", "orlit/settings/*", "orlit/platform/*", "orlit/util/*"},
    # A host knows the plug-in through its C interface only, and loads it with the platform loader; orlit-host
    # reads update answers and the update state file with the update checker's own code.
    "host": {"orlit/plugin/simExtOrlit.h", "orlit/plugin/pluginEntryPoints.inc", "orlit/plugin/hostEntryPoints.inc",
             "orlit/platform/vPlatform.h", "orlit/platform/vDateTime.h", "orlit/update/*"},
    # What tests, benchmarks and fuzz targets share; it includes no test.
    "support": {"orlit/util/*", "orlit/platform/*", "orlit/update/*", "orlit/settings/*", "orlit/plugin/*"},
    "tests": {"orlit/util/*", "orlit/platform/*", "orlit/update/*", "orlit/settings/*", "orlit/plugin/*",
              "support/*"},
    "bench": {"orlit/util/*", "orlit/platform/*", "orlit/update/*", "orlit/settings/*", "orlit/plugin/*",
              "support/*"},
    "fuzz": {"orlit/util/*", "orlit/platform/*", "orlit/update/*", "orlit/settings/*", "orlit/plugin/*",
             "support/*"},
}
# The generated build settings header (counted as "generated") holds the plug-in's addresses: only the layer
# that knows the process, the stand-in host and the tests of those two read it. Every other layer is told
# what it needs.
GENERATED_READERS = ("orlit/plugin/", "host/", "tests/plugin/", "tests/host/")
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inc")
# Headers of the libraries are included by their path under the root, "orlit/platform/vFile.h", and those
# of the stand-in host as "host/...": no folder of a consumer can shadow them. tests/, bench/ and fuzz/ are
# no include roots, so their files include each other by plain name from the same folder; the shared test
# support is "support/...".
GENERATED = {"orlitBuildSettings.h"}
# Headers generated into the package's include root, which every folder may include: the version and the
# export macros of each library.
GENERATED_PUBLIC = re.compile(r"^orlit/orlit(Version|[A-Z][a-z]+Export)\.h$")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of(relative_path):
    """The layer of a file given by its path under the root ("tests/support/x.h" is in "support",
    "orlit/util/tt.h" in "orlit/util")."""
    parts = relative_path.split("/")
    if parts[0] == "tests" and len(parts) > 2 and parts[1] == "support":
        return "support"
    if parts[0] == "orlit" and len(parts) > 2:
        return "orlit/" + parts[1] if "orlit/" + parts[1] in RULES else None
    return parts[0] if parts[0] in RULES else None


def resolve(root, including_file, included):
    """The path under the root of an included file, as the build finds it, and whether it was spelled by
    its path under an include root; None when it is no file of the tree."""
    if included in GENERATED:
        return "generated", True
    if GENERATED_PUBLIC.match(included):
        return "generated-public", True
    first = included.split("/")[0]
    if first in ("orlit", "host") and os.path.isfile(os.path.join(root, included)):
        return included, True
    if first == "support" and os.path.isfile(os.path.join(root, "tests", included)):
        return "tests/" + included, True
    local = os.path.normpath(os.path.join(os.path.dirname(including_file), included))
    if os.path.isfile(os.path.join(root, local)) and not local.startswith(".."):
        return local.replace(os.sep, "/"), False
    return None, False


def allowed(source_path, source_folder, target_path):
    if target_path == "generated-public":
        return True
    if target_path == "generated":
        return source_path.startswith(GENERATED_READERS)
    target_folder = folder_of(target_path)
    if target_folder == source_folder:
        return True
    # tests/support is included as "support/...".
    key = target_path[len("tests/"):] if target_folder == "support" else target_path
    rules = RULES[source_folder]
    whole = (target_folder if target_folder and target_folder.startswith("orlit/") else key.split("/")[0]) + "/*"
    return key in rules or whole in rules


def source_files(root):
    for folder in RULES:
        if folder == "support":
            continue
        for directory, subfolders, files in os.walk(os.path.join(root, folder)):
            if folder == "tests":
                subfolders[:] = [s for s in subfolders if s != "support"] + ["support"]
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
                target, rooted = resolve(root, path, included)
                if target is None:
                    problems.append(f'{path}:{number}: include "{included}" is no file of the tree')
                elif not rooted and (target.startswith("orlit/") or target.startswith("host/")):
                    problems.append(f'{path}:{number}: include "{included}": spell it "{target}", its path '
                                    f'under the include root')
                elif not allowed(path, source_folder, target):
                    target_folder = "generated" if target == "generated" else folder_of(target)
                    problems.append(f'{path}:{number}: include "{included}": {source_folder}/ may not '
                                    f'include {target_folder}/ ({target})')
    for problem in problems:
        print(problem)
    print(f"{checked} includes checked, {len(problems)} outside the layering")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
