#!/bin/bash
# Runs openal.exe with OpenAL Soft's wave backend, which writes what it
# plays to a file, chosen through its environment and a configuration file
# written here; then openal_check.py judges that file.
# Usage: openal_run.sh RUN_PACKED_ARGUMENTS...
set -u
HERE=$(dirname "$0")
DIR=$(mktemp -d /tmp/qin-openal-XXXXXX)
trap 'rm -rf "$DIR"' EXIT
printf '[general]\ndrivers = wave\n[wave]\nfile = %s\n' "$DIR/played.wav" >"$DIR/alsoft.conf"
ALSOFT_CONF="$DIR/alsoft.conf" ALSOFT_DRIVERS=wave bash "$HERE/../run_packed.sh" "$@"
status=$?
python3 "$HERE/openal_check.py" "$DIR/played.wav" || { [ "$status" -eq 77 ] && status=1; }
exit $status
