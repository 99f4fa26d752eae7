#!/usr/bin/env python3
"""Lists the functions that installed headers declare for a library to define, and writes a consumer that
takes the address of each one.

    declaredFunctions.py CLANGXX NAMES CONSUMER HEADER... -- COMPILER_FLAGS...

The headers are read by clang (its JSON syntax tree), as one translation unit that includes them all. A
function counts when a consumer could call it and only the library can define it: declared in one of the
headers (also through a macro such as Q_OBJECT), not a definition, not inline, constexpr, deleted, defaulted,
pure virtual or implicit, no template and no member of one, and not private. NAMES receives one line per
function: its mangled name, a tab, its qualified name. CONSUMER receives a C++ source that refers to every
mangled name by an assembler label and takes its address in main(), so that linking it against the library
alone fails on the first function that the library does not define. Exits 1 when clang fails or finds no
function at all.
"""
import json
import os
import subprocess
import sys
import tempfile

FUNCTION_KINDS = ("FunctionDecl", "CXXMethodDecl", "CXXConstructorDecl", "CXXDestructorDecl",
                  "CXXConversionDecl")
SKIPPED_KINDS = ("FunctionTemplateDecl", "ClassTemplateDecl", "ClassTemplatePartialSpecializationDecl",
                 "ClassTemplateSpecializationDecl", "FriendDecl")
SKIPPED_FLAGS = ("inline", "constexpr", "explicitlyDeleted", "explicitlyDefaulted", "pure", "isImplicit")


class FileTracker:
    """clang writes a location's file only where it differs from the location written before it."""

    def __init__(self):
        self.current = None

    def read(self, location):
        """The file of `location` as the code is expanded (a macro's use, not its definition)."""
        if not isinstance(location, dict):
            return self.current
        if "spellingLoc" in location or "expansionLoc" in location:
            self.read(location.get("spellingLoc"))
            return self.read(location.get("expansionLoc"))
        if "file" in location:
            self.current = location["file"]
        return self.current


def collect(node, headers, tracker, scope, found, access="public"):
    kind = node.get("kind", "")
    declared_in = tracker.read(node.get("loc"))
    source_range = node.get("range", {})
    tracker.read(source_range.get("begin"))
    tracker.read(source_range.get("end"))
    if kind in SKIPPED_KINDS:
        # the locations inside still count for the files that follow
        skip_locations(node, tracker)
        return
    name = node.get("name")
    if kind in FUNCTION_KINDS and os.path.realpath(declared_in or "") in headers:
        has_body = any(child.get("kind") == "CompoundStmt" for child in node.get("inner", []))
        if not has_body and access != "private" and not any(node.get(f) for f in SKIPPED_FLAGS):
            found.setdefault(node["mangledName"], "::".join(scope + [name]))
    inner_scope = scope + [name] if kind in ("NamespaceDecl", "CXXRecordDecl") and name else scope
    # a class's members are private until an access specifier says otherwise; a struct's are public
    member_access = "private" if kind == "CXXRecordDecl" and node.get("tagUsed") == "class" else "public"
    for child in node.get("inner", []):
        if child.get("kind") == "AccessSpecDecl":
            member_access = child.get("access", member_access)
        collect(child, headers, tracker, inner_scope, found, member_access)


def skip_locations(node, tracker):
    for child in node.get("inner", []):
        tracker.read(child.get("loc"))
        tracker.read(child.get("range", {}).get("begin"))
        tracker.read(child.get("range", {}).get("end"))
        skip_locations(child, tracker)


def write_consumer(path, found, label_prefix):
    lines = ["// Written by declaredFunctions.py: takes the address of every function that the library's",
             "// installed headers declare for it to define.", "#include <cstdio>", ""]
    for i, mangled in enumerate(sorted(found)):
        lines.append(f"void orlitDeclared{i}() __asm__(\"{label_prefix}{mangled}\");  // {found[mangled]}")
    lines.append("")
    lines.append("void (*const volatile kAddresses[])() = {")
    lines += [f"    &orlitDeclared{i}," for i in range(len(found))]
    lines.append("};")
    lines += ["", "int main() {", "    unsigned long count = 0;",
              "    for (auto address : kAddresses)", "        count += address != nullptr ? 1 : 0;",
              '    std::printf("%lu functions\\n", count);', "    return 0;", "}", ""]
    with open(path, "w", encoding="utf-8") as out:
        out.write("\n".join(lines))


def main():
    if "--" not in sys.argv or sys.argv.index("--") < 5:
        print(__doc__.strip().splitlines()[3].strip(), file=sys.stderr)
        return 2
    split = sys.argv.index("--")
    clang, names_path, consumer_path = sys.argv[1:4]
    headers = {os.path.realpath(h) for h in sys.argv[4:split]}
    flags = sys.argv[split + 1:]
    with tempfile.NamedTemporaryFile("w", suffix=".cpp", delete=False) as unit:
        unit.write("".join(f'#include "{h}"\n' for h in sorted(headers)))
    try:
        result = subprocess.run([clang, "-std=c++17", "-fPIC", "-fsyntax-only", "-Xclang", "-ast-dump=json",
                                 *flags, unit.name], capture_output=True, text=True)
    finally:
        os.unlink(unit.name)
    if result.returncode != 0:
        print(result.stderr, file=sys.stderr)
        return 1
    found = {}
    collect(json.loads(result.stdout), headers, FileTracker(), [], found)
    with open(names_path, "w", encoding="utf-8") as out:
        out.write("".join(f"{m}\t{found[m]}\n" for m in sorted(found)))
    # Mach-O symbols carry a leading underscore that the mangled names do not.
    write_consumer(consumer_path, found, "_" if sys.platform == "darwin" else "")
    if not found:
        print("no function declared in " + " ".join(sorted(headers)), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
