#!/usr/bin/env python3
"""Writes the XML fixtures of the DOM query program and its table of path
queries: documents with names repeated at several depths, attributes out of
alphabetical order, runs of white space, comments, CDATA and processing
instructions inside text, a DOCTYPE, and, where fontconfig is installed, its
fonts.conf. cases.txt lists "F <file>" and, after it, "Q <query>" lines.
Every text differs from every tag name, so that a path part can only name
elements, as it does in XPath.
Usage: make_xml_fixtures.py OUTPUT_FOLDER"""
import os
import random
import shutil
import sys
import xml.dom.minidom

TAGS = ["root", "group", "item", "name", "value", "entry", "list"]
ATTRIBUTES = ["zeta", "alpha", "mid", "beta", "kind", "id"]
WORDS = ["amber", "birch", "cobalt", "dune", "ember", "fjord", "grove", "harbor", "indigo", "juniper", "kelp",
         "lumen", "moss", "nectar", "onyx", "pebble", "quartz", "reed", "slate", "tundra"]
SPACES = [" ", "  ", "\t", "\n  ", " \r\n\t ", "   "]
FONTS_CONF = "/etc/fonts/fonts.conf"


def words(rng, count):
    return " ".join(rng.choice(WORDS) for _ in range(count))


def text_piece(rng):
    """Mixed content: words in white-space runs with comments, CDATA,
    entities and processing instructions between them."""
    parts = []
    for _ in range(rng.randint(1, 4)):
        parts.append(rng.choice(SPACES) + words(rng, rng.randint(1, 3)) + rng.choice(SPACES))
        kind = rng.randint(0, 5)
        if kind == 0:
            parts.append("<!-- %s -->" % words(rng, 2))
        elif kind == 1:
            parts.append("<![CDATA[ %s <raw> & %s ]]>" % (words(rng, 1), words(rng, 1)))
        elif kind == 2:
            parts.append("%s &amp; %s" % (words(rng, 1), words(rng, 1)))
        elif kind == 3:
            parts.append("<?app-note %s?>" % words(rng, 1))
    return "".join(parts)


def element(rng, depth, tag):
    names = rng.sample(ATTRIBUTES, rng.randint(0, 3))
    attributes = "".join(' %s="%s"' % (n, words(rng, rng.randint(1, 2)).replace(" ", rng.choice([" ", "  "])))
                         for n in names)
    children = []
    if depth < 5:
        for _ in range(rng.randint(0 if depth > 1 else 3, 5)):
            if rng.random() < 0.3:
                children.append(text_piece(rng))
            else:
                children.append(element(rng, depth + 1, rng.choice(TAGS[1:])))
    elif rng.random() < 0.7:
        children.append(text_piece(rng))
    if not children and rng.random() < 0.5:
        return "<%s%s/>" % (tag, attributes)
    return "<%s%s>%s</%s>" % (tag, attributes, rng.choice(SPACES).join(children), tag)


def document(rng, crlf):
    text = ('<?xml version="1.0"?>\n<!DOCTYPE root>\n<?app-info build="7"?>\n<!-- made for the query test -->\n'
            + element(rng, 0, "root") + "\n<!-- after the root -->\n")
    return text.replace("\n", "\r\n") if crlf else text


def element_paths(path):
    """Every path of element names from the document down, and a few that
    name nothing."""
    root = xml.dom.minidom.parse(path).documentElement
    found = set()

    def walk(node, prefix):
        name = prefix + "/" + node.tagName if prefix else node.tagName
        found.add(name)
        for child in node.childNodes:
            if child.nodeType == child.ELEMENT_NODE:
                walk(child, name)

    walk(root, "")
    paths = sorted(found, key=lambda p: (p.count("/"), p))
    return paths + [root.tagName + "/nothing", root.tagName + "/" + paths[-1].split("/")[-1] + "/missing", "nothing"]


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    rng = random.Random(20240531)
    files = []
    for index in range(4):
        name = "fixture%d.xml" % index
        with open(os.path.join(out, name), "w", newline="") as f:
            f.write(document(rng, crlf=index == 3))
        files.append(name)
    if os.path.exists(FONTS_CONF):
        shutil.copy(FONTS_CONF, os.path.join(out, "fontsconf.xml"))
        files.append("fontsconf.xml")
    with open(os.path.join(out, "cases.txt"), "w") as cases:
        for name in files:
            cases.write("F %s\n" % name)
            for query in element_paths(os.path.join(out, name)):
                cases.write("Q %s\n" % query)


if __name__ == "__main__":
    main()
