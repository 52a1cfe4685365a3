#!/usr/bin/env python3
"""Checks that the picture GetFrontBufferData gave transfers.exe (front.raw:
160 x 120 A8R8G8B8 words, little-endian, rows from the top) is the frame the
capture wrote for its one Present, pixel for pixel. Standard library only."""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from present_check import decode_png  # noqa: E402


def main():
    frames = sorted(Path(sys.argv[1]).glob("frame-*.png"))
    raw = Path(sys.argv[2])
    if len(frames) != 1:
        print(f"FAIL front-buffer-frame: {len(frames)} frames captured, not 1")
        return 1
    if not raw.is_file():
        print("FAIL front-buffer-frame: no front.raw")
        return 1
    width, height, rows = decode_png(frames[0])
    data = raw.read_bytes()
    if (width, height) != (160, 120) or len(data) != 160 * 120 * 4:
        print(f"FAIL front-buffer-frame: a {width}x{height} frame, {len(data)} bytes of front buffer")
        return 1
    for y in range(height):
        for x in range(width):
            at = (y * width + x) * 4
            blue, green, red = data[at], data[at + 1], data[at + 2]
            if rows[y][x] != (red, green, blue):
                print(f"FAIL front-buffer-frame: pixel ({x}, {y}) is {(red, green, blue)}, "
                      f"the frame's {rows[y][x]}")
                return 1
    print("PASS front-buffer-frame")
    return 0


if __name__ == "__main__":
    sys.exit(main())
