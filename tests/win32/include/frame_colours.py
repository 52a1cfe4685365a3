#!/usr/bin/env python3
"""Prints a captured frame's size, the colour of its top left pixel and the
colour at its centre, as "WxH rrggbb rrggbb". Usage: frame_colours.py
FRAME.png. Standard library only."""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "d3d9"))
from present_check import decode_png  # noqa: E402

try:
    width, height, rows = decode_png(Path(sys.argv[1]))
except Exception as error:  # a frame still being written reads as not yet there
    print(f"unreadable: {error}")
    sys.exit(1)
print(f"{width}x{height} {bytes(rows[0][0]).hex()} {bytes(rows[height // 2][width // 2]).hex()}")
