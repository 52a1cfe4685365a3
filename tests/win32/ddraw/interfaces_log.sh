#!/bin/bash
# After interfaces.exe: no case touched a count the COM accounting holds
# for dead ("MAD ERROR": a release or reference past zero, a destruction
# with references left), and the cases ran to the end.
# Usage: interfaces_log.sh WORK_FOLDER
set -u
LOG="$1/user/Grylhold/Logs/qin.txt"
if ! grep -qF "Game stdout/err: case end" "$LOG"; then
    echo "FAIL log-cases-ran: the log does not reach the last case"
    exit 1
fi
bad=$(awk 'index($0, "Game stdout/err: case ") { current = substr($0, index($0, "case ") + 5); next }
           index($0, "MAD ERROR") { print current }' "$LOG" | sort -u)
if [ -n "$bad" ]; then
    for name in $bad; do
        echo "FAIL log-count-$name: the COM accounting complained:"
        awk -v name="$name" 'index($0, "Game stdout/err: case ") { inside = (substr($0, index($0, "case ") + 5) == name); next }
                             inside && index($0, "MAD ERROR")' "$LOG" | head -2
    done
    exit 1
fi
echo "PASS log-one-count-per-object"
