#!/usr/bin/env python3
"""2,000 rows for conversions.exe: a double (its 16 hexadecimal bits), an
integer target and the expected answer of Var<target>FromR8, taken from
Python's round() (half to even) and each target's bounds: "OK value" or
"OVERFLOW"."""
import random
import struct
import sys

# Target: lowest value, highest value, whether the highest is allowed.
BOUNDS = {
    "I1": (-128.0, 127.0, True),
    "UI1": (-0.5, 255.0, True),
    "I2": (-32768.0, 32767.0, True),
    "UI2": (-0.5, 65535.0, True),
    "I4": (-2147483648.0, 2147483647.0, True),
    "UI4": (-0.5, 4294967295.0, True),
    "I8": (-2.0**62, 2.0**62, False),
    "UI8": (-0.5, 2.0**64, False),
}


def expected(target, value):
    low, high, high_allowed = BOUNDS[target]
    if not (value >= low and (value <= high if high_allowed else value < high)):
        return "OVERFLOW"
    return "OK %d" % round(value)


def candidates(rng, target):
    low, high, _ = BOUNDS[target]
    kind = rng.randrange(6)
    if kind == 0:  # exactly half-way
        return rng.randrange(int(max(low, -2.0**40)) - 3, int(min(high, 2.0**40)) + 3) + 0.5
    if kind == 1:  # anywhere in and around the range
        return rng.uniform(low - 4, high + 4)
    if kind == 2:  # next to a bound
        edge = rng.choice([low, high])
        step = rng.choice([0.0, 1e-9, 0.25, 0.5, 0.75, 1.0])
        return edge + rng.choice([-1, 1]) * step
    if kind == 3:  # the neighbouring doubles of a bound
        edge = rng.choice([low, high])
        bits = struct.unpack("<q", struct.pack("<d", edge))[0] + rng.choice([-2, -1, 1, 2])
        return struct.unpack("<d", struct.pack("<q", bits))[0]
    if kind == 4:  # small values and fractions
        return rng.uniform(-3, 3)
    return rng.uniform(-1, 1) * 2.0 ** rng.randrange(0, 70)


def main():
    rng = random.Random(2958465)
    targets = sorted(BOUNDS)
    with open(sys.argv[1], "w") as out:
        for _ in range(2000):
            target = rng.choice(targets)
            value = candidates(rng, target)
            bits = struct.unpack("<Q", struct.pack("<d", value))[0]
            out.write("%016x %s %s\n" % (bits, target, expected(target, value)))


main()
