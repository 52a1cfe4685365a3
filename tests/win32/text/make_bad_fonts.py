#!/usr/bin/python3
"""Writes damaged fonts into a folder for the programs that check they are
refused cleanly or read within their bounds:
  truncated.ttf  the first half of a whole font
  longname.ttf   a family name of 40 characters
  noos2.ttf      a font without its OS/2 table
  badkern.ttf    family "Bad Kern": a 'kern' subtable whose pair count
                 (patched to 65535) runs far past its length
  baddir.ttf     a table directory that claims more tables than the file holds
  hugeglyph.ttf  family "Huge Glyphs": 16 units per em, so its outlines run
                 128 times past the em and a glyph's bitmap passes 4 GB at
                 heights a font is still opened at; glyph 0 is empty and
                 advances by nothing, as the face is opened only when glyph
                 0 renders
Usage: make_bad_fonts.py OUTPUT_FOLDER"""
import io
import os
import struct
import sys

from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._g_l_y_f import Glyph

from make_test_fonts import LIBERATION, rename


def saved(font):
    buffer = io.BytesIO()
    font.save(buffer)
    return bytearray(buffer.getvalue())


def table_offset(data, tag):
    count = struct.unpack('>H', data[4:6])[0]
    for i in range(count):
        record = data[12 + 16 * i:28 + 16 * i]
        if record[:4] == tag:
            return struct.unpack('>I', record[8:12])[0]
    raise KeyError(tag)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    source = LIBERATION + 'LiberationSans-Regular.ttf'
    whole = open(source, 'rb').read()

    def write(name, data):
        with open(os.path.join(out, name), 'wb') as f:
            f.write(data)

    write('truncated.ttf', whole[:len(whole) // 2])

    font = TTFont(source)
    rename(font, 'Grylhold Family Name Of Forty Characters', 'Regular')
    assert len('Grylhold Family Name Of Forty Characters') == 40
    write('longname.ttf', saved(font))

    font = TTFont(source)
    rename(font, 'No OS2 Table', 'Regular')
    del font['OS/2']
    write('noos2.ttf', saved(font))

    font = TTFont(source)
    rename(font, 'Bad Kern', 'Regular')
    data = saved(font)
    kern = table_offset(data, b'kern')
    # version, subtable count; then the first subtable: version, length,
    # coverage, pair count.
    struct.pack_into('>H', data, kern + 4 + 6, 0xFFFF)
    write('badkern.ttf', data)

    data = bytearray(whole)
    struct.pack_into('>H', data, 4, 0x7FFF)
    write('baddir.ttf', data)

    font = TTFont(source)
    rename(font, 'Huge Glyphs', 'Regular')
    font['head'].unitsPerEm = 16
    font['glyf']['.notdef'] = Glyph()
    font['hmtx']['.notdef'] = (0, 0)
    write('hugeglyph.ttf', saved(font))


if __name__ == '__main__':
    main()
