#!/usr/bin/env python3
"""Checks the frames frames.exe captured (frame-NNNNN.png in the folder
given) against pictures worked out here from frame_scenes.h, the program's
own tables: for each depth the flip ring, every scene, at 8 bits the
palette steps, and at 32 bits the text drawn through GetDC. Presentations of a
primary being drawn into may come between them, so each expected picture
must appear, in order, among the captured frames. Standard library only.
Usage: frames_check.py FRAMES_FOLDER"""
import re
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "d3d9"))
from present_check import decode_png  # noqa: E402


def read_tables():
    text = (HERE / "frame_scenes.h").read_text()

    def block(name):
        match = re.search(r"/\* BEGIN %s \*/(.*?)/\* END %s \*/" % (name, name), text, re.S)
        return match.group(1)

    def numbers(chunk):
        return [int(n, 0) for n in re.findall(r"-?(?:0x[0-9A-Fa-f]+|\d+)", chunk)]

    def define(name):
        return int(re.search(r"#define %s (\d+)" % name, text).group(1))

    colours = numbers(block("COLOURS"))
    ring = numbers(block("RING"))
    names = {"PLAIN": 0, "KEYSRC": 1, "KEYDEST": 2}
    ops = []
    for line in block("OPS").splitlines():
        match = re.match(r"\s*\{OP_(\w+), \{([^}]*)\}\},", line)
        if match:
            args = [names[a.strip()[4:]] if a.strip().startswith("BLT_") else int(a) for a in match.group(2).split(",")]
            ops.append((match.group(1), args))
    sizes = {name: define(name) for name in ("SCENE_WIDTH", "SCENE_HEIGHT", "PALETTE_STEPS", "TEXT_X", "TEXT_Y",
                                             "TEXT_BOX_RIGHT", "TEXT_BOX_BOTTOM")}
    return colours, ring, ops, sizes


COLOURS, RING, OPS, SIZES = read_tables()
W, H = SIZES["SCENE_WIDTH"], SIZES["SCENE_HEIGHT"]


def pixel_of(index, bpp):
    rgb = COLOURS[index]
    if bpp == 8:
        return index
    if bpp == 16:
        return ((rgb >> 8) & 0xF800) | ((rgb >> 5) & 0x07E0) | ((rgb >> 3) & 0x001F)
    return rgb


