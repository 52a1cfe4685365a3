#!/usr/bin/env python3
"""After d3dx10math.exe: every row it wrote (d3dx10.txt in the game data
folder's DataChanges) recomputed from its inputs with python's own
arithmetic: halves through struct's 'e' format (round to nearest even,
overflow to infinity), planes, line intersections, the left-handed
off-centre perspective matrix and projection through a viewport in double
precision. Halves may differ by one unit in the last place, the rest by
1e-5 relative (to at least 1).
Usage: d3dx10_check.py WORK_FOLDER"""
import math
import os
import struct
import sys

failures = 0
rows = {}


def check(name, ok, detail=""):
    global failures
    if not ok:
        print("FAIL %s: %s" % (name, detail))
        failures += 1


def f(word):
    return struct.unpack("<f", struct.pack("<I", int(word, 16)))[0]


def half_of(value):
    try:
        return struct.unpack("<H", struct.pack("<e", value))[0]
    except OverflowError:
        return 0xFC00 if value < 0 else 0x7C00


def half_value(bits):
    return struct.unpack("<e", struct.pack("<H", bits))[0]


def close(got, expected):
    if math.isnan(expected):
        return math.isnan(got)
    if math.isinf(expected):
        return got == expected
    return abs(got - expected) <= 1e-5 * max(abs(expected), 1.0)


def close_all(name, got, expected, line):
    check(name, len(got) == len(expected) and all(close(g, e) for g, e in zip(got, expected)),
          "%s: got %r, python %r" % (line, got, expected))


def same_half(got, expected):
    def is_nan(h):
        return (h & 0x7C00) == 0x7C00 and (h & 0x3FF) != 0
    if is_nan(expected):
        return is_nan(got) and (got & 0x8000) == (expected & 0x8000)
    if (got & 0x8000) != (expected & 0x8000) and (got & 0x7FFF or expected & 0x7FFF):
        return False
    return abs((got & 0x7FFF) - (expected & 0x7FFF)) <= 1


def times(vector, matrix):
    return [sum(vector[k] * matrix[4 * k + c] for k in range(4)) for c in range(4)]


def main():
    path = os.path.join(sys.argv[1], "user/Grylhold/DataChanges/d3dx10.txt")
    if not os.path.exists(path):
        check("d3dx10-rows", False, "no d3dx10.txt")
        return 1
    counts = {}
    with open(path) as text:
        for line in text:
            line = line.strip()
            kind, *fields = line.split()
            counts[kind] = counts.get(kind, 0) + 1
            if kind == "h2f":
                bits = int(fields[0], 16)
                got, expected = f(fields[1]), half_value(bits)
                ok = (math.isnan(got) and math.isnan(expected)) or (
                    got == expected and math.copysign(1, got) == math.copysign(1, expected))
                check("half-to-float", ok, "%s: got %r, python %r" % (line, got, expected))
            elif kind == "f2h":
                value, got = f(fields[0]), int(fields[1], 16)
                expected = 0x7E00 | (0x8000 if math.copysign(1, value) < 0 else 0) if math.isnan(value) \
                    else half_of(value)
                check("float-to-half", same_half(got, expected), "%s: python %04x" % (line, expected))
            elif kind == "plane":
                px, py, pz, nx, ny, nz = [f(w) for w in fields[:6]]
                got = [f(w) for w in fields[7:]]
                close_all("plane", got, [nx, ny, nz, -(px * nx + py * ny + pz * nz)], line)
            elif kind == "intersect":
                a, b, c, d, x1, y1, z1, x2, y2, z2 = [f(w) for w in fields[:10]]
                dx, dy, dz = x2 - x1, y2 - y1, z2 - z1
                along = a * dx + b * dy + c * dz
                if fields[11] == "null":
                    check("intersect-parallel", along == 0, "%s: python finds %r along" % (line, along))
                    continue
                t = -(a * x1 + b * y1 + c * z1 + d) / along
                close_all("intersect", [f(w) for w in fields[11:]], [x1 + t * dx, y1 + t * dy, z1 + t * dz], line)
            elif kind == "offcenter":
                l, r, b, t, zn, zf = [f(w) for w in fields[:6]]
                expected = [0.0] * 16
                expected[0] = 2 * zn / (r - l)
                expected[5] = 2 * zn / (t - b)
                expected[8] = (l + r) / (l - r)
                expected[9] = (t + b) / (b - t)
                expected[10] = zf / (zf - zn)
                expected[11] = 1.0
                expected[14] = zn * zf / (zn - zf)
                close_all("offcenter", [f(w) for w in fields[7:]], expected, line)
            elif kind == "project":
                point = [f(w) for w in fields[:3]]
                x, y, width, height = int(fields[3]), int(fields[4]), int(fields[5]), int(fields[6])
                low, high = f(fields[7]), f(fields[8])
                projection = [f(w) for w in fields[9:25]]
                view = [f(w) for w in fields[25:41]]
                world = [f(w) for w in fields[41:57]]
                v = times(times(times(point + [1.0], world), view), projection)
                px, py, pz = v[0] / v[3], v[1] / v[3], v[2] / v[3]
                expected = [x + width * (1 + px) / 2, y + height * (1 - py) / 2, low + pz * (high - low)]
                close_all("project", [f(w) for w in fields[58:]], expected, line)
            else:
                check("row-kind", False, line)
    wanted = {"h2f": 18, "f2h": 28, "plane": 5, "intersect": 6, "offcenter": 4, "project": 8}
    check("row-counts", counts == wanted, "%r, wanted %r" % (counts, wanted))
    print("PASS d3dx10-math-against-python" if failures == 0 else "FAIL d3dx10-math-against-python: %d rows" % failures)
    return 1 if failures else 0


sys.exit(main())
