#!/usr/bin/env python3
"""Writes src/kernel32/strings/unicodeTableData.inc: the constant character data
behind kernel32's string functions, read through src/kernel32/strings/unicodeTables.cpp.

- single-byte code pages 1252, 1250, 437 and 850 (their upper halves; the
  lower half of each is ASCII);
- character types of every UTF-16 code unit (CT_CTYPE1 bits in the low 12
  bits, the CT_CTYPE2 bidirectional class in the top 4);
- collation weights (primary << 16 | diacritic << 8 | case << 4 | 1), or
  0xFFFFFFFF for a code unit without a weight;
- simple upper and lower case mappings.

The big tables are two-level: 256 block numbers indexed by the high byte,
then distinct 256-entry blocks indexed by the low byte.

Run it again only to change the data: python3 tools/gen_unicode_tables.py
"""

import os
import re
import unicodedata

OUT = os.path.join(os.path.dirname(__file__), "..", "src", "kernel32", "strings", "unicodeTableData.inc")

# --- code pages --------------------------------------------------------------

CODE_PAGES = [(1252, "cp1252"), (1250, "cp1250"), (437, "cp437"), (850, "cp850")]


def code_page_high_half(codec):
    units = []
    for b in range(0x80, 0x100):
        try:
            units.append(ord(bytes([b]).decode(codec)))
        except UnicodeDecodeError:
            units.append(b)  # bytes the code page leaves undefined map to the same C1 control
    return units


# --- character types ---------------------------------------------------------

C1_UPPER, C1_LOWER, C1_DIGIT, C1_SPACE = 0x1, 0x2, 0x4, 0x8
C1_PUNCT, C1_CNTRL, C1_BLANK, C1_XDIGIT = 0x10, 0x20, 0x40, 0x80
C1_ALPHA, C1_DEFINED = 0x100, 0x200

BIDI_CLASS = {"L": 1, "R": 2, "AL": 2, "EN": 3, "ES": 4, "ET": 5, "AN": 6, "CS": 7,
              "B": 8, "S": 9, "WS": 10, "ON": 11}


def char_type(cp):
    ch = chr(cp)
    cat = unicodedata.category(ch)
    if cat in ("Cn", "Cs", "Co"):
        return 0
    c1 = C1_DEFINED
    if cat == "Lu" or cat == "Lt":
        c1 |= C1_UPPER | C1_ALPHA
    elif cat == "Ll":
        c1 |= C1_LOWER | C1_ALPHA
    elif cat in ("Lm", "Lo"):
        c1 |= C1_ALPHA
    elif cat == "Nd":
        c1 |= C1_DIGIT
    elif cat == "No" and unicodedata.digit(ch, None) is not None:
        c1 |= C1_DIGIT | C1_PUNCT
    elif cat[0] in "PS" or cat in ("Nl", "No"):
        c1 |= C1_PUNCT
    elif cat == "Zs":
        c1 |= C1_SPACE | C1_BLANK
    elif cat in ("Zl", "Zp"):
        c1 |= C1_SPACE
    elif cat in ("Cc", "Cf"):
        c1 |= C1_CNTRL
    if cp == 0x09:
        c1 |= C1_SPACE | C1_BLANK
    elif 0x0A <= cp <= 0x0D or cp == 0x85:
        c1 |= C1_SPACE
    if (0x30 <= cp <= 0x39 or 0x41 <= cp <= 0x46 or 0x61 <= cp <= 0x66 or
            0xFF10 <= cp <= 0xFF19 or 0xFF21 <= cp <= 0xFF26 or 0xFF41 <= cp <= 0xFF46):
        c1 |= C1_XDIGIT
    c2 = BIDI_CLASS.get(unicodedata.bidirectional(ch), 0)
    return (c2 << 12) | c1


# --- collation ---------------------------------------------------------------

NO_WEIGHT = 0xFFFFFFFF
CASE_LOWER, CASE_UPPER, CASE_WIDE = 1, 5, 2

