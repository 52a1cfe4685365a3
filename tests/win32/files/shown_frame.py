#!/usr/bin/env python3
"""Checks that a screenshot of the compositor's output holds, pixel for
pixel and at its own size, one of the frames the runtime captured as it
presented them: the picture reached the window on the compositor. Frames
whose file is not whole (the run was stopped while writing it) are passed
over. Usage: shown_frame.py SCREENSHOT FRAMES_FOLDER. Standard library
only."""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "d3d9"))
from present_check import decode_png  # noqa: E402


def rows(decoded):
    """Each row of pixels as bytes, for searching."""
    return [bytes(value for pixel in row for value in pixel) for row in decoded]


def place(screen_width, screen, width, frame):
    """The (x, y) where `frame` lies whole in `screen`, else None."""
    for top in range(len(screen) - len(frame) + 1):
        start = screen[top].find(frame[0])
        while start >= 0:
            if start % 3 == 0 and start // 3 + width <= screen_width and all(
                    screen[top + y][start:start + width * 3] == frame[y] for y in range(len(frame))):
                return start // 3, top
            start = screen[top].find(frame[0], start + 1)
    return None


def main():
    screen_width, _, screen_rows = decode_png(Path(sys.argv[1]))
    screen = rows(screen_rows)
    frames = sorted(Path(sys.argv[2]).glob("frame-*.png"))
    for path in reversed(frames):
        try:
            width, _, frame_rows = decode_png(path)
        except Exception:  # noqa: BLE001 - a file cut short by the stop
            continue
        found = place(screen_width, screen, width, rows(frame_rows))
        if found:
            print(f"PASS demo-wayland-shown: {path.name} at {found[0]},{found[1]} of the compositor's output")
            return 0
    print(f"FAIL demo-wayland-shown: none of the {len(frames)} presented frames is on the compositor's output")
    return 1


if __name__ == "__main__":
    sys.exit(main())
