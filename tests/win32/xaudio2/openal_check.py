#!/usr/bin/env python3
"""After openal.exe: in the WAVE file OpenAL Soft's wave backend wrote, a
1 kHz tone of 1 s, then 1 s of 2 kHz from four queued buffers.

Usage: openal_check.py PLAYED_WAV"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from audiocheck import check, frequency, middle, read_any_wave, refine, segments  # noqa: E402
import audiocheck  # noqa: E402


def main():
    rate, left, right = read_any_wave(sys.argv[1])
    found = [refine(left, right, a, b, rate) for a, b in segments(left, right, rate)]
    check(len(found) == 2, 'openal-segments', '%d segments at %s' % (
        len(found), ['%.3f-%.3f s' % (a / rate, b / rate) for a, b in found]))
    if len(found) != 2:
        return
    for (name, hertz), (a, b) in zip((('tone', 1000), ('stream', 2000)), found):
        length = (b - a) / rate
        check(abs(length - 1.0) <= 0.02, 'openal-%s-one-second' % name, '%.3f s' % length)
        x, y = middle(a, b)
        f = frequency(left[x:y], rate)
        check(abs(f - hertz) <= hertz * 0.01, 'openal-%s-pitch' % name, '%.1f Hz' % f)


main()
sys.exit(1 if audiocheck.failed else 0)
