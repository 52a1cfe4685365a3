#!/bin/bash
# One run of the damaged program per row of damaged stores, each over a
# fresh data folder holding that store.
# Usage: damaged_test.sh RUN_PACKED GRYLHOLD ZAFS_PACK KEY_FILE PROGRAM [-- EMULATOR...]
set -u
HERE=$(dirname "$0")
RUN_PACKED=$1
shift
status=77
for row in truncated not-xml root-array type-string control-name deep-600 fifo folder device; do
    echo "--- damaged store: $row"
    QIN_DAMAGED_ROW=$row QIN_BEFORE_RUN="$HERE/damaged_store.sh" QIN_AFTER_RUN="$HERE/damaged_check.sh" \
        bash "$RUN_PACKED" "$@"
    result=$?
    [ $result -eq 77 ] || { echo "FAIL damaged-$row: exit status $result"; status=1; }
done
exit $status
