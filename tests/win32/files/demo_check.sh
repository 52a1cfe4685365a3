#!/bin/bash
# The bundled demo as its user runs it: the runtime from the build folder
# with the packed demo in build/Resources, a fresh data folder, a frame
# count on the command line and the frame capture on, twice, so that the
# second run shows the frames are a function of the frame number alone.
# Its frames are checked against the reference rasteriser's frames of
# the same numbers (FRAME_CHECK, a program of the build machine); a
# failing frame's picture lands in DIFFERENCES. Judged by the Windows-test
# convention: PASS/FAIL lines, status 77 when all passed.
# Usage: demo_check.sh GRYLHOLD GREETING_FILE FRAME_CHECK DIFFERENCES [EMULATOR...]
set -u
RUNTIME=$1
GREETING=$2
FRAME_CHECK=$3
DIFFERENCES=$4
shift 4
WORK=$(mktemp -d /tmp/qin-demo-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
FRAMES=8
# The frames checked against the rasteriser's: every one.
CHECKED=$(seq 0 $((FRAMES - 1)))
env XDG_DATA_HOME="$WORK" QIN_CAPTURE_FRAMES="$WORK/frames" "$@" "$RUNTIME" $FRAMES >"$WORK/console" 2>&1
status=$?
env XDG_DATA_HOME="$WORK/again" QIN_CAPTURE_FRAMES="$WORK/again-frames" "$@" "$RUNTIME" $FRAMES \
    >"$WORK/again-console" 2>&1
again=$?
LOG="$WORK/Grylhold/Logs/qin.txt"
failed=0
check() {
    if eval "$2"; then echo "PASS $1"; else echo "FAIL $1: $3"; failed=1; fi
}
check demo-exit-status '[ "$status" -eq 0 ]' "status $status; $(cat "$WORK/console")"
check demo-read-from-archive "grep -qE 'Game stdout/err: Read [0-9]+ bytes from data.greeting.txt: Welcome to Grylhold\.\$' '$LOG'" \
    "no greeting in the log"
check demo-save-redirected "cmp -s '$GREETING' '$WORK/Grylhold/DataChanges/save/demo.sav'" \
    "save\\demo.sav is not in the redirection folder"
check demo-frames-reported "grep -qF 'Game stdout/err: Showed $FRAMES frames' '$LOG'" \
    "no frame report in the log: $(bash "$(dirname "$0")/../../../tools/game_output.sh" "$LOG" 2>/dev/null | tail -3)"
check demo-second-run "[ \"\$again\" -eq 0 ]" "status $again; $(cat "$WORK/again-console")"
python3 "$(dirname "$0")/demo_frames.py" "$WORK/frames" $FRAMES "$WORK/again-frames" || failed=1
mkdir -p "$DIFFERENCES"
"$FRAME_CHECK" --demo "$WORK/frames" "$DIFFERENCES" $CHECKED || failed=1
exit $((failed ? 1 : 77))
