#!/usr/bin/env python3
"""Prints a captured frame's size and the colour in the middle of its top
left block (windowpixels.c clears a block from 1/8 to 1/4 of each side),
as "WxH rrggbb". Usage: frame_pixel.py FRAME.png. Standard library only."""
import sys
from pathlib import Path

from present_check import decode_png

width, height, rows = decode_png(Path(sys.argv[1]))
x, y = width * 3 // 16, height * 3 // 16
print(f"{width}x{height} {bytes(rows[y][x]).hex()}")
