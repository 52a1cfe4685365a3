#!/bin/bash
# After the profile program: the bytes of the profiles it wrote, as the
# host holds them in the game data folder. Usage: host_files.sh WORK_FOLDER
set -u
CHANGES="$1/user/Grylhold/DataChanges"
SOURCE=$(dirname "$0")/data/Archived.ini
failed=0
check() {
    if eval "$2"; then echo "PASS $1"; else echo "FAIL $1: $3"; failed=1; fi
}
expected=$(mktemp)
trap 'rm -f "$expected"' EXIT
printf '[Game]\r\nName=Heroine\r\n[Keys]\r\nJump=Space\r\nFire=Ctrl\r\n' >"$expected"
check host-new-profile "cmp -s '$expected' '$CHANGES/settings.ini'" "$(od -c "$CHANGES/settings.ini" 2>&1 | head -8)"
sed 's/Width = 800 ;/Width = 1024 ;/' "$SOURCE" >"$expected"
check host-archived-profile-redirected "cmp -s '$expected' '$CHANGES/data/Archived.ini'" \
    "$(od -c "$CHANGES/data/Archived.ini" 2>&1 | head -8)"
check host-no-leftovers "[ -z \"\$(find '$CHANGES' -name '*.qin-new')\" ]" "$(find "$CHANGES" -name '*.qin-new')"
check host-missing-folder-not-made "[ ! -e '$CHANGES/nofolder' ]" "nofolder was made"
exit $failed
