#!/bin/bash
# Runs a window program packed as the game (run_packed.sh and its
# arguments follow) and then compares its message log with a golden file;
# with a driver script, the runtime's test driver plays it during the run
# and what it recorded is compared with a second golden file.
# Usage: window_test.sh GOLDEN_LOG|- DRIVER_SCRIPT|- RECORDS_GOLDEN|- run_packed.sh ARGUMENTS...
set -u
export QIN_GOLDEN_LOG=$1
export QIN_GOLDEN_RECORDS=$3
if [ "$2" != - ]; then
    export QIN_TEST_SCRIPT=$2
fi
shift 3
export QIN_AFTER_RUN
QIN_AFTER_RUN="$(dirname "$(realpath "$0")")/check_log.sh"
exec bash "$@"
