#!/usr/bin/env python3
"""After openal.exe: in the WAVE file OpenAL Soft's wave backend wrote, a
1 kHz tone of 1 s, then 1 s of 2 kHz from four queued buffers.

Usage: openal_check.py PLAYED_WAV"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from audiocheck import check, frequency, middle, named_segments, read_any_wave  # noqa: E402
import audiocheck  # noqa: E402


def main():
    rate, left, right = read_any_wave(sys.argv[1])
    seg = named_segments(left, right, rate, ['tone', 'stream'], 'openal-segments')
    if not seg:
        return
    for name, hertz in (('tone', 1000), ('stream', 2000)):
        a, b = seg[name]
        length = (b - a) / rate
        check(abs(length - 1.0) <= 0.02, 'openal-%s-one-second' % name, '%.3f s' % length)
        x, y = middle(a, b)
        f = frequency(left[x:y], rate)
        check(abs(f - hertz) <= hertz * 0.01, 'openal-%s-pitch' % name, '%.1f Hz' % f)


main()
sys.exit(1 if audiocheck.failed else 0)
