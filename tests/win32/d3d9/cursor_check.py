#!/usr/bin/env python3
"""Judges what the test driver recorded of cursor.exe: the 32 x 32 host
cursor's pixels and hot spot (kept after the refused images), the host
pointer hidden while the device draws its cursor, and the captured frames
against the pictures worked out here: the 16 x 16 cursor blended over the
background at (47, 38), clipped at the top left, and gone once hidden.
Channels within 1 of the blend; standard library only.

    cursor_check.py OUTPUT_FOLDER
"""
import os
import sys

output = None
BACKGROUND = 0x2040A0
failed = 0


def check(ok, name, detail=""):
    global failed
    print(("PASS " if ok else "FAIL ") + name + ("" if ok else ": " + detail))
    failed += 0 if ok else 1


def cursor_pixel(x, y, width):
    """As cursor.exe makes it: A8R8G8B8."""
    if x < width // 2:
        return 0xFF000040 | ((x * 8) & 0xFF) << 16 | ((y * 8) & 0xFF) << 8
    if x < width * 3 // 4:
        return 0x00FFFFFF
    return 0x80FFFFFF


def read_pam_file(path):
    """(width, height, body, header fields) of a PAM; None when it is not there."""
    if not os.path.exists(path):
        return None
    data = open(path, "rb").read()
    header, body = data.split(b"ENDHDR\n", 1)
    fields = dict(line.split(b" ", 1) for line in header.split(b"\n")[1:] if b" " in line)
    return int(fields[b"WIDTH"]), int(fields[b"HEIGHT"]), body, fields


def read_pam(name):
    picture = read_pam_file(os.path.join(output, name + ".pam"))
    return picture and picture[:3]


def host_picture(width, height):
    """The host cursor's RGBA: a transparent pixel is all zero."""
    picture = bytearray()
    for y in range(height):
        for x in range(width):
            pixel = cursor_pixel(x, y, width)
            if pixel >> 24 == 0:
                picture += b"\0\0\0\0"
            else:
                picture += bytes([pixel >> 16 & 255, pixel >> 8 & 255, pixel & 255, pixel >> 24])
    return bytes(picture)


def expected_frame(width, height, left, top):
    """RGB bytes: the background with the 16 x 16 cursor blended in at
    (left, top), or with none."""
    frame = bytearray(bytes([BACKGROUND >> 16 & 255, BACKGROUND >> 8 & 255, BACKGROUND & 255]) * (width * height))
    if left is None:
        return frame
    for v in range(16):
        for u in range(16):
            x, y = left + u, top + v
            if not (0 <= x < width and 0 <= y < height):
                continue
            pixel = cursor_pixel(u, v, 16)
            alpha = pixel >> 24
            at = (y * width + x) * 3
            for i, shift in enumerate((16, 8, 0)):
                over, under = pixel >> shift & 255, BACKGROUND >> shift & 255
                frame[at + i] = (over * alpha + under * (255 - alpha) + 127) // 255
    return frame


def compare_frame(name, left, top):
    frame = read_pam(name)
    if frame is None:
        check(False, name, "not captured")
        return
    width, height, body = frame
    if (width, height) != (640, 480):
        check(False, name, f"{width}x{height}, not 640x480")
        return
    wanted = expected_frame(width, height, left, top)
    seen = bytearray(width * height * 3)
    for i in range(3):
        seen[i::3] = body[i::4]
    wrong = [at // 3 for at, (a, b) in enumerate(zip(seen, wanted)) if abs(a - b) > 1]
    first = [f"({at % width}, {at // width}) is {seen[at * 3:at * 3 + 3].hex()} not {wanted[at * 3:at * 3 + 3].hex()}"
             for at in sorted(set(wrong))[:3]]
    check(not wrong, name, f"{len(set(wrong))} pixels differ, first {first}")


def main():
    global output
    output = sys.argv[1]
    lines = {}
    for line in open(os.path.join(output, "records.txt")):
        words = line.split()
        if words and words[0] == "cursor":
            lines[words[1]] = words[2:]

    for step in ("host", "kept"):
        record = lines.get(step, [])
        check(record[:8] == ["size", "32", "32", "hot", "4", "6", "shown", "1"], f"{step}-record", " ".join(record))
        picture = read_pam(step)
        check(picture is not None and picture[2] == host_picture(32, 32), f"{step}-pixels")
    drawn = lines.get("drawn", [])
    check("shown" in drawn and drawn[drawn.index("shown") + 1] == "0", "host-pointer-hidden-while-drawn", " ".join(drawn))

    compare_frame("host-frame", None, None)
    compare_frame("drawn-frame", 47, 38)
    compare_frame("clipped-frame", -13, -12)
    compare_frame("hidden-frame", None, None)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
