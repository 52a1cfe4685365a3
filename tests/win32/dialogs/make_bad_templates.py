#!/usr/bin/env python3
"""Writes the dialog templates of badtemplates.exe: damaged ones (an item
count past the resource, strings unterminated at its end, creation data
running past it, a header cut short), one with a menu, and ones whose items
name classes that cannot be made (the list box, an unknown ordinal, a class
nobody registered), and ones of sizes far past what a view can show. Each becomes an RT_DIALOG resource of the .rc file
written beside them. Usage: make_bad_templates.py OUTPUT_FOLDER"""
import os
import struct
import sys

WS_POPUP_CAPTION = 0x80C00000
WS_CHILD_VISIBLE = 0x50000000


def text(value):
    return value.encode("utf-16-le") + b"\0\0"


def align(data):
    return data + b"\0" * (-len(data) % 4)


def header(count, style=WS_POPUP_CAPTION, menu=b"\0\0", klass=b"\0\0", title=text("Bad"), cx=100, cy=50):
    return struct.pack("<IIHhhhh", style, 0, count, 0, 0, cx, cy) + menu + klass + title


def extended_header(count):
    return struct.pack("<HHIIIHhhhh", 1, 0xFFFF, 0, 0, WS_POPUP_CAPTION, count, 0, 0, 100, 50) + b"\0\0\0\0" + text("Bad")


def item(klass, item_id, title=text("Item"), creation=b"\0\0", style=WS_CHILD_VISIBLE, cx=40, cy=12):
    return struct.pack("<IIhhhhH", style, 0, 5, 5, cx, cy, item_id) + klass + title + creation


def ordinal(number):
    return struct.pack("<HH", 0xFFFF, number)


BUTTON = ordinal(0x80)
STATIC = ordinal(0x82)
WS_VISIBLE = 0x10000000
BS_CHECKBOX = 2
BS_GROUPBOX = 7
HUGE = 0x7FFF


def huge(kind, style):
    """A dialog of the largest size a template holds, with one item of that
    size that is visible but no child."""
    return align(header(1, cx=HUGE, cy=HUGE)) + item(kind, 20, style=WS_VISIBLE | style, cx=HUGE, cy=HUGE)


TEMPLATES = {
    # Five items promised, one present.
    300: align(header(5)) + item(BUTTON, 1),
    # The title runs to the end without its terminator.
    301: header(0, title="Unterminated".encode("utf-16-le")),
    # The only item's class name runs to the end.
    302: align(header(1)) + struct.pack("<IIhhhhH", WS_CHILD_VISIBLE, 0, 5, 5, 40, 12, 1) + "Butt".encode("utf-16-le"),
    # Creation data of 200 bytes in a resource far shorter.
    303: align(header(1)) + item(BUTTON, 1, creation=struct.pack("<H", 200) + b"\1\2\3\4"),
    # Fewer bytes than a header.
    304: b"\x00\x00\xC0\x80\x00\x00\x00\x00\x01",
    # An extended template promising two items with none.
    305: align(extended_header(2)),
    # A menu: not made.
    306: align(header(1, menu=text("MAINMENU"))) + item(BUTTON, 1),
    # A list box (not made), an unknown ordinal and a button: the dialog
    # is made with the button only.
    307: align(header(3)) + align(item(ordinal(0x83), 11)) + align(item(ordinal(0x99), 12)) + item(BUTTON, 13),
    # A dialog class nobody registered.
    308: align(header(0, klass=text("NoSuchDialogClass"))),
    # Sizes past anything a view can show: the dialog opens, drawn in part.
    310: huge(BUTTON, BS_GROUPBOX),
    311: huge(BUTTON, 0),
    312: huge(STATIC, 0),
    313: huge(BUTTON, BS_CHECKBOX),
    314: align(header(0, cx=HUGE, cy=2037)),
    315: align(header(0, cx=2037, cy=HUGE)),
    316: align(header(0, cx=HUGE, cy=HUGE)),
    317: align(header(0, cx=-0x8000, cy=-0x8000)),
    318: align(header(1, cx=HUGE, cy=40)) + item(ordinal(0x81), 21, cx=HUGE, cy=HUGE),
    319: align(header(1, cx=40, cy=HUGE)) + item(ordinal(0x85), 22, cx=HUGE, cy=HUGE),
}


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    lines = []
    for number, data in TEMPLATES.items():
        path = os.path.join(folder, f"template{number}.bin")
        with open(path, "wb") as file:
            file.write(data)
        lines.append(f'{number} 5 "{path}"\n')
    with open(os.path.join(folder, "badtemplates.rc"), "w") as file:
        file.writelines(lines)


if __name__ == "__main__":
    main()
