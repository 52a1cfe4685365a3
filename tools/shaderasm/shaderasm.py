#!/usr/bin/env python3
"""Assembler and disassembler for Direct3D 9 shader byte code (vs_1_1 to
vs_3_0, ps_1_1 to ps_3_0), written from the published token layout: a
version token, instruction tokens (opcode in bits 0-15, controls in 16-23,
length in 24-27 from model 2 on, predicated bit 28, co-issue bit 30),
parameter tokens (bit 31 set; register number 0-10, type in 28-30 and
11-12, relative bit 13, write mask or swizzle in 16-23, modifiers in 24-27),
comment blocks and the end token 0x0000FFFF.

    shaderasm.py asm IN.asm -o OUT.bin
    shaderasm.py dis IN.bin
    shaderasm.py carray OUT.h NAME=IN.asm ...   (C arrays for tests)
"""
import re
import struct
import sys

END = 0x0000FFFF

# Register types.
REG_TEMP, REG_INPUT, REG_CONST, REG_ADDR, REG_RASTOUT, REG_ATTROUT, REG_TEXCRDOUT = 0, 1, 2, 3, 4, 5, 6
REG_CONSTINT, REG_COLOROUT, REG_DEPTHOUT, REG_SAMPLER = 7, 8, 9, 10
REG_CONSTBOOL, REG_LOOP, REG_MISC, REG_LABEL, REG_PREDICATE = 14, 15, 17, 18, 19

# name -> (opcode, has destination, source count); counts that depend on
# the model are settled in operand_counts().
OPCODES = {
    'nop': (0x00, False, 0), 'mov': (0x01, True, 1), 'add': (0x02, True, 2), 'sub': (0x03, True, 2),
    'mad': (0x04, True, 3), 'mul': (0x05, True, 2), 'rcp': (0x06, True, 1), 'rsq': (0x07, True, 1),
    'dp3': (0x08, True, 2), 'dp4': (0x09, True, 2), 'min': (0x0A, True, 2), 'max': (0x0B, True, 2),
    'slt': (0x0C, True, 2), 'sge': (0x0D, True, 2), 'exp': (0x0E, True, 1), 'log': (0x0F, True, 1),
    'lit': (0x10, True, 1), 'dst': (0x11, True, 2), 'lrp': (0x12, True, 3), 'frc': (0x13, True, 1),
    'm4x4': (0x14, True, 2), 'm4x3': (0x15, True, 2), 'm3x4': (0x16, True, 2), 'm3x3': (0x17, True, 2),
    'm3x2': (0x18, True, 2), 'call': (0x19, False, 1), 'callnz': (0x1A, False, 2), 'loop': (0x1B, False, 2),
    'ret': (0x1C, False, 0), 'endloop': (0x1D, False, 0), 'label': (0x1E, False, 1), 'dcl': (0x1F, False, 0),
    'pow': (0x20, True, 2), 'crs': (0x21, True, 2), 'sgn': (0x22, True, 1), 'abs': (0x23, True, 1),
    'nrm': (0x24, True, 1), 'sincos': (0x25, True, 1), 'rep': (0x26, False, 1), 'endrep': (0x27, False, 0),
    'if': (0x28, False, 1), 'ifc': (0x29, False, 2), 'else': (0x2A, False, 0), 'endif': (0x2B, False, 0),
    'break': (0x2C, False, 0), 'breakc': (0x2D, False, 2), 'mova': (0x2E, True, 1), 'defb': (0x2F, True, 0),
    'defi': (0x30, True, 0), 'texcoord': (0x40, True, 0), 'texcrd': (0x40, True, 1), 'texkill': (0x41, True, 0),
    'tex': (0x42, True, 0), 'texld': (0x42, True, 1), 'texbem': (0x43, True, 1), 'texbeml': (0x44, True, 1),
    'texreg2ar': (0x45, True, 1), 'texreg2gb': (0x46, True, 1), 'texm3x2pad': (0x47, True, 1),
    'texm3x2tex': (0x48, True, 1), 'texm3x3pad': (0x49, True, 1), 'texm3x3tex': (0x4A, True, 1),
    'texm3x3spec': (0x4C, True, 2), 'texm3x3vspec': (0x4D, True, 1), 'expp': (0x4E, True, 1),
    'logp': (0x4F, True, 1), 'cnd': (0x50, True, 3), 'def': (0x51, True, 0), 'texreg2rgb': (0x52, True, 1),
    'texdp3tex': (0x53, True, 1), 'texm3x2depth': (0x54, True, 1), 'texdp3': (0x55, True, 1),
    'texm3x3': (0x56, True, 1), 'texdepth': (0x57, True, 0), 'cmp': (0x58, True, 3), 'bem': (0x59, True, 2),
    'dp2add': (0x5A, True, 3), 'dsx': (0x5B, True, 1), 'dsy': (0x5C, True, 1), 'texldd': (0x5D, True, 4),
    'setp': (0x5E, True, 2), 'texldl': (0x5F, True, 2), 'breakp': (0x60, False, 1), 'phase': (0xFFFD, False, 0),
}
COMPARISONS = {'gt': 1, 'eq': 2, 'ge': 3, 'lt': 4, 'ne': 5, 'le': 6}
COMPARISON_NAMES = {v: k for k, v in COMPARISONS.items()}
USAGES = ['position', 'blendweight', 'blendindices', 'normal', 'psize', 'texcoord', 'tangent', 'binormal',
          'tessfactor', 'positiont', 'color', 'fog', 'depth', 'sample']
