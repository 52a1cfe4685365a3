#!/usr/bin/python3
"""The font oracle: reads the font files the text programs used with
fontTools, computes what GDI answers from their tables (FreeType's 16.16
scaling at the size a LOGFONT height asks for), and judges what the
programs recorded. Prints "PASS name" / "FAIL name: detail" lines; exits 1
when anything failed.

Usage: font_oracle.py metrics WORK_FOLDER FONTS_FOLDER
       font_oracle.py draw WORK_FOLDER FONTS_FOLDER
The records are in WORK_FOLDER/user/Grylhold/DataChanges; the drawing is
judged in the frame the test driver captured, WORK_FOLDER/output/drawn.pam."""
import math
import os
import struct
import sys

from fontTools.ttLib import TTFont

# Keep in step with textmetrics.c.
EXTENT_STRINGS = ['Hello, World', 'AVATAR Wave', 'iiiii', '0123456789', ' ']
GLYPH_STRING = 'Hello, World\u00e9\u20ac\u4e00'
OUTLINE_CHARS = 'AgHo.'

failures = 0


def check(ok, name, detail=''):
    global failures
    if ok:
        print('PASS ' + name)
    else:
        failures += 1
        print('FAIL %s: %s' % (name, detail))


# FreeType's fixed-point arithmetic.
def mulfix(a, b):
    sign = -1 if (a < 0) != (b < 0) else 1
    return sign * ((abs(a) * abs(b) + 0x8000) >> 16)


