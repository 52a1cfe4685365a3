"""Copies a movie with the lengths its headers claim multiplied by FACTOR,
its frames and sound untouched: in an AVI the main header's total frames and
each stream header's length, in an MP3 the frame count of its Xing or Info
header.
Usage: scale_claims.py IN OUT FACTOR"""
import struct
import sys


def scale(data, offset, factor, order='<'):
    value = struct.unpack_from(order + 'I', data, offset)[0]
    struct.pack_into(order + 'I', data, offset, min(int(value * factor), 0xFFFFFFFF))


def scale_avi(data, factor):
    def walk(offset, end):
        while offset + 8 <= end:
            kind = bytes(data[offset:offset + 4])
            size = struct.unpack_from('<I', data, offset + 4)[0]
            body = offset + 8
            if kind in (b'RIFF', b'LIST'):
                walk(body + 4, min(body + size, end))
            elif kind == b'avih':
                scale(data, body + 16, factor)  # dwTotalFrames
            elif kind == b'strh':
                scale(data, body + 32, factor)  # dwLength
            offset = body + size + (size & 1)
    walk(0, len(data))


def scale_mp3(data, factor):
    for tag in (b'Xing', b'Info'):
        at = data.find(tag)
        if at >= 0:
            flags = struct.unpack_from('>I', data, at + 4)[0]
            if not flags & 1:
                sys.exit('the MP3 header gives no frame count')
            scale(data, at + 8, factor, '>')
            return
    sys.exit('no Xing or Info header')


source, target, factor = sys.argv[1], sys.argv[2], float(sys.argv[3])
with open(source, 'rb') as f:
    data = bytearray(f.read())
if data[:4] == b'RIFF' and data[8:12] == b'AVI ':
    scale_avi(data, factor)
else:
    scale_mp3(data, factor)
with open(target, 'wb') as f:
    f.write(data)
