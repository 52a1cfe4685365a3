#!/bin/bash
# After the changes program's runs: what the host holds. Usage:
# host_changes.sh WORK_FOLDER
set -u
WORK=$1
HERE=$(cd "$(dirname "$0")" && pwd)
GAME_DATA="$WORK/user/Grylhold"
CHANGES="$GAME_DATA/DataChanges"
failed=0
check() {
    if eval "$2"; then echo "PASS $1"; else echo "FAIL $1: $3"; failed=1; fi
}
expected=$(mktemp)
dump=$(mktemp)
trap 'rm -f "$expected" "$dump"' EXIT
printf 'volume=3\r\nmusic=on\r\nname=Heroine\r\n' >"$expected"
check host-archived-appended "cmp -s '$expected' '$CHANGES/Data/settings.txt'" \
    "$(od -c "$CHANGES/Data/settings.txt" 2>&1 | head -4)"
check host-game-unchanged "(cd '$WORK/game' && sha256sum --quiet -c '$WORK/game.sums')" \
    "$(cd "$WORK/game" && sha256sum --quiet -c "$WORK/game.sums" 2>&1 | head -5)"
check host-no-unfinished-copies "[ -z \"\$(find '$WORK/user' -name '*.qin-new')\" ]" \
    "$(find "$WORK/user" -name '*.qin-new')"
check host-no-device-files "[ ! -e '$CHANGES/CON' ] && [ ! -e '$CHANGES/Data/con.txt' ]" "a device became a file"

python3 "$HERE/zafsdb_dump.py" "$GAME_DATA/ZAFS_registry.zafsdb" >"$dump" 2>&1
has() { grep -qx -- "$1" "$dump"; }
check host-db-deleted-archived "has 'data/deleteme.txt deleted'" "$(cat "$dump")"
check host-db-deleted-folder "has 'data/oldfolder deleted'" "$(cat "$dump")"
check host-db-deleted-loose "has 'data/loosedel.txt deleted'" "$(cat "$dump")"
check host-db-moved-source "has 'data/movesrc deleted'" "$(cat "$dump")"
check host-db-recreated-keeps-old-hidden "has 'data/recreate/x.txt deleted'" "$(cat "$dump")"
check host-db-hidden-and-creation \
    "has 'data/stamp.dat attributes=0x2 creation=126227808000000000'" "$(cat "$dump")"
check host-db-readonly-cleared "grep -q '^data/readonly.cfg creation=' '$dump'" "$(cat "$dump")"
exit $failed