SAMPLER_TYPES = {'1d': 0x08000000, '2d': 0x10000000, 'cube': 0x18000000, 'volume': 0x20000000}
SAMPLER_NAMES = {v: k for k, v in SAMPLER_TYPES.items()}
SHIFTS = {'x2': 1, 'x4': 2, 'x8': 3, 'x16': 4, 'd2': 15, 'd4': 14, 'd8': 13, 'd16': 12}
SHIFT_NAMES = {v: k for k, v in SHIFTS.items()}
COMPONENTS = {'x': 0, 'y': 1, 'z': 2, 'w': 3, 'r': 0, 'g': 1, 'b': 2, 'a': 3}


class AsmError(Exception):
    pass


def operand_counts(name, pixel, major, minor):
    opcode, dest, sources = OPCODES[name]
    if name == 'sincos' and major == 2:
        sources = 3
    if name == 'sgn' and not pixel and major == 2:
        sources = 3
    if name == 'texld' and major >= 2:
        sources = 2
    return opcode, dest, sources


def disassembly_name(opcode, pixel, major, minor):
    if opcode == 0x40:
        return 'texcrd' if (pixel and (major, minor) == (1, 4)) else 'texcoord'
    if opcode == 0x42:
        return 'texld' if (major, minor) >= (1, 4) else 'tex'
    for name, (code, _, _) in OPCODES.items():
        if code == opcode and name not in ('texcrd', 'texld', 'texcoord', 'tex'):
            return name
    return None


def register_token(rtype, number):
    return 0x80000000 | (number & 0x7FF) | ((rtype & 7) << 28) | ((rtype & 0x18) << 8)


def token_register(token):
    return ((token >> 28) & 7) | ((token >> 8) & 0x18), token & 0x7FF


# ---------------------------------------------------------------- assembly

def parse_register(text, pixel, major):
    text = text.strip()
    fixed = {'oPos': (REG_RASTOUT, 0), 'oFog': (REG_RASTOUT, 1), 'oPts': (REG_RASTOUT, 2),
             'oDepth': (REG_DEPTHOUT, 0), 'aL': (REG_LOOP, 0), 'vPos': (REG_MISC, 0), 'vFace': (REG_MISC, 1)}
    if text in fixed:
        return fixed[text]
    m = re.fullmatch(r'(oD|oT|oC|[rvcatoisblp])(\d*)', text)
    if not m:
        raise AsmError('unknown register %r' % text)
    prefix, number = m.group(1), int(m.group(2) or 0)
    types = {'r': REG_TEMP, 'v': REG_INPUT, 'c': REG_CONST, 'a': REG_ADDR, 't': REG_ADDR, 'oD': REG_ATTROUT,
             'oT': REG_TEXCRDOUT, 'o': REG_TEXCRDOUT, 'i': REG_CONSTINT, 'oC': REG_COLOROUT, 's': REG_SAMPLER,
             'b': REG_CONSTBOOL, 'l': REG_LABEL, 'p': REG_PREDICATE}
    return types[prefix], number


