#!/usr/bin/env python3
"""Damaged executables under the runtime.

Mutates an intact image (TLS template and zero-fill sizes, section flags,
entry point, an import by ordinal 0, random header bytes), packs each image
as the game and runs it. Every image must be refused ("This is not a valid
Win32 application" or the loader's report) or run; none may fault in the
runtime's own code (above 2 GB), hang, or take memory on a header field's
word. The intact image must run and pass its own checks. Prints one
"PASS name" or "FAIL name: detail" line per image and exits 77 when all
passed.

Usage: damaged_images.py --runtime GRYLHOLD --pack ZAFS_PACK --key KEY_FILE
       --base IMAGE.exe [--seed N] [--random N] [--jobs N] [-- EMULATOR...]
"""
import argparse
import concurrent.futures
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time

# Seconds one image may take before it counts as hung.
HANG_SECONDS = 120
# Memory a damaged image may take beyond the intact one's run.
EXTRA_MEMORY_KB = 64 * 1024
# Where the runtime's own code lives: Windows code has the low 2 GB.
RUNTIME_CODE_START = 0x80000000
# What the runtime says when it refuses an image: the start-up alerts and
# the loader's report of imports it cannot bind.
REFUSALS = ("This is not a valid Win32 application", "Qin cannot run this executable", "Unsupported functions:")


class Image:
    """The parts of a PE image the mutations touch, read from its headers."""

    def __init__(self, data):
        self.data = bytes(data)
        self.nt = self.dword(0x3C)
        self.optional_size = self.word(self.nt + 0x14)
        self.section_table = self.nt + 0x18 + self.optional_size
        self.sections = []
        for i in range(self.word(self.nt + 6)):
            at = self.section_table + 40 * i
            name = self.data[at:at + 8].rstrip(b"\0").decode("latin-1")
            self.sections.append({
                "name": name, "header": at,
                "virtual_size": self.dword(at + 8), "rva": self.dword(at + 12),
                "raw_size": self.dword(at + 16), "raw_offset": self.dword(at + 20),
            })
        self.headers_end = self.section_table + 40 * len(self.sections)
        self.image_base = self.dword(self.nt + 0x34)

    def word(self, at):
        return struct.unpack_from("<H", self.data, at)[0]

    def dword(self, at):
        return struct.unpack_from("<I", self.data, at)[0]

    def directory(self, index):
        return self.dword(self.nt + 0x78 + 8 * index)

    def offset_of(self, rva):
        for section in self.sections:
            if section["rva"] <= rva < section["rva"] + section["raw_size"]:
                return section["raw_offset"] + rva - section["rva"]
        raise ValueError("rva 0x%x has no file bytes" % rva)

    def image_size(self):
        return max(s["rva"] + (s["virtual_size"] or s["raw_size"]) for s in self.sections)

    def tls_field(self, index):
        """The file offset of a TLS directory field (0 template start, 1
        template end, 2 index, 3 callbacks, 4 zero fill)."""
        return self.offset_of(self.directory(9)) + 4 * index

    def import_entries_by_ordinal(self):
        """File offsets of the lookup and address entries of every import
        by ordinal."""
        found = []
        at = self.offset_of(self.directory(1))
        while True:
            lookup, _, _, name, address = struct.unpack_from("<5I", self.data, at)
            if name == 0:
                return found
            table = lookup or address
            for i in range(0x10000):
                entry = self.dword(self.offset_of(table) + 4 * i)
                if entry == 0:
                    break
                if entry & 0x80000000:
                    found.append((self.offset_of(table) + 4 * i, self.offset_of(address) + 4 * i))
            at += 20


def patched(data, *changes):
    out = bytearray(data)
    for at, value in changes:
        struct.pack_into("<I", out, at, value & 0xFFFFFFFF)
    return bytes(out)


def mutations(base, seed, random_count):
    """(name, bytes, expectation) for every image: "runs", "refused" or
    "either"."""
    image = Image(base)
    yield "intact", base, "runs"

    start = image.dword(image.tls_field(0))
    zero_fill = image.tls_field(4)
    yield "tls-zero-fill-4gb", patched(base, (zero_fill, 0xFFFFFFFF)), "refused"
    yield "tls-zero-fill-1.8gb", patched(base, (zero_fill, 0x73000000)), "refused"
    yield "tls-template-256mb", patched(base, (image.tls_field(1), start + 0x10000000)), "refused"
    yield "tls-template-ends-before-start", patched(base, (image.tls_field(1), start - 4)), "refused"
    yield "tls-callbacks-outside", patched(base, (image.tls_field(3), 0x7FFF0000)), "refused"
    yield "tls-index-outside", patched(base, (image.tls_field(2), 0x10)), "refused"

    for section in image.sections:
        for flags in (0x00000000, 0x20000000, 0x40000000, 0x80000000):
            characteristics = section["header"] + 36
            kept = image.dword(characteristics) & 0x1FFFFFFF
            name = "section-%s-flags-%08x" % (section["name"].lstrip("."), flags)
            yield name, patched(base, (characteristics, kept | flags)), "either"

    entry = image.nt + 0x28
    yield "entry-past-image", patched(base, (entry, image.image_size() + 0x100)), "refused"
    yield "entry-at-top", patched(base, (entry, 0xFFFFFFF0)), "refused"
    yield "entry-zero", patched(base, (entry, 0)), "refused"

    by_ordinal = image.import_entries_by_ordinal()
    lookup, address = by_ordinal[0]
    yield "import-by-ordinal-0", patched(base, (lookup, 0x80000000), (address, 0x80000000)), "refused"

    rng = random.Random(seed)
    tls_fields = [image.tls_field(i) for i in range(5)]
    for i in range(random_count):
        out = bytearray(base)
        kind = i % 3
        if kind == 0:
            for _ in range(rng.randint(1, 8)):
                out[rng.randrange(0, image.headers_end)] = rng.randrange(256)
            name = "random-header-bytes-%d" % i
        elif kind == 1:
            struct.pack_into("<I", out, rng.choice(tls_fields), rng.getrandbits(32))
            name = "random-tls-field-%d" % i
        else:
            section = rng.choice(image.sections)
            struct.pack_into("<I", out, section["header"] + rng.choice((8, 12, 16, 20, 36)), rng.getrandbits(32))
            name = "random-section-field-%d" % i
        yield name, bytes(out), "either"


