#!/bin/bash
# An executable importing a game DLL the archive lacks: the runtime refuses
# it with one report naming the DLL and the executable, its entry point
# never runs, and the process ends with a failure status.
# Usage: missingdll_test.sh RUN_PACKED RUN_PACKED_ARGUMENTS...
set -u
KEPT=$(mktemp -d /tmp/qin-missingdll-XXXXXX)
trap 'rm -rf "$KEPT"' EXIT
# The log of the run, kept past run_packed.sh's clean-up.
cat >"$KEPT/keep_log.sh" <<KEEP
cp "\$1/user/Grylhold/Logs/qin.txt" "$KEPT/qin.txt"
KEEP
output=$(QIN_AFTER_RUN="$KEPT/keep_log.sh" bash "$@" 2>&1)
status=$?
printf '%s\n' "$output"
failed=0
fail() { echo "FAIL $1"; failed=1; }

report="The DLL 'absentdll.dll' that 'missingdll.exe' imports cannot be loaded."
[ "$status" -ne 0 ] && [ "$status" -ne 77 ] || fail "exit-status: $status, expected a failure"
[ "$(grep -cF "$report" "$KEPT/qin.txt" 2>/dev/null)" = 1 ] || fail "one-report: '$report' not logged once"
! grep -q "entry point ran" <<<"$output" || fail "entry-never-ran: the entry point ran"
! grep -q "Unhandled exception" "$KEPT/qin.txt" 2>/dev/null || fail "no-fault: a fault was logged"
[ $failed -eq 0 ] && echo "PASS missingdll refused"
exit $failed
