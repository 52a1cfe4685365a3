#!/bin/bash
# A program the runtime must end itself: the run ends with STATUS, the log
# holds LOG_TEXT (why it ended), the program printed each of the PASS lines
# PASSES names (space-separated, or - for none) before it was ended, and no
# FAIL line.
# run_packed.sh and its arguments follow.
# Usage: ending_test.sh STATUS LOG_TEXT PASSES run_packed.sh ARGUMENTS...
set -u
STATUS_EXPECTED=$1
export QIN_LOG_TEXT=$2
PASSES=$3
[ "$PASSES" = - ] && PASSES=
shift 3
export QIN_AFTER_RUN
QIN_AFTER_RUN=$(mktemp /tmp/qin-ending-check-XXXXXX)
trap 'rm -f "$QIN_AFTER_RUN"' EXIT
cat >"$QIN_AFTER_RUN" <<'CHECK'
if grep -qF "$QIN_LOG_TEXT" "$1/user/Grylhold/Logs/qin.txt"; then
    echo "PASS the-log-says-why"
else
    echo "FAIL the-log-says-why: no '$QIN_LOG_TEXT' in the log"
    exit 1
fi
CHECK
output=$(bash "$@" 2>&1)
status=$?
printf '%s\n' "$output"
failed=0
if [ "$status" -eq "$STATUS_EXPECTED" ]; then
    echo "PASS ends-with-status-$STATUS_EXPECTED"
else
    echo "FAIL ends-with-status-$STATUS_EXPECTED: status $status"
    failed=1
fi
for name in $PASSES; do
    if ! grep -qx "PASS $name" <<<"$output"; then
        echo "FAIL printed-$name: the program did not get that far"
        failed=1
    fi
done
grep -q "^FAIL" <<<"$output" && failed=1
[ $failed -eq 0 ] && exit 77
exit 1
