#!/bin/bash
# After guids.exe: runs the packed program a second time, with a data
# folder of its own, and checks that the two processes made different first
# GUIDs (the generator is not seeded the same way in every process).
# Usage: guids_twice.sh WORK_FOLDER; QIN_EMULATOR_COMMAND names the
# emulator, if any.
set -u
WORK=$1
first_guid() {
    bash "$(dirname "$0")/../../../tools/game_output.sh" "$1" | sed -n 's/^first-guid \([0-9a-f-]*\)$/\1/p'
}
first=$(first_guid "$WORK/user/Grylhold/Logs/qin.txt")
mkdir -p "$WORK/user2"
(cd "$WORK" && env XDG_DATA_HOME="$WORK/user2" ${QIN_EMULATOR_COMMAND:-} "$WORK/game/grylhold" >"$WORK/console2" 2>&1)
status=$?
second=$(first_guid "$WORK/user2/Grylhold/Logs/qin.txt")
failed=0
if [ "$status" -eq 77 ]; then echo "PASS second-run"; else echo "FAIL second-run: status $status"; failed=1; fi
if [ -n "$first" ] && [ -n "$second" ] && [ "$first" != "$second" ]; then
    echo "PASS first-guids-differ"
else
    echo "FAIL first-guids-differ: '$first' and '$second'"
    failed=1
fi
exit $failed
