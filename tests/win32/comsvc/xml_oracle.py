#!/usr/bin/env python3
"""After xmlquery.exe: what the DOM answered for every path query
(xmlquery.txt in the game data folder) against independent oracles.
xmllint --xpath gives each query's count and, in order, the names of the
nodes it selects ('a/b' from the document is '/a/b'); python's minidom gives
each node's attributes, and its text by the DOM's rule: the text and CDATA
below an element through elements only, each piece's white-space runs made
one space with none at the ends, the non-empty pieces joined by spaces.
Usage: xml_oracle.py WORK_FOLDER (fixtures in QIN_XML_FIXTURES)"""
import os
import re
import subprocess
import sys
import xml.dom.minidom

failures = 0
checked = 0


def check(name, ok, detail=""):
    global failures, checked
    checked += 1
    if not ok:
        failures += 1
        print("FAIL %s: %s" % (name, detail))


def condense(text):
    return " ".join(piece for piece in re.split(r"[ \t\n\v\f\r]+", text) if piece)


def element_text(element):
    pieces = []
    for child in element.childNodes:
        if child.nodeType in (child.TEXT_NODE, child.CDATA_SECTION_NODE):
            piece = condense(child.data)
        elif child.nodeType == child.ELEMENT_NODE:
            piece = element_text(child)
        else:
            continue
        if piece:
            pieces.append(piece)
    return " ".join(pieces)


def select(document, query):
    nodes = [document]
    for part in query.split("/"):
        nodes = [child for node in nodes for child in node.childNodes
                 if child.nodeType == child.ELEMENT_NODE and child.tagName == part]
    return nodes


def xpath(path, expression):
    run = subprocess.run(["xmllint", "--xpath", expression, path], capture_output=True, text=True)
    return run.stdout.strip()


def read_results(path):
    """[(file, [(query, count, [node fields])])]"""
    files = []
    with open(path, encoding="cp1252", newline="\n") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if fields[0] == "F":
                files.append((fields[1], []))
            elif fields[0] == "Q":
                files[-1][1].append((fields[1], int(fields[2]), []))
            elif fields[0] == "N":
                files[-1][1][-1][2].append(fields[1:])
    return files


def main():
    work = sys.argv[1]
    fixtures = os.environ["QIN_XML_FIXTURES"]
    results = os.path.join(work, "user/Grylhold/DataChanges/xmlquery.txt")
    if not os.path.exists(results):
        print("FAIL xml-oracle: the program wrote no results")
        return 1
    expected_queries = sum(1 for line in open(os.path.join(fixtures, "cases.txt")) if line.startswith("Q "))
    files = read_results(results)
    answered = sum(len(queries) for _, queries in files)
    check("xml-oracle-every-query-answered", answered == expected_queries,
          "%d of %d queries" % (answered, expected_queries))
    for name, queries in files:
        path = os.path.join(fixtures, name)
        document = xml.dom.minidom.parse(path)
        for query, count, nodes in queries:
            where = "%s %s" % (name, query)
            expected_count = int(float(xpath(path, "count(/%s)" % query) or "-1"))
            check("xml-oracle-count", count == expected_count == len(nodes),
                  "%s: the DOM listed %d (%d written), xmllint counts %d" % (where, count, len(nodes), expected_count))
            elements = select(document, query)
            for index, (fields, element) in enumerate(zip(nodes, elements)):
                at = "%s #%d" % (where, index)
                expected_name = xpath(path, "name((/%s)[%d])" % (query, index + 1))
                check("xml-oracle-name", fields[0] == expected_name == element.tagName,
                      "%s: %r, xmllint says %r" % (at, fields[0], expected_name))
                attribute_count = int(fields[1])
                attributes = [(fields[2 + 2 * i], fields[3 + 2 * i]) for i in range(attribute_count)]
                expected_attributes = list(element.attributes.items())
                check("xml-oracle-attributes", attributes == expected_attributes,
                      "%s: %r, minidom has %r" % (at, attributes, expected_attributes))
                code, text = fields[2 + 2 * attribute_count], fields[3 + 2 * attribute_count]
                expected_text = element_text(element)
                check("xml-oracle-text", text == expected_text, "%s: %r, expected %r" % (at, text, expected_text))
                check("xml-oracle-text-code", code == ("S_OK" if expected_text else "S_FALSE"),
                      "%s: %s for %r" % (at, code, expected_text))
    if failures == 0:
        print("PASS xml-oracle (%d checks over %d files)" % (checked, len(files)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
