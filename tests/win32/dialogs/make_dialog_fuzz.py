#!/usr/bin/env python3
"""Writes the templates of dialogfuzz.exe: COUNT dialog templates, standard
(DIALOG) and extended (DIALOGEX), each made from SEED and its case number
alone and then damaged (bytes flipped, fields set to edge values, the end
cut off or run on), each an RT_DIALOG resource numbered FIRST_ID + case in
the .rc file written beside them. The same seed gives the same templates,
so a case that fails is made again by its seed and number.
Usage: make_dialog_fuzz.py OUTPUT_FOLDER SEED COUNT"""
import os
import random
import struct
import sys

FIRST_ID = 1000
WS_CHILD = 0x40000000
WS_VISIBLE = 0x10000000
WS_POPUP = 0x80000000
WS_CAPTION = 0x00C00000
DS_SETFONT = 0x40
DS_MODALFRAME = 0x80
EDGES = [0, 1, -1, 2, 0x7FFF, -0x8000, 0x7FFE, 2037, 4096, 16384, -16384, 100]
CLASS_NAMES = ["Button", "Edit", "Static", "ListBox", "ScrollBar", "ComboBox", "msctls_progress32",
               "msctls_trackbar32", "NoSuchClass", "", "#32770"]
STYLE_BITS = [WS_CHILD, WS_VISIBLE, WS_POPUP, WS_CAPTION, 0x08000000, 0x00800000, 0x00200000, 0x00100000,
              0x00010000, 0x00020000, 0x00040000, 0x00080000, DS_SETFONT, DS_MODALFRAME, 0x0400, 0x2000, 0x1,
              0x2, 0x3, 0x4, 0x7, 0x9, 0xB, 0xE, 0x0F]


def text(value):
    return value.encode("utf-16-le") + b"\0\0"


def align(data):
    return data + b"\0" * (-len(data) % 4)


def number(rng, typical):
    """A coordinate: usually ordinary, sometimes an edge of a short."""
    if rng.random() < 0.25:
        return rng.choice(EDGES)
    return max(-0x8000, min(0x7FFF, typical + rng.randint(-20, 20)))


def name(rng, names):
    choice = rng.random()
    if choice < 0.2:
        return b"\0\0"
    if choice < 0.6:
        return struct.pack("<HH", 0xFFFF, rng.choice([0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0, 5, 0xFFFF]))
    return text(rng.choice(names))


def style(rng, base):
    value = base
    for _ in range(rng.randint(0, 4)):
        value |= rng.choice(STYLE_BITS)
    if rng.random() < 0.05:
        value = rng.getrandbits(32)
    return value


def item(rng, extended):
    item_style = style(rng, WS_CHILD | WS_VISIBLE if rng.random() < 0.8 else WS_VISIBLE)
    geometry = struct.pack("<hhhh", number(rng, 10), number(rng, 10), number(rng, 50), number(rng, 14))
    item_id = rng.randint(0, 0xFFFF)
    if extended:
        head = struct.pack("<III", rng.getrandbits(8), rng.getrandbits(8) if rng.random() < 0.1 else 0,
                           item_style) + geometry + struct.pack("<I", item_id)
    else:
        head = struct.pack("<II", item_style, 0) + geometry + struct.pack("<H", item_id)
    creation = b""
    if rng.random() < 0.1:
        creation = bytes(rng.getrandbits(8) for _ in range(rng.randint(0, 12)))
    title = text(rng.choice(["OK", "&Cancel", "Item", "", "A much longer title of an item"])) \
        if rng.random() < 0.8 else name(rng, CLASS_NAMES)
    return head + name(rng, CLASS_NAMES) + title + struct.pack("<H", len(creation)) + creation


def template(rng):
    extended = rng.random() < 0.5
    dialog_style = style(rng, WS_POPUP | WS_CAPTION)
    count = rng.randint(0, 6)
    geometry = struct.pack("<hhhh", number(rng, 0), number(rng, 0), number(rng, 200), number(rng, 120))
    if extended:
        head = struct.pack("<HHIIIH", 1, 0xFFFF, 0, 0, dialog_style, count) + geometry
    else:
        head = struct.pack("<IIH", dialog_style, 0, count) + geometry
    menu = b"\0\0" if rng.random() < 0.95 else name(rng, ["MENU"])
    klass = b"\0\0" if rng.random() < 0.8 else name(rng, CLASS_NAMES)
    data = head + menu + klass + text(rng.choice(["Fuzz", "", "Dialog title"]))
    if dialog_style & DS_SETFONT:
        data += struct.pack("<H", rng.choice([8, 9, 0, 0xFFFF]))
        if extended:
            data += struct.pack("<HBB", 400, 0, 1)
        data += text(rng.choice(["MS Shell Dlg", "Tahoma", ""]))
    for _ in range(count):
        data = align(data) + item(rng, extended)
    return bytearray(data)


def damage(rng, data):
    for _ in range(rng.randint(0, 3)):
        kind = rng.random()
        if kind < 0.3 and data:
            for _ in range(rng.randint(1, 6)):
                data[rng.randrange(len(data))] ^= 1 << rng.randrange(8)
        elif kind < 0.6 and len(data) >= 2:
            at = rng.randrange(len(data) - 1)
            data[at:at + 2] = struct.pack("<h", rng.choice(EDGES))
        elif kind < 0.8:
            del data[rng.randrange(len(data) + 1):]
        else:
            data += bytes(rng.getrandbits(8) for _ in range(rng.randint(1, 32)))
    return bytes(data)


def make(seed, case):
    rng = random.Random(f"{seed}:{case}")
    data = template(rng)
    # A fifth of the cases stay whole: damage stops most at the parser.
    return bytes(data) if rng.random() < 0.2 else damage(rng, data)


def main():
    folder, seed, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    os.makedirs(folder, exist_ok=True)
    lines = []
    for case in range(count):
        path = os.path.join(folder, f"case{case}.bin")
        with open(path, "wb") as file:
            # The resource compiler refuses empty files: an empty template
            # is a single zero byte.
            file.write(make(seed, case) or b"\0")
        lines.append(f'{FIRST_ID + case} 5 "{path}"\n')
    with open(os.path.join(folder, "dialogfuzz.rc"), "w") as file:
        file.writelines(lines)


if __name__ == "__main__":
    main()
