#!/bin/bash
# Runs an input program packed as the game (run_packed.sh and its
# arguments follow) while the runtime's test driver plays DRIVER_SCRIPT,
# then compares what the driver recorded with RECORDS_GOLDEN (- for none).
# Usage: input_test.sh DRIVER_SCRIPT RECORDS_GOLDEN|- run_packed.sh ARGUMENTS...
set -u
export QIN_TEST_SCRIPT=$1
export QIN_GOLDEN_RECORDS=$2
shift 2
if [ "$QIN_GOLDEN_RECORDS" != - ]; then
    export QIN_AFTER_RUN
    QIN_AFTER_RUN="$(dirname "$(realpath "$0")")/check_records.sh"
fi
exec bash "$@"
