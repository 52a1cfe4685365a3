#!/bin/bash
# After clipboard.exe on an X server: the two read counts the driver
# recorded 200 idle turns apart differ by at most one.
# Usage: clipboard_x_check.sh WORK_FOLDER
set -u
mapfile -t reads < <(sed -n 's/^clipboard-reads //p' "$1/output/records.txt" 2>/dev/null)
if [ "${#reads[@]}" -ne 2 ]; then
    echo "FAIL x-selection-read-rarely: ${#reads[@]} counts recorded"
    exit 1
fi
if [ $((reads[1] - reads[0])) -le 1 ]; then
    echo "PASS x-selection-read-rarely"
    exit 0
fi
echo "FAIL x-selection-read-rarely: read $((reads[1] - reads[0])) times over 200 idle turns"
exit 1
