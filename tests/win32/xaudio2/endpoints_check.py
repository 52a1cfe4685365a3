#!/usr/bin/env python3
"""After endpoints.exe: what its audio clients played, found in
Logs/mixed.wav by the silence between segments (see endpoints.c): each
segment's length within one device period (10 ms), its pitch and level.

Usage: endpoints_check.py WORK_FOLDER"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from audiocheck import check, frequency, middle, named_segments, read_kept, rms  # noqa: E402
import audiocheck  # noqa: E402

# name, seconds, hertz
EXPECTED = [('padding-440', 0.5, 440), ('event-1khz', 1.0, 1000), ('pcm22050-660', 0.5, 660),
            ('after-release', 0.3, 880)]


def main():
    rate, left, right = read_kept(sys.argv[1])
    seg = named_segments(left, right, rate, [name for name, _, _ in EXPECTED], 'client-segments')
    if not seg:
        return
    for name, seconds, hertz in EXPECTED:
        a, b = seg[name]
        length = (b - a) / rate
        check(abs(length - seconds) <= 0.01 + 2.0 / rate, name + '-length', '%.4f s' % length)
        x, y = middle(a, b)
        f = frequency(left[x:y], rate)
        check(abs(f - hertz) <= hertz * 0.01, name + '-pitch', '%.1f Hz' % f)
        check(rms(left[x:y]) > 0.3 and rms(right[x:y]) > 0.3, name + '-level-both-sides',
              '%.3f / %.3f' % (rms(left[x:y]), rms(right[x:y])))


main()
sys.exit(1 if audiocheck.failed else 0)
