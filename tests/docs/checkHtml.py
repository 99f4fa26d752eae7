#!/usr/bin/env python3
"""Builds the API documentation into a folder of its own and checks what a reader sees in it.

    checkHtml.py OUTPUT -- COMMAND...

Runs COMMAND (docs/runDoxygen.cmake, told to write into OUTPUT), then reads every page of OUTPUT/html and
prints one line "page: problem" for each
  - export macro (ORLIT_CORE_EXPORT and the like): signatures show as a caller writes them;
  - declared member, class, file or namespace without a brief description;
  - text repeated on several members of a page (one comment spread over a group of declarations);
  - brief description cut inside a sentence: the detailed text that goes on after it starts with a
    punctuation mark (Doxygen ends a brief at a dot followed by a space even inside quotes, as in "'.', an");
  - missing page: the namespace tt, and the main page with its example programs, which include the headers
    as a consumer does, #include <orlit/...>.
Exits 0 when all is well, 1 after a problem, and 77 (skipped) when Doxygen is not installed.
"""
import glob
import html
import os
import re
import shutil
import subprocess
import sys

EXPORT_MACRO = re.compile(r"\b[A-Z][A-Z0-9_]*_EXPORT\b")
MEMBER_ROW = re.compile(r'<tr class="(memitem|memdesc):([0-9a-zA-Z_]+)"[^>]*>(.*?)</tr>', re.S)
# A row of the lists of classes, files and folders; a row without a link names a class of another library
# (a Qt base class), which has no page here.
LIST_ROW = re.compile(r'<tr id="row_[^"]*"[^>]*>(.*?)</tr>', re.S)
DESC_CELL = re.compile(r'<td class="desc">(.*?)</td>', re.S)
MEMBER_DOC = re.compile(r'<div class="memdoc">\s*<p>((?:(?!</p>).)*)</p>\s*<p >((?:(?!</p>).)*)</p>', re.S)
CUT_START = re.compile(r"^[.,;:)']")
MEMBER_TEXT = re.compile(r'<div class="memdoc">(.*?)</div>', re.S)


def text_of(fragment):
    """The visible text of an HTML fragment, without the "More..." link."""
    fragment = re.sub(r'<a [^>]*>More\.\.\.</a>', "", fragment)
    return html.unescape(re.sub(r"<[^>]+>", "", fragment)).strip()


def check_page(name, page):
    problems = []
    for match in EXPORT_MACRO.finditer(page):
        problems.append(f"export macro {match.group(0)}")
    described = set()
    declared = []
    for kind, anchor, row in MEMBER_ROW.findall(page):
        if kind == "memitem":
            declared.append((anchor, text_of(row)))
        elif text_of(row.split('class="mdescRight">', 1)[-1]):
            described.add(anchor)
    for anchor, declaration in declared:
        if anchor not in described and not anchor.startswith("nested-classes"):
            problems.append(f"no brief description: {declaration}")
    for row in LIST_ROW.findall(page):
        cell = DESC_CELL.search(row)
        if cell and 'class="el"' in row and not text_of(cell.group(1)):
            entry = text_of(row[: cell.start()])
            problems.append(f"no brief description: {entry}")
    texts = {}
    for text in map(text_of, MEMBER_TEXT.findall(page)):
        texts[text] = texts.get(text, 0) + 1
    for text, count in texts.items():
        if text and count > 1:
            problems.append(f"the same text on {count} members: \"{text[:60]}\"")
    for brief, rest in MEMBER_DOC.findall(page):
        rest = text_of(rest)
        if CUT_START.match(rest):
            problems.append(f"brief cut: \"{text_of(brief)}\" goes on \"{rest[:40]}\"")
    return [f"{name}: {problem}" for problem in problems]


def check_pages(folder):
    problems = []
    pages = sorted(glob.glob(os.path.join(folder, "*.html")))
    for path in pages:
        with open(path, encoding="utf-8") as f:
            problems += check_page(os.path.basename(path), f.read())
    for path in sorted(glob.glob(os.path.join(folder, "**", "*.js"), recursive=True)):
        with open(path, encoding="utf-8") as f:
            for match in EXPORT_MACRO.finditer(f.read()):
                problems.append(f"{os.path.relpath(path, folder)}: export macro {match.group(0)}")
    if not os.path.exists(os.path.join(folder, "namespacett.html")):
        problems.append("namespacett.html: missing (the namespace tt has no page)")
    index = os.path.join(folder, "index.html")
    if os.path.exists(index):
        with open(index, encoding="utf-8") as f:
            page = html.unescape(re.sub(r"<[^>]+>", "", f.read()))
        for needle in ("#include <orlit/settings/confReaderAndWriter.h>", "#include <orlit/util/tt.h>",
                       "#include <orlit/platform/vFileFinder.h>"):
            if needle not in page:
                problems.append(f"index.html: the example with {needle} is missing")
        if '#include "orlit/' in page:
            problems.append("index.html: an include spelled with quotes")
    else:
        problems.append("index.html: missing")
    return problems


def main(argv):
    if len(argv) < 4 or argv[2] != "--":
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    if not shutil.which("doxygen"):
        print("doxygen is not installed: the documentation check is skipped")
        return 77
    output = argv[1]
    shutil.rmtree(output, ignore_errors=True)
    if subprocess.call(argv[3:]) != 0:
        print("building the documentation failed")
        return 1
    problems = check_pages(os.path.join(output, "html"))
    for problem in problems:
        print(problem)
    print(f"{len(problems)} problems" if problems else "the documentation is whole")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
