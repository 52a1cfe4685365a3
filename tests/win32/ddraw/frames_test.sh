#!/bin/bash
# Runs frames.exe packed with Arial beside it (the Liberation face under
# Arial's names, as the text programs get it) for the text it draws
# through GetDC. Usage: frames_test.sh RUN_PACKED PROGRAM [-- EMULATOR...]
set -u
HERE=$(dirname "$(realpath "$0")")
FONTS=$(mktemp -d /tmp/qin-ddraw-fonts-XXXXXX)
trap 'rm -rf "$FONTS"' EXIT
/usr/bin/python3 "$HERE/../text/make_test_fonts.py" "$FONTS" || { echo "FAIL make-test-fonts: run tools/setup.sh"; exit 1; }
RUN_PACKED=("$1" "$2" "$3" "$4" "$5")
shift 5
bash "${RUN_PACKED[@]}" --beside "$FONTS/arial.ttf" "$@"
