#!/bin/bash
# After the environment program: what it wrote under %APPDATA% and %TEMP%
# is in the game data folder. Usage: host_check.sh WORK_FOLDER
set -u
DATA="$1/user/Grylhold"
failed=0
check() {
    if eval "$2"; then echo "PASS $1"; else echo "FAIL $1: $3"; failed=1; fi
}
check host-appdata-file-in-data-folder \
    "[ \"\$(cat '$DATA/ApplicationData/Grylhold Test/settings.ini' 2>/dev/null)\" = \$'volume=7\r' ]" \
    "$(find "$DATA" -name settings.ini 2>&1)"
check host-temp-file-in-data-folder "[ \"\$(cat '$DATA/TemporaryFiles/scratch.tmp' 2>/dev/null)\" = scratch ]" \
    "$(find "$DATA" -name scratch.tmp 2>&1)"
exit $failed
