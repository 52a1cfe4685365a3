#!/bin/bash
# The runtime killed while it writes values, three times over one data
# folder: kill_run.sh stands in for the emulator, kills the process it
# started once the written count passes 50, 200 and 800, and reads the store
# with plistlib after each kill.
# Usage: kill_during_write.sh RUN_PACKED GRYLHOLD ZAFS_PACK KEY_FILE PROGRAM [-- EMULATOR...]
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
RUN_PACKED=$1
shift 1
ARGS=("$1" "$2" "$3" "$4")
shift 4
[ "${1:-}" = -- ] && shift
QIN_AFTER_RUN="$HERE/kill_verdicts.sh" bash "$RUN_PACKED" "${ARGS[@]}" --runs 3 -- bash "$HERE/kill_run.sh" "$@"
