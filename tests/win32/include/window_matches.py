#!/usr/bin/env python3
"""Whether a window's pixels as the X server holds them (a binary PPM from
xwindow.c) are exactly a frame the runtime captured (8-bit RGB PNG).
Status 0 when they are; otherwise 1 and a line saying how they differ.
Usage: window_matches.py WINDOW.ppm FRAME.png. Standard library only."""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "d3d9"))
from present_check import decode_png  # noqa: E402


def read_ppm(path):
    data = path.read_bytes()
    fields = []
    at = 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    at += 1
    if fields[0] != b"P6" or fields[3] != b"255":
        raise ValueError(f"{path.name}: not an 8-bit binary PPM")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[at:at + width * height * 3]
    rows = [[tuple(pixels[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)]
            for y in range(height)]
    return width, height, rows


def main():
    try:
        window = read_ppm(Path(sys.argv[1]))
        frame = decode_png(Path(sys.argv[2]))
    except Exception as error:  # a frame still being written reads as not yet there
        print(f"unreadable: {error}")
        return 1
    if window[:2] != frame[:2]:
        print(f"the window is {window[0]}x{window[1]}, the frame {frame[0]}x{frame[1]}")
        return 1
    differing = [(x, y) for y in range(frame[1]) for x in range(frame[0]) if window[2][y][x] != frame[2][y][x]]
    if differing:
        x, y = differing[0]
        print(f"{len(differing)} pixels differ, the first at ({x}, {y}): window {window[2][y][x]}, "
              f"frame {frame[2][y][x]}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
