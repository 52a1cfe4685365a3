#!/usr/bin/env python3
"""The image corpus's own pieces (standard library only).

    make_corpus.py sources OUT       the source pictures ImageMagick converts
    make_corpus.py exif IN OUT       IN's JPEG with an Exif (APP1) segment first
    make_corpus.py extras OUT        files ImageMagick does not write, with
                                     their references; prints manifest lines
    make_corpus.py damaged CORPUS OUT  damaged copies; prints "FILE EXPECTED"
                                     lines (refused, or bounded: any answer
                                     that stays within the file)
"""
import os
import random
import struct
import sys


def pattern(width, height, alpha=True):
    data = bytearray()
    for y in range(height):
        for x in range(width):
            data += bytes([(x * 7 + y) % 256, (y * 11) % 256, (x * y * 3) % 256,
                           (x * 5 + y * 9) % 256 if alpha else 255])
    return data


def write_pam(path, width, height, rgba, depth=4):
    kind = b"RGB_ALPHA" if depth == 4 else b"GRAYSCALE"
    with open(path, "wb") as out:
        out.write(b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL 255\nTUPLTYPE %s\nENDHDR\n" %
                  (width, height, depth, kind))
        out.write(rgba)


def sources(out):
    write_pam(os.path.join(out, "rgba.pam"), 37, 23, pattern(37, 23))
    write_pam(os.path.join(out, "opaque.pam"), 37, 23, pattern(37, 23, alpha=False))
    write_pam(os.path.join(out, "square.pam"), 32, 16, pattern(32, 16))
    gray = bytes((x * 6 + y * 4) % 256 for y in range(23) for x in range(37))
    write_pam(os.path.join(out, "gray.pam"), 37, 23, gray, depth=1)


def exif(source, target):
    data = open(source, "rb").read()
    assert data[:2] == b"\xff\xd8"
    # An APP1 "Exif" segment with an empty little-endian TIFF header.
    body = b"Exif\x00\x00II*\x00\x08\x00\x00\x00\x00\x00"
    segment = b"\xff\xe1" + struct.pack(">H", len(body) + 2) + body
    rest = data[2:]
    # Drop the JFIF segment so that Exif is the first.
    if rest[:2] == b"\xff\xe0":
        rest = rest[2 + struct.unpack(">H", rest[2:4])[0]:]
    open(target, "wb").write(b"\xff\xd8" + segment + rest)


def tga_header(image_type, map_type, map_first, map_length, map_bits, width, height, bits, descriptor):
    return struct.pack("<BBBHHBHHHHBB", 0, map_type, image_type, map_first, map_length, map_bits, 0, 0,
                       width, height, bits, descriptor)


def dds_header(width, height, mips, four_cc=None, bits=32, alpha=True, cube=False):
    flags = 0x1 | 0x2 | 0x4 | 0x1000 | (0x20000 if mips > 1 else 0)
    if four_cc:
        pixel_format = struct.pack("<II4sIIIII", 32, 0x4, four_cc, 0, 0, 0, 0, 0)
    else:
        pixel_flags = 0x40 | (0x1 if alpha and bits == 32 else 0)
        pixel_format = struct.pack("<II4sIIIII", 32, pixel_flags, b"\0\0\0\0", bits, 0xFF0000, 0xFF00, 0xFF,
                                   0xFF000000 if pixel_flags & 1 else 0)
    caps2 = 0x200 | 0xFC00 if cube else 0
    header = struct.pack("<IIIIIII", 124, flags, height, width, 0, 0, mips) + b"\0" * 44 + pixel_format
    header += struct.pack("<IIIII", 0x1000, caps2, 0, 0, 0)
    assert len(header) == 124
    return b"DDS " + header


