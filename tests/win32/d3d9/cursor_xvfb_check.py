#!/usr/bin/env python3
"""Judges what the X server holds of cursor.exe's steps (cursor_xvfb.sh):
the cursor it shows, read with xcursor.c, and the frames the runtime
captured, against the pictures cursor_check.py works out. Status 0 when
they match; otherwise 1 and a line saying how they differ.

    cursor_xvfb_check.py device CURSOR.pam   the 32 x 32 device cursor with
                                             its hot spot (4, 6), as the
                                             server keeps a colour cursor:
                                             alpha-premultiplied
    cursor_xvfb_check.py hidden CURSOR.pam   no visible pixel
    cursor_xvfb_check.py frame FRAME.png [LEFT TOP]
                                             the background with the 16 x
                                             16 cursor blended in at (LEFT,
                                             TOP), or with none
Standard library only.
"""
import sys
from pathlib import Path

from cursor_check import cursor_pixel, expected_frame, read_pam_file
from present_check import decode_png


def device_cursor():
    """RGBA bytes, premultiplied."""
    picture = bytearray()
    for y in range(32):
        for x in range(32):
            pixel = cursor_pixel(x, y, 32)
            alpha = pixel >> 24
            picture += bytes([((pixel >> shift & 255) * alpha + 127) // 255 for shift in (16, 8, 0)] + [alpha])
    return bytes(picture)


def judge_cursor(mode, path):
    picture = read_pam_file(path)
    if picture is None:
        return "no cursor was read"
    width, height, body, fields = picture
    if mode == "hidden":
        shown = sum(1 for alpha in body[3::4] if alpha)
        return f"{shown} of its {width}x{height} pixels show" if shown else None
    hot = fields.get(b"#", b"").decode()
    if (width, height, hot) != (32, 32, "hot 4 6"):
        return f"the cursor is {width}x{height} with {hot or 'no hot spot'}, not 32x32 with hot 4 6"
    wanted = device_cursor()
    wrong = [at // 4 for at in range(0, len(wanted), 4) if body[at:at + 4] != wanted[at:at + 4]]
    if wrong:
        at = wrong[0]
        return (f"{len(wrong)} pixels differ, the first at ({at % 32}, {at // 32}): "
                f"{body[at * 4:at * 4 + 4].hex()}, not {wanted[at * 4:at * 4 + 4].hex()}")
    return None


def judge_frame(path, left, top):
    try:
        width, height, rows = decode_png(Path(path))
    except Exception as error:  # a frame still being written reads as not yet there
        return f"unreadable: {error}"
    wanted = expected_frame(width, height, left, top)
    for y in range(height):
        for x in range(width):
            at = (y * width + x) * 3
            if any(abs(a - b) > 1 for a, b in zip(rows[y][x], wanted[at:at + 3])):
                return f"({x}, {y}) is {bytes(rows[y][x]).hex()}, not {wanted[at:at + 3].hex()}"
    return None


def main():
    mode = sys.argv[1]
    if mode == "frame":
        where = [int(value) for value in sys.argv[3:5]] or [None, None]
        why = judge_frame(sys.argv[2], *where)
    else:
        why = judge_cursor(mode, sys.argv[2])
    if why:
        print(why)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
