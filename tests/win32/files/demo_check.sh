#!/bin/bash
# The bundled demo as its user runs it: the runtime from the build folder
# with the packed demo in build/Resources, a fresh data folder. Judged by
# the Windows-test convention: PASS/FAIL lines, status 77 when all passed.
# Usage: demo_check.sh GRYLHOLD GREETING_FILE [EMULATOR...]
set -u
RUNTIME=$1
GREETING=$2
shift 2
WORK=$(mktemp -d /tmp/qin-demo-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
env XDG_DATA_HOME="$WORK" "$@" "$RUNTIME" >"$WORK/console" 2>&1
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
exit $((failed ? 1 : 77))
