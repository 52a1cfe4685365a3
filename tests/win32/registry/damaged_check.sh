#!/bin/bash
# After the damaged program: the damage was logged as an error, the store
# as placed was kept aside byte for byte (next to, never over, an earlier
# copy), and the store written since has the shape stores keep, with the
# well-formed value of a partly damaged store and without the malformed one.
# Usage: damaged_check.sh WORK_FOLDER (QIN_DAMAGED_ROW names the row)
set -u
HERE=$(dirname "$0")
ROW=$QIN_DAMAGED_ROW
GAME="$1/user/Grylhold"
STORE="$GAME/com.tarnwell.QinRegistry.plist"
failed=0
check() {
    if eval "$2"; then echo "PASS $1"; else echo "FAIL $1: $3"; failed=1; fi
}
aside="$STORE.corrupt"
if [ "$ROW" = not-xml ]; then
    aside="$STORE.corrupt.2"
    check "host-$ROW-earlier-copy-kept" "grep -qx 'an earlier damaged copy' '$STORE.corrupt'" "the earlier copy was overwritten"
fi
case $ROW in
fifo)
    check "host-$ROW-kept-aside" "[ -p '$aside' ]" "no FIFO at $aside"
    ;;
device)
    check "host-$ROW-kept-aside" "[ \"\$(readlink '$aside')\" = /dev/zero ]" "no link to the device at $aside"
    ;;
folder)
    check "host-$ROW-kept-aside" "grep -qx 'left as it was' '$aside/inside.txt'" "no folder with its file at $aside"
    ;;
*)
    check "host-$ROW-kept-aside" "cmp -s '$1/placed.plist' '$aside'" "no byte-identical copy at $aside"
    ;;
esac
check "host-$ROW-logged-as-error" "grep -q '\]\[E\]: Failed to decode' '$GAME/Logs/qin.txt'" "no error line in the log"
case $ROW in
fifo | folder | device)
    check "host-$ROW-logged-why" "grep -q '\]\[E\]: .*not a regular file' '$GAME/Logs/qin.txt'" \
        "the log does not say the store is not a regular file"
    ;;
esac
check "host-$ROW-store-shape" "python3 '$HERE/store_shape.py' '$STORE'" "$(python3 "$HERE/store_shape.py" "$STORE" 2>&1 | head -3)"
case $ROW in
type-string | control-name | deep-600) expect_good=True ;;
*) expect_good=False ;;
esac
check "host-$ROW-well-formed-kept" "python3 - '$STORE' $expect_good <<'PY'
import plistlib, sys
root = plistlib.load(open(sys.argv[1], 'rb'))
node = root['Qin_KEY_hkey_current_user']['Qin_KEY_software'].get('Qin_KEY_testco', {}).get('Qin_KEY_damaged', {})
good = node.get('Qin_VALUE_good')
assert (good is not None and good['Qin_Data'] == 'kept\0'.encode('utf-16-le')) == (sys.argv[2] == 'True')
assert 'Qin_VALUE_bad' not in node
PY" "the rewritten store kept or dropped the wrong values"
exit $failed
