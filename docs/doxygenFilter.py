#!/usr/bin/env python3
"""Doxygen input filter: shows the worked examples of the headers' documentation comments as code.

In Orlit's headers an example is a line of a "///" block whose text is indented by two spaces or more
("///   getIString(true, 0) == "+0""), unless it belongs to a list ("///   - item" and the indented lines
that continue the item). Doxygen would run such lines into the paragraph above them. This filter opens a
code block at the end of the line before each run of example lines and closes it at the end of the run's
last line, so that every line keeps its number and Doxygen's warnings name the header's own lines. Inside
the code block Doxygen reads no command and no markup, so an example may hold any character.

Usage (Doxygen's INPUT_FILTER): doxygenFilter.py <header>; the filtered text goes to standard output.
"""

import re
import sys

DOC_LINE = re.compile(r"^\s*///(?![/<@])(.*)$")
LIST_ITEM = re.compile(r"^([-*+]|\d+[.)])\s")


def line_kinds(bodies):
    """'prose', 'list' or 'example' for each line of one documentation block."""
    kinds = []
    in_list = False
    for body in bodies:
        text = body.lstrip(" ")
        indent = len(body) - len(text)
        if not text:
            kinds.append("prose")
            in_list = False
        elif LIST_ITEM.match(text):
            kinds.append("list")
            in_list = True
        elif indent >= 2:
            kinds.append("list" if in_list else "example")
        else:
            kinds.append("prose")
            in_list = False
    return kinds


def mark_examples(lines, first, last):
    """Wraps each run of example lines of the block lines[first:last] in a code block."""
    kinds = line_kinds([DOC_LINE.match(lines[k]).group(1) for k in range(first, last)])
    k = 0
    while k < len(kinds):
        if kinds[k] != "example":
            k += 1
            continue
        end = k
        while end + 1 < len(kinds) and kinds[end + 1] == "example":
            end += 1
        if k > 0:  # a block that starts with an example has no line to open the code block on
            lines[first + k - 1] += " @code{.unparsed}"
            lines[first + end] += " @endcode"
        k = end + 1


def main(argv):
    with open(argv[1], encoding="utf-8", errors="surrogateescape") as f:
        lines = f.read().split("\n")
    k = 0
    while k < len(lines):
        if not DOC_LINE.match(lines[k]):
            k += 1
            continue
        first = k
        while k < len(lines) and DOC_LINE.match(lines[k]):
            k += 1
        mark_examples(lines, first, k)
    sys.stdout.write("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
