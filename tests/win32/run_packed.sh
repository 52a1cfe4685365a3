#!/bin/bash
# Runs a Windows program the way a game runs: packed (with a data folder,
# when given) into a game folder's Resources/Data/gryl.zafs beside a link to
# the runtime, with a fresh data folder. Prints the game's standard output
# (which the runtime logs) and exits with the runtime's status.
# Files named with --beside (a game's DLLs) are packed next to the program;
# the contents of a --loose folder are copied beside the packs, read-only,
# as loose files of an installed game. With --runs N the same game and data
# folder run N times, each run judged; every run's output is printed.
# With QIN_BEFORE_RUN set, that script is run with the work folder before
# the first run (it may place files in the user's data folder "user"); with
# QIN_AFTER_RUN set, that script is run with the work folder after the last
# run and judged the same way. With QIN_TEST_SCRIPT set, the runtime's test
# driver plays that script; what it records lands in the work folder's
# "output" folder (QIN_TEST_OUTPUT), where the QIN_AFTER_RUN script reads.
# Usage: run_packed.sh GRYLHOLD ZAFS_PACK KEY_FILE PROGRAM.exe [DATA_FOLDER]
#        [--beside FILE]... [--loose FOLDER] [--runs N] [-- EMULATOR...]
set -u
RUNTIME=$(realpath "$1")
PACK=$2
KEY=$3
PROGRAM=$4
shift 4
DATA_SOURCE=
if [ $# -gt 0 ] && [ "$1" != -- ] && [[ $1 != --* ]]; then
    DATA_SOURCE=$1
    shift
fi
BESIDE=()
LOOSE=
RUNS=1
while [ $# -gt 0 ] && [ "$1" != -- ]; do
    case $1 in
    --beside) BESIDE+=("$2"); shift 2 ;;
    --loose) LOOSE=$2; shift 2 ;;
    --runs) RUNS=$2; shift 2 ;;
    *) echo "run_packed.sh: unknown option $1" >&2; exit 2 ;;
    esac
done
[ "${1:-}" = -- ] && shift
EMULATOR=("$@")

WORK=$(mktemp -d /tmp/qin-packed-XXXXXX)
trap 'chmod -R u+w "$WORK" 2>/dev/null; rm -rf "$WORK"' EXIT
DATA="$WORK/game/Resources/Data"
mkdir -p "$WORK/input" "$DATA" "$WORK/user"
cp "$PROGRAM" "${BESIDE[@]}" "$WORK/input/"
[ -n "$DATA_SOURCE" ] && cp -r "$DATA_SOURCE" "$WORK/input/"
"$PACK" --key-file "$KEY" --interval 4 --exec "$(basename "$PROGRAM")" \
    -o "$DATA/gryl.zafs" "$WORK/input" >/dev/null || exit 1
if [ -n "$LOOSE" ]; then
    cp -r "$LOOSE"/. "$DATA/"
    find "$DATA" -mindepth 1 ! -name '*.zafs' -exec chmod a-w {} +
fi
ln -s "$RUNTIME" "$WORK/game/grylhold"
if [ -n "${QIN_BEFORE_RUN:-}" ]; then
    bash "$QIN_BEFORE_RUN" "$WORK" || { echo "FAIL the script before the run: $QIN_BEFORE_RUN"; exit 1; }
fi

DRIVER=()
if [ -n "${QIN_TEST_SCRIPT:-}" ]; then
    mkdir -p "$WORK/output"
    DRIVER=(QIN_TEST_SCRIPT="$(realpath "$QIN_TEST_SCRIPT")" QIN_TEST_OUTPUT="$WORK/output")
fi

LOG="$WORK/user/Grylhold/Logs/qin.txt"
status=77
for ((run = 1; run <= RUNS; ++run)); do
    [ "$RUNS" -gt 1 ] && echo "--- run $run of $RUNS"
    (cd "$WORK" && env XDG_DATA_HOME="$WORK/user" "${DRIVER[@]}" "${EMULATOR[@]}" "$WORK/game/grylhold" >"$WORK/console" 2>&1)
    status=$?
    bash "$(dirname "$0")/../../tools/game_output.sh" "$LOG"
    [ "$status" -eq 77 ] || break
done
if [ -n "${QIN_AFTER_RUN:-}" ]; then
    bash "$QIN_AFTER_RUN" "$WORK" || { [ "$status" -eq 77 ] && status=1; }
fi
if [ "$status" -ne 77 ]; then
    echo "runtime ended with status $status; its errors:"
    grep -F '][E]: ' "$LOG" 2>/dev/null | tail -20
    cat "$WORK/console"
fi
exit $status
