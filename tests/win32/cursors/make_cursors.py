#!/usr/bin/env python3
"""The cursor test's files (standard library only), beside the .cur files
icotool made from generated PNGs in FOLDER:

    make_cursors.py pngs FOLDER    the PNG frames (frame0..2: 16 x 16, big: 64 x 64,
                                   arrow: 32 x 32), alpha 0 or above the
                                   threshold icotool keeps
    make_cursors.py files FOLDER   the .ani files and the damaged .cur files
"""
import os
import struct
import sys
import zlib


def png(path, width, height, pixel):
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
                  chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def pngs(folder):
    colours = [(230, 40, 40), (40, 200, 60), (50, 70, 220)]
    for index, colour in enumerate(colours):
        png(os.path.join(folder, f"frame{index}.png"), 16, 16,
            lambda x, y, c=colour: (*c, 255) if (x + y) % 5 else (0, 0, 0, 0))
    png(os.path.join(folder, "big.png"), 64, 64,
        lambda x, y: ((x * 4) % 256, (y * 4) % 256, (x ^ y) % 256, 255 if (x // 8 + y // 8) % 3 else 0))
    png(os.path.join(folder, "arrow.png"), 32, 32,
        lambda x, y: (20 + x * 7, 200 - y * 5, 90, 200) if x <= y else (0, 0, 0, 0))


def riff_chunk(kind, data):
    return kind + struct.pack("<I", len(data)) + data + (b"\0" if len(data) % 2 else b"")


def ani(frames, rates, sequence, steps, display_rate=6, info=True):
    header = struct.pack("<9I", 36, len(frames), steps, 0, 0, 0, 0, display_rate, 1)
    body = riff_chunk(b"anih", header)
    if info:
        # An odd-sized title: the chunk after it starts one pad byte later.
        body += riff_chunk(b"LIST", b"INFO" + riff_chunk(b"INAM", b"Qin cursor"))
    if rates is not None:
        body += riff_chunk(b"rate", struct.pack(f"<{len(rates)}I", *rates))
    if sequence is not None:
        body += riff_chunk(b"seq ", struct.pack(f"<{len(sequence)}I", *sequence))
    body += riff_chunk(b"odd ", b"x")
    body += riff_chunk(b"LIST", b"fram" + b"".join(riff_chunk(b"icon", frame) for frame in frames))
    return b"RIFF" + struct.pack("<I", 4 + len(body)) + b"ACON" + body


def files(folder):
    def read(name):
        return open(os.path.join(folder, name), "rb").read()

    def write(name, data):
        open(os.path.join(folder, name), "wb").write(data)

    frames = [read(f"frame{i}.cur") for i in range(3)]
    write("anim.ani", ani(frames, [6, 6, 6, 6], [0, 2, 1, 2], 4))
    write("anim_zero.ani", ani(frames, [0, 0, 0], None, 3))
    write("bad_seq.ani", ani(frames, None, [0, 3, 1], 3))
    cursor = read("arrow.cur")
    offset = struct.unpack_from("<I", cursor, 18)[0]
    bad = bytearray(cursor)
    bad[6] = 16
    write("bad_dir.cur", bytes(bad))
    bad = bytearray(cursor)
    struct.pack_into("<H", bad, offset + 12, 2)
    write("bad_planes.cur", bytes(bad))
    bad = bytearray(cursor)
    struct.pack_into("<I", bad, offset + 24, 1)
    write("bad_res.cur", bytes(bad))


if __name__ == "__main__":
    {"pngs": pngs, "files": files}[sys.argv[1]](sys.argv[2])
