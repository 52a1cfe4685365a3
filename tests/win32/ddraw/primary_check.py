#!/usr/bin/env python3
"""After objects.exe (run with QIN_LOG_LEVEL=5): between its markers it drew
20 frames of 200 sprites straight into the primary, waiting once a frame
with WaitForVerticalBlank. The log must hold exactly those 20 waits there
(no drawing call waited), the primary shown at least once and never twice
in one refresh, and Flip's waits before.
Usage: primary_check.py WORK_FOLDER"""
import os
import re
import sys


def main():
    log = os.path.join(sys.argv[1], "user/Grylhold/Logs/qin.txt")
    with open(log, encoding="utf-8", errors="replace") as text:
        lines = text.read().splitlines()
    begin = next((i for i, line in enumerate(lines) if "MARK sprites-begin" in line), None)
    end = next((i for i, line in enumerate(lines) if "MARK sprites-end" in line), None)
    failures = 0

    def check(name, ok, detail=""):
        nonlocal failures
        print(("PASS " if ok else "FAIL ") + name + ("" if ok else ": " + detail))
        failures += 0 if ok else 1

    check("markers", begin is not None and end is not None and begin < end)
    if failures:
        return 1
    region = lines[begin:end]
    waits = [line for line in region if "waiting for the vertical blank" in line]
    check("sprites-never-wait", all("(WaitForVerticalBlank)" in line for line in waits) and len(waits) == 20,
          "%d waits: %r" % (len(waits), [w for w in waits if "(WaitForVerticalBlank)" not in w][:3]))
    refreshes = [int(m.group(1)) for m in (re.search(r"presented the primary at refresh (\d+)", line)
                                           for line in lines) if m]
    check("primary-shown", len(refreshes) > 0)
    check("primary-once-a-refresh", len(refreshes) == len(set(refreshes)), "%r" % refreshes[:40])
    flips = [line for line in lines[:begin] if "waiting for the vertical blank (Flip)" in line]
    check("flips-wait", len(flips) == 3, "%d" % len(flips))
    return 1 if failures else 0


sys.exit(main())
