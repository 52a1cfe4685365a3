#!/usr/bin/env python3
"""After objects.exe (run with QIN_LOG_LEVEL=5): between its markers it drew
20 frames of 200 sprites straight into the primary, waiting once a frame
with WaitForVerticalBlank. The log must hold exactly those 20 waits there
(no drawing call waited), the primary shown at least once and never twice
in one refresh, and Flip's waits before. The last frame captured, the
primary's last picture, must hold every sprite drawn, over the fill.
Usage: primary_check.py WORK_FOLDER"""
import os
import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "d3d9"))
from present_check import decode_png  # noqa: E402

WIDTH, HEIGHT = 640, 480
FILL = (0x20, 0x30, 0x40)


def sprite_pixel(x, y):
    """The sprite objects.c draws; None where its colour key leaves the target."""
    return None if (x + y) % 5 == 0 else (x * 16, y * 16, 0x80)


def last_picture():
    """Twenty frames of 200 sprites, none cleared between frames."""
    image = [[FILL] * WIDTH for _ in range(HEIGHT)]
    for frame in range(20):
        for i in range(200):
            left, top = (i * 37) % 620, (i * 53 + frame) % 460
            for y in range(16):
                row = image[top + y]
                for x in range(16):
                    colour = sprite_pixel(x, y)
                    if colour:
                        row[left + x] = colour
    return image


def picture_problem(path):
    width, height, rows = decode_png(path)
    if (width, height) != (WIDTH, HEIGHT):
        return f"{path.name} is {width}x{height}"
    want = last_picture()
    for y in range(HEIGHT):
        if rows[y] != want[y]:
            x = next(x for x in range(WIDTH) if rows[y][x] != want[y][x])
            return f"{path.name}: pixel ({x}, {y}) is {rows[y][x]}, not {want[y][x]}"
    return None


def main():
    log = os.path.join(sys.argv[1], "user/Grylhold/Logs/qin.txt")
    with open(log, encoding="utf-8", errors="replace") as text:
        lines = text.read().splitlines()
    begin = next((i for i, line in enumerate(lines) if "MARK sprites-begin" in line), None)
    end = next((i for i, line in enumerate(lines) if "MARK sprites-end" in line), None)
    failures = 0

    def check(name, ok, detail=""):
        nonlocal failures
        print(("PASS " if ok else "FAIL ") + name + ("" if ok else ": " + detail))
        failures += 0 if ok else 1

    check("markers", begin is not None and end is not None and begin < end)
    if failures:
        return 1
    region = lines[begin:end]
    waits = [line for line in region if "waiting for the vertical blank" in line]
    check("sprites-never-wait", all("(WaitForVerticalBlank)" in line for line in waits) and len(waits) == 20,
          "%d waits: %r" % (len(waits), [w for w in waits if "(WaitForVerticalBlank)" not in w][:3]))
    refreshes = [int(m.group(1)) for m in (re.search(r"presented the primary at refresh (\d+)", line)
                                           for line in lines) if m]
    check("primary-shown", len(refreshes) > 0)
    check("primary-once-a-refresh", len(refreshes) == len(set(refreshes)), "%r" % refreshes[:40])
    flips = [line for line in lines[:begin] if "waiting for the vertical blank (Flip)" in line]
    check("flips-wait", len(flips) == 3, "%d" % len(flips))
    frames = sorted(Path(sys.argv[1], "frames").glob("frame-*.png"))
    problem = picture_problem(frames[-1]) if frames else "no frame captured"
    check("last-frame-holds-every-sprite", problem is None, problem or "")
    return 1 if failures else 0


sys.exit(main())
