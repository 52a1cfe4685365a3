#!/usr/bin/env python3
"""After mix.exe: finds its ten segments in Logs/mixed.wav (32-bit float
stereo) by the silence between them and judges each by frequency,
left/right ratio and level. No timing is assumed: a segment is whatever
sounds between two silences.

Usage: mix_check.py WORK_FOLDER"""
import array
import math
import struct
import sys

NAMES = ['centre', 'pan-left', 'pan-600', 'volume-600', 'frequency', 'master', 'sweep', 'near', 'far',
         'doppler']
failed = False


def check(ok, name, detail):
    global failed
    print(('PASS ' + name) if ok else ('FAIL %s: %s' % (name, detail)))
    failed = failed or not ok


def read_wave(path):
    data = open(path, 'rb').read()
    assert data[:4] == b'RIFF' and data[8:12] == b'WAVE'
    at, chunks = 12, {}
    while at + 8 <= len(data):
        cid, length = data[at:at + 4], struct.unpack('<I', data[at + 4:at + 8])[0]
        chunks[cid] = data[at + 8:at + 8 + length]
        at += 8 + length + (length & 1)
    tag, channels, rate, _, _, bits = struct.unpack('<HHIIHH', chunks[b'fmt '][:16])
    assert tag == 3 and channels == 2 and bits == 32, (tag, channels, bits)
    samples = array.array('f')
    samples.frombytes(chunks[b'data'])
    return rate, samples[0::2], samples[1::2]


def rms(values):
    return math.sqrt(sum(v * v for v in values) / len(values)) if values else 0.0


def db(ratio):
    return 20 * math.log10(ratio) if ratio > 0 else -999.0


def frequency(values, rate):
    """From the upward zero crossings, placed between samples."""
    ups = [i - 1 + values[i - 1] / (values[i - 1] - values[i])
           for i in range(1, len(values)) if values[i - 1] < 0 <= values[i]]
    return (len(ups) - 1) * rate / (ups[-1] - ups[0]) if len(ups) > 2 else 0.0


def segments(left, right, rate):
    """Runs of 10 ms blocks above -60 dBFS, joined across gaps shorter than
    50 ms; runs shorter than 100 ms are clicks, not segments."""
    block = rate // 100
    loud = []
    for start in range(0, len(left) - block + 1, block):
        loud.append(max(rms(left[start:start + block]), rms(right[start:start + block])) > 1e-3)
    runs, start, quiet = [], None, 0
    for index, on in enumerate(loud + [False] * 6):
        if on:
            if start is None:
                start = index
            quiet = 0
            end = index + 1
        elif start is not None:
            quiet += 1
            if quiet >= 5:
                runs.append((start * block, end * block))
                start = None
    return [(a, b) for a, b in runs if b - a >= 10 * block]


def middle(a, b, first=0.2, last=0.8):
    return a + int((b - a) * first), a + int((b - a) * last)


def main():
    rate, left, right = read_wave(sys.argv[1] + '/user/Grylhold/Logs/mixed.wav')
    found = segments(left, right, rate)
    check(len(found) == len(NAMES), 'mix-ten-segments', '%d segments at %s' % (
        len(found), ['%.2f-%.2f s' % (a / rate, b / rate) for a, b in found]))
    if len(found) != len(NAMES):
        return
    seg = dict(zip(NAMES, found))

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
sys.exit(1 if failed else 0)
