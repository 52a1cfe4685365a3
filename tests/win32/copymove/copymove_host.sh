#!/bin/bash
# After copymove.exe: every save.dat holds the new bytes on disk, no
# save.tmp and no unfinished copy remains, and ReplaceFile's backup holds
# the replaced bytes. Usage: copymove_host.sh WORK_FOLDER
set -u
GAME_DATA="$1/user/Grylhold"
CHANGES="$GAME_DATA/DataChanges/Data"
failed=0
check() {
    if eval "$2"; then echo "PASS $1"; else echo "FAIL $1: $3"; failed=1; fi
}
for save in "$CHANGES/Archived/save.dat" "$CHANGES/Redirected/save.dat" "$GAME_DATA/SavedGames/save.dat"; do
    check "host-save-$(basename "$(dirname "$save")")" "[ \"\$(cat '$save')\" = 'new bytes' ]" "$(cat "$save" 2>&1)"
done
check host-no-save-tmp "[ -z \"\$(find '$1/user' -name save.tmp)\" ]" "$(find "$1/user" -name save.tmp)"
check host-backup-old-bytes "[ \"\$(cat '$CHANGES/Replace/game.bak')\" = replacement ]" "$(cat "$CHANGES/Replace/game.bak" 2>&1)"
check host-no-unfinished-copy "[ -z \"\$(find '$1/user' -name '*.qin-new')\" ]" "$(find "$1/user" -name '*.qin-new')"
exit $failed
