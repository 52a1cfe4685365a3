#!/usr/bin/env python3
"""Layers reach each other one way only.

Every folder of src/ is a layer. A layer uses another when one of its files
includes a header of the other, or, given the runtime's compiled objects,
when one of its objects takes a symbol that only an object of the other
defines (a call through a declaration that hides where the function lives
counts as much as an include). src/common/ uses no DLL and not src/main/;
kernel32 uses no other DLL; no DLL uses src/main/; and no two DLLs use each
other, directly or round a circle of several.

Usage: check_cycles.py SOURCE_ROOT [OBJECT_FOLDER]
OBJECT_FOLDER holds the objects as src/ holds the sources
(OBJECT_FOLDER/kernel32/threads/threads.cpp.o).
"""
import os
import re
import subprocess
import sys

INCLUDE = re.compile(r'^#include "([^"/]+)/[^"]+"')
BASE = {"archive", "common"}
# Strong definitions: weak ones (inline functions, template instances,
# tables of virtual functions) are made wherever they are used.
DEFINED = set("TDBRGSC")


def layers_of(source_root):
    return {name for name in os.listdir(os.path.join(source_root, "src"))
            if os.path.isdir(os.path.join(source_root, "src", name))}


def include_edges(source_root, layers):
    """(from, to) -> one example, file:line and the header."""
    edges = {}
    src = os.path.join(source_root, "src")
    for layer in layers:
        for folder, _, files in os.walk(os.path.join(src, layer)):
            for name in files:
                if not name.endswith((".h", ".cpp", ".c", ".inc")):
                    continue
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8", errors="replace") as source:
                    for number, line in enumerate(source, 1):
                        found = INCLUDE.match(line)
                        if found and found.group(1) in layers and found.group(1) != layer:
                            where = "%s:%d includes %s" % (os.path.relpath(path, source_root), number,
                                                           line.split('"')[1])
                            edges.setdefault((layer, found.group(1)), where)
    return edges


def symbol_edges(source_root, object_root, layers):
    # The objects of today's sources only: a source moved or removed
    # leaves its old object behind.
    objects = []
    src = os.path.join(source_root, "src")
    for layer in layers:
        for folder, _, files in os.walk(os.path.join(src, layer)):
            for name in files:
                if name.endswith((".cpp", ".c", ".S")):
                    source = os.path.relpath(os.path.join(folder, name), src)
                    path = os.path.join(object_root, source + ".o")
                    if os.path.exists(path):
                        objects.append((path, layer))
    if not objects:
        return None
    defined = {}
    wanted = []
    paths = [path for path, _ in objects]
    layer_of = dict(objects)
    for start in range(0, len(paths), 200):
        listing = subprocess.run(["nm", "-A", "-g", "-P"] + paths[start:start + 200], check=True,
                                 capture_output=True, text=True).stdout
        for line in listing.splitlines():
            path, _, rest = line.partition(": ")
            fields = rest.split()
            if len(fields) < 2:
                continue
            symbol, kind = fields[0], fields[1]
            if kind == "U":
                wanted.append((path, symbol))
            elif kind in DEFINED:
                defined.setdefault(symbol, set()).add(layer_of[path])
    edges = {}
    for path, symbol in wanted:
        owners = defined.get(symbol)
        # The loader's table of DLLs names every DLL's export table: the
        # one designed way down-to-up, data the loader reads, no call.
        if not owners or symbol.endswith("_syms"):
            continue
        layer = layer_of[path]
        for owner in owners:
            if owner != layer:
                edges.setdefault((layer, owner), "%s uses %s" % (os.path.relpath(path, object_root), symbol))
    return edges


def circles(edges, dlls):
    """The strongly connected groups of more than one DLL (Tarjan)."""
    graph = {}
    for (a, b) in edges:
        if a in dlls and b in dlls:
            graph.setdefault(a, set()).add(b)
    index, low, stack, on_stack, groups = {}, {}, [], set(), []
    counter = [0]

    def visit(node):
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        for other in sorted(graph.get(node, ())):
            if other not in index:
                visit(other)
                low[node] = min(low[node], low[other])
            elif other in on_stack:
                low[node] = min(low[node], index[other])
        if low[node] == index[node]:
            group = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.append(member)
                if member == node:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    sys.setrecursionlimit(10000)
    for node in sorted(graph):
        if node not in index:
            visit(node)
    return groups


def main():
    source_root = sys.argv[1]
    layers = layers_of(source_root)
    edges = include_edges(source_root, layers)
    if len(sys.argv) > 2:
        found = symbol_edges(source_root, sys.argv[2], layers)
        if found is None:
            print("FAIL no objects under %s to read the symbols of" % sys.argv[2])
            return 1
        for edge, example in found.items():
            edges.setdefault(edge, example)
    dlls = layers - BASE - {"main"}
    failed = False
    for (a, b), example in sorted(edges.items()):
        why = None
        if a in BASE and b not in BASE:
            why = "src/%s/ uses nothing above it" % a
        elif a == "kernel32" and b in dlls:
            why = "kernel32 is the lowest DLL"
        elif b == "main" and a != "main":
            why = "nothing uses src/main/"
        if why:
            print("FAIL %s -> %s: %s (%s)" % (a, b, example, why))
            failed = True
    for group in circles(edges, dlls):
        members = set(group)
        print("FAIL a circle between %s:" % ", ".join(group))
        for (a, b), example in sorted(edges.items()):
            if a in members and b in members:
                print("    %s -> %s: %s" % (a, b, example))
        failed = True
    if not failed:
        print("PASS no layer uses one above it, no circle between DLLs")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
