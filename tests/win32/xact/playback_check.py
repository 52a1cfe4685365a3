#!/usr/bin/env python3
"""After playback.exe: finds its segments in Logs/mixed.wav by the silence
between them and judges each by frequency, level and length (see
playback.c for what each plays).

Usage: playback_check.py WORK_FOLDER"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from audiocheck import check, db, frequency, middle, named_segments, read_kept, rms, tone_level  # noqa: E402
import audiocheck  # noqa: E402

NAMES = ['simple', 'quiet', 'effects-half', 'effects-silent', 'level-50', 'bend', 'loop2', 'random',
         'ordered-1', 'ordered-2', 'ordered-3', 'ordered-4', 'ordered-5', 'ordered-6', 'music', 'adpcm-mono',
         'adpcm-stereo', 'bank-extra', 'bank-tones', 'extra-alone', 'twotrack']


def main():
    rate, left, right = read_kept(sys.argv[1])
    seg = named_segments(left, right, rate, NAMES, 'playback-segments')
    if not seg:
        return

    def window(name, first=0.2, last=0.8):
        a, b = middle(*seg[name], first, last)
        return left[a:b]

    def seconds(name):
        a, b = seg[name]
        return (b - a) / rate

    def pitch_check(name, hertz, tolerance=0.01):
        f = frequency(window(name), rate)
        check(abs(f - hertz) <= hertz * tolerance, name + '-%d-hz' % hertz, '%.1f Hz' % f)

    reference = rms(window('simple'))
    pitch_check('simple', 1000)
    check(abs(seconds('simple') - 1.0) <= 0.02, 'simple-one-second', '%.3f s' % seconds('simple'))
    for name in ('quiet', 'effects-half', 'level-50'):
        level = db(rms(window(name)) / reference)
        check(abs(level + 6) <= 0.5, name + '-6-db-down', '%.2f dB' % level)
        pitch_check(name, 1000)

    silent = window('effects-silent')
    check(db(tone_level(silent, rate, 1000) / tone_level(silent, rate, 500)) < -60, 'effects-silent-at-volume-0',
          '1 kHz at %.1f dB of the 500 Hz' % db(tone_level(silent, rate, 1000) / tone_level(silent, rate, 500)))

    pitch_check('bend', 2000)
    check(abs(seconds('bend') - 0.5) <= 0.02, 'bend-half-as-long', '%.3f s' % seconds('bend'))

    # Loop count 2: the intro (50 ms at 2 kHz) once, the region (200 ms at
    # 1 kHz) three times, the tail (250 ms at 500 Hz).
    a, b = seg['loop2']
    check(abs(seconds('loop2') - 0.9) <= 0.02, 'loop2-three-loops-and-tail', '%.3f s' % seconds('loop2'))
    step = rate // 100
    pieces = [frequency(left[at:at + step], rate) for at in range(a, b - step, step)]
    intro = [k for k, f in enumerate(pieces) if abs(f - 2000) < 100]
    check(len(intro) in (4, 5, 6) and max(intro) <= 5, 'loop2-intro-once', '2 kHz pieces at %s' % intro)
    ones = sum(1 for f in pieces if abs(f - 1000) < 50)
    check(abs(ones - 60) <= 2, 'loop2-region-three-times', '%d pieces of 10 ms at 1 kHz' % ones)
    fives = sum(1 for f in pieces if abs(f - 500) < 25)
    check(abs(fives - 25) <= 2, 'loop2-tail-once', '%d pieces of 10 ms at 500 Hz' % fives)

    # The 1 kHz track starts 0-100 ms after the 500 Hz one.
    a, b = seg['random']
    steady = tone_level(left[a + rate // 4:a + rate // 2], rate, 1000)
    short = rate // 200
    onset = next((at - a for at in range(a, b - short, short // 2)
                  if tone_level(left[at:at + short], rate, 1000) > steady / 2), None)
    check(onset is not None and onset / rate <= 0.105, 'random-delay-0-to-100-ms',
          'onset at %s' % (None if onset is None else '%.3f s' % (onset / rate)))

    for k, hertz in enumerate([600, 800, 1000, 600, 800, 1000]):
        pitch_check('ordered-%d' % (k + 1), hertz)

    a, b = seg['music']
    span = b - a
    early, late = left[a + span // 10:a + span // 3], left[b - span // 3:b - span // 10]
    check(abs(frequency(early, rate) - 300) <= 3, 'music-first-300-hz', '%.1f Hz' % frequency(early, rate))
    check(abs(frequency(late, rate) - 700) <= 7, 'music-then-700-hz', '%.1f Hz' % frequency(late, rate))
    check(db(tone_level(late, rate, 300) / tone_level(late, rate, 700)) < -60, 'music-first-stopped',
          '300 Hz at %.1f dB' % db(tone_level(late, rate, 300) / tone_level(late, rate, 700)))

    for name in ('adpcm-mono', 'adpcm-stereo'):
        check(1.4 <= seconds(name) <= 1.55 and rms(window(name)) > 0.05, name + '-plays',
              '%.3f s, rms %.4f' % (seconds(name), rms(window(name))))

    pitch_check('bank-extra', 1500)
    pitch_check('bank-tones', 1000)
    pitch_check('extra-alone', 1500)

    both = window('twotrack')
    check(tone_level(both, rate, 1000) > 0.1 and tone_level(both, rate, 500) > 0.1, 'twotrack-both-tracks',
          '1 kHz %.3f, 500 Hz %.3f' % (tone_level(both, rate, 1000), tone_level(both, rate, 500)))


main()
sys.exit(1 if audiocheck.failed else 0)
