#!/usr/bin/env python3
"""The assembler and disassembler: encodings checked by hand against the
published token layout, assemble(disassemble(b)) == b (comments excluded)
on the three compiler-built ps_2_0 shaders of SDL2's Direct3D renderer and
on every fixture."""
import os
import re
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'tools', 'shaderasm'))
import shaderasm  # noqa: E402


def body(version, text):
    """The tokens of `text` assembled under `version`, without the version
    and end tokens."""
    tokens = shaderasm.assemble(version + '\n' + text + '\n')
    return tokens[1:-1]


class Encodings(unittest.TestCase):
    def test_by_hand(self):
        cases = [
            # version: the kind in the high half, major and minor below
            ('vs_1_1', '', []),
            # mov r0, c0: opcode 1, r0 full mask, c0 identity swizzle
            ('vs_1_1', 'mov r0, c0', [0x00000001, 0x800F0000, 0xA0E40000]),
            # from model 2 the length field counts the parameter tokens
            ('ps_2_0', 'texld r0, t0, s0', [0x03000042, 0x800F0000, 0xB0E40000, 0xA0E40800]),
            ('ps_2_0', 'dcl_2d s0', [0x0200001F, 0x90000000, 0xA00F0800]),
            ('ps_2_0', 'dcl t0.xy', [0x0200001F, 0x80000000, 0xB0030000]),
            ('vs_3_0', 'dcl_texcoord3 o2', [0x0200001F, 0x80030005, 0xE00F0002]),
            # write mask, saturate, negated source, replicate swizzle
            ('ps_2_0', 'mul_sat r1.xy, -r2.x, c3', [0x03000005, 0x80130001, 0x81000002, 0xA0E40003]),
            ('ps_1_4', 'add_x2 r0, r1_bx2, 1-r2', [0x00000002, 0x810F0000, 0x84E40001, 0x86E40002]),
            ('ps_1_1', 'mul_d2 r0, t0_bias, -v0_x2', [0x00000005, 0x8F0F0000, 0xB2E40000, 0x98E40000]),
            # relative addressing: implicit a0.x in 1.x, an index token from 2.0
            ('vs_1_1', 'mov r0, c[a0.x + 5]', [0x00000001, 0x800F0000, 0xA0E42005]),
            ('vs_2_0', 'mov r0, c[a0.y + 5]', [0x03000001, 0x800F0000, 0xA0E42005, 0xB0550000]),
            ('def', None, None),
            ('vs_2_0', 'defi i0, 3, -1, 1, 0', [0x05000030, 0xF00F0000, 3, 0xFFFFFFFF, 1, 0]),
            ('vs_2_x', 'if_gt c0.x, c1.y', [0x02010029, 0xA0000000, 0xA0550001]),
            ('vs_2_x', '(!p0.y) add r0, r1, c2', [0x14000002, 0x800F0000, 0xBD551000, 0x80E40001, 0xA0E40002]),
            ('ps_3_0', 'texldl r0, v0, s1', [0x0300005F, 0x800F0000, 0x90E40000, 0xA0E40801]),
            ('ps_1_1', '+mov r0.a, r1.a', [0x40000001, 0x80080000, 0x80FF0001]),
        ]
        for version, text, wanted in cases:
            if version == 'def':
                tokens = body('ps_2_0', 'def c7, 1.0, -0.5, 0, 2')
                self.assertEqual(tokens, [0x05000051, 0xA00F0007, 0x3F800000, 0xBF000000, 0, 0x40000000])
                continue
            with self.subTest(text=text):
                self.assertEqual(body(version, text), wanted, [hex(t) for t in body(version, text)])
        self.assertEqual(shaderasm.assemble('ps_2_x\n')[0], 0xFFFF0201)
        self.assertEqual(shaderasm.assemble('vs_3_0\n')[0], 0xFFFE0300)
        comment = shaderasm.assemble('vs_1_1\n.comment "ab"\n')
        self.assertEqual(comment[1], 0x0001FFFE)
        self.assertEqual(comment[-1], 0x0000FFFF)


def sdl_shaders():
    text = open(os.path.join(HERE, 'sdl2_d3d_shaders.h')).read()
    arrays = re.findall(r'unsigned int (\w+)\[\] = \{(.*?)\};', text, re.S)
    return [(name, [int(word, 16) for word in re.findall(r'0x[0-9a-fA-F]+', words)]) for name, words in arrays]


class RoundTrip(unittest.TestCase):
    def test_sdl2_shaders(self):
        shaders = sdl_shaders()
        self.assertEqual(len(shaders), 3)
        for name, tokens in shaders:
            with self.subTest(name=name):
                text = '\n'.join(shaderasm.disassemble(tokens))
                self.assertIn('texld', text)
                self.assertEqual(shaderasm.assemble(text), shaderasm.strip_comments(tokens))

    def test_fixtures(self):
        for file in sorted(os.listdir(HERE)):
            if not file.endswith('.asm'):
                continue
            with self.subTest(file=file):
                tokens = shaderasm.assemble(open(os.path.join(HERE, file)).read())
                self.assertEqual(shaderasm.assemble('\n'.join(shaderasm.disassemble(tokens))), tokens)

    def test_errors_name_the_line(self):
        with self.assertRaisesRegex(shaderasm.AsmError, 'line 2'):
            shaderasm.assemble('ps_2_0\nfrob r0, r1\n')
        with self.assertRaisesRegex(shaderasm.AsmError, 'operands'):
            shaderasm.assemble('ps_2_0\nadd r0, r1\n')


if __name__ == '__main__':
    unittest.main()
