#!/bin/bash
# wndfault.exe faults in a window procedure with no handler of its own:
# the runtime ends with the exception code's low byte (5) and logs the
# unhandled exception. run_packed.sh and its arguments follow.
# Usage: fault_test.sh run_packed.sh ARGUMENTS...
set -u
export QIN_AFTER_RUN
QIN_AFTER_RUN=$(mktemp /tmp/qin-fault-check-XXXXXX)
trap 'rm -f "$QIN_AFTER_RUN"' EXIT
cat >"$QIN_AFTER_RUN" <<'CHECK'
LOG="$1/user/Grylhold/Logs/qin.txt"
if grep -qF "Unhandled exception - code 0xc0000005" "$LOG"; then
    echo "PASS fault-logged"
else
    echo "FAIL fault-logged: no unhandled-exception line in the log"
    exit 1
fi
CHECK
output=$(bash "$@" 2>&1)
status=$?
printf '%s\n' "$output"
failed=0
if [ "$status" -eq 5 ]; then
    echo "PASS ends-with-the-exception-code"
else
    echo "FAIL ends-with-the-exception-code: status $status"
    failed=1
fi
if grep -q "still running" <<<"$output"; then
    echo "FAIL stops-at-the-fault: the program went on"
    failed=1
fi
grep -q "^FAIL" <<<"$output" && failed=1
[ $failed -eq 0 ] && exit 77
exit 1