def run(arguments, name, data):
    """Packs the image as the game and runs the runtime on it: (status or
    None when hung, signal or None, peak memory in KB, log, console)."""
    work = tempfile.mkdtemp(prefix="qin-damaged-")
    try:
        source = os.path.join(work, "input")
        game_data = os.path.join(work, "game", "Resources", "Data")
        os.makedirs(source)
        os.makedirs(game_data)
        os.makedirs(os.path.join(work, "user"))
        with open(os.path.join(source, "damaged.exe"), "wb") as out:
            out.write(data)
        subprocess.run([arguments.pack, "--key-file", arguments.key, "--interval", "4", "--exec", "damaged.exe",
                        "-o", os.path.join(game_data, "gryl.zafs"), source],
                       check=True, stdout=subprocess.DEVNULL)
        runtime = os.path.join(work, "game", "grylhold")
        os.symlink(os.path.realpath(arguments.runtime), runtime)
        environment = dict(os.environ, XDG_DATA_HOME=os.path.join(work, "user"),
                           SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy")
        console_path = os.path.join(work, "console")
        with open(console_path, "wb") as console:
            process = subprocess.Popen(arguments.emulator + [runtime], cwd=work, env=environment,
                                       stdout=console, stderr=subprocess.STDOUT, start_new_session=True)
            deadline = time.monotonic() + HANG_SECONDS
            status = signal = None
            peak = 0
            while True:
                pid, wait_status, usage = os.wait4(process.pid, os.WNOHANG)
                if pid:
                    peak = usage.ru_maxrss
                    if os.WIFSIGNALED(wait_status):
                        signal = os.WTERMSIG(wait_status)
                    else:
                        status = os.WEXITSTATUS(wait_status)
                    break
                if time.monotonic() > deadline:
                    os.killpg(process.pid, 9)
                    os.wait4(process.pid, 0)
                    break
                time.sleep(0.05)
            process.returncode = 0
        log_path = os.path.join(work, "user", "Grylhold", "Logs", "qin.txt")
        log = open(log_path, errors="replace").read() if os.path.exists(log_path) else ""
        console_text = open(console_path, errors="replace").read()
        return status, signal, peak, log, console_text
    finally:
        shutil.rmtree(work, ignore_errors=True)


def judge(name, expectation, outcome, memory_limit):
    status, signal, peak, log, console = outcome
    if status is None and signal is None:
        return "FAIL %s: no end within %d s" % (name, HANG_SECONDS)
    if signal is not None:
        return "FAIL %s: the runtime died of signal %d; console: %s" % (name, signal, console.strip()[-300:])
    for match in re.finditer(r"Unhandled exception - code (0x[0-9a-f]+), flags 0x[0-9a-f]+, address (0x[0-9a-f]+)", log):
        if int(match.group(2), 16) >= RUNTIME_CODE_START:
            return "FAIL %s: fault in the runtime's code, code %s at %s" % (name, match.group(1), match.group(2))
    if memory_limit is not None and peak > memory_limit:
        return "FAIL %s: took %d KB at its peak, beyond %d KB" % (name, peak, memory_limit)
    refused = status not in (0, 77) and any(text in log or text in console for text in REFUSALS)
    if expectation == "runs" and status != 77:
        return "FAIL %s: the intact image ended with status %d; console: %s" % (name, status, console.strip()[-300:])
    if expectation == "refused" and not refused:
        return "FAIL %s: not refused (status %d)" % (name, status)
    errors = re.findall(r"\]\[E\]: (.*)", log)
    last_error = "; last error: " + errors[-1][:160] if errors and status != 77 else ""
    return "PASS %s: %s (status %d, %d KB)%s" % (name, "refused" if refused else "ran", status, peak, last_error)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runtime", required=True)
    parser.add_argument("--pack", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--base", required=True)
    parser.add_argument("--seed", type=int, default=15)
    parser.add_argument("--random", type=int, default=36)
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("emulator", nargs="*")
    arguments = parser.parse_args()

    with open(arguments.base, "rb") as base_file:
        base = base_file.read()
    images = list(mutations(base, arguments.seed, arguments.random))
    name, data, expectation = images[0]
    intact = run(arguments, name, data)
    print(judge(name, expectation, intact, None), flush=True)
    memory_limit = intact[2] + EXTRA_MEMORY_KB
    failed = intact[0] != 77
    with concurrent.futures.ThreadPoolExecutor(max_workers=arguments.jobs) as pool:
        outcomes = pool.map(lambda image: (image, run(arguments, image[0], image[1])), images[1:])
        for (name, _, expectation), outcome in outcomes:
            verdict = judge(name, expectation, outcome, memory_limit)
            failed = failed or verdict.startswith("FAIL")
            print(verdict, flush=True)
    return 1 if failed else 77


if __name__ == "__main__":
    sys.exit(main())
