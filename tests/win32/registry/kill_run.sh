#!/bin/bash
# Stands in for the emulator in run_packed.sh: starts the runtime given as
# the arguments, sends SIGKILL to the process it started once the writer's
# count passes this run's mark (50, 200, 800 in runs 1 to 3), then reads the
# store with plistlib. Exits 77 when the store holds every value up to the
# count with its data. Runs in the work folder, with XDG_DATA_HOME set; its
# verdicts also go to kill-verdicts there, as its output is the runtime's.
set -u
RUN_FILE="$PWD/kill-run-number"
verdict() { echo "$1" | tee -a "$PWD/kill-verdicts"; }
run=$(($(cat "$RUN_FILE" 2>/dev/null || echo 0) + 1))
echo "$run" >"$RUN_FILE"
MARKS=(50 200 800)
mark=${MARKS[$((run - 1))]}
GAME="$XDG_DATA_HOME/Grylhold"
COUNT="$GAME/DataChanges/count.txt"

# The count of this run: the file holds the last run's until this one's
# first write, which is below this run's mark. The writer rewrites it in
# place, so a read may catch it empty or take the start of one count and the
# end of the next: only whole ten-digit counts are taken, and of those a
# mixed one is never larger than the newer count.
seen=0
read_count() {
    local count
    count=$(cat "$COUNT" 2>/dev/null)
    if [[ $count =~ ^[0-9]{10}$ ]] && ((10#$count > seen)); then seen=$((10#$count)); fi
}

"$@" &
pid=$!
deadline=$((SECONDS + 900))
while :; do
    read_count
    ((seen > mark)) && break
    if ! kill -0 "$pid" 2>/dev/null; then
        verdict "FAIL kill-run-$run: the runtime ended with the count at $seen, before $mark"
        exit 1
    fi
    if ((SECONDS > deadline)); then
        kill -KILL "$pid"
        verdict "FAIL kill-run-$run: the count stayed at $seen"
        exit 1
    fi
    sleep 0.05
done
kill -KILL "$pid"
wait "$pid" 2>/dev/null
read_count

if python3 - "$GAME/com.tarnwell.QinRegistry.plist" "$seen" <<'PY'; then
import plistlib, struct, sys
store, count = sys.argv[1], int(sys.argv[2])
root = plistlib.load(open(store, "rb"))
node = root["Qin_KEY_hkey_current_user"]["Qin_KEY_software"]["Qin_KEY_testco"]["Qin_KEY_kill"]
for i in range(count):
    record = node.get("Qin_VALUE_v%d" % i)
    expected = struct.pack("<4I", i, i ^ 0xA5A5A5A5, (i * 7) & 0xFFFFFFFF, 0xC0FFEE00 + (i & 0xFF))
    if record is None or record["Qin_Data"] != expected or record["Qin_Type"] != 3:
        sys.exit("value V%d of %d is missing or wrong" % (i, count))
PY
    verdict "PASS kill-run-$run: killed at count $seen (mark $mark), every value in the store"
    exit 77
fi
verdict "FAIL kill-run-$run: the store after the kill at count $seen lacks written values"
exit 1
