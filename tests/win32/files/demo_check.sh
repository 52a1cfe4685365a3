#!/bin/bash
# The bundled demo as its user runs it: the runtime from the build folder
# with the packed demo in build/Resources, a fresh data folder, a frame
# count on the command line and the frame capture on. Judged by the
# Windows-test convention: PASS/FAIL lines, status 77 when all passed.
# Usage: demo_check.sh GRYLHOLD GREETING_FILE [EMULATOR...]
set -u
RUNTIME=$1
GREETING=$2
shift 2
WORK=$(mktemp -d /tmp/qin-demo-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
FRAMES=6
env XDG_DATA_HOME="$WORK" QIN_CAPTURE_FRAMES="$WORK/frames" "$@" "$RUNTIME" $FRAMES >"$WORK/console" 2>&1
status=$?
LOG="$WORK/Grylhold/Logs/qin.txt"
failed=0
check() {
    if eval "$2"; then echo "PASS $1"; else echo "FAIL $1: $3"; failed=1; fi
}
check demo-exit-status '[ "$status" -eq 0 ]' "status $status; $(cat "$WORK/console")"
check demo-read-from-archive "grep -qF 'Game stdout/err: Welcome to Grylhold.' '$LOG'" "no greeting in the log"
check demo-save-redirected "cmp -s '$GREETING' '$WORK/Grylhold/DataChanges/save/demo.sav'" \
    "save\\demo.sav is not in the redirection folder"
check demo-frames-reported "grep -qF 'Game stdout/err: Showed $FRAMES frames' '$LOG'" "no frame report in the log"
python3 "$(dirname "$0")/demo_frames.py" "$WORK/frames" $FRAMES || failed=1
exit $((failed ? 1 : 77))
