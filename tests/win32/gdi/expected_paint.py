#!/usr/bin/env python3
"""The scene gdipaint.exe draws, and the pixels it must show.

One table describes the scene. From it this script writes the C header the
program draws from and the two BMP resources it converts, and, after the
run, builds the expected frames with its own model of the drawing (fills,
pixels, clipped copies; the BMPs decoded by ImageMagick) and compares them
with the frames captured from the view: `compare -metric AE` must count 0
differing pixels.

    expected_paint.py header OUT.h
    expected_paint.py bitmaps FOLDER        (four.bmp, eight.bmp, paint.rc)
    expected_paint.py check OUTPUT_FOLDER BITMAP_FOLDER
"""
import os
import struct
import subprocess
import sys

WINDOW = (160, 120)
SECTION = (40, 30)
WIDE = (16, 8)

# Colours are COLORREFs (0x00BBGGRR), as the program passes them.
STOCK_GRAY = (2, 0x808080)      # GRAY_BRUSH
SYSCOLOR_HIGHLIGHT = (13, 0x6A240A)  # COLOR_HIGHLIGHT
BARS = [
    # (left, top, right, bottom), kind, value
    ((0, 0, 40, 6), "stock", STOCK_GRAY),
    ((0, 6, 40, 12), "solid", 0x3C1EC8),
    ((5, 12, 35, 18), "syscolor", SYSCOLOR_HIGHLIGHT),
    ((-10, 18, 60, 24), "solid", 0x10E0F0),
]
CHECKER_TOP = 24
CHECKER = (0x00FFFF, 0xFF0000)
BLITS = [
    # source, x, y, width, height, source x, source y
    ("up", 0, 0, 40, 30, 0, 0),
    ("down", 40, 1, 40, 30, 0, 0),
    ("up", 80, 0, 20, 15, 10, 5),
    ("down", -10, 40, 40, 30, 0, 0),
    ("up", 35, 45, 20, 10, -5, -5),
    ("wide", 60, 40, 16, 8, 0, 0),
    ("up", 140, 100, 40, 30, 0, 0),
    ("four", 100, 40, 7, 5, 0, 0),
    ("eight", 110, 50, 13, 6, 0, 0),
    ("down", 120, 0, 40, 40, 0, 20),
]
WINDOW_FILLS = [((0, 100, 30, 130), 0x5AC80A)]
GROWN_COLOUR = 0x785028

FOUR = (7, 5)
EIGHT = (13, 6)


def wide_byte(i):
    """Byte i of the 24-bit section's memory, written by the program."""
    return (i * 37 + 11) & 0xFF


def four_palette():
    return [((i * 16) & 0xFF, (255 - i * 16) & 0xFF, (i * 40) & 0xFF) for i in range(16)]


def eight_palette():
    return [((i * 11) & 0xFF, (i * 7 + 50) & 0xFF, (200 - i * 9) & 0xFF) for i in range(20)]


def four_index(x, y):
    return (x * 3 + y * 5) % 16


def eight_index(x, y):
    return (x + y * 7) % 20


# --- Writing the fixtures ----------------------------------------------------------------

def write_header(path):
    kinds = {"stock": 0, "solid": 1, "syscolor": 2}
    sources = {"up": 0, "down": 1, "wide": 2, "four": 3, "eight": 4}
    lines = ["/* Written by expected_paint.py: the scene gdipaint.exe draws. */"]
    lines.append("#define WINDOW_WIDTH %d\n#define WINDOW_HEIGHT %d" % WINDOW)
    lines.append("#define SECTION_WIDTH %d\n#define SECTION_HEIGHT %d" % SECTION)
    lines.append("#define WIDE_WIDTH %d\n#define WIDE_HEIGHT %d" % WIDE)
    lines.append("#define CHECKER_TOP %d" % CHECKER_TOP)
    lines.append("#define GROWN_COLOUR 0x%06X" % GROWN_COLOUR)
    lines.append("enum { BAR_STOCK, BAR_SOLID, BAR_SYSCOLOR };")
    lines.append("enum { FROM_UP, FROM_DOWN, FROM_WIDE, FROM_FOUR, FROM_EIGHT };")
    lines.append("static const DWORD kChecker[2] = {0x%06X, 0x%06X};" % CHECKER)
    lines.append("static const struct { RECT rect; int kind; DWORD value; } kBars[] = {")
    for rect, kind, value in BARS:
        number = value[0] if isinstance(value, tuple) else value
        lines.append("    {{%d, %d, %d, %d}, %d, 0x%X}," % (*rect, kinds[kind], number))
    lines.append("};")
    lines.append("static const struct { int source, x, y, width, height, source_x, source_y; } kBlits[] = {")
    for source, *numbers in BLITS:
        lines.append("    {%d, %d, %d, %d, %d, %d, %d}," % (sources[source], *numbers))
    lines.append("};")
    lines.append("static const struct { RECT rect; DWORD colour; } kWindowFills[] = {")
    for rect, colour in WINDOW_FILLS:
        lines.append("    {{%d, %d, %d, %d}, 0x%06X}," % (*rect, colour))
    lines.append("};")
    with open(path, "w") as out:
        out.write("\n".join(lines) + "\n")


