#!/bin/bash
# After gamma.exe: the case the program saw must be the one expected.
# Usage: gamma_case.sh WORK_FOLDER ("took" or "refused" in QIN_GAMMA_CASE)
set -u
LOG="$1/user/Grylhold/Logs/qin.txt"
if grep -qF "gamma: the host ${QIN_GAMMA_CASE} the ramp" "$LOG"; then
    echo "PASS gamma-case-${QIN_GAMMA_CASE}"
else
    echo "FAIL gamma-case-${QIN_GAMMA_CASE}: the program saw the other case"
    exit 1
fi
