#!/bin/bash
# Before the imported program runs: a registry store as python's plistlib
# writes one (sorted keys, long data wrapped over indented lines, empty
# names), then edited by hand to hold a <string/> and a character reference
# in a name. Usage: imported_store.sh WORK_FOLDER
set -eu
GAME="$1/user/Grylhold"
mkdir -p "$GAME"
python3 - "$GAME/com.tarnwell.QinRegistry.plist" <<'PY'
import plistlib, sys

def value(name, kind, data):
    return {"Qin_Type": kind, "Qin_Name": name, "Qin_Data": data}

def sz(text):
    return (text + "\0").encode("utf-16-le")

imported = {
    "Qin_Name": "Imported",
    "Qin_VALUE_": value("", 1, sz("default text")),
    "Qin_VALUE_  two  spaces  ": value("  Two  Spaces  ", 1, sz("kept as written")),
    "Qin_VALUE_blob": value("Blob", 3, bytes(range(256)) * 2),
    "Qin_VALUE_caf\u00e9": value("Caf\u00e9", 4, (1234).to_bytes(4, "little")),
    "Qin_VALUE_ ": value(" ", 4, (5).to_bytes(4, "little")),
    "Qin_KEY_": {"Qin_Name": "", "Qin_KEY_child": {"Qin_Name": "Child",
                 "Qin_VALUE_deep": value("Deep", 4, (42).to_bytes(4, "little"))}},
    "Qin_KEY_mixedcase key": {"Qin_Name": "MixedCase Key"},
}
root = {
    "Qin_KEY_hkey_current_user": {"Qin_Name": "HKEY_CURRENT_USER",
        "Qin_KEY_software": {"Qin_Name": "Software", "Qin_KEY_imported": imported}},
}
text = plistlib.dumps(root, fmt=plistlib.FMT_XML, sort_keys=True).decode("utf-8")
assert "\n\t" in text.split("<data>", 1)[1].split("</data>", 1)[0], "the data is not wrapped"
# By hand: the empty names as <string/>, the accented name as a reference.
assert "<string></string>" in text
text = text.replace("<string></string>", "<string/>")
text = text.replace("<string>Caf\u00e9</string>", "<string>Caf&#xE9;</string>")
open(sys.argv[1], "w", encoding="utf-8").write(text)
PY
