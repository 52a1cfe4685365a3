#!/bin/bash
# After objects.exe (run with QIN_LOG_LEVEL=10): the DC table said it was
# full, and GetDeviceCaps named the index it does not know.
# Usage: objects_log.sh WORK_FOLDER
set -u
LOG="$1/user/Grylhold/Logs/qin.txt"
failed=0
expect() {
    if grep -qF -- "$2" "$LOG"; then
        echo "PASS $1"
    else
        echo "FAIL $1: no line with '$2'"
        failed=1
    fi
}
expect log-dc-table-full "][E]: Can't assign unused DC! Maximum number of resources reached!"
expect log-devicecaps-42 "][W]: Asked for 42 (2)"
exit $failed