# ASCII symbols in their sorting order, with the points the order hangs on.
SYMBOL_ORDER = "_-,;:!?.'\"()[]{}@*/\\&#%`^+<=>|~$"
SYMBOL_ANCHORS = {"_": 0x021B, "-": 0x0221, ",": 0x022D, "'": 0x0269}
SPACE_PRIMARY = 0x0209
DIGIT_PRIMARY = 0x0A0B
LETTER_PRIMARY = 0x0A15
LETTER_STEP = 20
GREEK_PRIMARY = 0x0C91

# Diacritics in their sorting order; a letter carrying several adds them up.
MARK_ORDER = [0x0301, 0x0300, 0x0306, 0x0302, 0x030C, 0x030A, 0x0308, 0x030B, 0x0303,
              0x0307, 0x0327, 0x0328, 0x0304, 0x0309, 0x031B, 0x0323, 0x0324, 0x0325,
              0x0326, 0x032D, 0x032E, 0x0330, 0x0331, 0x030F, 0x0311, 0x0342, 0x0345,
              0x0313, 0x0314]
NAME_MODIFIERS = ["STROKE", "HOOK", "TAIL", "BAR", "CURL", "BELT", "MIDDLE TILDE",
                  "RETROFLEX HOOK", "PALATAL HOOK", "LONG LEG", "LONG RIGHT LEG",
                  "TOPBAR", "DIAGONAL STROKE", "SWASH TAIL", "FLOURISH", "LOOP",
                  "TURNED", "REVERSED", "SMALL CAPITAL", "SCRIPT", "CLOSED", "OPEN",
                  "BARRED", "INSULAR", "BROKEN", "SIDEWAYS", "LONG", "DOTLESS",
                  "MIDDLE DOT", "NOTCH", "SQUIRREL TAIL", "OBLIQUE STROKE"]
# Letters that are letters of their own, sorted just after a base letter.
OWN_LETTERS = {"AE": "a", "ETH": "d", "THORN": "t", "OE": "o", "SHARP S": "s",
               "ENG": "n", "KRA": "k", "DOTLESS I": "i", "DOTLESS J": "j", "EZH": "z",
               "SCHWA": "e", "OPEN E": "e", "OPEN O": "o", "GLOTTAL STOP": "z"}


def mark_weight(marks):
    weight = 1
    for mark in marks:
        if mark in MARK_ORDER:
            weight += 1 + MARK_ORDER.index(mark)
        else:
            weight += 40 + (mark % 64)
    return min(weight, 0xFF)


def modifier_weight(words):
    weight = 1
    for word in words:
        weight += 80 + (NAME_MODIFIERS.index(word) if word in NAME_MODIFIERS else len(NAME_MODIFIERS))
    return min(weight, 0xFF)


def pack(primary, diacritic, case):
    return (primary << 16) | (diacritic << 8) | (case << 4) | 1