def parse_swizzle(letters):
    if not letters:
        return 0xE4
    if any(ch not in COMPONENTS for ch in letters) or len(letters) > 4:
        raise AsmError('bad swizzle .%s' % letters)
    values = [COMPONENTS[ch] for ch in letters]
    while len(values) < 4:
        values.append(values[-1])
    return values[0] | (values[1] << 2) | (values[2] << 4) | (values[3] << 6)


def parse_mask(letters):
    if not letters:
        return 0xF
    mask = 0
    for ch in letters:
        if ch not in COMPONENTS:
            raise AsmError('bad write mask .%s' % letters)
        mask |= 1 << COMPONENTS[ch]
    return mask


def split_relative(text):
    """'c[a0.x + 5]', 'c5[a0.x]', 'c[aL]' -> ('c5', 'a0.x') ; else (text, None)."""
    m = re.fullmatch(r'\s*([A-Za-z]+)(\d*)\s*\[\s*([^\]+]+?)\s*(?:\+\s*(\d+)\s*)?\]\s*(\.\w+)?\s*', text)
    if not m:
        return text, None
    prefix, base, index, offset, tail = m.groups()
    number = int(base or 0) + int(offset or 0)
    return '%s%d%s' % (prefix, number, tail or ''), index


def relative_token(index, pixel, major):
    index = index.strip()
    m = re.fullmatch(r'(a0|aL)(?:\.([xyzw]))?', index)
    if not m:
        raise AsmError('bad relative index %r' % index)
    if m.group(1) == 'aL':
        return register_token(REG_LOOP, 0) | (0xE4 << 16)
    component = COMPONENTS[m.group(2) or 'x']
    return register_token(REG_ADDR, 0) | (parse_swizzle('xyzw'[component]) << 16)


def parse_source(text, pixel, major):
    text = text.strip()
    modifier = 0
    negate = False
    if text.startswith('!'):
        modifier = 13
        text = text[1:]
    if text.startswith('-'):
        negate = True
        text = text[1:].strip()
    if text.startswith('1-'):
        modifier = 6
        text = text[2:].strip()
    m = re.fullmatch(r'abs\((.*)\)', text)
    if m:
        text = m.group(1)
        modifier = 12 if negate else 11
        negate = False
    base, index = split_relative(text)
    m = re.fullmatch(r'([A-Za-z]+\d*)(?:_(bias|bx2|x2|dz|db|dw|da|abs))?(?:\.(\w+))?', base)
    if not m:
        raise AsmError('bad source %r' % text)
    reg, suffix, swizzle = m.groups()
    if suffix:
        modifier = {'bias': 2, 'bx2': 4, 'x2': 7, 'dz': 9, 'db': 9, 'dw': 10, 'da': 10, 'abs': 11}[suffix]
    if negate:
        if modifier in (0,):
            modifier = 1
        elif modifier in (2, 4, 7, 11):
            modifier += 1
        else:
            raise AsmError('cannot negate %r' % text)
    rtype, number = parse_register(reg, pixel, major)
    token = register_token(rtype, number) | (parse_swizzle(swizzle or '') << 16) | (modifier << 24)
    extra = []
    if index is not None:
        token |= 0x2000
        if major >= 2:
            extra.append(relative_token(index, pixel, major))
    return [token] + extra


def parse_dest(text, pixel, major, result_modifier, shift):
    base, index = split_relative(text.strip())
    m = re.fullmatch(r'([A-Za-z]+\d*)(?:\.(\w+))?', base)
    if not m:
        raise AsmError('bad destination %r' % text)
    rtype, number = parse_register(m.group(1), pixel, major)
    token = register_token(rtype, number) | (parse_mask(m.group(2) or '') << 16) | (result_modifier << 20) | (shift << 24)
    extra = []
    if index is not None:
        token |= 0x2000
        if major >= 2:
            extra.append(relative_token(index, pixel, major))
    return [token] + extra


