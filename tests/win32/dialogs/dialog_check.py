#!/usr/bin/env python3
"""Judges the picture of dialog.exe's first dialog that the test driver
captured (dialog.pam, RGBA): each control drew something inside its
rectangle, the checked radio button is drawn unlike the others (so the
group box listed before them lies behind them), and the progress bar at
half its range is filled to within two pixels of half its width. The look
of the controls is not judged. Usage: dialog_check.py PICTURE.pam"""
import sys

FACE = (0xD4, 0xD0, 0xC8)
PROGRESS = (0x2F, 0x6F, 0xD0)
MARK = 13

# Template rectangles (dialog units) times two: x, y, width, height.
CONTROLS = {
    "group": (10, 10, 180, 120),
    "one": (20, 30, 140, 24),
    "two": (20, 60, 140, 24),
    "three": (20, 90, 140, 24),
    "check": (200, 10, 120, 24),
    "combo": (200, 40, 120, 24),
    "slider": (200, 80, 180, 30),
    "edit": (200, 116, 120, 24),
    "progress": (10, 140, 180, 16),
    "nested": (330, 40, 60, 28),
    "ok": (200, 160, 80, 28),
    "cancel": (300, 160, 80, 28),
}


def read_pam(path):
    with open(path, "rb") as file:
        data = file.read()
    header, _, pixels = data.partition(b"ENDHDR\n")
    fields = dict(line.split(b" ", 1) for line in header.split(b"\n")[1:] if b" " in line)
    width, height = int(fields[b"WIDTH"]), int(fields[b"HEIGHT"])
    return width, height, pixels


def main():
    width, height, pixels = read_pam(sys.argv[1])

    def at(x, y):
        offset = (y * width + x) * 4
        return tuple(pixels[offset:offset + 3])

    def region(x, y, w, h):
        return [at(px, py) for py in range(y, y + h) for px in range(x, x + w)]

    failed = 0

    def check(ok, name, detail):
        nonlocal failed
        print(f"PASS {name}" if ok else f"FAIL {name}: {detail}")
        failed |= not ok

    check(width >= 400 and height >= 200, "capture-size", f"{width}x{height}")
    for name, (x, y, w, h) in CONTROLS.items():
        drawn = sum(1 for pixel in region(x, y, w, h) if pixel != FACE)
        check(drawn > 0, f"drawn-{name}", "nothing but the dialog's face colour in its rectangle")

    def mark(name):
        x, y, w, h = CONTROLS[name]
        return region(x, y + (h - MARK) // 2, MARK, MARK)

    check(mark("two") != mark("one"), "checked-radio-differs", "radio Two's mark looks like radio One's")
    check(mark("one") == mark("three"), "unchecked-radios-alike", "radio One's and Three's marks differ")

    x, y, w, h = CONTROLS["progress"]
    filled = sum(1 for px in range(x, x + w) if at(px, y + h // 2) == PROGRESS)
    check(abs(filled - w / 2) <= 2, "progress-half-filled", f"{filled} of {w} pixels filled")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
