#!/usr/bin/env python3
"""The regular-expression rows and what they must give, from pcre2test at
test time. Each row (pattern, subject, options: i ignores case, m makes ^
and $ match at lines, g asks for every match) lies in the subset where
VBScript, PCRE and pcre2test agree: ASCII, no lookbehind, no possessive or
atomic groups, no empty matches with g (VBScript steps one character past
an empty match, pcre2test retries in place). python's re module checks
pcre2test where the dialects agree; a row the two oracles disagree on is
dropped and listed. Writes, per row, "R <options> <pattern> <subject>
<count>" and one "M <index> <length> <value> <groups>..." line per match,
every text in hex ("-" for an empty one).
Usage: make_regexp_rows.py OUTPUT_FILE"""
import re
import subprocess
import sys
import tempfile

PATTERNS = [
    ("abc", ["abc", "xabcx", "ab", "ABC"]),
    ("a.c", ["abc", "a-c", "ac", "a\nc"]),
    ("a*b", ["b", "aaab", "caab", "aa"]),
    ("a+b", ["ab", "b", "xaaabx"]),
    ("a?b", ["ab", "b", "aab"]),
    ("a{2,3}", ["a", "aa", "aaaa", "baaab"]),
    ("a{2}", ["aaa", "a"]),
    ("a{2,}", ["aaaaa", "ba"]),
    ("x*?y", ["xxy", "y", "xyxy"]),
    ("<.+>", ["<a><b>", "<>"]),
    ("<.+?>", ["<a><b>", "x<yy>"]),
    ("^abc", ["abc", "xabc", "abcabc"]),
    ("abc$", ["abc", "abcx", "xxabc"]),
    ("^$", ["a"]),
    ("[abc]+", ["xxbcay", "zzz", "ABC"]),
    ("[^abc]+", ["abxyzc", "abc"]),
    ("[a-f0-9]+", ["zz12af99q", "GG"]),
    ("[-a]+", ["x-a-ax"]),
    ("\\d+", ["abc123def456", "none"]),
    ("\\D+", ["123abc456"]),
    ("\\w+", ["  hello_world 42 ", "!!"]),
    ("\\W+", ["ab, cd!", "abc"]),
    ("\\s+", ["a \t b", "ab"]),
    ("\\S+", ["  word  "]),
    ("\\bcat\\b", ["cat", "concat", "a cat!", "cats"]),
    ("\\Bat", ["cat", "at"]),
    ("(a)(b)(c)", ["abc", "xabcx"]),
    ("(a|b)+", ["abba", "cab"]),
    ("(ab)*c", ["ababc", "c", "abab"]),
    ("b(x)?(c)", ["abcd", "abxcd"]),
    ("b(c)(x)?", ["abcd", "abcxd"]),
    ("b(x)?", ["abc"]),
    ("(a)|(b)", ["a", "b", "c"]),
    ("(\\d+)-(\\d+)", ["call 555-1234 now", "55-"]),
    ("(\\w+)@(\\w+)\\.com", ["mail bob@example.com", "x@y.org"]),
    ("(a+)(b+)?", ["aab", "aa", "b"]),
    ("((a)b)c", ["abc"]),
    ("(a(b(c)))", ["abc"]),
    ("(?:ab)+", ["ababx"]),
    ("(?:a|b)(c)", ["bc", "ac", "c"]),
    ("(\\w)\\1", ["hello", "abc", "aabb"]),
    ("(a)(b)?\\1", ["aba", "aa"]),
    ("x(?=y)", ["xy", "xz"]),
    ("x(?!y)", ["xy", "xz"]),
    ("\\d+(?=%)", ["50% off", "50 off"]),
    ("colou?r", ["color", "colour", "colouur"]),
    ("gr[ae]y", ["grey", "gray", "griy"]),
    ("\\.", ["a.b", "ab"]),
    ("\\$\\d+", ["cost $42", "42"]),
    ("a|ab|abc", ["abc", "xab"]),
    ("(cat|dog)s?", ["dogs", "a cat", "bird"]),
    ("[A-Z][a-z]+", ["hello World", "HELLO"]),
    ("\\d{3}-\\d{4}", ["555-1234", "55-1234"]),
    ("^\\s*(\\w+)\\s*=\\s*(\\w+)\\s*$", ["  key = value  ", "key=", "a=b"]),
    ("([01]?\\d|2[0-3]):([0-5]\\d)", ["at 23:59", "at 24:00", "9:05"]),
    ("(\\w+)\\s(\\w+)", ["John Smith", "single"]),
    ("[aeiou]", ["rhythm", "queue"]),
    ("\\t", ["a\tb", "ab"]),
    ("a\\nb", ["a\nb", "ab"]),
    ("(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)", ["abcdefghijkl", "xabcdefghijklx"]),
    ("(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", ["abcdefghij"]),
    ("(a)?(b)?(c)?(d)?(e)?(f)?(g)?(h)?(i)?(j)?(k)", ["k", "ak", "jk"]),
    ("\\d+\\.\\d+", ["pi is 3.14", "3.", "1.5.2"]),
    ("[^\\s]+@[^\\s]+", ["mail a@b now", "nobody"]),
    ("(\\w+)=(\\d+)", ["x=1 y=22", "x=y"]),
    ("(?:\\d{1,3}\\.){3}\\d{1,3}", ["ip 192.168.0.1 ok", "1.2.3"]),
    ("([a-z]+)(\\d*)", ["abc123", "123abc"]),
    ("^(\\w+)\\s+(\\w+)\\s+(\\w+)$", ["one two three", "one two"]),
    ("a.*z", ["abcz", "abc\nz", "az"]),
    ("[.]", ["a.b", "ab"]),
]
# With i, m and g.
OPTION_ROWS = [
    ("abc", "i", ["ABC", "aBc", "xyz"]),
    ("[a-c]+", "i", ["xxAbCxx"]),
    ("hello world", "i", ["HELLO WORLD", "Hello  World"]),
    ("(\\w)\\1", "i", ["aA", "ab"]),
    ("^b", "m", ["a\nb", "ab", "a\nc\nb"]),
    ("a$", "m", ["a\nb", "ba", "b\nc"]),
    ("^\\w+$", "m", ["one\ntwo three\nfour"]),
    ("^A", "im", ["x\na", "xa"]),
    ("a", "g", ["aaa", "banana", "bbb"]),
    ("\\d+", "g", ["a1b22c333", "none"]),
    ("(\\w)(\\d)", "g", ["a1 b2 c3", "a b"]),
    ("[aeiou]", "g", ["education", "rhythm"]),
    ("ab|cd", "g", ["abcdab", "acbd"]),
    ("\\b\\w", "g", ["the quick brown fox"]),
    ("(a)|(b)", "g", ["ab ba"]),
    ("x+", "g", ["xx yxxx x"]),
    ("A", "gi", ["aAa", "bbb"]),
    ("^\\w", "gm", ["one\ntwo\nthree"]),
    ("\\w$", "gm", ["ab\ncd\nef"]),
    ("^[a-z]+", "gim", ["Abc\nDEF\n123"]),
    ("(\\d)(\\d)?", "g", ["1 23 456"]),
    ("<[^>]+>", "g", ["<a><bb><ccc>"]),
    ("[A-Z]", "g", ["Hello World Again"]),
    ("\\s+", "g", ["a  b\t\tc \n d"]),
    ("OK", "i", ["ok", "Ok", "no"]),
    ("^\\d+$", "m", ["12\nab\n34", "ab"]),
    ("\\d", "g", ["a1b2c3"]),
    ("[a-z]+", "gi", ["Hello WORLD 42"]),
]


