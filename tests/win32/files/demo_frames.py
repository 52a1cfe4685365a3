#!/usr/bin/env python3
"""Checks the demo's captured frames against its colour formula, worked out
here: every frame's background is a function of the frame number, and a
square of the inverse colour moves 4 pixels a frame. Usage:
demo_frames.py FOLDER FRAMES. Standard library only."""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "d3d9"))
from present_check import decode_png  # noqa: E402

WIDTH, HEIGHT, SQUARE = 320, 240, 64


def background(n):
    return ((n * 5) & 255, (n * 3 + 64) & 255, (255 - n * 2) & 255)


def square(n):
    return tuple(255 - c for c in background(n))


def main():
    folder, count = Path(sys.argv[1]), int(sys.argv[2])
    frames = sorted(folder.glob("frame-*.png"))
    failed = False
    if len(frames) != count:
        print(f"FAIL demo-frames-captured: {len(frames)} frames, not {count}")
        return 1
    print("PASS demo-frames-captured")
    for n in range(count):
        width, height, rows = decode_png(frames[n])
        if (width, height) != (WIDTH, HEIGHT):
            print(f"FAIL demo-frame-{n}: {width}x{height}, not {WIDTH}x{HEIGHT}")
            failed = True
            continue
        x = (n * 4) % (WIDTH - SQUARE)
        top = (HEIGHT - SQUARE) // 2
        probes = [((2, 2), background(n)), ((WIDTH - 3, HEIGHT - 3), background(n)),
                  ((x + SQUARE // 2, top + SQUARE // 2), square(n)), ((x, top), square(n)),
                  ((x + SQUARE - 1, top + SQUARE - 1), square(n)), ((x + SQUARE, top), background(n))]
        wrong = [(at, rows[at[1]][at[0]], want) for at, want in probes if rows[at[1]][at[0]] != want]
        if wrong:
            print(f"FAIL demo-frame-{n}: pixel {wrong[0][0]} is {wrong[0][1]}, not {wrong[0][2]}")
            failed = True
        else:
            print(f"PASS demo-frame-{n}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
