#!/bin/bash
# An executable importing a function an emulated DLL does not offer: it
# starts, and the call ends the process with a failure status, an alert and
# a log line that name the DLL and the function.
# Usage: missingfunction_test.sh RUN_PACKED RUN_PACKED_ARGUMENTS...
set -u
KEPT=$(mktemp -d /tmp/qin-missingfunction-XXXXXX)
trap 'rm -rf "$KEPT"' EXIT
cat >"$KEPT/keep_log.sh" <<KEEP
cp "\$1/user/Grylhold/Logs/qin.txt" "$KEPT/qin.txt"
KEEP
output=$(QIN_AFTER_RUN="$KEPT/keep_log.sh" bash "$@" 2>&1)
status=$?
printf '%s\n' "$output"
failed=0
fail() { echo "FAIL $1"; failed=1; }

named="The game called VerNoSuchThingA of version.dll, a function this runtime does not offer."
[ "$status" -ne 0 ] && [ "$status" -ne 77 ] && [ "$status" -ne 78 ] || fail "exit-status: $status, expected a failure"
grep -q "calling the missing function" <<<"$output" || fail "started: the entry point did not run"
grep -qx "Missing function" <<<"$output" && grep -qF "$named" <<<"$output" || fail "alert: no alert naming the function"
grep -qF "the game called VerNoSuchThingA of version.dll" "$KEPT/qin.txt" 2>/dev/null ||
    fail "log-line: no log line naming the function"
! grep -q "Unhandled exception" "$KEPT/qin.txt" 2>/dev/null || fail "no-fault: a fault was logged"
[ $failed -eq 0 ] && echo "PASS missingfunction named"
exit $failed
