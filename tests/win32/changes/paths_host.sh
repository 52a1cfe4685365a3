#!/bin/bash
# After paths.exe: the free space it reported against df of the game data
# folder, devices that never became files, and the name a trailing dot
# made. Usage: paths_host.sh WORK_FOLDER
set -u
GAME_DATA="$1/user/Grylhold"
CHANGES="$GAME_DATA/DataChanges"
failed=0
check() {
    if eval "$2"; then echo "PASS $1"; else echo "FAIL $1: $3"; failed=1; fi
}
read -r free total <"$GAME_DATA/SavedGames/diskfree.txt"
read -r dfTotal dfFree <<<"$(df -B1 --output=size,avail "$GAME_DATA" | tail -1)"
within() { python3 -c "import sys; a, b = int(sys.argv[1]), int(sys.argv[2]); sys.exit(abs(a - b) > b / 100)" "$1" "$2"; }
check host-disk-total "within '$total' '$dfTotal'" "runtime $total, df $dfTotal"
check host-disk-free "within '$free' '$dfFree'" "runtime $free, df $dfFree"
check host-no-device-files "[ -z \"\$(find '$GAME_DATA' -iname 'con*' -o -iname 'prn*' -o -iname 'aux*' -o -iname 'com1*' -o -iname 'lpt3*' -o -iname 'nul*')\" ]" \
    "$(find "$GAME_DATA" -iname 'con*' -o -iname 'nul*')"
check host-trailing-dot-dropped "[ -f '$CHANGES/Data/tdot.sav' ] && [ ! -e '$CHANGES/Data/tdot.sav.' ]" \
    "$(ls -a "$CHANGES/Data")"
exit $failed
