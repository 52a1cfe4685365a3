#!/bin/bash
# After an input program: what the test driver recorded equals the golden
# records (QIN_GOLDEN_RECORDS).
# Usage: check_records.sh WORK_FOLDER
set -u
WORK=$1
if diff -u "$QIN_GOLDEN_RECORDS" "$WORK/output/records.txt" >"$WORK/records.diff" 2>&1; then
    echo "PASS driver-records-are-golden"
    exit 0
fi
echo "FAIL driver-records-are-golden: the records differ from $(basename "$QIN_GOLDEN_RECORDS"):"
cat "$WORK/records.diff"
exit 1