def divfix(a, b):
    sign = -1 if (a < 0) != (b < 0) else 1
    return sign * (((abs(a) << 16) + (abs(b) >> 1)) // abs(b))


def muldiv(a, b, c):
    sign = -1 if ((a < 0) != (b < 0)) != (c < 0) else 1
    return sign * ((abs(a) * abs(b) + abs(c) // 2) // abs(c))


class Face:
    def __init__(self, path):
        self.font = TTFont(path)
        self.raw = open(path, 'rb').read()
        self.upem = self.font['head'].unitsPerEm
        self.os2 = self.font['OS/2']
        self.hhea = self.font['hhea']
        self.cmap = self.font.getBestCmap()
        self.order = self.font.getGlyphOrder()

    def size(self, height):
        """(scale, ppem) for a LOGFONT height: 26.6 points at 96 dpi. The
        face's scale is the requested one; only the hinter rounds the ppem."""
        if height > 0:
            points = (height * 64 * 50 + 48) // 96
        elif height < 0:
            points = (-height * 64 * 72 + 48) // 96
        else:
            points = 14 * 64
        scaled = (points * 96 + 36) // 72
        return divfix(scaled, self.upem), (scaled + 32) >> 6

    def metrics(self, height, charset=0):
        scale, _ = self.size(height)
        s = lambda units: (mulfix(units, scale) + 32) >> 6
        os2, hhea, head = self.os2, self.hhea, self.font['head']
        ascent, descent = os2.usWinAscent, os2.usWinDescent
        if ascent == 0 and descent == 0:
            ascent, descent = hhea.ascent, -hhea.descent
        m = {}
        m['ascent'] = s(ascent)
        m['descent'] = s(descent)
        m['height'] = m['ascent'] + m['descent']
        m['internal'] = s(ascent + descent - self.upem)
        gap = hhea.lineGap - ((ascent + descent) - (hhea.ascent - hhea.descent))
        m['external'] = 0 if mulfix(gap, scale) + 32 < 0 else s(gap)
        m['average'] = s(os2.xAvgCharWidth) or 1
        m['maximum'] = s(head.xMax - head.xMin)
        bold = bool(os2.fsSelection & 0x20)
        m['weight'] = os2.usWeightClass if bold or os2.usWeightClass <= 500 else 400
        symbol = (os2.usFirstCharIndex & 0xFF00) == 0xF000 or any(
            t.platformID == 3 and t.platEncID == 0 for t in self.font['cmap'].tables)
        first = os2.usFirstCharIndex
        if symbol:
            chars = (0, 0xF0FF, 0x1F, 0x20)
        elif first < 2:
            chars = (first, os2.usLastCharIndex, first + 1, first + 2)
        elif first < 256:
            chars = (first, os2.usLastCharIndex, first - 1, first)
        else:
            chars = (first, os2.usLastCharIndex, 31, 32)
        m['first'], m['last'], m['default'], m['break'] = chars
        m['italic'] = 0xFF if os2.fsSelection & 0x201 else 0
        panose = os2.panose
        fixed = self.font['post'].isFixedPitch != 0
        pitch = 0 if fixed else 1 if os2.version == 0xFFFF else int(panose.bProportion != 9)
        if panose.bFamilyType == 4:
            family = 0x50
        elif panose.bFamilyType == 3:
            family = 0x40
        elif fixed or panose.bProportion == 9:
            family = 0x30
        elif 11 <= panose.bSerifStyle <= 15:
            family = 0x20
        elif 2 <= panose.bSerifStyle <= 10:
            family = 0x10
        else:
            family = 0
        m['pitch'] = family | pitch | 2 | 4
        m['charset'] = charset if os2.ulCodePageRange1 else 1
        return m

    def glyph(self, character):
        name = self.cmap.get(character)
        return self.order.index(name) if name is not None else None

    def default_glyph(self):
        d = self.os2.usDefaultChar
        return 0 if d == 0 else (self.glyph(d) or 0)

    def advance(self, character, height):
        scale, _ = self.size(height)
        width, _ = self.font['hmtx'][self.cmap[character]]
        return mulfix(width, scale) / 64.0

    def box(self, character, height):
        """The glyph's outline box in pixels, unhinted: (xMin, yMin, xMax, yMax)."""
        scale, _ = self.size(height)
        glyph = self.font['glyf'][self.cmap[character]]
        if not hasattr(glyph, 'xMin') or glyph.numberOfContours == 0:
            return None
        return tuple(mulfix(v, scale) / 64.0 for v in (glyph.xMin, glyph.yMin, glyph.xMax, glyph.yMax))

    def contours(self, character):
        glyf = self.font['glyf']
        glyph = glyf[self.cmap[character]]
        if glyph.numberOfContours == 0:
            return 0
        _, ends, _ = glyph.getCoordinates(glyf)
        return len(ends)

    def kerning(self, height):
        """The 'kern' table's horizontal pairs in characters, in table
        order, with FreeType's grid-fitted amounts at this size."""
        scale, ppem = self.size(height)
        lowest = {}
        for character in sorted(self.cmap):
            if character <= 0xFFFF:
                lowest.setdefault(self.order.index(self.cmap[character]), character)
        data = self.table('kern')
        if data is None or len(data) < 4:
            return []
        pairs = []
        count = struct.unpack('>H', data[2:4])[0]
        at = 4
        for _ in range(count):
            if at + 6 > len(data):
                break
            _, length, coverage = struct.unpack('>HHH', data[at:at + 6])
            if length < 6:
                break
            end = min(len(data), at + length)
            if coverage & 0x1FE0 == 0 and at + 14 <= end:
                n = min(struct.unpack('>H', data[at + 6:at + 8])[0], (end - at - 14) // 6)
                for i in range(n):
                    left, right, value = struct.unpack('>HHh', data[at + 14 + 6 * i:at + 20 + 6 * i])
                    if left in lowest and right in lowest:
                        x = mulfix(value, scale)
                        if ppem < 25:
                            x = muldiv(x, ppem, 25)
                        x = (x + 32) & ~63
                        pairs.append((lowest[left], lowest[right], x >> 6))
            at += length
        return pairs

    def table(self, tag):
        count = struct.unpack('>H', self.raw[4:6])[0]
        for i in range(count):
            record = self.raw[12 + 16 * i:28 + 16 * i]
            if record[:4] == tag.encode():
                offset, length = struct.unpack('>II', record[8:16])
                return self.raw[offset:offset + length]
        return None


def near(a, b, tolerance=1):
    return abs(a - b) <= tolerance


def read_records(path):
    """The record file as a list of fonts, each a dict of tag -> list of rows."""
    fonts = []
    for line in open(path):
        words = line.split()
        if not words:
            continue
        if words[0] == 'font':
            fonts.append({'file': words[1], 'height': int(words[2])})
            continue
        fonts[-1].setdefault(words[0], []).append([int(w) for w in words[1:]])
    return fonts


def judge_metrics(work, fonts_folder):
    records = read_records(os.path.join(work, 'user/Grylhold/DataChanges/textmetrics.txt'))
    check(len(records) == 12, 'oracle-record-count', '%d fonts recorded' % len(records))
    faces = {}
    for record in records:
        file, height = record['file'], record['height']
        face = faces.setdefault(file, Face(os.path.join(fonts_folder, file)))
        name = 'oracle-%s%d' % (file.replace('.ttf', ''), height)
        expected = face.metrics(height)
        tmw = record['tmw'][0]
        got = dict(zip(['height', 'ascent', 'descent', 'internal', 'external', 'average', 'maximum', 'weight',
                        'overhang', 'aspectx', 'aspecty', 'first', 'last', 'default', 'break', 'italic',
                        'underlined', 'struck', 'pitch', 'charset'], tmw))
        wrong = ['%s %d, expected %d' % (k, got[k], v) for k, v in expected.items() if got[k] != v]
        check(not wrong, name + '-textmetricw', '; '.join(wrong))
        tma = record['tma'][0]
        a_expected = [expected['height'], expected['ascent'], expected['descent'],
                      (expected['default'] & 0xFF) - 1, min(expected['last'], 255), expected['default'] & 0xFF,
                      expected['break'] & 0xFF, expected['pitch'], expected['charset']]
        check(tma == a_expected, name + '-textmetrica', '%s, expected %s' % (tma, a_expected))

        advances = {}
        wrong = []
        for c, a, b, cc, width in record['abc']:
            advances[c] = width
            if not near(width, face.advance(c, height)):
                wrong.append('advance of %d: %d, expected %.2f' % (c, width, face.advance(c, height)))
            box = face.box(c, height)
            if box:
                if not near(a, math.floor(box[0])) or not near(b, math.ceil(box[2]) - math.floor(box[0])):
                    wrong.append('ABC of %d: %d %d %d, box %s' % (c, a, b, cc, box))
        check(not wrong, name + '-widths', '; '.join(wrong[:4]))

        wrong = []
        for index, cx, cy, fit in record['extent']:
            text = EXTENT_STRINGS[index]
            total = sum(advances[ord(ch)] for ch in text)
            if cx != total or cy != expected['height']:
                wrong.append('%r: %dx%d, expected %dx%d' % (text, cx, cy, total, expected['height']))
        check(not wrong, name + '-extents', '; '.join(wrong))

        glyphs = [face.glyph(ord(ch)) for ch in GLYPH_STRING]
        glyphs = [g if g is not None else face.default_glyph() for g in glyphs]
        check(record['glyphs'][0] == glyphs, name + '-glyph-indices', '%s, expected %s' % (record['glyphs'][0],
                                                                                           glyphs))

        kerning = record['kerning'][0]
        pairs = face.kerning(height)
        got_pairs = [tuple(kerning[1 + 3 * i:4 + 3 * i]) for i in range(kerning[0])]
        check(kerning[0] == len(pairs) and [p[:2] for p in got_pairs] == [p[:2] for p in pairs],
              name + '-kerning-pairs', '%d pairs, expected %d' % (kerning[0], len(pairs)))
        wrong = ['%s vs %s' % (g, e) for g, e in zip(got_pairs, pairs) if not near(g[2], e[2])]
        check(not wrong, name + '-kerning-amounts', '; '.join(wrong[:4]))

        wrong = []
        for c, gray, native, bbx, bby, ox, oy, incx, contours in record['outline']:
            box = face.box(c, height)
            if contours != face.contours(c):
                wrong.append('%c: %d contours, expected %d' % (c, contours, face.contours(c)))
            # Hinting moves edges to the pixel grid: each size and edge is
            # within a pixel of the scaled outline's, exact or grid-fitted.
            sized = lambda got, low, high: near(got, high - low) or near(got, math.ceil(high) - math.floor(low))
            if box and not (sized(bbx, box[0], box[2]) and sized(bby, box[1], box[3]) and
                            near(ox, math.floor(box[0])) and near(oy, math.ceil(box[3]))):
                wrong.append('%c: box %dx%d at %d,%d, expected %s' % (c, bbx, bby, ox, oy, box))
            if incx != advances.get(c, incx):
                wrong.append('%c: cell increment %d, advance %d' % (c, incx, advances[c]))
        check(not wrong, name + '-outlines', '; '.join(wrong))


CANVAS = 480


def read_frame(path):
    """The frame the test driver captured (a PAM of RGBA rows, top row
    first) as rows of (r, g, b); None when it is not the canvas's size."""
    data = open(path, 'rb').read()
    end = data.index(b'ENDHDR\n') + len(b'ENDHDR\n')
    header = dict(line.split(b' ', 1) for line in data[:end].split(b'\n')[1:-2])
    width, height = int(header[b'WIDTH']), int(header[b'HEIGHT'])
    if (width, height) != (CANVAS, CANVAS) or int(header[b'DEPTH']) != 4:
        check(False, 'oracle-frame-size', 'captured %dx%d, the canvas is %dx%d' % (width, height, CANVAS, CANVAS))
        return None
    pixels = data[end:]
    return [[tuple(pixels[(y * width + x) * 4:(y * width + x) * 4 + 3]) for x in range(width)]
            for y in range(height)]


def colour_of(colorref):
    return (colorref & 0xFF, (colorref >> 8) & 0xFF, (colorref >> 16) & 0xFF)


def ink_box(canvas, x, y, background, width=240, height=40):
    """(left, top, right, bottom), right and bottom exclusive, of the pixels
    of a cell that are not its background; None when there are none."""
    xs, ys = [], []
    for row in range(y, y + height):
        for column in range(x, x + width):
            if canvas[row][column] != background:
                xs.append(column)
                ys.append(row)
    if not xs:
        return None
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


def judge_draw(work, fonts_folder):
    folder = os.path.join(work, 'user/Grylhold/DataChanges')
    frame = os.path.join(work, 'output/drawn.pam')
    if not os.path.exists(frame):
        check(False, 'oracle-frame-captured', 'the test driver captured no frame')
        return
    canvas = read_frame(frame)
    if canvas is None:
        return
    face = Face(os.path.join(fonts_folder, 'arial.ttf'))
    expected = face.metrics(-16)
    cells, abc = {}, {}
    for line in open(os.path.join(folder, 'draw.txt')):
        words = line.split()
        if not words:
            continue
        if words[0] == 'measure':
            ascent, descent, height, cx, average = (int(w) for w in words[1:6])
        elif words[0] == 'abc':
            abc[chr(int(words[1]))] = tuple(int(w) for w in words[2:5])
        elif words[0] == 'cell':
            cells[words[1]] = words[2:]
    check((ascent, descent, height, average) == (expected['ascent'], expected['descent'], expected['height'],
                                                 expected['average']),
          'oracle-draw-metrics', 'ascent %d descent %d height %d average %d' % (ascent, descent, height, average))
    a_first = abc['H'][0]
    c_last = abc['d'][2]

    def cell_parts(name):
        words = cells[name]
        x, y, background = int(words[0]), int(words[1]), colour_of(int(words[2]))
        return x, y, background, words[3:]

    def expect_run(name, box, left, baseline):
        """Ink of "Hello, World" with its pen at left on that baseline."""
        top_expected = baseline - max(math.ceil(face.box(ord(c), -16)[3]) for c in 'Hld')
        bottom_expected = baseline - math.floor(face.box(ord(','), -16)[1])
        wrong = []
        if box is None:
            wrong.append('no ink')
        else:
            if not near(box[0], left + a_first):
                wrong.append('left %d, expected %d' % (box[0], left + a_first))
            if not near(box[2], left + cx - c_last):
                wrong.append('right %d, expected %d' % (box[2], left + cx - c_last))
            if not near(box[1], top_expected):
                wrong.append('top %d, expected %d' % (box[1], top_expected))
            if not near(box[3], bottom_expected):
                wrong.append('bottom %d, expected %d' % (box[3], bottom_expected))
        check(not wrong, 'oracle-ink-' + name, '; '.join(wrong))

    for name in ('left-top', 'left-baseline', 'left-bottom', 'right-top', 'right-baseline', 'right-bottom',
                 'center-top', 'center-baseline', 'center-bottom', 'coloured', 'red', 'white-twice',
                 'scriptstring'):
        x, y, background, rest = cell_parts(name)
        anchor_x, anchor_y, align = int(rest[1]), int(rest[2]), int(rest[3])
        left = {0: anchor_x, 2: anchor_x - cx, 6: anchor_x - cx // 2}[align & 6]
        baseline = {0: anchor_y + ascent, 24: anchor_y, 8: anchor_y - descent}[align & 24]
        expect_run(name, ink_box(canvas, x, y, background), left, baseline)

    # Coverage adds the text colour channel by channel.
    def pixels(name):
        x, y, background, _ = cell_parts(name)
        return [p for row in canvas[y:y + 40] for p in row[x:x + 240]], background

    cell_pixels, _ = pixels('white-twice')
    check(all(r == g == b for r, g, b in cell_pixels) and (255, 255, 255) in cell_pixels,
          'oracle-white-twice-saturates', 'a channel carried into the next, or nothing reached white')
    cell_pixels, _ = pixels('red')
    check(all(g == 0 and b == 0 for r, g, b in cell_pixels) and any(r == 255 for r, g, b in cell_pixels),
          'oracle-red-is-red', 'red text reached another channel')
    cell_pixels, background = pixels('coloured')
    check(all(b == background[2] and r >= background[0] and g >= background[1] for r, g, b in cell_pixels) and
          (255, 255, background[2]) in cell_pixels, 'oracle-coloured-adds-yellow', 'blue changed or red/green fell')

    # Opaque: the box in the background colour, black text adds nothing.
    green = (0, 200, 0)
    for name in ('opaque-rect', 'opaque-text'):
        x, y, background, rest = cell_parts(name)
        anchor_x, anchor_y = int(rest[1]), int(rest[2])
        if name == 'opaque-rect':
            left, top, right, bottom = (int(v) for v in rest[6:10])
        else:
            left, top, right, bottom = anchor_x, anchor_y, anchor_x + cx, anchor_y + height
        wrong = 0
        for row in range(y, y + 40):
            for column in range(x, x + 240):
                inside = left <= column < right and top <= row < bottom
                wrong += canvas[row][column] != (green if inside else (0, 0, 0))
        check(wrong == 0, 'oracle-' + name, '%d pixels differ from the box' % wrong)

    # DrawText.
    x, y, background, rest = cell_parts('drawtext-calcrect')
    result, left, top, right, bottom = (int(v) for v in rest[1:6])
    check(result == height and right - left == cx and bottom - top == height, 'oracle-drawtext-calcrect',
          'answered %d with %d,%d,%d,%d' % (result, left, top, right, bottom))
    expect_run('drawtext-calcrect', ink_box(canvas, x, y, background), left, top + ascent)

    x, y, background, rest = cell_parts('drawtext-centred')
    result, left, top, right, bottom = (int(v) for v in rest[1:6])
    line_top = (top + bottom - height) // 2
    check(result == line_top + height - top, 'oracle-drawtext-centred-result', 'answered %d' % result)
    expect_run('drawtext-centred', ink_box(canvas, x, y, background), (left + right - cx) // 2, line_top + ascent)

    x, y, background, rest = cell_parts('drawtext-wordbreak')
    result, left, top, right, bottom, first_cx, whole_cx = (int(v) for v in rest[1:8])
    lines = 2 if whole_cx > right - left and first_cx <= right - left else 1
    box = ink_box(canvas, x, y, background)
    check(lines == 2 and result == 2 * height and box and box[3] > top + height + ascent - 4 and box[2] <= right,
          'oracle-drawtext-wordbreak', 'answered %d for %d lines, ink %s' % (result, lines, box))

    x, y, background, rest = cell_parts('drawtext-tabs')
    result, left, top = (int(v) for v in rest[1:4])
    a, b = abc['a'], abc['b']
    b_left = left + sum(a) + 8 * average + b[0]
    second = ink_box(canvas, left + sum(a) + 2, y, background, 240 - (left + sum(a) + 2 - x))
    check(result == height and second is not None and near(second[0], b_left), 'oracle-drawtext-tabs',
          'answered %d, b at %s, expected %d' % (result, second and second[0], b_left))

    x, y, background, rest = cell_parts('drawtext-lines')
    result, left, top = (int(v) for v in rest[1:4])
    lower = ink_box(canvas, x, top + height, background, 240, 40 - height)
    b_top = top + height + ascent - math.ceil(face.box(ord('b'), -16)[3])
    check(result == 2 * height and lower is not None and near(lower[0], left + b[0]) and near(lower[1], b_top),
          'oracle-drawtext-lines', 'answered %d, second line ink %s' % (result, lower))

    # ScriptStringOut draws exactly what ExtTextOutW draws.
    first, _ = pixels('scriptstring')
    second, _ = pixels('scriptstring-exttextout')
    check(first == second, 'oracle-scriptstring-is-exttextout',
          '%d pixels differ' % sum(p != q for p, q in zip(first, second)))


def judge_fonts(work, fonts_folder):
    log = open(os.path.join(work, 'user/Grylhold/Logs/qin.txt'), errors='replace').read()
    for line in ("Failed to open font file: 'garabd.ttf'",
                 "Error loading font - cannot determine font file for font 'Tahoma'! Handle it."):
        check(line in log, 'oracle-log-line', line)


def main():
    mode, work, fonts_folder = sys.argv[1:4]
    {'metrics': judge_metrics, 'draw': judge_draw, 'fonts': judge_fonts}[mode](work, fonts_folder)
    sys.exit(1 if failures else 0)


if __name__ == '__main__':
    main()
