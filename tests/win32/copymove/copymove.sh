#!/bin/bash
# Runs copymove.exe over its fixture (and a folder in which every temporary
# name of one prefix is taken), with copymove_host.sh after it; then
# once more under a file-size limit below an archived file's size, where
# moving that file over another must fail and keep the other's bytes.
# Usage: copymove.sh GRYLHOLD ZAFS_PACK KEY_FILE PROGRAM.exe [-- EMULATOR...]
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
RUNTIME=$1 PACK=$2 KEY=$3 PROGRAM=$4
shift 4
[ "${1:-}" = -- ] && shift
FIXTURE=$(mktemp -d /tmp/qin-copymove-fixture-XXXXXX)
trap 'chmod -R u+w "$FIXTURE"; rm -rf "$FIXTURE"' EXIT
python3 "$HERE/make_fixture.py" "$FIXTURE" || exit 1
# Every number GetTempFileName could choose with the prefix "ful" is taken.
cat >"$FIXTURE/before.sh" <<'SH'
#!/bin/bash
python3 -c '
import os, sys
folder = os.path.join(sys.argv[1], "user/Grylhold/SavedGames/Full")
os.makedirs(folder)
for number in range(1, 0x10000):
    open(os.path.join(folder, "ful%04X.tmp" % number), "w").close()
' "$1"
SH
QIN_BEFORE_RUN="$FIXTURE/before.sh" QIN_AFTER_RUN="$HERE/copymove_host.sh" bash "$HERE/../run_packed.sh" \
    "$RUNTIME" "$PACK" "$KEY" "$PROGRAM" "$FIXTURE/main/Data" -- "$@"
[ $? -eq 77 ] || exit 1
cat >"$FIXTURE/after_limit.sh" <<'SH'
#!/bin/bash
CHANGES="$1/user/Grylhold/DataChanges"
if [ -e "$CHANGES/Data/small.dat" ] && [ "$(cat "$CHANGES/Data/small.dat")" != small ]; then
    echo "FAIL limit-target-kept: $(head -c 20 "$CHANGES/Data/small.dat")"
    exit 1
fi
if [ -n "$(find "$1/user" -name '*.qin-new')" ]; then
    echo "FAIL limit-no-temporary-left: $(find "$1/user" -name '*.qin-new')"
    exit 1
fi
echo "PASS limit-host-target-kept"
SH
QIN_AFTER_RUN="$FIXTURE/after_limit.sh" bash "$HERE/../run_packed.sh" "$RUNTIME" "$PACK" "$KEY" "$PROGRAM" \
    "$FIXTURE/limit/Data" --loose "$FIXTURE/limit-loose" -- bash -c 'ulimit -f 2048; exec "$@"' limit "$@"
