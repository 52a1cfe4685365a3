#!/usr/bin/env python3
"""Checks the frames present.exe captured (frame-NNNNN.png in the folder
given) against images worked out here from the program's plan: exact
colours at the window's size, a half-size back buffer scaled up (flat
areas exact, the edge within one pixel), full screen letterboxed
between black bars, and a switch to full screen that shows the game's last
picture at once. Standard library only."""
import struct
import sys
import zlib
from pathlib import Path


def decode_png(path):
    data = path.read_bytes()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path.name}: not a PNG file")
    at = 8
    width = height = None
    compressed = b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            width, height, depth, color, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or color != 2 or interlace != 0:
                raise ValueError(f"{path.name}: expected 8-bit RGB without interlace")
        elif kind == b"IDAT":
            compressed += body
        elif kind == b"IEND":
            break
    raw = zlib.decompress(compressed)
    stride = width * 3
    rows = []
    previous = bytearray(stride)
    at = 0
    for _ in range(height):
        kind = raw[at]
        line = bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = line[i - 3] if i >= 3 else 0
            up = previous[i]
            corner = previous[i - 3] if i >= 3 else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                predictor = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[i] = (line[i] + predictor) & 255
        rows.append([tuple(line[x * 3:x * 3 + 3]) for x in range(width)])
        previous = line
    return width, height, rows


def rgb(color):
    return ((color >> 16) & 255, (color >> 8) & 255, color & 255)


def base_color(n):
    return 0xFF000000 | ((n * 37) & 255) << 16 | ((n * 91 + 17) & 255) << 8 | ((200 - n * 23) & 255)


def inverse(color):
    return 0xFF000000 | (~color & 0x00FFFFFF)


failures = 0


def check(ok, name, detail=""):
    global failures
    if ok:
        print(f"PASS {name}")
    else:
        failures += 1
        print(f"FAIL {name}: {detail}")


def window_size_frame(n, image):
    width, height, rows = image
    if (width, height) != (160, 120):
        return f"size {width}x{height}, not 160x120"
    x1, y1, x2, y2 = 4 + n * 20, 6 + n * 12, 40 + n * 20, 50 + n * 12
    for y in range(height):
        for x in range(width):
            inside = x1 <= x < x2 and y1 <= y < y2
            want = rgb(inverse(base_color(n)) if inside else base_color(n))
            if rows[y][x] != want:
                return f"pixel ({x}, {y}) from the top is {rows[y][x]}, not {want}"
    return None


def half_size_frame(n, image):
    width, height, rows = image
    if (width, height) != (160, 120):
        return f"size {width}x{height}, not 160x120"
    left, right = rgb(base_color(10 + n)), rgb(inverse(base_color(10 + n)))
    for y in range(height):
        for x in range(width):
            pixel = rows[y][x]
            if x < 79 and pixel != left:
                return f"pixel ({x}, {y}) left of the edge is {pixel}, not {left}"
            if x > 80 and pixel != right:
                return f"pixel ({x}, {y}) right of the edge is {pixel}, not {right}"
            if 79 <= x <= 80 and not all(min(a, b) <= c <= max(a, b) for a, b, c in zip(left, right, pixel)):
                return f"edge pixel ({x}, {y}) is {pixel}, not between {left} and {right}"
    return None


def full_screen_frame(image, color=0xFF30C050):
    width, height, rows = image
    sx, sy = width / 160, height / 60
    if sx > sy:
        w = int(160 * sy + 0.5)
        left, top, right, bottom = (width - w) // 2, 0, (width - w) // 2 + w, height
    else:
        h = int(60 * sx + 0.5)
        y0 = (height - h) // 2
        left, top, right, bottom = 0, height - y0 - h, width, height - y0
    if right - left >= width and bottom - top >= height:
        return "the display has the back buffer's aspect: no bars to see"
    picture = rgb(color)
    for y in range(height):
        for x in range(width):
            pixel = rows[y][x]
            inside = left + 1 <= x < right - 1 and top + 1 <= y < bottom - 1
            outside = x < left - 1 or x >= right + 1 or y < top - 1 or y >= bottom + 1
            if inside and pixel != picture:
                return f"picture pixel ({x}, {y}) is {pixel}, not {picture}"
            if outside and pixel != (0, 0, 0):
                return f"bar pixel ({x}, {y}) is {pixel}, not black"
    return None


def flat_frame(image, size, color):
    width, height, rows = image
    if (width, height) != size:
        return f"size {width}x{height}, not {size[0]}x{size[1]}"
    for y in range(height):
        for x in range(width):
            if rows[y][x] != rgb(color):
                return f"pixel ({x}, {y}) is {rows[y][x]}, not {rgb(color)}"
    return None


def main():
    folder = Path(sys.argv[1])
    frames = sorted(folder.glob("frame-*.png"))
    check(len(frames) == 14, "frame-count", f"{len(frames)} frames captured, not 14")
    if len(frames) != 14:
        return 1
    images = [decode_png(path) for path in frames]
    for n in range(6):
        problem = window_size_frame(n, images[n])
        check(problem is None, f"window-size-frame-{n}", problem)
    for n in range(3):
        problem = half_size_frame(n, images[6 + n])
        check(problem is None, f"half-size-frame-{n}", problem)
    for n in range(2):
        problem = full_screen_frame(images[9 + n])
        check(problem is None, f"full-screen-frame-{n}", problem)
    problem = flat_frame(images[11], (160, 60), 0xFFC03070)
    check(problem is None, "switch-windowed-frame", problem)
    problem = full_screen_frame(images[12], 0xFFC03070)
    check(problem is None, "switch-shows-the-kept-picture", problem)
    problem = full_screen_frame(images[13])
    check(problem is None, "switch-full-screen-frame", problem)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
