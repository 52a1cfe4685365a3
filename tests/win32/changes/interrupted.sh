#!/bin/bash
# Copy-outs that do not finish. Under a file-size limit below the file's
# size the write fails and nothing takes the file's name; killed in the
# middle of copying a 64 MiB file, the runtime leaves only a temporary the
# next run removes, and that run reads the archived original.
# Usage: interrupted.sh GRYLHOLD ZAFS_PACK KEY_FILE PROGRAM.exe [-- EMULATOR...]
set -u
RUNTIME=$(realpath "$1")
PACK=$2
KEY=$3
PROGRAM=$4
shift 4
[ "${1:-}" = -- ] && shift
EMULATOR=("$@")
HERE=$(cd "$(dirname "$0")" && pwd)
failed=0
check() {
    if eval "$2"; then echo "PASS $1"; else echo "FAIL $1: $3"; failed=1; fi
}

# --- Under a file-size limit: the packed runner, with the limit set for the
# runtime alone.
FIXTURE=$(mktemp -d /tmp/qin-interrupted-XXXXXX)
trap 'chmod -R u+w "$FIXTURE" 2>/dev/null; rm -rf "$FIXTURE"' EXIT
python3 - "$FIXTURE" <<'PY'
import os, sys
root = sys.argv[1]
base = bytes(range(256)) * 256
def pattern(size):
    return b"".join(base.translate(bytes((b ^ k) & 0xFF for b in range(256))) for k in range(size // 65536))
for name, size in (("limit/Data/Big.bin", 5 << 20), ("kill/Data/Huge.bin", 64 << 20)):
    os.makedirs(os.path.dirname(os.path.join(root, name)), exist_ok=True)
    open(os.path.join(root, name), "wb").write(pattern(size))
for mode in ("limit", "kill"):
    os.makedirs(os.path.join(root, mode + "-loose/Data"), exist_ok=True)
    open(os.path.join(root, mode + "-loose/Data/mode.txt"), "w").write(mode)
PY
cat >"$FIXTURE/after_limit.sh" <<'SH'
#!/bin/bash
CHANGES="$1/user/Grylhold/DataChanges"
if [ -e "$CHANGES/Data/Big.bin" ] || [ -n "$(find "$1/user" -name '*.qin-new')" ]; then
    echo "FAIL limit-nothing-under-the-name: $(find "$CHANGES" 2>&1)"
    exit 1
fi
echo "PASS limit-nothing-under-the-name"
SH
QIN_AFTER_RUN="$FIXTURE/after_limit.sh" bash "$HERE/../run_packed.sh" "$RUNTIME" "$PACK" "$KEY" "$PROGRAM" \
    "$FIXTURE/limit/Data" --loose "$FIXTURE/limit-loose" -- bash -c 'ulimit -f 2048; exec "$@"' limit "${EMULATOR[@]}"
[ $? -eq 77 ] || failed=1

# --- Killed mid-copy: two runs over one data folder, the first killed once
# the temporary copy appears.
WORK="$FIXTURE/work"
DATA="$WORK/game/Resources/Data"
mkdir -p "$WORK/input" "$DATA" "$WORK/user"
cp "$PROGRAM" "$WORK/input/" && cp -r "$FIXTURE/kill/Data" "$WORK/input/"
"$PACK" --key-file "$KEY" --interval 4 --exec "$(basename "$PROGRAM")" -o "$DATA/gryl.zafs" "$WORK/input" >/dev/null ||
    exit 1
cp -r "$FIXTURE/kill-loose"/. "$DATA/"
ln -s "$RUNTIME" "$WORK/game/grylhold"
CHANGES="$WORK/user/Grylhold/DataChanges"
LOG="$WORK/user/Grylhold/Logs/qin.txt"
(cd "$WORK" && exec env XDG_DATA_HOME="$WORK/user" "${EMULATOR[@]}" "$WORK/game/grylhold" >"$WORK/console1" 2>&1) &
runtime=$!
seen=0
deadline=$((SECONDS + 600))
while ((SECONDS <= deadline)); do
    if [ -e "$CHANGES/Data/Huge.bin.qin-new" ]; then
        kill -KILL "$runtime"
        seen=1
        break
    fi
    kill -0 "$runtime" 2>/dev/null || break
    sleep 0.01
done
wait "$runtime" 2>/dev/null
check kill-during-copy "[ $seen = 1 ]" "the copy-out was never seen: $(bash "$HERE/../../../tools/game_output.sh" "$LOG")"
# A copy that took its name before the kill landed is whole; any other is
# only the temporary.
check kill-no-partial-copy "[ ! -e '$CHANGES/Data/Huge.bin' ] || cmp -s '$CHANGES/Data/Huge.bin' '$FIXTURE/kill/Data/Huge.bin'" \
    "$(ls -l "$CHANGES/Data")"
(cd "$WORK" && env XDG_DATA_HOME="$WORK/user" "${EMULATOR[@]}" "$WORK/game/grylhold" >"$WORK/console2" 2>&1)
status=$?
bash "$HERE/../../../tools/game_output.sh" "$LOG" | sed -n '/^PASS after-kill\|^FAIL after-kill/p'
check after-kill-run "[ $status = 77 ]" "status $status: $(grep -F '][E]: ' "$LOG" | tail -5)"
check after-kill-temporary-removed "[ -z \"\$(find '$WORK/user' -name '*.qin-new')\" ]" "$(find "$WORK/user" -name '*.qin-new')"
[ $failed = 0 ] && exit 77
exit 1
