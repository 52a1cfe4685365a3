#!/usr/bin/env python3
"""Whether a captured frame (8-bit RGB PNG) has a size and colours at
given points. Status 0 when it has; otherwise 1 and a line saying what it
has instead. Standard library only.

    frame_probes.py FRAME.png WIDTHxHEIGHT [X,Y=rrggbb]...
"""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "d3d9"))
from present_check import decode_png  # noqa: E402


def main():
    try:
        width, height, rows = decode_png(Path(sys.argv[1]))
    except Exception as error:  # a frame still being written reads as not yet there
        print(f"unreadable: {error}")
        return 1
    if f"{width}x{height}" != sys.argv[2]:
        print(f"the frame is {width}x{height}, not {sys.argv[2]}")
        return 1
    for probe in sys.argv[3:]:
        point, colour = probe.split("=")
        x, y = (int(value) for value in point.split(","))
        seen = bytes(rows[y][x]).hex()
        if seen != colour:
            print(f"({x}, {y}) is {seen}, not {colour}")
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
