#!/bin/bash
# Runs changes.exe twice over one data folder, packed with the fixture
# make_fixture.py writes and with its loose files beside the packs; the
# host checks of host_changes.sh follow.
# Usage: changes.sh GRYLHOLD ZAFS_PACK KEY_FILE PROGRAM.exe [-- EMULATOR...]
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
FIXTURE=$(mktemp -d /tmp/qin-changes-fixture-XXXXXX)
trap 'chmod -R u+w "$FIXTURE"; rm -rf "$FIXTURE"' EXIT
python3 "$HERE/make_fixture.py" "$FIXTURE" || exit 1
export QIN_BEFORE_RUN="$HERE/before_changes.sh" QIN_AFTER_RUN="$HERE/host_changes.sh"
bash "$HERE/../run_packed.sh" "$1" "$2" "$3" "$4" "$FIXTURE/Data" --loose "$FIXTURE/loose" --runs 2 "${@:5}"
