#!/usr/bin/env python3
"""Rows for x3daudio.exe: random listeners and emitters with what X3DAudio
computes for them, worked out here from the public documentation alone:
the left-handed frame (+x to the listener's right, +y up, +z ahead), the
distance, the velocity components along the emitter-to-listener line, the
Doppler factor (c - s L) / (c - s E), the emitter angle, the volume curve
(the default inverse law, or a piecewise-linear one) and the stereo law
(the far side's gain falls to half at the listener's side).

Each row is 44 little-endian 32-bit words; see x3daudio.c.

Usage: x3d_rows.py OUTPUT_FILE [ROWS]"""
import math
import random
import struct
import sys

SPEED = 343.5


def dot(a, b):
    return sum(x * y for x, y in zip(a, b))


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def minus(a, b):
    return tuple(x - y for x, y in zip(a, b))


def unit(v):
    n = math.sqrt(dot(v, v))
    return tuple(x / n for x in v)


def frame(rng):
    front = unit(tuple(rng.uniform(-1, 1) for _ in range(3)))
    other = unit(tuple(rng.uniform(-1, 1) for _ in range(3)))
    top = unit(cross(other, front))
    return front, top


def curve_at(points, x):
    if not points:
        return 1.0 if x <= 1.0 else 1.0 / x
    if x <= points[0][0]:
        return points[0][1]
    for i in range(1, len(points)):
        if x <= points[i][0]:
            (d0, v0), (d1, v1) = points[i - 1], points[i]
            return v1 if d1 == d0 else v0 + (x - d0) / (d1 - d0) * (v1 - v0)
    return points[-1][1]


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def row(rng):
    while True:
        lf, lt = frame(rng)
        ef, et = frame(rng)
        lp = tuple(rng.uniform(-40, 40) for _ in range(3))
        ep = tuple(rng.uniform(-40, 40) for _ in range(3))
        lv = tuple(rng.uniform(-30, 30) for _ in range(3))
        ev = tuple(rng.uniform(-30, 30) for _ in range(3))
        lf, lt, lp, lv, ef, et, ep, ev = [tuple(f32(c) for c in v) for v in (lf, lt, lp, lv, ef, et, ep, ev)]
        d = minus(lp, ep)
        distance = math.sqrt(dot(d, d))
        if distance < 0.5:
            continue
        right = cross(lt, lf)
        side = -dot(right, d) / distance
        facing = dot(ef, d) / distance
        # acos is steep next to +-1: such rows would test float rounding.
        if abs(side) > 0.995 or abs(facing) > 0.995:
            continue
        break
    scaler = f32(rng.choice([1.0, 5.0, 20.0, 60.0]))
    doppler_scaler = f32(rng.choice([1.0, 0.5, 2.0]))
    points = []
    if rng.random() < 0.6:
        count = rng.randint(2, 4)
        distances = sorted(f32(rng.uniform(0, 3)) for _ in range(count))
        if rng.random() < 0.2:
            distances[1] = distances[0]  # two points at one distance
        points = [(x, f32(rng.uniform(0, 1))) for x in distances]
    flags = 0x1 | 0x20 | 0x40
    if rng.random() < 0.3:
        flags |= rng.choice([0x2, 0x4, 0x8, 0x10, 0x1E])

    ec = dot(ev, d) / distance
    lc = dot(lv, d) / distance
    s_e, s_l = doppler_scaler * ec, doppler_scaler * lc
    factor = (SPEED - s_l) / (SPEED - s_e)
    angle = math.acos(facing)
    v = curve_at(points, distance / scaler)
    theta = math.acos(side)
    far = 1 - 0.5 * abs(theta - math.pi / 2) / (math.pi / 2)
    left, right_level = (far * v, v) if theta < math.pi / 2 else (v, far * v)

    words = list(lf + lt + lp + lv + ef + et + ep + ev)
    words += [SPEED, scaler, doppler_scaler]
    packed = struct.pack('<27f', *words)
    pts = [c for p in points for c in p] + [0.0] * (8 - 2 * len(points))
    packed += struct.pack('<I8fI', len(points), *pts, flags)
    packed += struct.pack('<7f', distance, factor, ec, lc, angle, left, right_level)
    assert len(packed) == 44 * 4
    return packed


def main():
    rng = random.Random(20101)
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 500
    with open(sys.argv[1], 'wb') as out:
        for _ in range(count):
            out.write(row(rng))


main()
