#!/usr/bin/env python3
"""Checks that a shared library of Orlit exports its public interface and nothing else.

    checkExports.py NM LIBRARY MACRO HEADER...

The public interface is what the headers mark with MACRO (ORLIT_CORE_EXPORT, ...): the classes declared
"class MACRO Name" and the functions declared "MACRO type name(...)", with their namespace. Every symbol in
the library's dynamic symbol table must belong to one of them (a member, typeinfo or vtable of a marked
class, or a marked function), each marked name must be exported, and every one of them carries the
library's version node (the first version the library defines after its soname), so that a program linked
against it binds to this library's definitions and no other's. Weak symbols of the standard library
and Boost (template instantiations, exception typeinfo) are allowed: the compiler gives them default
visibility whatever the library's settings, and they are nobody's interface. Exits 1 and prints each
symbol or name out of place.
"""
import re
import subprocess
import sys

PREFIXES = ("typeinfo name for ", "typeinfo for ", "vtable for ", "VTT for ", "non-virtual thunk to ",
            "virtual thunk to ", "guard variable for ")
VENDOR = re.compile(r"^(?:[\w:<>,*& ]+ )?(?:std|__gnu_cxx|boost)::")


def marked_names(macro, headers):
    classes, functions = set(), set()
    for header in headers:
        namespace = []
        with open(header, encoding="utf-8") as text:
            for line in text:
                opened = re.match(r"^namespace (\w+) \{", line)
                if opened:
                    namespace.append(opened.group(1))
                elif re.match(r"^\}\s*// namespace", line) and namespace:
                    namespace.pop()
                if macro not in line:
                    continue
                declared = re.match(r"^(?:class|struct) %s (\w+)" % macro, line)
                if declared:
                    classes.add("::".join(namespace + [declared.group(1)]))
                    continue
                function = re.match(r"^%s [^(]*?([A-Za-z_]\w*)\s*\(" % macro, line)
                if function:
                    functions.add("::".join(namespace + [function.group(1)]))
    return classes, functions


def qualified(name):
    """The name without its parameter list (the first '(' outside template brackets)."""
    depth = 0
    for i, c in enumerate(name):
        if c == "<":
            depth += 1
        elif c == ">":
            depth -= 1
        elif c == "(" and depth == 0:
            return name[:i]
    return name


def version_node(library):
    """The version node that the library defines for its symbols: the first definition after its soname."""
    listing = subprocess.run(["readelf", "-V", "--wide", library], check=True, capture_output=True,
                             text=True).stdout
    names = re.findall(r"Flags: (\S+)\s+Index: \d+\s+Cnt: \d+\s+Name: (\S+)", listing)
    nodes = [name for flags, name in names if flags != "BASE"]
    return nodes[0] if nodes else None


def main():
    if len(sys.argv) < 5:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    nm, library, macro, headers = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    classes, functions = marked_names(macro, headers)
    listing = subprocess.run([nm, "-D", "--defined-only", "-C", library], check=True, capture_output=True,
                             text=True).stdout
    node = version_node(library)
    problems, seen = [], set()
    exported = 0
    for line in listing.splitlines():
        parts = line.split(" ", 2)
        if len(parts) != 3:
            continue
        kind, name = parts[1], parts[2]
        if kind == "A" and name == node:
            continue  # the version node's own entry
        name, _, version = name.partition("@")
        version = version.lstrip("@")
        if node is None or version != node:
            problems.append(f"{library}: exports {name} with the version \"{version}\", not {node}")
        for prefix in PREFIXES:
            if name.startswith(prefix):
                name = name[len(prefix):]
                break
        if kind in "VWuvw" and VENDOR.match(name):
            continue
        exported += 1
        base = qualified(name).split("[abi:")[0]
        owner = next((c for c in classes if base == c or base.startswith(c + "::")), None)
        if owner is not None:
            seen.add(owner)
        elif base in functions:
            seen.add(base)
        else:
            problems.append(f"{library}: exports {name}, which no header marks with {macro}")
    for name in sorted((classes | functions) - seen):
        problems.append(f"{library}: does not export {name}, which a header marks with {macro}")
    for problem in problems:
        print(problem)
    print(f"{library}: {exported} symbols of {len(classes)} classes and {len(functions)} functions marked "
          f"{macro}; {len(problems)} out of place")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
