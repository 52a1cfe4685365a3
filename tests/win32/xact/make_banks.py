#!/usr/bin/env python3
"""The XACT test banks, written from the format's byte tables (not from the
runtime's reader), and the corpus of damaged banks.

Writes into OUTPUT_FOLDER:
  settings.xgs   global settings: categories Global > Default (> Quiet at
                 -6 dB, > Effects), Music with the background-music flag;
                 variables AttackTime, ReleaseTime (per instance, read-only),
                 Level (global, driving a volume curve), Bend (per
                 instance, driving a pitch curve), Fixed (read-only)
  sounds.xsb     the sound bank (cues listed in CUES below); it names its
                 wave banks "Extra", "Tones": the opposite of the order in
                 which the programs create them
  tones.xwb      wave bank "Tones" (entries in TONES below)
  extra.xwb      wave bank "Extra": a 1.5 kHz tone
  corpus.xwb     a small "Tones" with the same entries, the corpus's base
  adpcm_mono.wav, adpcm_stereo.wav   the MS-ADPCM entries as ffmpeg wrote
                 them (decoded by ffmpeg for comparison)
  corpus.bin     damaged copies of settings.xgs, sounds.xsb and corpus.xwb,
                 as cases: "XCRP", u32 count, then per case u8 kind (0
                 settings, 1 sound bank, 2 wave bank), u8 expectation (0
                 any, 1 refused, 2 accepted), u16 patch count, u32 length
                 (the base cut to it), and the patches (u32 offset, u8 byte)

Usage: make_banks.py OUTPUT_FOLDER"""
import math
import os
import random
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'dsound'))
from make_adpcm import make_adpcm  # noqa: E402

NONE = 0xFFFF
NO_OFFSET = 0xFFFFFFFF
UNITY = 180   # volume byte of 0 dB
MINUS6 = 127  # volume byte of -6.00 dB

# --- Global settings ------------------------------------------------------------------------------------------

CATEGORIES = [  # name, parent, volume byte, background music
    ('Global', NONE, UNITY, 0),
    ('Default', 0, UNITY, 0),
    ('Music', 0, UNITY, 1),
    ('Quiet', 1, MINUS6, 0),
    ('Effects', 1, UNITY, 0),
]
DEFAULT, MUSIC, QUIET, EFFECTS = 1, 2, 3, 4

VARIABLES = [  # name, flags (2 read-only, 4 per instance), initial, minimum, maximum
    ('AttackTime', 6, 0.0, 0.0, 100000.0),
    ('ReleaseTime', 6, 0.0, 0.0, 100000.0),
    ('Level', 0, 0.0, 0.0, 100.0),
    ('Bend', 4, 0.0, 0.0, 1200.0),
    ('Fixed', 2, 1.0, 0.0, 10.0),
]

CURVES = [  # variable, parameter (0 volume in 1/100 dB, 1 pitch in cents), points (x, y, kind)
    (2, 0, [(0.0, 0.0, 0), (100.0, -1200.0, 0)]),
    (3, 1, [(0.0, 0.0, 0), (1200.0, 1200.0, 0)]),
    (0, 0, [(0.0, -9600.0, 0), (1000.0, 0.0, 0)]),
]
LEVEL_CURVE, BEND_CURVE, ATTACK_CURVE = 0, 1, 2


def global_settings():
    """The file, its curves' offsets, and where its fields are."""
    categories = 77
    variables = categories + 10 * len(CATEGORIES)
    curve_records = variables + 13 * len(VARIABLES)
    curves, curve_offsets = b'', []
    for variable, parameter, points in CURVES:
        curve_offsets.append(curve_records + len(curves))
        curves += struct.pack('<HHB', variable, len(points), parameter)
        curves += b''.join(struct.pack('<ffB', x, y, kind) for x, y, kind in points)
    category_names = curve_records + len(curves)
    names = b''.join(c[0].encode() + b'\0' for c in CATEGORIES)
    variable_names = category_names + len(names)
    names += b''.join(v[0].encode() + b'\0' for v in VARIABLES)
    header = (b'XGSF' + struct.pack('<HH', 46, 42) + bytes(11)
              + struct.pack('<HHHHH', len(CATEGORIES), len(VARIABLES), 16, 16, len(CURVES)) + bytes(4)
              + struct.pack('<II', categories, variables) + bytes(16)
              + struct.pack('<III', category_names, variable_names, curve_records) + bytes(8))
    assert len(header) == 77
    body = b''.join(struct.pack('<BHHBHBB', 0, 0, 0, 0, parent, volume, music)
                    for _, parent, volume, music in CATEGORIES)
    body += b''.join(struct.pack('<Bfff', flags, initial, low, high) for _, flags, initial, low, high in VARIABLES)
    data = header + body + curves + names
    fields = {'categories': categories, 'variables': variables, 'curves': curve_records,
              'curve_offsets': curve_offsets}
    return data, fields


