#!/bin/bash
# After a window program: its "MSG" lines (standard output, kept in the
# runtime's log) equal the golden log, and what the test driver recorded
# equals the golden records when there are some.
# Usage: check_log.sh WORK_FOLDER (QIN_GOLDEN_LOG, QIN_GOLDEN_RECORDS name the
# files; "-" for either skips its comparison)
set -u
WORK=$1
HERE=$(dirname "$(realpath "$0")")
failed=0
actual="$WORK/msg.log"
if [ "${QIN_GOLDEN_LOG:--}" != - ]; then
    bash "$HERE/../../../tools/game_output.sh" "$WORK/user/Grylhold/Logs/qin.txt" | grep '^MSG ' >"$actual"
    if diff -u "$QIN_GOLDEN_LOG" "$actual" >"$WORK/msg.diff"; then
        echo "PASS message-log-is-golden"
    else
        echo "FAIL message-log-is-golden: the log differs from $(basename "$QIN_GOLDEN_LOG"):"
        cat "$WORK/msg.diff"
        failed=1
    fi
fi
if [ "${QIN_GOLDEN_RECORDS:--}" != - ]; then
    if diff -u "$QIN_GOLDEN_RECORDS" "$WORK/output/records.txt" >"$WORK/records.diff" 2>&1; then
        echo "PASS driver-records-are-golden"
    else
        echo "FAIL driver-records-are-golden: the records differ from $(basename "$QIN_GOLDEN_RECORDS"):"
        cat "$WORK/records.diff"
        failed=1
    fi
fi
exit $failed
