#!/bin/bash
# Runs the drawing program packed with Arial beside it (the Liberation font
# under the Windows name, made here; nothing made is kept).
# Usage: drawing_test.sh RUN_PACKED GRYLHOLD PACK KEY PROGRAM [-- EMULATOR...]
set -u
HERE=$(dirname "$(realpath "$0")")
FONTS=$(mktemp -d /tmp/qin-opengl-fonts-XXXXXX)
trap 'rm -rf "$FONTS"' EXIT
/usr/bin/python3 "$HERE/../text/make_test_fonts.py" "$FONTS" || { echo "FAIL make-test-fonts: run tools/setup.sh"; exit 1; }
RUN_PACKED=$1
shift
ARGUMENTS=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
    ARGUMENTS+=("$1")
    shift
done
bash "$RUN_PACKED" "${ARGUMENTS[@]}" --beside "$FONTS/arial.ttf" "$@"