# --- Wave banks ---------------------------------------------------------------------------------------------------

def tone16(frequencies, rate, seconds_each, amplitude=0.5, channels=1):
    """16-bit PCM: one piece per (frequency, frames) in turn, phase kept."""
    out, phase = bytearray(), 0.0
    for frequency, frames in zip(frequencies, seconds_each):
        for _ in range(frames):
            value = int(round(32767 * amplitude * math.sin(phase)))
            out += struct.pack('<h', value) * channels
            phase += 2 * math.pi * frequency / rate
    return bytes(out)


def tone8(frequency, rate, frames, channels, amplitude=0.5):
    out = bytearray()
    for i in range(frames):
        value = 128 + int(round(127 * amplitude * math.sin(2 * math.pi * frequency * i / rate)))
        out += bytes([value]) * channels
    return bytes(out)


def pcm_format(channels, rate, bits):
    return (0 | channels << 2 | rate << 5 | (channels * bits // 8) << 23 | (1 << 31 if bits == 16 else 0)) & 0xFFFFFFFF


def adpcm_format(channels, rate, block):
    return 2 | channels << 2 | rate << 5 | (block // channels - 22) << 23


def entry(name, fmt, data, frames, loop=(0, 0)):
    return {'name': name, 'format': fmt, 'data': data, 'frames': frames, 'loop': loop}


def adpcm_clips(out):
    """The MS-ADPCM entries' data by channel count: (blocks, frames)."""
    clips = {}
    for channels, label in ((1, 'mono'), (2, 'stereo')):
        body = make_adpcm(os.path.join(out, 'adpcm_%s.wav' % label), channels, 256)
        clips[channels] = (body, 2 * 256 - 12 if channels == 1 else 256 - 12)
    return clips


def tone_entries(clips, small):
    """The entries of "Tones" (small: a few hundred frames each, for the
    corpus)."""
    r44, r22 = 44100, 22050

    def frames(seconds):
        return 400 if small else int(seconds * r44)

    intro = [100, 150, 150] if small else [2205, 8820, 11025]  # 2 kHz intro, 1 kHz loop region, 500 Hz tail
    adpcm = {}
    for channels, (body, block_frames) in clips.items():
        blocks = 2 if small else len(body) // 256
        adpcm[channels] = (body[:blocks * 256], blocks * block_frames)
    stereo8 = 200 if small else r22
    six = 50 if small else r44 // 10
    return [
        entry('tone1k', pcm_format(1, r44, 16), tone16([1000], r44, [frames(1.0)]), frames(1.0)),
        entry('tone500', pcm_format(2, r22, 8), tone8(500, r22, stereo8, 2), stereo8),
        entry('introloop', pcm_format(1, r44, 16), tone16([2000, 1000, 500], r44, intro), sum(intro),
              (intro[0], intro[1])),
        entry('v600', pcm_format(1, r44, 16), tone16([600], r44, [frames(0.3)]), frames(0.3)),
        entry('v800', pcm_format(1, r44, 16), tone16([800], r44, [frames(0.3)]), frames(0.3)),
        entry('v1000', pcm_format(1, r44, 16), tone16([1000], r44, [frames(0.3)]), frames(0.3)),
        entry('adpcm_mono', adpcm_format(1, r22, 256), adpcm[1][0], adpcm[1][1]),
        entry('adpcm_stereo', adpcm_format(2, r22, 256), adpcm[2][0], adpcm[2][1]),
        entry('xma', 1 | 2 << 2 | r44 << 5, bytes(random.Random(3).randrange(256) for _ in range(1024)), r44 // 2),
        entry('six', pcm_format(6, r44, 16), tone16([1000], r44, [six], channels=6), six),
        entry('music300', pcm_format(1, r44, 16), tone16([300], r44, [frames(1.0)]), frames(1.0), (0, frames(1.0))),
        entry('music700', pcm_format(1, r44, 16), tone16([700], r44, [frames(1.0)]), frames(1.0)),
        entry('short1k', pcm_format(1, r44, 16), tone16([1000], r44, [frames(0.3)]), frames(0.3)),
    ]


TONE1K, TONE500, INTROLOOP, V600, V800, V1000, ADPCM_MONO, ADPCM_STEREO, XMA, SIX, MUSIC300, MUSIC700, SHORT1K = range(13)
EXTRA, TONES = 0, 1  # the sound bank's list of wave bank names


def wave_bank(name, entries, alignment):
    """The file, and where its fields are."""
    count = len(entries)
    metadata = 52 + 96
    names = metadata + 24 * count
    data = names + 64 * count
    data = (data + alignment - 1) // alignment * alignment
    blob, records = bytearray(), b''
    for e in entries:
        blob += bytes((-len(blob)) % 4)
        records += struct.pack('<IIIIII', e['frames'] << 4, e['format'], len(blob), len(e['data']),
                               e['loop'][0], e['loop'][1])
        blob += e['data']
    header = b'WBND' + struct.pack('<II', 45, 43)
    header += struct.pack('<IIIIIIIIII', 52, 96, metadata, 24 * count, 0, 0, names, 64 * count, data, len(blob))
    bank_data = struct.pack('<II64sIIII8s', 0, count, name.encode(), 24, 64, alignment, 0, bytes(8))
    name_bytes = b''.join(e['name'].encode().ljust(64, b'\0') for e in entries)
    file = header + bank_data + records + name_bytes
    file += bytes(data - len(file)) + blob
    fields = {'metadata': metadata, 'names': names, 'data': data, 'data_length': len(blob), 'count': count}
    return bytes(file), fields


# --- The sound bank ----------------------------------------------------------------------------------------------

def event_header(descriptor, random_offset=0):
    extra = bytes(4) if descriptor in (10, 11, 12) else b''
    return struct.pack('<HBBHB', descriptor & 0xFFFF, descriptor >> 16, 0x20, random_offset, 0xFF) + extra


def play_wave(wave, bank=TONES, loop=0, random_offset=0):
    return event_header(1, random_offset) + struct.pack('<BHBBHH', 0, wave, bank, loop, 0, 0)


def play_wave_list(waves, playlist, loop=0, variation=False):
    body = struct.pack('<BBHH', 0, loop, 0, 0)
    if variation:
        body += struct.pack('<hhBBffffBB', 0, 0, UNITY, UNITY, 0.0, 0.0, 0.0, 0.0, 0, 0)
    body += struct.pack('<HBBI', len(waves), playlist, 0, NO_OFFSET)
    body += b''.join(struct.pack('<HHB', wave, bank, 255) for wave, bank in waves)
    return event_header(6 if variation else 3) + body


def stop_event():
    return event_header(0) + b'\0'


def marker_event(number):
    return event_header(9) + struct.pack('<I', number)


def pitch_volume_event():
    return event_header(7) + struct.pack('<BB2sH9s', 0, 0, bytes(2), 0, bytes(9))


def curve_list(curves, offsets):
    return struct.pack('<B', len(curves)) + b''.join(struct.pack('<I', offsets[c]) for c in curves)


class Sound:
    def __init__(self, category, wave=None, bank=TONES, tracks=None, curves=None, track_curves=None, volume=UNITY):
        self.category, self.wave, self.bank = category, wave, bank
        self.tracks = tracks  # complex: [(volume byte, [event bytes])]
        self.curves, self.track_curves, self.volume = curves, track_curves, volume

    def encode(self, curve_offsets, event_lists):
        """The record; event_lists gives each track's event list offset."""
        complex_sound = self.tracks is not None
        flags = (1 if complex_sound else 0) | (2 if self.curves else 0) | (4 if self.track_curves else 0)
        body = struct.pack('<B', len(self.tracks)) if complex_sound else struct.pack('<HB', self.wave, self.bank)
        if flags & 6:
            block = curve_list(self.curves, curve_offsets) if self.curves else b''
            for curves in (self.track_curves or []):
                block += curve_list(curves, curve_offsets)
            body += struct.pack('<H', 2 + len(block)) + block
        for (volume, _), offset in zip(self.tracks or [], event_lists):
            body += struct.pack('<BIHH', volume, offset, 0, 0)
        length = 9 + len(body)
        return struct.pack('<BHBhBH', flags, self.category, self.volume, 0, 0, length) + body


def sounds_and_cues():
    """The sounds, then the cues: (name, kind, argument) where kind is
    'sound' (the cue's only sound) or 'variations' (type, sounds)."""
    sounds = {
        'simple': Sound(DEFAULT, TONE1K),
        'quiet': Sound(QUIET, TONE1K),
        'effects': Sound(EFFECTS, TONE1K),
        'level': Sound(DEFAULT, TONE1K, curves=[LEVEL_CURVE]),
        'bend': Sound(DEFAULT, TONE1K, curves=[BEND_CURVE]),
        'twotrack': Sound(DEFAULT, tracks=[(UNITY, [play_wave(TONE1K)]), (UNITY, [play_wave(TONE500)])]),
        'loop2': Sound(DEFAULT, tracks=[(UNITY, [play_wave(INTROLOOP, loop=2)])]),
        'random': Sound(DEFAULT, tracks=[(UNITY, [play_wave(TONE500)]),
                                         (UNITY, [play_wave(TONE1K, random_offset=100)])]),
        'music1': Sound(MUSIC, tracks=[(UNITY, [play_wave(MUSIC300, loop=255)])]),
        'music2': Sound(MUSIC, MUSIC700),
        'adpcm_mono': Sound(DEFAULT, ADPCM_MONO),
        'adpcm_stereo': Sound(DEFAULT, ADPCM_STEREO),
        'xma': Sound(DEFAULT, XMA),
        'six': Sound(DEFAULT, SIX),
        'extra': Sound(DEFAULT, 0, bank=EXTRA),
        'nobank': Sound(DEFAULT, 0, bank=2),
        'attack': Sound(DEFAULT, TONE1K, curves=[ATTACK_CURVE]),
        'stereo8': Sound(DEFAULT, TONE500),
        'silent': Sound(DEFAULT, tracks=[(UNITY, [marker_event(7)])]),
        'list': Sound(EFFECTS, tracks=[(UNITY, [stop_event(), pitch_volume_event(),
                                                play_wave_list([(V600, TONES), (V800, TONES), (V1000, TONES)], 0,
                                                               variation=True)])],
                      track_curves=[[LEVEL_CURVE]]),
        'short': Sound(DEFAULT, SHORT1K),
        'v600': Sound(DEFAULT, V600),
        'v800': Sound(DEFAULT, V800),
        'v1000': Sound(DEFAULT, V1000),
        # For the mixing benchmark: looping for ever, with and without the
        # Level curve.
        'loop': Sound(DEFAULT, tracks=[(UNITY, [play_wave(MUSIC300, loop=255)])]),
        'looplevel': Sound(DEFAULT, tracks=[(UNITY, [play_wave(MUSIC300, loop=255)])], curves=[LEVEL_CURVE]),
        # Loop for ever over an entry without a loop region: played once.
        'loopnone': Sound(DEFAULT, tracks=[(UNITY, [play_wave(SHORT1K, loop=255)])]),
        # A second play-wave event on a track: only the first plays.
        'twowaves': Sound(DEFAULT, tracks=[(UNITY, [play_wave(V600), play_wave(V1000)])]),
    }
    simple_cues = ['simple', 'quiet', 'effects', 'level', 'bend', 'twotrack', 'loop2', 'random', 'music1',
                   'music2', 'adpcm_mono', 'adpcm_stereo', 'xma', 'six', 'extra', 'nobank', 'attack', 'stereo8',
                   'silent', 'list', 'loop', 'looplevel', 'loopnone', 'twowaves']
    complex_cues = [('ordered', 0, ['v600', 'v800', 'v1000'], 255),
                    ('limit', None, ['short'], 1),
                    ('shuffle', 4, ['v600', 'v800', 'v1000'], 255)]
    return sounds, simple_cues, complex_cues


CUE_NAMES = None  # filled by sound_bank()


def sound_bank(curve_offsets):
    """The file, and where its fields are."""
    global CUE_NAMES
    sounds, simple_cues, complex_cues = sounds_and_cues()
    order = list(sounds)
    bank_names = [b'Extra', b'Tones']
    names_at = 138
    sounds_at = names_at + 64 * len(bank_names)
    # Record sizes do not depend on where the event lists go.
    sizes = [len(sounds[n].encode(curve_offsets, [0] * len(sounds[n].tracks or []))) for n in order]
    sound_offsets, at = {}, sounds_at
    for n, size in zip(order, sizes):
        sound_offsets[n] = at
        at += size
    events_at = at
    event_blob, event_offsets = b'', {}
    for n in order:
        event_offsets[n] = []
        for _, events in (sounds[n].tracks or []):
            event_offsets[n].append(events_at + len(event_blob))
            event_blob += struct.pack('<B', len(events)) + b''.join(events)
    records = b''.join(sounds[n].encode(curve_offsets, event_offsets[n]) for n in order)
    assert len(records) == events_at - sounds_at
    simple_at = events_at + len(event_blob)
    complex_at = simple_at + 5 * len(simple_cues)
    tables_at = complex_at + 15 * len(complex_cues)
    cue_records, tables = b'', b''
    for n in simple_cues:
        cue_records += struct.pack('<BI', 0x04, sound_offsets[n])
    for n, kind, members, limit in complex_cues:
        if kind is None:
            cue_records += struct.pack('<BI', 0x05, sound_offsets[members[0]])
        else:
            cue_records += struct.pack('<BI', 0x01, tables_at + len(tables))
            tables += struct.pack('<HHHH', len(members), kind | 8, 0xFFFF, 0)
            tables += b''.join(struct.pack('<IBB', sound_offsets[m], 1 + i, 255) for i, m in enumerate(members))
        cue_records += bytes(4) + struct.pack('<BHHB', limit, 0, 0, 0)
    all_cues = simple_cues + [c[0] for c in complex_cues]
    CUE_NAMES = all_cues
    name_index_at = tables_at + len(tables)
    strings_at = name_index_at + 6 * len(all_cues)
    name_index, strings = b'', b''
    for n in all_cues:
        name_index += struct.pack('<IH', strings_at + len(strings), 0)
        strings += n.encode() + b'\0'
    header = struct.pack('<4sHH9sBBHHHHBH4sII4sI4sII4sII64s', b'SDBK', 45, 43, bytes(9), 1, 0,
                         len(simple_cues), len(complex_cues), 0, 0, len(bank_names), len(order), bytes(4),
                         simple_at, complex_at, bytes(4), NO_OFFSET, bytes(4), NO_OFFSET, names_at, bytes(4),
                         name_index_at, sounds_at, b'Sounds')
    assert len(header) == 138
    data = (header + b''.join(n.ljust(64, b'\0') for n in bank_names) + records + event_blob + cue_records + tables
            + name_index + strings)
    fields = {'sounds': sound_offsets, 'events': event_offsets, 'simple': simple_at, 'complex': complex_at,
              'tables': tables_at, 'name_index': name_index_at, 'order': order}
    return data, fields


# --- The corpus -------------------------------------------------------------------------------------------------

ANY, REFUSED, ACCEPTED = 0, 1, 2


def le(value, size):
    return value.to_bytes(size, 'little')


def patch(offset, value, size):
    return [(offset + i, b) for i, b in enumerate(le(value & ((1 << 8 * size) - 1), size))]


def corpus(settings, sfields, bank, bfields, waves, wfields):
    bases = [settings, bank, waves]
    cases = []

    def add(kind, patches, expect=ANY, length=None):
        cases.append((kind, expect, len(bases[kind]) if length is None else length, patches))

    # Every prefix: what is cut off is always needed.
    for kind, base in enumerate(bases):
        for length in range(len(base)):
            add(kind, [], REFUSED, length)
        add(kind, [], ACCEPTED)

    # Header fields at 0, 1, their limits and 0xFFFFFFFF; offsets past the end.
    settings_fields = [(19, 2), (21, 2), (27, 2), (33, 4), (37, 4), (57, 4), (61, 4), (65, 4)]
    bank_fields = [(19, 2), (21, 2), (27, 1), (28, 2), (34, 4), (38, 4), (58, 4), (66, 4), (70, 4)]
    wave_fields = [(4, 4), (8, 4)] + [(12 + 4 * i, 4) for i in range(10)] + [(52 + 4, 4), (52 + 72, 4),
                                                                            (52 + 76, 4), (52 + 84, 4)]
    for kind, fields in ((0, settings_fields), (1, bank_fields), (2, wave_fields)):
        size = len(bases[kind])
        for offset, width in fields:
            limit = (1 << 8 * width) - 1
            values = {0, 1, limit, limit - 1, 0x7FFFFFFF & limit, 0xFFFFFFFF & limit}
            if width == 4:
                values |= {size, size + 1, size - 1, 0xFFFFFFF0, 0x80000000}
            for value in sorted(values):
                add(kind, patch(offset, value, width))

    # Offsets whose records would wrap 32 bits: 0xFFFFFFF6 + 10 is 0.
    add(0, patch(33, 0xFFFFFFF6, 4), REFUSED)
    add(0, patch(37, 0xFFFFFFF3, 4), REFUSED)
    add(1, patch(66, 0xFFFFFFFA, 4), REFUSED)
    # Entry counts whose segment sizes wrap: 0x10000001 x 16 and
    # 0x0AAAAAAB x 24 are 16 and 8 in 32 bits.
    meta, names = wfields['metadata'], wfields['names']
    add(2, patch(52 + 4, 0x10000001, 4) + patch(52 + 76, 16, 4) + patch(20 + 4, (0x10000001 * 24) & 0xFFFFFFFF, 4)
        + patch(36 + 4, 16, 4), REFUSED)
    add(2, patch(52 + 4, 0x0AAAAAAB, 4) + patch(20 + 4, 8, 4), REFUSED)

    # Categories: a cycle, a parent past the count, a category its own parent.
    cat = sfields['categories']
    add(0, patch(cat + 0 * 10 + 6, 4, 2), REFUSED)  # Global under Effects: Global > Default > Effects > Global
    add(0, patch(cat + 1 * 10 + 6, 1, 2), REFUSED)
    add(0, patch(cat + 3 * 10 + 6, len(CATEGORIES), 2), REFUSED)
    add(0, patch(cat + 3 * 10 + 6, 0xFFFE, 2), REFUSED)
    add(0, patch(cat + 2 * 10 + 5, 0x20, 1), REFUSED)  # reserved flag bits
    add(0, patch(cat + 2 * 10 + 9, 4, 1), REFUSED)
    var = sfields['variables']
    add(0, patch(var + 2 * 13, 16, 1), REFUSED)
    # Curves: a variable past the count, points that are no finite number.
    first = sfields['curve_offsets'][0]
    add(0, patch(first, len(VARIABLES), 2), REFUSED)
    add(0, patch(first + 5, 0x7FC00000, 4), REFUSED)
    add(0, patch(first + 9 + 9, 0x7F800000, 4), REFUSED)
    add(0, patch(first + 13, 9, 1), ACCEPTED)  # an unknown segment kind is a line
    add(0, patch(first + 2, 0, 2), ANY)  # a curve without points (the next record moves)

    # Sound bank: a sound's category, curves and waves that name nothing.
    sounds = bfields['sounds']
    add(1, patch(sounds['simple'] + 1, len(CATEGORIES), 2), REFUSED)
    add(1, patch(sounds['simple'] + 1, 0xFFFE, 2), REFUSED)
    add(1, patch(sounds['simple'] + 1, 0xFFFF, 2), ACCEPTED)
    add(1, patch(sounds['level'] + 12 + 3, 1, 4), REFUSED)  # a curve offset that is no curve
    add(1, patch(sounds['simple'] + 11, 200, 1), ACCEPTED)  # a wave bank index past the list
    add(1, patch(sounds['simple'] + 9, 0xFFFF, 2), ACCEPTED)  # a wave index past the entries
    add(1, patch(sounds['simple'], 0x10, 1), REFUSED)
    add(1, patch(bfields['simple'] + 1, 12345, 4), REFUSED)  # a cue's sound that is no sound
    add(1, patch(bfields['simple'], 0x05, 1), REFUSED)  # a simple cue flagged complex
    event = bfields['events']['twotrack'][0] + 1
    add(1, patch(event, 0x21, 1), REFUSED)  # play wave at time 1: no such event
    add(1, patch(event + 3, 0x21, 1), REFUSED)
    add(1, patch(event + 6, 0xFE, 1), REFUSED)
    marker = bfields['events']['silent'][0] + 1 + 7
    add(1, patch(marker, 256, 4), ACCEPTED)
    add(1, patch(marker, 257, 4), REFUSED)
    add(1, patch(bfields['tables'] + 2, 5 | 8, 2), REFUSED)  # variation type 5
    add(1, patch(bfields['tables'] + 2, 0, 2), REFUSED)

    # Wave bank entries: regions past the data, no channels, no rate.
    def entry_field(index, offset, value, width=4):
        return patch(meta + 24 * index + offset, value, width)

    data_length = wfields['data_length']
    add(2, entry_field(TONE1K, 8, data_length), REFUSED)
    add(2, entry_field(TONE1K, 12, data_length + 1), REFUSED)
    add(2, entry_field(TONE1K, 8, 0xFFFFFFF0), REFUSED)
    add(2, entry_field(INTROLOOP, 16, 1000), REFUSED)
    add(2, entry_field(INTROLOOP, 20, 0xFFFFFFFF), REFUSED)
    fmt = struct.unpack_from('<I', waves, meta + 24 * TONE1K + 4)[0]
    add(2, entry_field(TONE1K, 4, fmt & ~(7 << 2)), REFUSED)
    add(2, entry_field(TONE1K, 4, fmt & ~(0x3FFFF << 5)), REFUSED)
    add(2, entry_field(ADPCM_MONO, 12, 255), REFUSED)  # not whole blocks
    add(2, patch(52 + 84, 1, 4), REFUSED)  # compact entries
    add(2, patch(52 + 72, 28, 4), REFUSED)
    add(2, patch(36 + 4, 0, 4), ACCEPTED)  # no names
    # Names read from the end of the buffer, where no NUL follows them.
    add(2, patch(36, len(waves) - 64 * wfields['count'], 4), ACCEPTED)

    # Seeded byte mutations, most of them where the structure is.
    rng = random.Random(20240601)
    for _ in range(20000):
        kind = rng.randrange(3)
        size = len(bases[kind])
        patches = []
        for _ in range(rng.randint(1, 4)):
            offset = rng.randrange(min(size, 1200)) if rng.random() < 0.8 else rng.randrange(size)
            value = rng.choice([0, 1, 0x7F, 0x80, 0xFF, rng.randrange(256)])
            patches.append((offset, value))
        length = rng.randrange(size // 2, size) if rng.random() < 0.1 else size
        add(kind, [p for p in patches if p[0] < length], ANY, length)

    out = bytearray(b'XCRP' + struct.pack('<I', len(cases)))
    for kind, expect, length, patches in cases:
        out += struct.pack('<BBHI', kind, expect, len(patches), length)
        out += b''.join(struct.pack('<IB', offset, value) for offset, value in patches)
    return bytes(out)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    settings, sfields = global_settings()
    bank, bfields = sound_bank(sfields['curve_offsets'])
    clips = adpcm_clips(out)
    tones, _ = wave_bank('Tones', tone_entries(clips, False), 2048)
    small, wfields = wave_bank('Tones', tone_entries(clips, True), 4)
    extra, _ = wave_bank('Extra', [entry('tone1500', pcm_format(1, 44100, 16),
                                         tone16([1500], 44100, [26460]), 26460)], 2048)
    files = {'settings.xgs': settings, 'sounds.xsb': bank, 'tones.xwb': tones, 'extra.xwb': extra,
             'corpus.xwb': small, 'corpus.bin': corpus(settings, sfields, bank, bfields, small, wfields)}
    for name, data in files.items():
        with open(os.path.join(out, name), 'wb') as f:
            f.write(data)
    with open(os.path.join(out, 'cues.txt'), 'w') as f:
        f.write('\n'.join(CUE_NAMES) + '\n')


main()
