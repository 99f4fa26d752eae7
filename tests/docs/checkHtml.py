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
    as a consumer does, #include <orlit/...>;
  - broken link: a link or a page's resource (href, src) to a file that the output does not hold, to an
    anchor that its page does not have, or to an address without a host or with a backslash or a space
    (the text "http://" alone becomes such a link); nothing is fetched;
  - a layout that the checks do not recognise (no member row, brief or link found at all), so that a
    Doxygen that writes its pages otherwise fails the check instead of passing it unread.
The pages of Doxygen 1.9 to 1.17 differ: 1.9 writes the paragraphs after a brief as "<p >", later ones as
"<p>"; the anchors of a member row and of its description row may differ (1.17 names the row after the
file's name, the description after its page), so a description belongs to the member row before it.
Exits 0 when all is well, 1 after a problem, and 77 (skipped) when Doxygen is not installed.
"""
import glob
import html
import os
import re
import shutil
import subprocess
import sys
import urllib.parse

EXPORT_MACRO = re.compile(r"\b[A-Z][A-Z0-9_]*_EXPORT\b")
MEMBER_ROW = re.compile(r'<tr class="(memitem|memdesc):[^"]*"[^>]*>(.*?)</tr>', re.S)
# A row of the lists of classes, files and folders; a row without a link names a class of another library
# (a Qt base class), which has no page here.
LIST_ROW = re.compile(r'<tr id="row_[^"]*"[^>]*>(.*?)</tr>', re.S)
DESC_CELL = re.compile(r'<td class="desc">(.*?)</td>', re.S)
MEMBER_DOC = re.compile(r'<div class="memdoc">\s*<p>((?:(?!</p>).)*)</p>\s*<p ?>((?:(?!</p>).)*)</p>', re.S)
CUT_START = re.compile(r"^[.,;:)']")
MEMBER_TEXT = re.compile(r'<div class="memdoc">(.*?)</div>', re.S)
LINK = re.compile(r'<([a-z]+\b[^>]*?)\s(?:href|src)="([^"]*)"', re.S)
# Doxygen's letter bar over its index pages: Doxygen 1.17 writes it over short lists that have no letter
# headings, and spells the letters '_' and '~' otherwise in the bar than in the headings. The bar is
# Doxygen's own, made of no text of ours; its links are not checked.
LETTER_BAR = re.compile(r'\bclass="qindex"')
ANCHOR = re.compile(r'\s(?:id|name)="([^"]*)"')


def text_of(fragment):
    """The visible text of an HTML fragment, without the "More..." link."""
    fragment = re.sub(r'<a [^>]*>More\.\.\.</a>', "", fragment)
    return html.unescape(re.sub(r"<[^>]+>", "", fragment)).strip()


def check_page(name, page, seen):
    """The problems of one page; counts what it recognised in seen (member rows, briefs)."""
    problems = []
    for match in EXPORT_MACRO.finditer(page):
        problems.append(f"export macro {match.group(0)}")
    declared = []  # [declaration, described] of each member row, in the order of the page
    for kind, row in MEMBER_ROW.findall(page):
        if kind == "memitem" and 'class="memTemplParams"' in row:
            continue  # the template parameters of the member row that follows
        if kind == "memitem":
            declared.append([text_of(row), False])
        elif declared and text_of(row.split('class="mdescRight">', 1)[-1]):
            declared[-1][1] = True
    seen["member rows"] += len(declared)
    for declaration, described in declared:
        if not described:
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
        seen["briefs with more text"] += 1
        rest = text_of(rest)
        if CUT_START.match(rest):
            problems.append(f"brief cut: \"{text_of(brief)}\" goes on \"{rest[:40]}\"")
    return [f"{name}: {problem}" for problem in problems]


def address_problem(address):
    """What is wrong with a link to another site, or None."""
    if "\\" in address or re.search(r"\s", address):
        return "a backslash or a space in the address"
    parts = urllib.parse.urlsplit(address)
    if parts.scheme in ("http", "https") and not parts.hostname:
        return "no host"
    return None


def check_links(folder, pages, seen):
    """One problem per link of the pages that leads nowhere: a missing file or anchor, a bad address."""
    anchors = {}

    def anchors_of(path):
        if path not in anchors:
            with open(path, encoding="utf-8") as f:
                anchors[path] = set(ANCHOR.findall(f.read()))
        return anchors[path]

    problems = []
    for page, text in pages.items():
        for tag, link in LINK.findall(text):
            if LETTER_BAR.search(tag):
                continue
            link = html.unescape(link)
            seen["links"] += 1
            if re.match(r"^[a-z][a-z0-9+.-]*:", link, re.I):
                scheme = link.split(":", 1)[0].lower()
                problem = address_problem(link) if scheme in ("http", "https") else None
                if scheme not in ("http", "https", "mailto", "javascript"):
                    problem = f"a link of the scheme {scheme}"
                if problem:
                    problems.append(f"{page}: broken link \"{link}\": {problem}")
                continue
            target, _, anchor = link.partition("#")
            path = os.path.normpath(os.path.join(folder, os.path.dirname(page), target)) if target \
                else os.path.join(folder, page)
            if not link:
                problems.append(f"{page}: broken link: empty")
            elif not path.startswith(os.path.join(folder, "")) or not os.path.isfile(path):
                problems.append(f"{page}: broken link \"{link}\": no such file")
            elif anchor and path.endswith(".html") and anchor not in anchors_of(path):
                problems.append(f"{page}: broken link \"{link}\": no anchor {anchor} there")
    return problems


def check_pages(folder):
    problems = []
    seen = {"member rows": 0, "briefs with more text": 0, "links": 0}
    pages = {}
    for path in sorted(glob.glob(os.path.join(folder, "*.html"))):
        with open(path, encoding="utf-8") as f:
            pages[os.path.basename(path)] = f.read()
    for name, page in pages.items():
        problems += check_page(name, page, seen)
    problems += check_links(folder, pages, seen)
    for what, count in seen.items():
        if count == 0:
            problems.append(f"no {what} found in {len(pages)} pages: a layout that this check does not read")
    print(", ".join(f"{count} {what}" for what, count in seen.items()) + f" in {len(pages)} pages")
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
