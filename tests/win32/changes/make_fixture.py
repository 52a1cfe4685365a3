#!/usr/bin/env python3
"""Writes the fixture of the changes and paths programs: the game's data
folder to pack (Data/) and the loose files an installed game has beside its
packs (loose/Data/). Usage: make_fixture.py FOLDER"""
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


archived = {
    "settings.txt": b"volume=3\r\nmusic=on\r\n",
    "ReadOnly.cfg": b"readonly=yes\r\n",
    "Levels/Forest/Map1.dat": b"forest map",
    "Levels/Desert/Map2.dat": b"desert map",
    "Trunc.dat": b"truncate me",
    "Stamp.dat": b"stamp",
    "DeleteMe.txt": b"delete me",
    "OldFolder/a.txt": b"old a",
    "Recreate/x.txt": b"x was here",
    "MoveSrc/one.txt": b"one",
    "MoveSrc/Sub/two.txt": b"two!",
    "Empty1.txt": b"",
    "Empty2.txt": b"",
    "Sub/Empty3.txt": b"",
}
for name, data in archived.items():
    write("Data/" + name, data)
os.chmod(os.path.join(root, "Data/ReadOnly.cfg"), 0o444)


def pattern(size):
    """Byte i is (i mod 256) xor (i / 65536 mod 256): every 64 KiB differs."""
    base = bytes(range(256)) * 256
    chunks = []
    for k in range(size // 65536):
        chunks.append(base.translate(bytes((b ^ k) & 0xFF for b in range(256))))
    return b"".join(chunks)


write("Data/Big.bin", pattern(5 * 1024 * 1024))

loose = {
    "LooseSettings.ini": b"[loose]\r\nlevel=1\r\n",
    "LooseDel.txt": b"loose, to delete",
    "Levels/Extra.dat": b"extra level",
}
for name, data in loose.items():
    write("loose/Data/" + name, data)
