#!/bin/bash
# Runs a Windows program the way a game runs: packed (with a data folder,
# when given) into a game folder's Resources/Data/gryl.zafs beside a link to
# the runtime, with a fresh data folder. Prints the game's standard output
# (which the runtime logs) and exits with the runtime's status.
# With QIN_AFTER_RUN set, that script is then run with the work folder (the
# game folder, and the user's data folder "user") and judged the same way.
# Files named with --beside (a game's DLLs) are packed next to the program.
# Usage: run_packed.sh GRYLHOLD ZAFS_PACK KEY_FILE PROGRAM.exe [DATA_FOLDER]
#        [--beside FILE]... [-- EMULATOR...]
set -u
RUNTIME=$(realpath "$1")
PACK=$2
KEY=$3
PROGRAM=$4
shift 4
DATA_SOURCE=
if [ $# -gt 0 ] && [ "$1" != -- ] && [ "$1" != --beside ]; then
    DATA_SOURCE=$1
    shift
fi
BESIDE=()
while [ "${1:-}" = --beside ]; do
    BESIDE+=("$2")
    shift 2
done
[ "${1:-}" = -- ] && shift
EMULATOR=("$@")

WORK=$(mktemp -d /tmp/qin-packed-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/input" "$WORK/game/Resources/Data" "$WORK/user"
cp "$PROGRAM" "${BESIDE[@]}" "$WORK/input/"
[ -n "$DATA_SOURCE" ] && cp -r "$DATA_SOURCE" "$WORK/input/"
"$PACK" --key-file "$KEY" --interval 4 --exec "$(basename "$PROGRAM")" \
    -o "$WORK/game/Resources/Data/gryl.zafs" "$WORK/input" >/dev/null || exit 1
ln -s "$RUNTIME" "$WORK/game/grylhold"
(cd "$WORK" && env XDG_DATA_HOME="$WORK/user" "${EMULATOR[@]}" "$WORK/game/grylhold" >"$WORK/console" 2>&1)
status=$?
bash "$(dirname "$0")/../../tools/game_output.sh" "$WORK/user/Grylhold/Logs/qin.txt"
if [ -n "${QIN_AFTER_RUN:-}" ]; then
    bash "$QIN_AFTER_RUN" "$WORK" || { [ "$status" -eq 77 ] && status=1; }
fi
if [ "$status" -ne 77 ]; then
    echo "runtime ended with status $status; its errors:"
    grep -F '][E]: ' "$WORK/user/Grylhold/Logs/qin.txt" 2>/dev/null | tail -20
    cat "$WORK/console"
fi
exit $status