def escape_subject(text):
    """A subject line for pcre2test: escapes, and no white space at the ends."""
    out = ""
    for c in text:
        if c == "\\":
            out += "\\\\"
        elif c == " ":
            out += "\\x20"
        elif ord(c) < 32 or ord(c) > 126:
            out += "\\x%02x" % ord(c)
        else:
            out += c
    return out


def unescape(text):
    return re.sub(r"\\x\{([0-9a-fA-F]+)\}|\\x([0-9a-fA-F]{2})",
                  lambda m: chr(int(m.group(1) or m.group(2), 16)), text)


def delimiter(pattern):
    for d in "/!#%@,;~":
        if d not in pattern:
            return d
    raise ValueError(pattern)


def pcre2test(rows):
    """[(pattern, options, subject)] -> [[(index, value, [groups])]] per row."""
    script = ""
    for pattern, options, subject in rows:
        d = delimiter(pattern)
        modifiers = ",".join(["aftertext"] + (["caseless"] if "i" in options else [])
                             + (["multiline"] if "m" in options else []) + (["global"] if "g" in options else []))
        script += "%s%s%s%s\n    %s\n\n" % (d, pattern, d, modifiers, escape_subject(subject))
    with tempfile.NamedTemporaryFile("w", suffix=".txt") as f:
        f.write(script)
        f.flush()
        output = subprocess.run(["pcre2test", f.name], capture_output=True, text=True, check=True).stdout
    # One block per row, blank lines between: the pattern, the subject as
    # read, then " 0: match", " 0+ text after it", " n: group" lines.
    lines = output.split("\n")
    if lines and lines[0].startswith("PCRE2 version"):
        lines = lines[1:]
    blocks = [block.split("\n") for block in "\n".join(lines).strip("\n").split("\n\n")]
    if len(blocks) != len(rows):
        raise SystemExit("pcre2test answered %d blocks for %d rows" % (len(blocks), len(rows)))
    results = []
    for block in blocks:
        matches = []
        for line in block[2:]:
            found = re.match(r"^ *(\d+)([:+]) ?(.*)$", line)
            if not found:
                continue
            number, kind, text = int(found.group(1)), found.group(2), unescape(found.group(3))
            if number == 0 and kind == ":":
                matches.append([text, [], None])
            elif number == 0:
                matches[-1][2] = text
            else:
                matches[-1][1].append(None if text == "<unset>" else text)
        results.append(matches)
    rows_out = []
    for (pattern, options, subject), matches in zip(rows, results):
        found = []
        for value, groups, after in matches:
            index = len(subject) - len(after) - len(value)
            found.append((index, value, [g or "" for g in groups]))
        rows_out.append(found)
    return rows_out