def level_bytes(width, height, mips, block=0, pixel=4):
    sizes = []
    for _ in range(mips):
        if block:
            sizes.append(block * ((width + 3) // 4) * ((height + 3) // 4))
        else:
            sizes.append(pixel * width * height)
        width, height = max(1, width // 2), max(1, height // 2)
    return sizes


def write_reference(path, rgba):
    open(path + ".rgba", "wb").write(rgba)


def extras(out):
    random.seed(7)
    lines = []
    width, height = 19, 11
    rgba = pattern(width, height)

    def bgra_rows(rows):
        data = bytearray()
        for y in rows:
            for x in range(width):
                r, g, b, a = rgba[(y * width + x) * 4:(y * width + x) * 4 + 4]
                data += bytes([b, g, r, a])
        return data

    name = "tga_topleft.tga"
    with open(os.path.join(out, name), "wb") as f:
        f.write(tga_header(2, 0, 0, 0, 0, width, height, 32, 0x28) + bgra_rows(range(height)))
    write_reference(os.path.join(out, name), rgba)
    lines.append(f"{name} {width} {height} exact")

    # Colour-mapped, the map starting at index 3, 8-bit indices, bottom-up;
    # and the same run-length encoded with 16-bit indices.
    colours = [bytes([(i * 37) % 256, (i * 91) % 256, (i * 13) % 256]) for i in range(16)]
    indices = [[(x + 2 * y) % 16 for x in range(width)] for y in range(height)]
    reference = bytearray()
    for y in range(height):
        for x in range(width):
            b, g, r = colours[indices[y][x]]
            reference += bytes([r, g, b, 255])
    colour_map = b"".join(colours)
    name = "tga_colourmap.tga"
    with open(os.path.join(out, name), "wb") as f:
        f.write(tga_header(1, 1, 3, 16, 24, width, height, 8, 0))
        f.write(colour_map)
        for y in reversed(range(height)):
            f.write(bytes(i + 3 for i in indices[y]))
    write_reference(os.path.join(out, name), reference)
    lines.append(f"{name} {width} {height} exact")
    name = "tga_colourmap_rle.tga"
    with open(os.path.join(out, name), "wb") as f:
        f.write(tga_header(9, 1, 3, 16, 24, width, height, 16, 0x20))
        f.write(colour_map)
        for y in range(height):
            row = indices[y]
            x = 0
            while x < width:
                run = 1
                while x + run < width and run < 128 and row[x + run] == row[x]:
                    run += 1
                if run > 1:
                    f.write(bytes([0x80 | (run - 1)]) + struct.pack("<H", row[x] + 3))
                else:
                    f.write(bytes([0]) + struct.pack("<H", row[x] + 3))
                x += run
    write_reference(os.path.join(out, name), reference)
    lines.append(f"{name} {width} {height} exact")

    def dds(name, w, h, mips, four_cc=None, block=0, bits=32, cube=False):
        sizes = level_bytes(w, h, mips, block, bits // 8)
        faces = 6 if cube else 1
        body = bytes(random.getrandbits(8) for _ in range(sum(sizes) * faces))
        with open(os.path.join(out, name), "wb") as f:
            f.write(dds_header(w, h, mips, four_cc, bits, cube=cube) + body)
        lines.append(f"{name} {w} {h} dds")

    dds("dds_dxt3.dds", 16, 8, 5, b"DXT3", 16)
    dds("dds_cube.dds", 8, 8, 4, cube=True)
    dds("dds_dxt1_5x5.dds", 5, 5, 3, b"DXT1", 8)
    dds("dds_rgb_7x3.dds", 7, 3, 3, bits=24)
    print("\n".join(lines))


def damaged(corpus, out):
    lines = []

    def put(name, data, expected):
        open(os.path.join(out, name), "wb").write(data)
        lines.append(f"{name} {expected}")

    def read(name):
        return open(os.path.join(corpus, name), "rb").read()

    for source in ["png_rgba.png", "jpeg.jpg", "tga32_rle.tga", "tga24.tga", "bmp24.bmp", "tiff_rgba_lzw.tif",
                   "dds_dxt5.dds", "tga_colourmap.tga", "png_palette.png"]:
        data = read(source)
        for eighth in range(1, 8):
            stem, extension = os.path.splitext(source)
            # A TGA or BMP cut short cannot be decoded; the others may
            # decode what arrived (JPEG) or be refused.
            expected = "refused" if extension in (".tga", ".bmp", ".dds") else "bounded"
            put(f"{stem}_cut{eighth}{extension}", data[:len(data) * eighth // 8], expected)

    data = bytearray(read("dds_dxt1.dds"))
    struct.pack_into("<I", data, 4 + 24, 20)
    put("dds_20_mips.dds", bytes(data), "bounded")
    # 64 x 64 claimed: the chain outruns the data.
    data = bytearray(read("dds_dxt1.dds"))
    struct.pack_into("<II", data, 4 + 8, 64, 64)
    put("dds_levels_past_data.dds", bytes(data), "refused")
    data = bytearray(read("dds_dxt1.dds"))
    struct.pack_into("<II", data, 4 + 8, 0x40000, 0x40000)
    put("dds_huge.dds", bytes(data), "refused")
    data = bytearray(read("dds_cube.dds"))
    struct.pack_into("<I", data, 4 + 108, 0x200 | 0x0C00)
    put("dds_partial_cube.dds", bytes(data), "refused")
    data = bytearray(read("dds_dxt1.dds"))
    data[4 + 80:4 + 84] = b"ATI2"
    put("dds_unknown_fourcc.dds", bytes(data), "refused")

    # Run-length packets past the image: every packet claims 128 pixels.
    data = bytearray(read("tga32_rle.tga"))
    header = 18 + data[0]
    for at in range(header, len(data) - 5, 5):
        data[at] = 0xFF
    put("tga_rle_overrun.tga", bytes(data[:header + 5 * 40]), "refused")
    data = bytearray(read("tga_colourmap.tga"))
    data[-1] = 200
    put("tga_index_past_map.tga", bytes(data), "refused")
    data = bytearray(read("tga24.tga"))
    struct.pack_into("<HH", data, 12, 0xFFFF, 0xFFFF)
    put("tga_huge.tga", bytes(data), "refused")

    data = bytearray(read("bmp24.bmp"))
    struct.pack_into("<i", data, 18, -37)
    put("bmp_negative_width.bmp", bytes(data), "refused")
    data = bytearray(read("bmp24.bmp"))
    struct.pack_into("<ii", data, 18, 100000, 100000)
    put("bmp_huge.bmp", bytes(data), "refused")
    data = bytearray(read("bmp24.bmp"))
    struct.pack_into("<I", data, 10, 0x7FFFFFF0)
    put("bmp_pixels_outside.bmp", bytes(data), "refused")

    data = bytearray(read("png_rgba.png"))
    struct.pack_into(">II", data, 16, 0x100000, 0x100000)
    put("png_huge.png", bytes(data), "refused")
    print("\n".join(lines))


def main():
    command = sys.argv[1]
    if command == "sources":
        sources(sys.argv[2])
    elif command == "exif":
        exif(sys.argv[2], sys.argv[3])
    elif command == "extras":
        extras(sys.argv[2])
    elif command == "damaged":
        damaged(sys.argv[2], sys.argv[3])
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main()
