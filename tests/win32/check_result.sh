#!/bin/bash
# Runs a Windows test program (through the runtime) and judges it by the
# shared convention: one "PASS name" or "FAIL name: detail" line per check
# on its standard output, exit status 77 when every check passed. It passes
# only on status 77 with no FAIL line; status 0 never counts, since a
# program that ended early (or a runtime that exited cleanly without running
# it) must not look like success.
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
echo "check_result: $passes checks passed"
