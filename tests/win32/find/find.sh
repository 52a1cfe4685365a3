#!/bin/bash
# Runs find.exe over a merged folder: archived names, a redirected copy and
# loose files beside the packs, with names the host's bookkeeping leaves,
# a symbolic link in the redirection and a file of the game folder outside
# the archive's. Usage: find.sh GRYLHOLD ZAFS_PACK KEY_FILE PROGRAM.exe [-- EMULATOR...]
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
FIXTURE=$(mktemp -d /tmp/qin-find-fixture-XXXXXX)
trap 'chmod -R u+w "$FIXTURE"; rm -rf "$FIXTURE"' EXIT
write() { mkdir -p "$(dirname "$FIXTURE/$1")" && printf '%s' "$2" >"$FIXTURE/$1"; }
write Data/Merge/a.txt aaaaa
write Data/Merge/B.txt bbbbbbb
write Data/Merge/d.txt ddd
for name in abc ac abbc x.y.dat 'ab[1].txt' readme longfilename archive.backup ab.txt Mixed.TXT; do
    write "Data/Masks/$name" "$name"
done
write loose/Data/Merge/c.dat cccc
write loose/Data/Merge/._c.dat bookkeeping
write loose/Data/Merge/.DS_Store bookkeeping
write loose/Data/Merge/stale.qin-new unfinished
export QIN_BEFORE_RUN="$HERE/before_find.sh" QIN_AFTER_RUN="$HERE/after_find.sh"
bash "$HERE/../run_packed.sh" "$1" "$2" "$3" "$4" "$FIXTURE/Data" --loose "$FIXTURE/loose" "${@:5}"
