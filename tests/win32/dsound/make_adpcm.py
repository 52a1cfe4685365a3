#!/usr/bin/env python3
"""The MS-ADPCM fixtures of the ACM program: a 440 Hz tone plus noise
encoded by ffmpeg (mono and stereo, blocks of 256 and 1,024 bytes), whose
blocks' predictor bytes are then rewritten so that each of the seven
standard predictors occurs (the encoder uses only the first), and whose
data is trimmed to a whole number of blocks. The XACT bank generator makes
its MS-ADPCM entries with make_adpcm() too.

Usage: make_adpcm.py OUTPUT_FOLDER"""
import os
import struct
import subprocess
import sys

FIXTURES = [('mono256', 1, 256), ('mono1024', 1, 1024), ('stereo256', 2, 256), ('stereo1024', 2, 1024)]


def chunks(data):
    at, found = 12, []
    while at + 8 <= len(data):
        cid, length = data[at:at + 4], struct.unpack('<I', data[at + 4:at + 8])[0]
        found.append((cid, at, length))
        at += 8 + length + (length & 1)
    return found


def make_adpcm(path, channels, block):
    """Writes the fixture to `path`; returns its data chunk (whole blocks)."""
    subprocess.run(['ffmpeg', '-hide_banner', '-loglevel', 'error', '-nostdin', '-y',
                    '-f', 'lavfi', '-i', 'sine=frequency=440:sample_rate=22050:duration=1.5',
                    '-f', 'lavfi', '-i', 'anoisesrc=color=pink:amplitude=0.25:sample_rate=22050:duration=1.5:seed=7',
                    '-filter_complex', 'amix=inputs=2:normalize=0', '-ac', str(channels),
                    '-c:a', 'adpcm_ms', '-block_size', str(block), path], check=True)
    data = bytearray(open(path, 'rb').read())
    fmt = next(c for c in chunks(data) if c[0] == b'fmt ')
    align = struct.unpack('<H', data[fmt[1] + 8 + 12:fmt[1] + 8 + 14])[0]
    assert align == block, (path, align)
    cid, at, length = next(c for c in chunks(data) if c[0] == b'data')
    whole = length - length % block
    body = data[at + 8:at + 8 + whole]
    for index in range(whole // block):
        for channel in range(channels):
            body[index * block + channel] = (index + 3 * channel) % 7
    riff = data[:at] + struct.pack('<4sI', b'data', whole) + body
    riff[4:8] = struct.pack('<I', len(riff) - 8)
    open(path, 'wb').write(riff)
    return bytes(body)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, channels, block in FIXTURES:
        make_adpcm(os.path.join(out, name + '.wav'), channels, block)


if __name__ == '__main__':
    main()
