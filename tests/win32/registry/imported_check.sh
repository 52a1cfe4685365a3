#!/bin/bash
# After the imported program: the store the runtime wrote back still holds
# what plistlib wrote, read by plistlib again, and nothing was moved aside.
# Usage: imported_check.sh WORK_FOLDER
set -u
GAME="$1/user/Grylhold"
STORE="$GAME/com.tarnwell.QinRegistry.plist"
failed=0
check() {
    if eval "$2"; then echo "PASS $1"; else echo "FAIL $1: $3"; failed=1; fi
}
check host-imported-rewritten "python3 - '$STORE' <<'PY'
import plistlib, sys
node = plistlib.load(open(sys.argv[1], 'rb'))['Qin_KEY_hkey_current_user']['Qin_KEY_software']['Qin_KEY_imported']
names = {record['Qin_Name'] for entry, record in node.items() if entry.startswith('Qin_VALUE_')}
assert names == {'', '  Two  Spaces  ', 'Blob', 'Caf\u00e9', ' '}, names
assert node['Qin_VALUE_blob']['Qin_Data'] == bytes(range(256)) * 2
assert node['Qin_KEY_']['Qin_Name'] == ''
PY" "the rewritten store lost what plistlib wrote"
check host-imported-not-moved-aside "[ -z \"\$(find '$GAME' -maxdepth 1 -name '*.corrupt*')\" ]" "a sound store was moved aside"
exit $failed
