#!/usr/bin/env python3
"""After mix.exe: finds its ten segments in Logs/mixed.wav (32-bit float
stereo) by the silence between them and judges each by frequency,
left/right ratio and level. No timing is assumed: a segment is whatever
sounds between two silences.

Usage: mix_check.py WORK_FOLDER"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from audiocheck import check, db, frequency, middle, named_segments, read_kept, rms  # noqa: E402
import audiocheck  # noqa: E402

NAMES = ['centre', 'pan-left', 'pan-600', 'volume-600', 'frequency', 'master', 'sweep', 'near', 'far',
         'doppler']


def main():
    rate, left, right = read_kept(sys.argv[1])
    seg = named_segments(left, right, rate, NAMES, 'mix-ten-segments')
    if not seg:
        return

    def window(name, first=0.2, last=0.8):
        a, b = middle(*seg[name], first, last)
        return left[a:b], right[a:b]

    l, r = window('centre')
    centre = rms(l)
    check(abs(db(rms(l) / rms(r))) <= 0.2, 'mix-centre-balanced', '%.3f dB' % db(rms(l) / rms(r)))
    f = frequency(l, rate)
    check(abs(f - 1000) <= 10, 'mix-centre-1khz', '%.1f Hz' % f)

    l, r = window('pan-left')
    check(db(rms(r) / rms(l)) < -60, 'mix-pan-left-right-silent', 'right %.1f dB' % db(rms(r) / rms(l)))
    check(abs(db(rms(l) / centre)) <= 0.5, 'mix-pan-left-near-side-untouched', '%.2f dB' % db(rms(l) / centre))

    l, r = window('pan-600')
    check(abs(db(rms(l) / rms(r)) - 6) <= 0.5, 'mix-pan-600-right-6db-lower', '%.2f dB' % db(rms(l) / rms(r)))

    l, r = window('volume-600')
    check(abs(db(rms(l) / centre) + 7.2) <= 0.5, 'mix-volume-600', '%.2f dB' % db(rms(l) / centre))

    l, r = window('frequency', 0.6, 0.95)
    f = frequency(l, rate)
    check(abs(f - 2000) <= 20, 'mix-frequency-doubled', '%.1f Hz' % f)

    l, r = window('master')
    check(abs(db(rms(l) / centre) + 12) <= 0.5, 'mix-master-1000', '%.2f dB' % db(rms(l) / centre))

    a, b = seg['sweep']
    pieces = 12
    step = (b - a) // pieces
    shares = []
    for k in range(pieces):
        pl, pr = rms(left[a + k * step:a + (k + 1) * step]), rms(right[a + k * step:a + (k + 1) * step])
        shares.append(pr * pr / (pl * pl + pr * pr))
    rising = all(shares[k + 1] >= shares[k] - 0.02 for k in range(pieces - 1))
    check(rising and shares[0] < 0.3 and shares[-1] > 0.7, 'mix-sweep-left-to-right',
          ' '.join('%.2f' % s for s in shares))

    near = math.hypot(*map(rms, window('near')))
    far = math.hypot(*map(rms, window('far')))
    check(abs(db(far / near) + 20) <= 1, 'mix-distance-10-is-20db-lower', '%.2f dB' % db(far / near))

    l, r = window('doppler', 0.4, 0.95)
    f = frequency(l, rate)
    check(abs(f / 1000 - 1.111) <= 0.0111, 'mix-doppler-approaching', '%.1f Hz' % f)


main()
sys.exit(1 if audiocheck.failed else 0)