def bmp(path, size, depth, palette, index):
    width, height = size
    stride = (width * depth + 31) // 32 * 4
    rows = []
    # Bottom-up, as BMP files keep them.
    for y in reversed(range(height)):
        row = bytearray(stride)
        for x in range(width):
            value = index(x, y)
            if depth == 8:
                row[x] = value
            else:
                shift = 4 if x % 2 == 0 else 0
                row[x // 2] |= value << shift
        rows.append(bytes(row))
    colours = b"".join(bytes((b, g, r, 0)) for (r, g, b) in palette)
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, depth, 0, stride * height, 2835, 2835,
                         len(palette), 0)
    pixels = b"".join(rows)
    offset = 14 + len(header) + len(colours)
    with open(path, "wb") as out:
        out.write(b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset))
        out.write(header + colours + pixels)


def write_bitmaps(folder):
    os.makedirs(folder, exist_ok=True)
    bmp(os.path.join(folder, "four.bmp"), FOUR, 4, four_palette(), four_index)
    bmp(os.path.join(folder, "eight.bmp"), EIGHT, 8, eight_palette(), eight_index)
    with open(os.path.join(folder, "paint.rc"), "w") as rc:
        rc.write('1 BITMAP "%s"\n2 BITMAP "%s"\n' % (os.path.join(folder, "four.bmp"),
                                                     os.path.join(folder, "eight.bmp")))


# --- The expected frames ---------------------------------------------------------------------

def rgb(colour):
    return (colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF)


class Canvas:
    def __init__(self, width, height):
        self.width, self.height = width, height
        self.pixels = [[(0, 0, 0)] * width for _ in range(height)]

    def inside(self, x, y):
        return 0 <= x < self.width and 0 <= y < self.height

    def fill(self, rect, colour):
        left, top, right, bottom = rect
        for y in range(top, bottom):
            for x in range(left, right):
                if self.inside(x, y):
                    self.pixels[y][x] = rgb(colour)

    def blit(self, source, x, y, width, height, source_x, source_y):
        for j in range(height):
            for i in range(width):
                if source.inside(source_x + i, source_y + j) and self.inside(x + i, y + j):
                    self.pixels[y + j][x + i] = source.pixels[source_y + j][source_x + i]

    def pam(self, path):
        with open(path, "wb") as out:
            out.write(b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n"
                      % (self.width, self.height))
            for row in self.pixels:
                out.write(b"".join(bytes((r, g, b, 255)) for (r, g, b) in row))


def decoded(path):
    """A BMP as ImageMagick reads it."""
    info = subprocess.run(["identify", "-format", "%w %h", path], check=True, capture_output=True, text=True)
    width, height = map(int, info.stdout.split())
    data = subprocess.run(["convert", path, "-depth", "8", "rgba:-"], check=True, capture_output=True).stdout
    canvas = Canvas(width, height)
    for y in range(height):
        for x in range(width):
            r, g, b, _ = data[(y * width + x) * 4:(y * width + x) * 4 + 4]
            canvas.pixels[y][x] = (r, g, b)
    return canvas


def section():
    canvas = Canvas(*SECTION)
    for rect, kind, value in BARS:
        canvas.fill(rect, value[1] if isinstance(value, tuple) else value)
    for y in range(CHECKER_TOP, SECTION[1]):
        for x in range(SECTION[0]):
            canvas.pixels[y][x] = rgb(CHECKER[(x + y) % 2])
    return canvas


def wide():
    width, height = WIDE
    stride = (width * 3 + 3) // 4 * 4
    canvas = Canvas(width, height)
    for y in range(height):
        for x in range(width):
            at = y * stride + x * 3
            blue, green, red = wide_byte(at), wide_byte(at + 1), wide_byte(at + 2)
            canvas.pixels[y][x] = (red, green, blue)
    return canvas


def expected_frames(bitmaps):
    sources = {"up": section(), "down": section(), "wide": wide(),
               "four": decoded(os.path.join(bitmaps, "four.bmp")),
               "eight": decoded(os.path.join(bitmaps, "eight.bmp"))}
    painted = Canvas(*WINDOW)
    for source, *numbers in BLITS:
        painted.blit(sources[source], *numbers)
    for rect, colour in WINDOW_FILLS:
        painted.fill(rect, colour)
    return {"painted": painted}


def check(output, bitmaps):
    failed = False
    for name, canvas in expected_frames(bitmaps).items():
        expected = os.path.join(output, "expected-%s.pam" % name)
        captured = os.path.join(output, "%s.pam" % name)
        canvas.pam(expected)
        if not os.path.exists(captured):
            print("FAIL frame-%s: nothing was captured" % name)
            failed = True
            continue
        result = subprocess.run(["compare", "-metric", "AE", expected, captured, "null:"],
                                capture_output=True, text=True)
        differing = result.stderr.strip()
        if result.returncode == 0 and differing == "0":
            print("PASS frame-%s" % name)
        else:
            print("FAIL frame-%s: %s pixels differ from the expected frame" % (name, differing))
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "header":
        write_header(sys.argv[2])
    elif command == "bitmaps":
        write_bitmaps(sys.argv[2])
    elif command == "check":
        sys.exit(check(sys.argv[2], sys.argv[3]))
    else:
        sys.exit("unknown command " + command)
