#!/bin/bash
# Runs a Windows test program (through the runtime) and judges it by the
# shared convention: one "PASS name" or "FAIL name: detail" line per check
# on its standard output, exit status 77 when every check passed. It passes
# only on status 77 with no FAIL line; status 0 never counts, since a
# program that ended early (or a runtime that exited cleanly without running
# it) must not look like success. A run that could not test what it is for
# on this machine (the host lacks what it needs) says so with a line
# "SKIP name: why"; passed otherwise, it is reported as skipped (status 75,
# the SKIP_RETURN_CODE of every Windows test).
# Usage: check_result.sh COMMAND [ARGUMENTS...]
set -u
output=$("$@" 2>&1)
status=$?
printf '%s\n' "$output"
if grep -q '^FAIL ' <<<"$output"; then
    echo "check_result: a check failed (exit status $status)"
    exit 1
fi
if [ "$status" -ne 77 ]; then
    echo "check_result: exit status $status, not 77"
    exit 1
fi
passes=$(grep -c '^PASS ' <<<"$output")
if grep -q '^SKIP ' <<<"$output"; then
    echo "check_result: $passes checks passed, and the run says it was skipped"
    exit 75
fi
echo "check_result: $passes checks passed"