def collation_weights():
    weights = [NO_WEIGHT] * 0x10000
    weights[0] = 0
    for cp in range(1, 0x20):
        weights[cp] = pack(0x0100 + cp, 1, CASE_LOWER)
    for i, cp in enumerate([0x09, 0x0A, 0x0B, 0x0C, 0x0D]):
        weights[cp] = pack(0x0201 + i, 1, CASE_LOWER)
    weights[0x20] = pack(SPACE_PRIMARY, 1, CASE_LOWER)

    # ASCII symbols: anchored points, evenly filled between them.
    primary = SPACE_PRIMARY + 1
    symbol_primary = {}
    for ch in SYMBOL_ORDER:
        primary = SYMBOL_ANCHORS.get(ch, primary)
        symbol_primary[ch] = primary
        primary += 4
    for ch, p in symbol_primary.items():
        weights[ord(ch)] = pack(p, 1, CASE_LOWER)
    weights[0x7F] = pack(0x0100 + 0x7F, 1, CASE_LOWER)

    # Other spaces and symbols of the Latin-1, punctuation, currency and
    # letter-like blocks, in code order after the ASCII ones.
    next_symbol = max(symbol_primary.values()) + 4
    for lo, hi in [(0x00A0, 0x00BF), (0x00D7, 0x00D7), (0x00F7, 0x00F7), (0x02B9, 0x02FF),
                   (0x2000, 0x206F), (0x20A0, 0x20CF), (0x2100, 0x214F), (0x2190, 0x21FF),
                   (0x2200, 0x22FF), (0x3000, 0x3003)]:
        for cp in range(lo, hi + 1):
            cat = unicodedata.category(chr(cp))
            if cat[0] in "PSZ" or (cat == "Lm" and cp < 0x0300):
                weights[cp] = pack(next_symbol, 1, CASE_LOWER)
                next_symbol += 1
    assert next_symbol < DIGIT_PRIMARY

    # Digits of every script share the primary of their value.
    for cp in range(0x10000):
        ch = chr(cp)
        cat = unicodedata.category(ch)
        if cat == "Nd" or (cat == "No" and unicodedata.digit(ch, None) is not None):
            value = unicodedata.digit(ch)
            variant = 1 if cp < 0x80 else (2 if cat == "Nd" else 3)
            if 0xFF10 <= cp <= 0xFF19:
                weights[cp] = pack(DIGIT_PRIMARY + value, 1, CASE_LOWER | CASE_WIDE)
            else:
                weights[cp] = pack(DIGIT_PRIMARY + value, variant, CASE_LOWER)

    # Latin letters: a base letter, its diacritics and its case.
    latin_primary = {chr(ord("a") + k): LETTER_PRIMARY + LETTER_STEP * k for k in range(26)}
    own_letter_slots = {}

    def latin_base_primary(head):
        if len(head) == 1:
            return latin_primary[head.lower()], []
        words = head.split(" ")
        if head in OWN_LETTERS:
            key = head
        elif len(words[-1]) == 1:
            return latin_primary[words[-1].lower()], words[:-1]
        else:
            key = head
        if key not in own_letter_slots:
            after = OWN_LETTERS.get(key, key[0].lower())
            used = sum(1 for k in own_letter_slots if own_letter_slots[k][0] == after)
            own_letter_slots[key] = (after, latin_primary[after] + 1 + min(used, LETTER_STEP - 2))
        return own_letter_slots[key][1], []

    name_pattern = re.compile(r"^LATIN (?:(SMALL|CAPITAL) )?LETTER (?:(SMALL|CAPITAL) )?(.+?)(?: WITH (.+))?$")
    for cp in range(0x41, 0x10000):
        ch = chr(cp)
        cat = unicodedata.category(ch)
        if cat[0] != "L":
            continue
        name = unicodedata.name(ch, "")
        wide = False
        if name.startswith("FULLWIDTH LATIN"):
            name = name[len("FULLWIDTH "):]
            wide = True
        if not name.startswith("LATIN "):
            continue
        decomposed = unicodedata.normalize("NFD", ch)
        marks = [ord(m) for m in decomposed[1:]]
        match = name_pattern.match(name)
        if not match:
            continue
        head = match.group(3)
        if marks and decomposed[0].isascii():
            primary = latin_primary[decomposed[0].lower()]
            diacritic = mark_weight(marks)
        else:
            try:
                primary, modifiers = latin_base_primary(head)
            except KeyError:
                continue
            diacritic = modifier_weight(modifiers)
            if match.group(4):
                diacritic = min(0xFF, diacritic + 60 + len(match.group(4)))
        case = CASE_UPPER if cat in ("Lu", "Lt") else CASE_LOWER
        if wide:
            case |= CASE_WIDE
        weights[cp] = pack(primary, diacritic, case)

    # Greek, Cyrillic, Armenian, Hebrew and Arabic letters, each script's base
    # letters in code order.
    next_primary = GREEK_PRIMARY
    for lo, hi in [(0x0370, 0x03FF), (0x1F00, 0x1FFF), (0x0400, 0x052F), (0x0530, 0x058F),
                   (0x0590, 0x05FF), (0x0600, 0x06FF)]:
        bases = {}
        for cp in range(lo, hi + 1):
            ch = chr(cp)
            if unicodedata.category(ch)[0] != "L":
                continue
            decomposed = unicodedata.normalize("NFD", ch)
            base = decomposed[0].lower()
            if base == "\u03c2":
                base = "\u03c3"  # final sigma sorts as sigma
            bases.setdefault(base, [])
            bases[base].append(cp)
        # The basic alphabet first, so that its letters keep their usual order.
        def alphabet_first(base):
            return (0 if 0x03B1 <= ord(base) <= 0x03C9 or 0x0430 <= ord(base) <= 0x044F else 1, base)

        for base in sorted((b for b in bases if lo <= ord(b) <= hi or lo == 0x1F00), key=alphabet_first):
            if weights[ord(base)] != NO_WEIGHT and lo == 0x1F00:
                base_primary = weights[ord(base)] >> 16
            else:
                base_primary = next_primary
                next_primary += 2
            for cp in bases[base]:
                ch = chr(cp)
                marks = [ord(m) for m in unicodedata.normalize("NFD", ch)[1:]]
                diacritic = mark_weight(marks) + (1 if cp == 0x03C2 else 0)
                case = CASE_UPPER if unicodedata.category(ch) in ("Lu", "Lt") else CASE_LOWER
                weights[cp] = pack(base_primary, diacritic, case)
    assert next_primary < 0x1000
    return weights


