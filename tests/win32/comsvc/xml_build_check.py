#!/usr/bin/env python3
"""After xmlbuild.exe: the document it built and saved (xmlbuild.xml in the
game data folder) is well-formed for xmllint, and python's xml.etree finds
the tags, attributes and texts the program built, nodes moved where they
were moved to. Texts by the DOM's rule: each text piece's white-space runs
made one space with none at the ends, the non-empty pieces joined by spaces.
Usage: xml_build_check.py WORK_FOLDER"""
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

EXPECTED = ("catalog", {"version": "3", "owner": "grylhold  tests"}, None, [
    ("book", {"zeta": "last", "id": "b0"}, None, [("title", {}, "Title number 0", [])]),
    ("book", {"zeta": "last", "id": "b2"}, None, [("title", {}, "Title number 2", [])]),
    ("shelf", {}, None, [
        ("book", {"zeta": "last", "id": "b1"}, None, [("title", {}, "Title number 1", [])]),
        ("note", {}, "kept", []),
    ]),
])
BOOK_TWO_TEXT = "Title number 2 a < b & c"
failures = 0


def check(name, ok, detail=""):
    global failures
    print(("PASS " if ok else "FAIL ") + name + ("" if ok else ": " + detail))
    failures += 0 if ok else 1


def condense(text):
    return " ".join(piece for piece in re.split(r"[ \t\n\v\f\r]+", text) if piece)


def dom_text(element):
    return " ".join(piece for piece in (condense(t) for t in element.itertext()) if piece)


def shape(element):
    """(tag, attributes, text of a leaf element, children) as EXPECTED has it."""
    children = [shape(child) for child in element]
    return (element.tag, dict(element.attrib), dom_text(element) if not children else None, children)


def main():
    path = os.path.join(sys.argv[1], "user/Grylhold/DataChanges/xmlbuild.xml")
    if not os.path.exists(path):
        check("xml-build-saved", False, "no xmlbuild.xml")
        return 1
    lint = subprocess.run(["xmllint", "--noout", path], capture_output=True, text=True)
    check("xml-build-well-formed", lint.returncode == 0, lint.stderr.strip())
    with open(path, "rb") as f:
        saved = f.read()
    check("xml-build-declaration", saved.startswith(b'<?xml version="1.0"'), repr(saved[:40]))
    root = ElementTree.parse(path).getroot()
    found = shape(root)
    check("xml-build-tree", found[:2] == EXPECTED[:2] and [c[0] for c in found[3]] == [c[0] for c in EXPECTED[3]],
          "%r" % (found,))
    # The second book holds its title and a text of its own.
    book_two = found[3][1]
    expected_two = EXPECTED[3][1]
    check("xml-build-book-two", book_two[:2] == expected_two[:2] and book_two[3] == expected_two[3]
          and dom_text(root[1]) == BOOK_TWO_TEXT, "%r, text %r" % (book_two, dom_text(root[1])))
    for got, expected in ((found[3][0], EXPECTED[3][0]), (found[3][2], EXPECTED[3][2])):
        check("xml-build-" + expected[0], got == expected, "%r, expected %r" % (got, expected))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
