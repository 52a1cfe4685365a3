#!/usr/bin/env python3
"""After mix.exe: finds its segments in Logs/mixed.wav by the silence
between them and judges each by length, frequency, left/right ratio and
level (see mix.c for what each plays).

Usage: mix_check.py WORK_FOLDER"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from audiocheck import check, db, frequency, middle, named_segments, read_kept, rms, tone_level  # noqa: E402
import audiocheck  # noqa: E402

NAMES = ['submix-half', 'mono-default', 'mono-left', 'two-tones', 'sixty-slots', 'loop-regions', 'ratio-2',
         'pcm16', 'pcm24', 'float', 'adpcm-mono', 'adpcm-stereo', 'refill']
# A 16-bit tone at half of full scale.
SAMPLES_RMS = 0.5 * 32767 / 32768 / math.sqrt(2)


def main():
    rate, left, right = read_kept(sys.argv[1])
    seg = named_segments(left, right, rate, NAMES, 'mix-segments')
    if not seg:
        return

    def window(name, first=0.2, last=0.8):
        a, b = middle(*seg[name], first, last)
        return left[a:b], right[a:b]

    def seconds(name):
        a, b = seg[name]
        return (b - a) / rate

    l, r = window('submix-half')
    check(abs(db(rms(l) / SAMPLES_RMS) + 6.02) <= 0.5 and abs(db(rms(r) / SAMPLES_RMS) + 6.02) <= 0.5,
          'submix-half-6db-down', '%.2f / %.2f dB' % (db(rms(l) / SAMPLES_RMS), db(rms(r) / SAMPLES_RMS)))

    l, r = window('mono-default')
    check(abs(db(rms(l) / SAMPLES_RMS)) <= 0.5 and abs(db(rms(r) / SAMPLES_RMS)) <= 0.5,
          'mono-default-full-on-both-sides', '%.2f / %.2f dB' % (db(rms(l) / SAMPLES_RMS), db(rms(r) / SAMPLES_RMS)))
    check(abs(frequency(l, rate) - 1000) <= 10, 'mono-default-1khz', '%.1f Hz' % frequency(l, rate))

    l, r = window('mono-left')
    check(db(rms(r) / rms(l)) < -60, 'mono-left-right-silent', 'right %.1f dB' % db(rms(r) / rms(l)))

    l, r = window('two-tones')
    low, high = tone_level(l, rate, 500), tone_level(l, rate, 1500)
    check(abs(db(low / 0.25)) <= 1 and abs(db(high / 0.25)) <= 1, 'two-tones-both-through-the-submix',
          '500 Hz %.2f dB, 1.5 kHz %.2f dB' % (db(low / 0.25), db(high / 0.25)))

    a, b = seg['sixty-slots']
    slot = (b - a) / 60
    quiet = [k for k in range(60)
             if rms(left[int(a + (k + 0.2) * slot):int(a + (k + 0.8) * slot)]) < 0.05]
    check(abs(seconds('sixty-slots') - 3.0) <= 0.05 and not quiet, 'sixty-slots-every-slot-heard',
          '%.3f s, quiet slots %s' % (seconds('sixty-slots'), quiet))

    check(abs(seconds('loop-regions') - 2.0) <= 0.02, 'loop-regions-half-plus-three-halves',
          '%.3f s' % seconds('loop-regions'))
    l, r = window('loop-regions')
    check(abs(frequency(l, rate) - 800) <= 8, 'loop-regions-at-pitch', '%.1f Hz' % frequency(l, rate))

    l, r = window('ratio-2')
    check(abs(frequency(l, rate) - 2000) <= 20, 'ratio-2-doubles-the-pitch', '%.1f Hz' % frequency(l, rate))
    check(abs(seconds('ratio-2') - 0.5) <= 0.02, 'ratio-2-half-as-long', '%.3f s' % seconds('ratio-2'))

    reference = rms(window('pcm16')[0])
    for name in ('pcm24', 'float'):
        l, r = window(name)
        check(abs(db(rms(l) / reference)) <= 0.1 and abs(frequency(l, rate) - 1000) <= 10,
              name + '-as-16-bit', '%.3f dB, %.1f Hz' % (db(rms(l) / reference), frequency(l, rate)))

    for name in ('adpcm-mono', 'adpcm-stereo'):
        l, r = window(name)
        check(1.4 <= seconds(name) <= 1.55 and rms(l) > 0.05, name + '-plays',
              '%.3f s, rms %.4f' % (seconds(name), rms(l)))

    a, b = seg['refill']
    check(abs(seconds('refill') - 6.0) <= 0.05, 'refill-twenty-buffers-long', '%.3f s' % seconds('refill'))
    piece = (b - a) / 20
    heard = [frequency(left[int(a + (k + 0.2) * piece):int(a + (k + 0.8) * piece)], rate) for k in range(20)]
    wrong = [(k, round(f)) for k, f in enumerate(heard) if abs(f - (400 + 50 * k)) > 0.02 * (400 + 50 * k)]
    check(not wrong, 'refill-every-buffer-once-in-order', 'pieces off: %s' % wrong)


main()
sys.exit(1 if audiocheck.failed else 0)
