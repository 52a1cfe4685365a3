#!/bin/bash
# closestuck.exe takes no message once the person's close request is in
# its queue: the runtime ends it after the answer time, with status 0 and
# its line in the log. run_packed.sh and its arguments follow.
# Usage: closestuck_test.sh run_packed.sh ARGUMENTS...
set -u
export QIN_AFTER_RUN
QIN_AFTER_RUN=$(mktemp /tmp/qin-closestuck-check-XXXXXX)
trap 'rm -f "$QIN_AFTER_RUN"' EXIT
cat >"$QIN_AFTER_RUN" <<'CHECK'
LOG="$1/user/Grylhold/Logs/qin.txt"
if grep -qF "Quitting: the game did not end in time" "$LOG"; then
    echo "PASS the-runtime-ended-the-game"
else
    echo "FAIL the-runtime-ended-the-game: no line of it in the log"
    exit 1
fi
CHECK
output=$(bash "$@" 2>&1)
status=$?
printf '%s\n' "$output"
failed=0
if [ "$status" -eq 0 ]; then
    echo "PASS ends-with-status-0"
else
    echo "FAIL ends-with-status-0: status $status"
    failed=1
fi
grep -q "^PASS the-request-arrived" <<<"$output" || { echo "FAIL the request never reached the game"; failed=1; }
grep -q "^FAIL" <<<"$output" && failed=1
[ $failed -eq 0 ] && exit 77
exit 1
