#!/usr/bin/python3
"""Writes the fonts the text programs read into a folder, made from the
metric-compatible Liberation fonts under the file and family names of the
fonts they stand in for (arial.ttf is "Arial", arialbd.ttf its bold face...),
so that lookups by family behave as with the real files. memfont.ttf is a
regular face of a family no table names, for AddFontMemResourceEx.
Usage: make_test_fonts.py OUTPUT_FOLDER"""
import os
import sys

from fontTools.ttLib import TTFont

LIBERATION = '/usr/share/fonts/truetype/liberation/'

FONTS = [
    # file, Liberation source, family, style
    ('arial.ttf', 'LiberationSans-Regular.ttf', 'Arial', 'Regular'),
    ('arialbd.ttf', 'LiberationSans-Bold.ttf', 'Arial', 'Bold'),
    ('times.ttf', 'LiberationSerif-Regular.ttf', 'Times New Roman', 'Regular'),
    ('timesi.ttf', 'LiberationSerif-Italic.ttf', 'Times New Roman', 'Italic'),
    ('cour.ttf', 'LiberationMono-Regular.ttf', 'Courier New', 'Regular'),
    ('memfont.ttf', 'LiberationSans-Regular.ttf', 'Grylhold Test Sans', 'Regular'),
]


def renamed(source, family, style):
    font = TTFont(LIBERATION + source)
    rename(font, family, style)
    return font


def rename(font, family, style):
    table = font['name']
    table.names = [n for n in table.names if n.nameID not in (16, 17, 21, 22)]
    full = family if style == 'Regular' else family + ' ' + style
    for record in table.names:
        text = {1: family, 2: style, 4: full, 6: full.replace(' ', '')}.get(record.nameID)
        if text is not None:
            record.string = text


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for file, source, family, style in FONTS:
        renamed(source, family, style).save(os.path.join(out, file))


if __name__ == '__main__':
    main()