# --- case mappings -----------------------------------------------------------

def case_maps():
    upper = list(range(0x10000))
    lower = list(range(0x10000))
    for cp in range(0x10000):
        ch = chr(cp)
        if unicodedata.category(ch) == "Cs":
            continue
        u = ch.upper()
        if len(u) == 1 and ord(u) < 0x10000:
            upper[cp] = ord(u)
        lo = ch.lower()
        if len(lo) == 1 and ord(lo) < 0x10000:
            lower[cp] = ord(lo)
    lower[0x0130] = 0x0069  # capital I with dot above lowers to a plain i
    return upper, lower


# --- output ------------------------------------------------------------------

def two_level(values):
    blocks, index = [], []
    seen = {}
    for hi in range(256):
        block = tuple(values[hi * 256:(hi + 1) * 256])
        if block not in seen:
            seen[block] = len(blocks)
            blocks.append(block)
        index.append(seen[block])
    return index, blocks


def emit_array(out, decl, values, width, per_line):
    out.append(decl + " = {")
    for i in range(0, len(values), per_line):
        out.append("    " + ", ".join(f"0x{v:0{width}X}" for v in values[i:i + per_line]) + ",")
    out.append("};")


def emit_two_level(out, name, ctype, width, values):
    index, blocks = two_level(values)
    emit_array(out, f"const std::uint8_t k{name}Index[256]", index, 2, 16)
    out.append(f"const {ctype} k{name}Blocks[{len(blocks)}][256] = {{")
    for block in blocks:
        out.append("    {")
        per_line = 16 if width <= 4 else 8
        for i in range(0, 256, per_line):
            out.append("        " + ", ".join(f"0x{v:0{width}X}" for v in block[i:i + per_line]) + ",")
        out.append("    },")
    out.append("};")
    return len(blocks)


def deltas(mapping):
    return [(mapping[cp] - cp) & 0xFFFF for cp in range(0x10000)]


def main():
    out = ["// Generated by tools/gen_unicode_tables.py; change the script, not this file.",
           "",
           "namespace {",
           ""]
    for number, codec in CODE_PAGES:
        emit_array(out, f"const WCHAR kCodePage{number}[128]", code_page_high_half(codec), 4, 8)
        out.append("")
    emit_two_level(out, "CharType", "WORD", 4, [char_type(cp) for cp in range(0x10000)])
    out.append("")
    emit_two_level(out, "Collation", "DWORD", 8, collation_weights())
    out.append("")
    upper, lower = case_maps()
    emit_two_level(out, "UpperDelta", "WORD", 4, deltas(upper))
    out.append("")
    emit_two_level(out, "LowerDelta", "WORD", 4, deltas(lower))
    out.append("")
    out.append("} // namespace")
    with open(OUT, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
