#!/bin/bash
# Before the damaged program runs: the registry store of the row named by
# QIN_DAMAGED_ROW, with a copy of it as placed.plist in the work folder.
# Rows: truncated, not-xml, root-array, type-string, control-name, deep-600,
# and fifo, folder and device: something other than a file where the store
# goes (the device through a link, as only root makes device nodes).
# Usage: damaged_store.sh WORK_FOLDER
set -eu
GAME="$1/user/Grylhold"
mkdir -p "$GAME"
case $QIN_DAMAGED_ROW in
fifo)
    # Reading it would wait for a writer that never comes.
    mkfifo "$GAME/com.tarnwell.QinRegistry.plist"
    exit 0
    ;;
device)
    # Reading it would never end.
    ln -s /dev/zero "$GAME/com.tarnwell.QinRegistry.plist"
    exit 0
    ;;
folder)
    mkdir "$GAME/com.tarnwell.QinRegistry.plist"
    printf 'left as it was\n' >"$GAME/com.tarnwell.QinRegistry.plist/inside.txt"
    exit 0
    ;;
esac
python3 - "$QIN_DAMAGED_ROW" "$GAME/com.tarnwell.QinRegistry.plist" "$1/placed.plist" <<'PY'
import plistlib, sys
row, store, copy = sys.argv[1:]
sys.setrecursionlimit(20000)

def value(name, kind, data):
    return {"Qin_Type": kind, "Qin_Name": name, "Qin_Data": data}

damaged = {"Qin_Name": "Damaged", "Qin_VALUE_good": value("Good", 1, "kept\0".encode("utf-16-le"))}
software = {"Qin_Name": "Software", "Qin_KEY_testco": {"Qin_Name": "TestCo", "Qin_KEY_damaged": damaged}}
root = {"Qin_KEY_hkey_current_user": {"Qin_Name": "HKEY_CURRENT_USER", "Qin_KEY_software": software}}

if row == "type-string":
    damaged["Qin_VALUE_bad"] = value("Bad", "4", b"\x01\x00\x00\x00")
elif row == "control-name":
    damaged["Qin_VALUE_bad"] = value("Bad_CONTROL_", 4, b"\x01\x00\x00\x00")
elif row == "deep-600":
    deep = software["Qin_KEY_testco"]
    for level in range(600):
        child = {"Qin_Name": "L%d" % level}
        deep["Qin_KEY_l%d" % level] = child
        deep = child
    deep["Qin_VALUE_bottom"] = value("Bottom", 4, b"\x02\x00\x00\x00")

if row == "not-xml":
    data = b"This is no XML at all, only a line of text.\n"
elif row == "root-array":
    data = plistlib.dumps([1, 2, 3], fmt=plistlib.FMT_XML)
else:
    data = plistlib.dumps(root, fmt=plistlib.FMT_XML)
    if row == "truncated":
        data = data[: len(data) // 2]
    elif row == "control-name":
        data = data.replace(b"Bad_CONTROL_", b"bad\x01name")
open(store, "wb").write(data)
open(copy, "wb").write(data)
PY
# An earlier damaged copy is never overwritten.
if [ "$QIN_DAMAGED_ROW" = not-xml ]; then
    printf 'an earlier damaged copy\n' >"$GAME/com.tarnwell.QinRegistry.plist.corrupt"
fi
