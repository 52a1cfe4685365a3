#!/bin/bash
# Runs mapping.exe over a 128 KiB archived file; afterwards the redirected
# copy on disk holds what was written through the view.
# Usage: mapping.sh GRYLHOLD ZAFS_PACK KEY_FILE PROGRAM.exe [-- EMULATOR...]
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
FIXTURE=$(mktemp -d /tmp/qin-mapping-fixture-XXXXXX)
trap 'rm -rf "$FIXTURE"' EXIT
mkdir -p "$FIXTURE/Data"
python3 -c 'import sys; open(sys.argv[1], "wb").write(bytes((i * 7 + i // 256) & 0xFF for i in range(0x20000)))' \
    "$FIXTURE/Data/map.dat"
cat >"$FIXTURE/after.sh" <<'SH'
#!/bin/bash
copy="$1/user/Grylhold/DataChanges/Data/map.dat"
if [ "$(dd if="$copy" bs=1 skip=256 count=7 2>/dev/null)" = 'MAPPED!' ]; then
    echo "PASS host-view-bytes-on-disk"
else
    echo "FAIL host-view-bytes-on-disk: $(ls -l "$copy" 2>&1)"
    exit 1
fi
SH
QIN_AFTER_RUN="$FIXTURE/after.sh" bash "$HERE/../run_packed.sh" "$1" "$2" "$3" "$4" "$FIXTURE/Data" "${@:5}"
