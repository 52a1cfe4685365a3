#!/usr/bin/env python3
"""Checks the frames reset.exe captured (frame-NNNNN.png in the folder
given): each presented at the size of the back buffer and of the client
area the program gave its window, with the colours it cleared. Frame 0 is
the 160 x 120 window before any Reset, frame 1 the window shrunk to 96 x 48
after a Reset to that size, with a square cleared at (10, 10)-(20, 20),
frame 2 the window grown to 200 x 150 after a Reset to that size, with the
same square. Standard library only."""
import sys
from pathlib import Path

from present_check import decode_png

SQUARE = (0xFF, 0x20, 0x00)
# (width, height, background, whether the square is there)
PLAN = [
    (160, 120, (0x12, 0x34, 0x56), False),
    (96, 48, (0x00, 0xFF, 0x80), True),
    (200, 150, (0x20, 0x80, 0xE0), True),
]


def problem_of(image, width, height, background, square):
    got_width, got_height, rows = image
    if (got_width, got_height) != (width, height):
        return f"size {got_width}x{got_height}, not {width}x{height}"
    for y in range(height):
        for x in range(width):
            inside = square and 10 <= x < 20 and 10 <= y < 20
            want = SQUARE if inside else background
            if rows[y][x] != want:
                return f"pixel ({x}, {y}) from the top is {rows[y][x]}, not {want}"
    return None


def main():
    frames = sorted(Path(sys.argv[1]).glob("frame-*.png"))
    if len(frames) != len(PLAN):
        print(f"FAIL reset-frame-count: {len(frames)} frames captured, not {len(PLAN)}")
        return 1
    print("PASS reset-frame-count")
    failed = False
    for n, (path, plan) in enumerate(zip(frames, PLAN)):
        problem = problem_of(decode_png(path), *plan)
        if problem:
            print(f"FAIL reset-frame-{n}: {problem}")
            failed = True
        else:
            print(f"PASS reset-frame-{n}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