def parse_float(text):
    text = text.strip()
    if text.lower().startswith('0x'):
        return int(text, 16)
    return struct.unpack('<I', struct.pack('<f', float(text)))[0]


def split_operands(text):
    parts, depth, current = [], 0, ''
    for ch in text:
        if ch in '[(':
            depth += 1
        elif ch in '])':
            depth -= 1
        if ch == ',' and depth == 0:
            parts.append(current)
            current = ''
        else:
            current += ch
    if current.strip():
        parts.append(current)
    return [p.strip() for p in parts]


def assemble(source):
    tokens = []
    pixel = None
    major = minor = 0
    for lineno, raw in enumerate(source.splitlines(), 1):
        line = re.split(r'//|;', raw, maxsplit=1)[0].strip()
        if not line:
            continue
        try:
            tokens.extend(assemble_line(line, tokens, pixel, major, minor))
            if pixel is None:
                pixel = (tokens[0] >> 16) == 0xFFFF
                major, minor = (tokens[0] >> 8) & 0xFF, tokens[0] & 0xFF
        except AsmError as error:
            raise AsmError('line %d: %s: %s' % (lineno, raw.strip(), error))
    if pixel is None:
        raise AsmError('no version line')
    tokens.append(END)
    return tokens


def assemble_line(line, tokens, pixel, major, minor):
    m = re.fullmatch(r'(vs|ps)_(\d)_(\d|x|sw)', line)
    if m:
        minor_text = m.group(3)
        minor_value = 1 if minor_text == 'x' else (0xFF if minor_text == 'sw' else int(minor_text))
        return [((0xFFFF if m.group(1) == 'ps' else 0xFFFE) << 16) | (int(m.group(2)) << 8) | minor_value]
    if pixel is None:
        raise AsmError('the first line must be the version')
    m = re.fullmatch(r'\.comment\s+"(.*)"', line)
    if m:
        data = m.group(1).encode() + b'\0'
        data += b'\0' * (-len(data) % 4)
        words = list(struct.unpack('<%dI' % (len(data) // 4), data))
        return [0xFFFE | (len(words) << 16)] + words
    m = re.fullmatch(r'\.token\s+(0x[0-9a-fA-F]+)', line)
    if m:
        return [int(m.group(1), 16)]
    coissue = line.startswith('+')
    if coissue:
        line = line[1:].strip()
    predicate = []
    m = re.match(r'\((!?)(p0(?:\.\w+)?)\)\s*', line)
    if m:
        predicate = parse_source(m.group(1) + m.group(2), pixel, major)
        line = line[m.end():]
    m = re.fullmatch(r'(\S+)\s*(.*)', line)
    mnemonic, rest = m.group(1), m.group(2)
    operands = split_operands(rest) if rest else []
    parts = mnemonic.split('_')
    name = parts[0]
    if name == 'dcl':
        return assemble_dcl(parts[1:], operands, pixel, major)
    controls = 0
    if name in ('texldp', 'texldb'):
        controls = 1 if name == 'texldp' else 2
        name = 'texld'
    if name not in OPCODES:
        raise AsmError('unknown instruction %r' % mnemonic)
    result_modifier = 0
    shift = 0
    for flag in parts[1:]:
        if flag in COMPARISONS and name in ('if', 'break', 'setp'):
            controls = COMPARISONS[flag]
            if name == 'if':
                name = 'ifc'
            elif name == 'break':
                name = 'breakc'
        elif flag == 'sat':
            result_modifier |= 1
        elif flag == 'pp':
            result_modifier |= 2
        elif flag == 'centroid':
            result_modifier |= 4
        elif flag in SHIFTS:
            shift = SHIFTS[flag]
        else:
            raise AsmError('unknown modifier _%s' % flag)
    opcode, has_dest, sources = operand_counts(name, pixel, major, minor)
    body = []
    if name in ('def', 'defi', 'defb'):
        if len(operands) != (2 if name == 'defb' else 5):
            raise AsmError('%s takes a register and %s' % (name, 'a value' if name == 'defb' else 'four values'))
        body = parse_dest(operands[0], pixel, major, 0, 0)
        if name == 'def':
            body += [parse_float(v) for v in operands[1:]]
        elif name == 'defi':
            body += [int(v, 0) & 0xFFFFFFFF for v in operands[1:]]
        else:
            body += [1 if operands[1].lower() in ('true', '1') else 0]
    else:
        wanted = sources + (1 if has_dest else 0)
        if len(operands) != wanted:
            raise AsmError('%s takes %d operands, not %d' % (name, wanted, len(operands)))
        index = 0
        if has_dest:
            body += parse_dest(operands[0], pixel, major, result_modifier, shift)
            index = 1
        body += predicate
        for operand in operands[index:]:
            body += parse_source(operand, pixel, major)
    token = opcode | (controls << 16)
    if predicate:
        token |= 0x10000000
    if coissue:
        token |= 0x40000000
    if major >= 2:
        token |= (len(body) & 0xF) << 24
    return [token] + body


def assemble_dcl(flags, operands, pixel, major):
    if len(operands) != 1:
        raise AsmError('dcl takes one register')
    usage = 0x80000000
    for flag in flags:
        if flag in SAMPLER_TYPES:
            usage |= SAMPLER_TYPES[flag]
            continue
        m = re.fullmatch(r'([a-z]+?)(\d*)', flag)
        if not m:
            raise AsmError('unknown declaration _%s' % flag)
        word, index = m.group(1), int(m.group(2) or 0)
        if word in USAGES:
            usage |= USAGES.index(word) | (index << 16)
        else:
            raise AsmError('unknown declaration _%s' % flag)
    dest = parse_dest(operands[0], pixel, major, 0, 0)
    token = 0x1F
    if major >= 2:
        token |= 2 << 24
    return [token, usage, dest[0]]


# ---------------------------------------------------------------- disassembly

def register_text(rtype, number, pixel, major):
    if rtype == REG_RASTOUT:
        return ['oPos', 'oFog', 'oPts'][number] if number < 3 else 'oRast%d' % number
    if rtype == REG_DEPTHOUT:
        return 'oDepth'
    if rtype == REG_LOOP:
        return 'aL'
    if rtype == REG_MISC:
        return 'vPos' if number == 0 else 'vFace'
    prefixes = {REG_TEMP: 'r', REG_INPUT: 'v', REG_CONST: 'c', REG_ADDR: 't' if pixel else 'a', REG_ATTROUT: 'oD',
                REG_TEXCRDOUT: 'o' if major >= 3 else 'oT', REG_CONSTINT: 'i', REG_COLOROUT: 'oC', REG_SAMPLER: 's',
                REG_CONSTBOOL: 'b', REG_LABEL: 'l', REG_PREDICATE: 'p'}
    if rtype not in prefixes:
        raise AsmError('register type %d has no spelling' % rtype)
    return '%s%d' % (prefixes[rtype], number)


def swizzle_text(swizzle):
    if swizzle == 0xE4:
        return ''
    letters = ''.join('xyzw'[(swizzle >> (2 * i)) & 3] for i in range(4))
    return '.' + letters


def mask_text(mask):
    if mask == 0xF:
        return ''
    return '.' + ''.join('xyzw'[i] for i in range(4) if mask & (1 << i))


def relative_text(token):
    rtype, _ = token_register(token)
    if rtype == REG_LOOP:
        return 'aL'
    return 'a0.' + 'xyzw'[(token >> 16) & 3]


def indexed_text(base, relative):
    m = re.fullmatch(r'([A-Za-z]+)(\d+)', base)
    return '%s[%s + %s]' % (m.group(1), relative, m.group(2))


KNOWN_PARAMETER_BITS = 0x80000000 | 0x70000000 | 0x1800 | 0x7FF | 0x2000


def source_text(token, relative, pixel, major):
    if token & ~(KNOWN_PARAMETER_BITS | 0x0FFF0000):
        raise AsmError('source token 0x%08x has bits this tool does not spell' % token)
    rtype, number = token_register(token)
    text = register_text(rtype, number, pixel, major)
    if token & 0x2000:
        text = indexed_text(text, relative_text(relative) if relative is not None else 'a0.x')
    swizzle = swizzle_text((token >> 16) & 0xFF)
    modifier = (token >> 24) & 0xF
    if modifier == 0:
        return text + swizzle
    if modifier in (1,):
        return '-' + text + swizzle
    if modifier in (2, 3, 4, 5, 7, 8, 9, 10, 11, 12):
        name = {2: 'bias', 3: 'bias', 4: 'bx2', 5: 'bx2', 7: 'x2', 8: 'x2', 9: 'dz', 10: 'dw', 11: 'abs', 12: 'abs'}[modifier]
        return ('-' if modifier in (3, 5, 8, 12) else '') + text + '_' + name + swizzle
    if modifier == 6:
        return '1-' + text + swizzle
    if modifier == 13:
        return '!' + text + swizzle
    raise AsmError('source modifier %d has no spelling' % modifier)


def dest_text(token, relative, pixel, major):
    if token & ~(KNOWN_PARAMETER_BITS | 0x0FFF0000):
        raise AsmError('destination token 0x%08x has bits this tool does not spell' % token)
    rtype, number = token_register(token)
    text = register_text(rtype, number, pixel, major)
    if token & 0x2000:
        text = indexed_text(text, relative_text(relative) if relative is not None else 'a0.x')
    return text + mask_text((token >> 16) & 0xF)


def float_text(bits):
    value = struct.unpack('<f', struct.pack('<I', bits))[0]
    text = '%.9g' % value
    try:
        if struct.unpack('<I', struct.pack('<f', float(text)))[0] == bits:
            return text
    except (OverflowError, ValueError):
        pass
    return '0x%08x' % bits


def disassemble(tokens):
    if not tokens:
        raise AsmError('empty byte code')
    version = tokens[0]
    pixel = (version >> 16) == 0xFFFF
    if (version >> 16) not in (0xFFFE, 0xFFFF):
        raise AsmError('no version token')
    major, minor = (version >> 8) & 0xFF, version & 0xFF
    lines = ['%s_%d_%s' % ('ps' if pixel else 'vs', major, {1: 'x' if major == 2 else '1', 0xFF: 'sw'}.get(minor, str(minor)))]
    if major == 1:
        lines[0] = '%s_1_%d' % ('ps' if pixel else 'vs', minor)
    i = 1
    while i < len(tokens):
        token = tokens[i]
        if token == END:
            return lines
        if (token & 0xFFFF) == 0xFFFE and not token & 0x80000000:
            count = (token >> 16) & 0x7FFF
            lines.append('// comment block of %d tokens' % count)
            i += 1 + count
            continue
        i += 1
        opcode = token & 0xFFFF
        name = disassembly_name(opcode, pixel, major, minor)
        if name is None:
            raise AsmError('unknown opcode 0x%x' % opcode)
        if name == 'dcl':
            usage, reg = tokens[i], tokens[i + 1]
            i += 2
            flags = ''
            rtype, _ = token_register(reg)
            if rtype == REG_SAMPLER:
                flags = '_' + SAMPLER_NAMES[usage & 0x78000000]
            elif usage & 0x7FFFFFFF:
                flags = '_%s%d' % (USAGES[usage & 0xF], (usage >> 16) & 0xF)
            lines.append('dcl%s %s' % (flags, dest_text(reg, None, pixel, major)))
            continue
        _, has_dest, sources = operand_counts(name, pixel, major, minor)
        if name in ('def', 'defi', 'defb'):
            reg = tokens[i]
            count = 1 if name == 'defb' else 4
            values = tokens[i + 1:i + 1 + count]
            i += 1 + count
            if name == 'def':
                shown = [float_text(v) for v in values]
            elif name == 'defi':
                shown = [str(struct.unpack('<i', struct.pack('<I', v))[0]) for v in values]
            else:
                shown = ['true' if values[0] else 'false']
            lines.append('%s %s, %s' % (name, dest_text(reg, None, pixel, major), ', '.join(shown)))
            continue
        controls = (token >> 16) & 0xFF
        mnemonic = name
        if name in ('ifc', 'breakc', 'setp'):
            mnemonic = {'ifc': 'if', 'breakc': 'break', 'setp': 'setp'}[name] + '_' + COMPARISON_NAMES[controls]
        elif name == 'texld' and controls:
            mnemonic = 'texldp' if controls == 1 else 'texldb'
        elif controls:
            raise AsmError('%s with controls 0x%x' % (name, controls))
        operands = []
        predicate = ''
        if has_dest:
            dest = tokens[i]
            i += 1
            relative = None
            if major >= 2 and dest & 0x2000:
                relative = tokens[i]
                i += 1
            if dest & 0x00100000:
                mnemonic += '_sat'
            if dest & 0x00200000:
                mnemonic += '_pp'
            if dest & 0x00400000:
                mnemonic += '_centroid'
            shift = (dest >> 24) & 0xF
            if shift:
                mnemonic += '_' + SHIFT_NAMES[shift]
            operands.append(dest_text(dest & ~0x0FF00000 | (dest & 0x000F0000), relative, pixel, major))
        if token & 0x10000000:
            predicate = '(%s) ' % source_text(tokens[i], None, pixel, major)
            i += 1
        for _ in range(sources):
            source = tokens[i]
            i += 1
            relative = None
            if major >= 2 and source & 0x2000:
                relative = tokens[i]
                i += 1
            operands.append(source_text(source, relative, pixel, major))
        prefix = '+' if token & 0x40000000 else ''
        lines.append('%s%s%s %s' % (prefix, predicate, mnemonic, ', '.join(operands)) if operands
                     else prefix + predicate + mnemonic)
    raise AsmError('no end token')


def strip_comments(tokens):
    """The byte code without its comment blocks."""
    out, i = [], 0
    while i < len(tokens):
        token = tokens[i]
        if token == END:
            out.append(token)
            break
        if i > 0 and (token & 0xFFFF) == 0xFFFE and not token & 0x80000000:
            i += 1 + ((token >> 16) & 0x7FFF)
            continue
        out.append(token)
        i += 1
    return out


def read_tokens(path):
    data = open(path, 'rb').read()
    return list(struct.unpack('<%dI' % (len(data) // 4), data[:len(data) // 4 * 4]))


def c_array(name, tokens):
    lines = ['static const unsigned int %s[] = {' % name]
    for start in range(0, len(tokens), 6):
        lines.append('    ' + ', '.join('0x%08x' % t for t in tokens[start:start + 6]) + ',')
    lines.append('};')
    return '\n'.join(lines)


def main(argv):
    if len(argv) >= 2 and argv[1] == 'asm':
        output = argv[argv.index('-o') + 1]
        tokens = assemble(open(argv[2]).read())
        open(output, 'wb').write(struct.pack('<%dI' % len(tokens), *tokens))
        return 0
    if len(argv) >= 3 and argv[1] == 'dis':
        print('\n'.join(disassemble(read_tokens(argv[2]))))
        return 0
    if len(argv) >= 3 and argv[1] == 'carray':
        # carray OUT.h NAME=FILE.asm ...: one array per fixture and a table.
        out = ['// Generated by tools/shaderasm from tests/shaders; do not edit.', '#pragma once', '']
        entries = []
        for spec in argv[3:]:
            name, path = spec.split('=', 1)
            tokens = assemble(open(path).read())
            out.append(c_array('k' + name, tokens))
            entries.append(name)
        out.append('')
        out.append('typedef struct ShaderFixture { const char* name; const unsigned int* tokens; unsigned count; } ShaderFixture;')
        out.append('static const ShaderFixture kShaderFixtures[] = {')
        for name in entries:
            out.append('    {"%s", k%s, sizeof(k%s) / 4},' % (name, name, name))
        out.append('};')
        open(argv[2], 'w').write('\n'.join(out) + '\n')
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == '__main__':
    try:
        sys.exit(main(sys.argv))
    except AsmError as error:
        sys.stderr.write('shaderasm: %s\n' % error)
        sys.exit(1)