def palette(step):
    table = []
    for i in range(256):
        rgb = COLOURS[(i + step) % len(COLOURS)] if i < len(COLOURS) else (i << 16 | (255 - i) << 8)
        table.append(((rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255))
    return table


def shown(value, bpp, table):
    """What the display shows for a pixel value of the depth."""
    if bpp == 8:
        return table[value]
    if bpp == 16:
        r, g, b = (value >> 11) & 31, (value >> 5) & 63, value & 31
        return (r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2)
    return ((value >> 16) & 255, (value >> 8) & 255, value & 255)


def sheet(bpp):
    return [[pixel_of(0 if (x % 16 + y) % 7 == 0 else 1 + (x // 4 + y // 4 + x // 16) % 6, bpp) for x in range(48)]
            for y in range(16)]


def blit(surface, to, source, frm, src_key, dest_key):
    """A Blt as DirectDraw draws it: same sizes copy with both rectangles
    trimmed together to their surfaces, other sizes sample the source
    rectangle at the centre of each destination pixel's share."""
    (l, t, r, b), (sl, st, sr, sb) = to, frm
    sw, sh = len(source[0]), len(source)
    for y in range(max(t, 0), min(b, H)):
        for x in range(max(l, 0), min(r, W)):
            if (r - l, b - t) == (sr - sl, sb - st):
                sx, sy = sl + x - l, st + y - t
            else:
                sx = sl + (2 * (x - l) + 1) * (sr - sl) // (2 * (r - l))
                sy = st + (2 * (y - t) + 1) * (sb - st) // (2 * (b - t))
            if not (0 <= sx < sw and 0 <= sy < sh):
                continue
            value = source[sy][sx]
            if src_key is not None and value == src_key:
                continue
            if dest_key is not None and surface[y][x] != dest_key:
                continue
            surface[y][x] = value


def scene_pictures(bpp):
    """The surface values of each scene, in order."""
    sprites = sheet(bpp)
    key = pixel_of(0, bpp)
    surface = [[0] * W for _ in range(H)]
    dest_key = None
    pictures = []
    for op, a in OPS:
        if op == "FILL":
            l, t, r, b = (a[1], a[2], a[3], a[4]) if a[3] else (0, 0, W, H)
            for y in range(max(t, 0), min(b, H)):
                for x in range(max(l, 0), min(r, W)):
                    surface[y][x] = pixel_of(a[0], bpp)
        elif op == "FAST":
            blit(surface, (a[0], a[1], a[0] + 16, a[1] + 16), sprites, (16 * a[2], 0, 16 * a[2] + 16, 16),
                 key if a[3] else None, None)
        elif op == "BLT":
            blit(surface, a[0:4], sprites, a[4:8], key if a[8] == 1 else None, dest_key if a[8] == 2 else None)
        elif op == "DESTKEY":
            dest_key = pixel_of(a[0], bpp)
        elif op == "LOCK":
            for y in range(a[1], a[3]):
                for x in range(a[0], a[2]):
                    surface[y][x] = pixel_of(1 + (x + 2 * y) % 6, bpp)
        elif op == "SHOW":
            pictures.append([row[:] for row in surface])
            # The next scene is drawn into the other back buffer, which
            # every scene fills first.
    return pictures


def as_image(values, bpp, table):
    return [[shown(v, bpp, table) for v in row] for row in values]


def solid(index, bpp, table):
    colour = shown(pixel_of(index, bpp), bpp, table)
    return [[colour] * W for _ in range(H)]


def expectations(bpp):
    """(name, test) pairs; a test answers None when a frame is the one."""
    table = palette(0)

    def exact(image):
        def test(frame):
            width, height, rows = frame
            if (width, height) != (W, H):
                return f"size {width}x{height}"
            for y in range(H):
                if rows[y] != image[y]:
                    x = next(x for x in range(W) if rows[y][x] != image[y][x])
                    return f"pixel ({x}, {y}) is {rows[y][x]}, not {image[y][x]}"
            return None
        return test

    plan = []
    for n, index in enumerate([RING[1], RING[2], RING[0]]):
        plan.append((f"ring-flip-{n + 1}", exact(solid(index, bpp, table))))
    for n, values in enumerate(scene_pictures(bpp)):
        plan.append((f"scene-{n + 1}", exact(as_image(values, bpp, table))))
    if bpp == 8:
        pattern = [[(x // 16 + y // 12) % len(COLOURS) for x in range(W)] for y in range(H)]
        for step in range(SIZES["PALETTE_STEPS"]):
            plan.append((f"palette-step-{step}", exact(as_image(pattern, bpp, palette(step)))))
    background = shown(pixel_of(1, bpp), bpp, table)

    def text(frame):
        width, height, rows = frame
        if (width, height) != (W, H):
            return f"size {width}x{height}"
        inked = 0
        for y in range(H):
            for x in range(W):
                inside = SIZES["TEXT_X"] <= x < SIZES["TEXT_BOX_RIGHT"] and \
                    SIZES["TEXT_Y"] <= y < SIZES["TEXT_BOX_BOTTOM"]
                if rows[y][x] != background:
                    if not inside:
                        return f"pixel ({x}, {y}) outside the text is {rows[y][x]}"
                    inked += 1
        return None if inked >= 10 else f"{inked} pixels of text"
    if bpp == 32:
        plan.append(("gdi-text-after-release-dc", text))
    return plan


def main():
    folder = Path(sys.argv[1])
    files = sorted(folder.glob("frame-*.png"))
    frames = [decode_png(path) for path in files]
    plan = []
    for bpp in (32, 16, 8):
        plan += [(f"{bpp}-bit-{name}", test) for name, test in expectations(bpp)]
    failures = 0
    at = 0
    for name, test in plan:
        last = "no frame left"
        found = False
        while at < len(frames):
            last = test(frames[at])
            at += 1
            if last is None:
                found = True
                break
        if found:
            print(f"PASS {name}")
        else:
            failures += 1
            print(f"FAIL {name}: not among the {len(frames)} frames (last: {last})")
            break
    return 1 if failures else 0


sys.exit(main())