def python_re(pattern, options, subject):
    flags = (re.I if "i" in options else 0) | (re.M if "m" in options else 0)
    if "g" in options:
        matches = re.finditer(pattern, subject, flags)
    else:
        matches = filter(None, [re.search(pattern, subject, flags)])
    found = []
    for m in matches:
        groups = list(m.groups())
        while groups and groups[-1] is None:
            groups.pop()
        found.append((m.start(), m.group(0), [g or "" for g in groups]))
    return found


def hexed(text):
    return text.encode("ascii").hex() if text else "-"


def main():
    rows = [(p, "", s) for p, subjects in PATTERNS for s in subjects]
    rows += [(p, o, s) for p, o, subjects in OPTION_ROWS for s in subjects]
    expected = pcre2test(rows)
    kept = 0
    with open(sys.argv[1], "w") as out:
        for (pattern, options, subject), matches in zip(rows, expected):
            other = python_re(pattern, options, subject)
            if matches != other:
                print("dropped, the oracles disagree: %r on %r (%s): pcre2test %r, re %r"
                      % (pattern, subject, options, matches, other))
                continue
            if "g" in options and any(value == "" for _, value, _ in matches):
                print("dropped, an empty match with g: %r on %r" % (pattern, subject))
                continue
            out.write("R %s %s %s %d\n" % (options or "-", hexed(pattern), hexed(subject), len(matches)))
            for index, value, groups in matches:
                out.write("M %d %d %s %d%s\n" % (index, len(value), hexed(value), len(groups),
                                                  "".join(" " + hexed(g) for g in groups)))
            kept += 1
    print("%d rows of %d kept" % (kept, len(rows)))


if __name__ == "__main__":
    main()
