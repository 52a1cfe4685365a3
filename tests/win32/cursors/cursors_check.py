#!/usr/bin/env python3
"""Judges cursors.exe's records: every cursor recorded against the PNG it
was made from (a pixel of alpha 0 or masked is all zero, every other keeps
its colour and alpha), hot spots, shown or hidden, and whether the host
made a cursor of each picture (MADE: 1 on a display, 0 offscreen).

    cursors_check.py OUTPUT_FOLDER FILES_FOLDER MADE
"""
import os
import struct
import sys
import zlib

output, files, made = sys.argv[1], sys.argv[2], sys.argv[3]
failed = 0


def check(ok, name, detail=""):
    global failed
    print(("PASS " if ok else "FAIL ") + name + ("" if ok else ": " + detail))
    failed += 0 if ok else 1


def read_png(name):
    data = open(os.path.join(files, name), "rb").read()
    at, idat, width, height = 8, b"", 0, 0
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height = struct.unpack(">II", body[:8])
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    rows = [raw[y * (width * 4 + 1) + 1:(y + 1) * (width * 4 + 1)] for y in range(height)]
    return width, height, rows


def expected(name, step=1):
    width, height, rows = read_png(name)
    picture = bytearray()
    for y in range(0, height, step):
        for x in range(0, width, step):
            pixel = rows[y][x * 4:x * 4 + 4]
            picture += pixel if pixel[3] > 127 else b"\0\0\0\0"
    return bytes(picture)


def recorded(name):
    path = os.path.join(output, name + ".pam")
    if not os.path.exists(path):
        return None
    data = open(path, "rb").read()
    return data[data.index(b"ENDHDR\n") + 7:]


lines = {}
for line in open(os.path.join(output, "records.txt")):
    words = line.split()
    if words[0] == "cursor":
        lines[words[1]] = " ".join(words[2:])

for step, name, size, hot, shown in [("arrow", "arrow.png", (32, 32), (3, 5), 1),
                                     ("hidden", "arrow.png", (32, 32), (3, 5), 0),
                                     ("shown", "arrow.png", (32, 32), (3, 5), 1),
                                     ("unreduced", "big.png", (64, 64), (10, 6), 1),
                                     ("back", "arrow.png", (32, 32), (3, 5), 1)]:
    line = f"size {size[0]} {size[1]} hot {hot[0]} {hot[1]} shown {shown} made {made}"
    check(lines.get(step) == line, f"{step}-record", f"'{lines.get(step)}' is not '{line}'")
    check(recorded(step) == expected(name), f"{step}-pixels")
line = f"size 32 32 hot 5 3 shown 1 made {made}"
check(lines.get("reduced") == line, "reduced-record", f"'{lines.get('reduced')}'")
check(recorded("reduced") == expected("big.png", 2), "reduced-every-second-pixel")

frames = [expected(f"frame{i}.png") for i in range(3)]
shots = [recorded(f"animated{i}") for i in (1, 2, 3)]
check(all(shot in frames for shot in shots), "animated-shows-its-frames")
check(shots[0] != shots[1] and shots[1] != shots[2], "animated-changes")
check(all(lines.get(f"animated{i}", "").startswith("size 16 16 hot 2 2 shown 1") for i in (1, 2, 3)),
      "animated-records")
check(recorded("still") == frames[0], "zero-length-animation-shows-frame-0")
check(lines.get("standard") == "standard arrow shown 1", "standard-arrow", str(lines.get("standard")))
check(lines.get("none") == "standard arrow shown 0", "setcursor-null-hides", str(lines.get("none")))
sys.exit(1 if failed else 0)
