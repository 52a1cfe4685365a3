#!/bin/bash
# Runs paths.exe once over the fixture make_fixture.py writes, loose files
# beside the packs; paths_host.sh checks the host side afterwards.
# Usage: paths.sh GRYLHOLD ZAFS_PACK KEY_FILE PROGRAM.exe [-- EMULATOR...]
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
FIXTURE=$(mktemp -d /tmp/qin-paths-fixture-XXXXXX)
trap 'chmod -R u+w "$FIXTURE"; rm -rf "$FIXTURE"' EXIT
python3 "$HERE/make_fixture.py" "$FIXTURE" || exit 1
export QIN_AFTER_RUN="$HERE/paths_host.sh"
bash "$HERE/../run_packed.sh" "$1" "$2" "$3" "$4" "$FIXTURE/Data" --loose "$FIXTURE/loose" "${@:5}"
