"""What the kept-mix checkers share: the 32-bit float stereo WAVE reader of
Logs/mixed.wav, levels, frequencies from zero crossings, and the segmenter
that finds what sounds between silences. No timing is assumed: a segment is
whatever sounds between two silences."""
import array
import math
import struct

failed = False


def check(ok, name, detail):
    global failed
    print(('PASS ' + name) if ok else ('FAIL %s: %s' % (name, detail)))
    failed = failed or not ok


def read_wave(path):
    """The kept mix: 32-bit float stereo."""
    return read_any_wave(path, float_stereo=True)


def read_kept(work):
    return read_wave(work + '/user/Grylhold/Logs/mixed.wav')


def rms(values):
    return math.sqrt(sum(v * v for v in values) / len(values)) if values else 0.0


def db(ratio):
    return 20 * math.log10(ratio) if ratio > 0 else -999.0


def frequency(values, rate):
    """From the upward zero crossings, placed between samples."""
    ups = [i - 1 + values[i - 1] / (values[i - 1] - values[i])
           for i in range(1, len(values)) if values[i - 1] < 0 <= values[i]]
    return (len(ups) - 1) * rate / (ups[-1] - ups[0]) if len(ups) > 2 else 0.0


def tone_level(values, rate, hertz):
    """The amplitude of one frequency in the values (Goertzel)."""
    n = len(values)
    if not n:
        return 0.0
    w = 2 * math.pi * hertz / rate
    c = 2 * math.cos(w)
    s1 = s2 = 0.0
    for v in values:
        s1, s2 = v + c * s1 - s2, s1
    power = s1 * s1 + s2 * s2 - c * s1 * s2
    return 2 * math.sqrt(max(power, 0.0)) / n


def segments(left, right, rate, shortest=0.1):
    """Runs of 10 ms blocks above -60 dBFS, joined across gaps shorter than
    50 ms; runs shorter than `shortest` seconds are clicks, not segments."""
    block = rate // 100
    loud = []
    for start in range(0, len(left) - block + 1, block):
        loud.append(max(rms(left[start:start + block]), rms(right[start:start + block])) > 1e-3)
    runs, start, quiet, end = [], None, 0, 0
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
    return [(a, b) for a, b in runs if b - a >= int(shortest * 100) * block]


def middle(a, b, first=0.2, last=0.8):
    return a + int((b - a) * first), a + int((b - a) * last)


def refine(left, right, a, b, rate, threshold=1e-3):
    """A segment's edges to the sample: the first and last samples above
    the threshold within a block of where the segmenter put them."""
    block = rate // 100
    lo, hi = max(0, a - block), min(len(left), b + block)
    loud = [i for i in range(lo, hi) if abs(left[i]) > threshold or abs(right[i]) > threshold]
    return (loud[0], loud[-1] + 1) if loud else (a, b)


def read_any_wave(path, float_stereo=False):
    """A PCM (16-bit) or float WAVE file of one or two channels, as floats
    per channel (the right channel repeats a mono file's)."""
    data = open(path, 'rb').read()
    assert data[:4] == b'RIFF' and data[8:12] == b'WAVE'
    at, chunks = 12, {}
    while at + 8 <= len(data):
        cid, length = data[at:at + 4], struct.unpack('<I', data[at + 4:at + 8])[0]
        chunks[cid] = data[at + 8:at + 8 + length]
        at += 8 + length + (length & 1)
    fmt = chunks[b'fmt ']
    tag, channels, rate, _, _, bits = struct.unpack('<HHIIHH', fmt[:16])
    if tag == 0xFFFE:
        tag = struct.unpack('<H', fmt[24:26])[0]
    if float_stereo:
        assert tag == 3 and channels == 2 and bits == 32, (tag, channels, bits)
    if tag == 3 and bits == 32:
        samples = array.array('f')
        samples.frombytes(chunks[b'data'])
    else:
        assert tag == 1 and bits == 16, (tag, bits)
        raw = array.array('h')
        raw.frombytes(chunks[b'data'][:len(chunks[b'data']) // 2 * 2])
        samples = [v / 32768.0 for v in raw]
    left = samples[0::channels]
    right = samples[1::channels] if channels > 1 else left
    return rate, left, right


def named_segments(left, right, rate, names, name='segments'):
    """The segments, edges refined, by name when there are as many as names
    (checked), else None."""
    found = [refine(left, right, a, b, rate) for a, b in segments(left, right, rate)]
    check(len(found) == len(names), name, '%d segments at %s' % (
        len(found), ['%.3f-%.3f s' % (a / rate, b / rate) for a, b in found]))
    return dict(zip(names, found)) if len(found) == len(names) else None
