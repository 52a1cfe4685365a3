#!/usr/bin/env python3
"""Writes the copymove fixtures: FOLDER/main/Data (the game's files to pack)
and FOLDER/limit/Data with FOLDER/limit-loose/Data (a big archived file, a
small one and the loose mark of the limit run). Usage: make_fixture.py FOLDER"""
import os
import sys

root = sys.argv[1]


def write(path, data, mode=None):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "wb") as out:
        out.write(data)
    if mode is not None:
        os.chmod(full, mode)


main = {
    "settings.txt": b"volume=3",
    "Archived/save.dat": b"archived save",
    "Archived/save2.dat": b"archived two",
    "Archived/old.tmp": b"archived old",
    "Redirected/save.dat": b"redirected original",
    "Replace/game.dat": b"game",
    "Copy/existing.txt": b"existing",
    "Copy/hidden.txt": b"hidden",
    "Copy/written.txt": b"before",
    "Folder/inner.txt": b"inner",
    "Delete/readonly.txt": b"keep me",
    "Delete/archived.txt": b"archived",
}
for name, data in main.items():
    write("main/Data/" + name, data)
write("main/Data/Copy/readonly.txt", b"read only", 0o444)

write("limit/Data/small.dat", b"small")
write("limit/Data/Big.bin", bytes(range(256)) * (5 * 4096))
write("limit-loose/Data/limit.txt", b"limit")
