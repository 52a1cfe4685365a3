#!/bin/bash
# After the registry program's second run: the store, read with python's
# plistlib, has the shape stores keep and the bytes the program wrote;
# one processor key per processor; the documents folder; the store private
# to the user; no temporary left; the user name the login name.
# Usage: host_check.sh WORK_FOLDER
set -u
HERE=$(dirname "$0")
GAME="$1/user/Grylhold"
STORE="$GAME/com.tarnwell.QinRegistry.plist"
failed=0
check() {
    if eval "$2"; then echo "PASS $1"; else echo "FAIL $1: $3"; failed=1; fi
}
# Prints the hex bytes of a value's data, or MISSING.
value() {
    python3 - "$STORE" "$@" <<'PY'
import plistlib, sys
node = plistlib.load(open(sys.argv[1], "rb"))
*keys, name = sys.argv[2:]
for key in keys:
    node = node.get("Qin_KEY_" + key.lower(), {})
record = node.get("Qin_VALUE_" + name.lower())
print(record["Qin_Data"].hex(" ") if record else "MISSING")
PY
}

check host-store-shape "python3 '$HERE/store_shape.py' '$STORE'" "$(python3 "$HERE/store_shape.py" "$STORE" 2>&1 | head -5)"
GAME_KEY=(HKEY_CURRENT_USER Software TestCo Game)
check host-narrow-sz-bytes "[ \"$(value "${GAME_KEY[@]}" NameA)\" = '61 00 62 00 63 00 00 00' ]" \
    "NameA holds $(value "${GAME_KEY[@]}" NameA)"
check host-dword-bytes "[ \"$(value "${GAME_KEY[@]}" Count)\" = '64 00 00 00' ]" "Count holds $(value "${GAME_KEY[@]}" Count)"
processors=$(python3 - "$STORE" <<'PY'
import plistlib, sys
node = plistlib.load(open(sys.argv[1], "rb"))
for key in ["HKEY_LOCAL_MACHINE", "Hardware", "Description", "System", "CentralProcessor"]:
    node = node.get("Qin_KEY_" + key.lower(), {})
print(sum(1 for entry in node if entry.startswith("Qin_KEY_")))
PY
)
online=$(getconf _NPROCESSORS_ONLN)
check host-one-key-per-processor "[ '$processors' = '$online' ]" "$processors processor keys for $online processors"
expected=$(printf 'C:%s/GameDocuments' "$GAME" | tr / '\\' | python3 -c 'import sys; print((sys.stdin.read() + "\0").encode("utf-16-le").hex(" "))')
personal=$(value HKEY_CURRENT_USER Software Microsoft Windows CurrentVersion Explorer "Shell Folders" Personal)
check host-personal-folder "[ \"$personal\" = \"$expected\" ]" "Personal holds $personal"
check host-store-private "[ \"\$(stat -c %a '$STORE')\" = 600 ]" "mode $(stat -c %a "$STORE")"
check host-no-temporary "[ -z \"\$(find '$GAME' -maxdepth 1 -name '*.tmp-*')\" ]" "$(find "$GAME" -maxdepth 1 -name '*.tmp-*')"
check host-no-damaged-copy "[ -z \"\$(find '$GAME' -maxdepth 1 -name '*.corrupt*')\" ]" "a sound store was moved aside"
check host-second-run "[ -f '$GAME/DataChanges/registry-run2.txt' ]" "the second run did not finish"
check host-user-name "[ \"\$(cat '$GAME/DataChanges/username.txt' 2>/dev/null)\" = \"\$(id -un)\" ]" \
    "GetUserNameA gave '$(cat "$GAME/DataChanges/username.txt" 2>/dev/null)', the login name is '$(id -un)'"
exit $failed
