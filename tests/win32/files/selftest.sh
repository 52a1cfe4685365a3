#!/bin/bash
# Runs selftest.exe over its own fixture; the game folder (the packs) must
# be unchanged afterwards: every change went to the data folder.
# Usage: selftest.sh GRYLHOLD ZAFS_PACK KEY_FILE PROGRAM.exe [-- EMULATOR...]
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
SCRIPTS=$(mktemp -d /tmp/qin-selftest-XXXXXX)
trap 'rm -rf "$SCRIPTS"' EXIT
cat >"$SCRIPTS/before.sh" <<'SH'
#!/bin/bash
(cd "$1/game" && find -L . -type f -exec sha1sum {} + | sort) >"$1/game-before.txt"
SH
cat >"$SCRIPTS/after.sh" <<'SH'
#!/bin/bash
if (cd "$1/game" && find -L . -type f -exec sha1sum {} + | sort) | cmp -s - "$1/game-before.txt"; then
    echo "PASS host-game-folder-unchanged"
else
    echo "FAIL host-game-folder-unchanged: $(cd "$1/game" && find . | head)"
    exit 1
fi
SH
QIN_BEFORE_RUN="$SCRIPTS/before.sh" QIN_AFTER_RUN="$SCRIPTS/after.sh" \
    bash "$HERE/../run_packed.sh" "$1" "$2" "$3" "$4" "$HERE/selftest_data" "${@:5}"
