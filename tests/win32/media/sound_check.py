#!/usr/bin/env python3
"""After sound.exe: the kept mix holds two segments of the 1 kHz tone,
each no longer than the 2 s movie, the second 6 dB below the first. The
host keeps a movie's sound in step with its clock, so on a busy machine a
segment may lose what came too late; most of it is always there.

Usage: sound_check.py WORK_FOLDER"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from audiocheck import check, db, frequency, middle, named_segments, read_kept, rms  # noqa: E402
import audiocheck  # noqa: E402


def main():
    rate, left, right = read_kept(sys.argv[1])
    seg = named_segments(left, right, rate, ['full', 'quiet'], 'sound-two-segments')
    if not seg:
        return
    levels = {}
    for name in ('full', 'quiet'):
        a, b = seg[name]
        seconds = (b - a) / rate
        check(1.5 <= seconds <= 2.1, 'sound-%s-movie-length' % name, '%.3f s' % seconds)
        m, n = middle(a, b)
        f = frequency(left[m:n], rate)
        check(abs(f - 1000) <= 10, 'sound-%s-1khz' % name, '%.1f Hz' % f)
        levels[name] = rms(left[m:n])
    drop = db(levels['quiet'] / levels['full'])
    check(abs(drop + 6.0) <= 0.5, 'sound-volume-minus-600-is-6db-lower', '%.2f dB' % drop)


main()
sys.exit(1 if audiocheck.failed else 0)
