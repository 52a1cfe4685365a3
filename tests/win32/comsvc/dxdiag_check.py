#!/usr/bin/env python3
"""After dxdiag.exe: the tree it printed (dxdiag.txt in the game data
folder) against the host and the runtime: the processor line names the
host's processor count, the memory line is the program's own
GlobalMemoryStatus reading in megabytes, every display names the renderer
and version the runtime logged for its OpenGL profile, and the display
memory is the configured figure (QIN_TEXTURE_MEMORY_MB).
Usage: dxdiag_check.py WORK_FOLDER"""
import os
import re
import sys

failures = 0


def check(name, ok, detail=""):
    global failures
    print(("PASS " if ok else "FAIL ") + name + ("" if ok else ": " + detail))
    failures += 0 if ok else 1


def main():
    work = sys.argv[1]
    path = os.path.join(work, "user/Grylhold/DataChanges/dxdiag.txt")
    if not os.path.exists(path):
        check("dxdiag-printed", False, "no dxdiag.txt")
        return 1
    containers = []
    properties = {}
    memory = None
    with open(path, encoding="cp1252") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if fields[0] == "memory":
                memory = int(fields[1])
            elif fields[0] == "C":
                containers.append(fields[1])
            elif fields[0] == "P":
                properties[(fields[1], fields[2])] = (int(fields[3]), fields[4])
    check("dxdiag-tree", containers[:3] == ["", "DxDiag_SystemInfo", "DxDiag_DisplayDevices"], repr(containers))
    system = {name: value for (container, name), value in properties.items() if container == "DxDiag_SystemInfo"}
    check("dxdiag-system-facts", system.get("dwDirectXVersionMajor") == (19, "9")
          and system.get("dwDirectXVersionMinor") == (19, "0")
          and system.get("szDirectXVersionLetter") == (8, "c")
          and system.get("szOSExLongEnglish") == (8, "Windows emulated by Qin Engine")
          and system.get("szDirectXVersionLongEnglish") == (8, "DirectX 9.0c (4.09.0000.0904)"), repr(system))

    processors = os.sysconf("SC_NPROCESSORS_ONLN")
    processor = system.get("szProcessorEnglish", (0, ""))[1]
    cpus = " (%d CPUs)" % processors if processors >= 2 else ""
    check("dxdiag-processor", re.fullmatch(re.escape("Intel x86" + cpus) + r", (\d+\.\d\dGHz|2\.16 GHz)", processor)
          is not None, "%r for %d processors" % (processor, processors))
    expected_memory = "%uMB RAM" % (memory >> 20) if memory is not None else None
    check("dxdiag-memory", system.get("szPhysicalMemoryEnglish") == (8, expected_memory),
          "%r, the program read %r" % (system.get("szPhysicalMemoryEnglish"), expected_memory))

    # "OpenGL <profile> profile: <version>, <renderer>, <vendor>": the
    # renderer may hold commas, the version and the vendor do not.
    logged = set()
    with open(os.path.join(work, "user/Grylhold/Logs/qin.txt"), encoding="utf-8", errors="replace") as log:
        for line in log:
            found = re.search(r"\]: OpenGL \w+ profile: (.*)$", line.rstrip("\n"))
            if found:
                parts = found.group(1).split(", ")
                logged.add((parts[0], ", ".join(parts[1:-1])))
    displays = sorted(c for c in containers if c.startswith("DxDiag_DisplayDevices."))
    check("dxdiag-displays", displays and displays[0] == "DxDiag_DisplayDevices.0", repr(displays))
    configured = "%.1f MB" % float(os.environ.get("QIN_TEXTURE_MEMORY_MB", "512"))
    for display in displays:
        facts = {name: value for (container, name), value in properties.items() if container == display}
        pair = (facts.get("szDriverVersion", (0, ""))[1], facts.get("szDescription", (0, ""))[1])
        check("dxdiag-renderer-" + display, pair in logged, "%r, the runtime logged %r" % (pair, logged))
        check("dxdiag-display-memory-" + display, facts.get("szDisplayMemoryLocalized") == (8, configured),
              "%r, configured %r" % (facts.get("szDisplayMemoryLocalized"), configured))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
