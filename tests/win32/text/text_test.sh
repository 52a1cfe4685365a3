#!/bin/bash
# Runs a text program packed as the game with the test fonts beside it:
# the Liberation fonts under the Windows names and the damaged fonts, made
# here before packing (nothing made is kept). With an oracle mode, the font
# oracle then judges what the program recorded against the same files (and
# for drawing, the frame the runtime's test driver captured of the window).
# Usage: text_test.sh metrics|draw|- RUN_PACKED GRYLHOLD PACK KEY PROGRAM [-- EMULATOR...]
set -u
HERE=$(dirname "$(realpath "$0")")
MODE=$1
shift
PYTHON=/usr/bin/python3
FONTS=$(mktemp -d /tmp/qin-text-fonts-XXXXXX)
trap 'rm -rf "$FONTS"' EXIT
"$PYTHON" "$HERE/make_test_fonts.py" "$FONTS" || { echo "FAIL make-test-fonts: run tools/setup.sh"; exit 1; }
"$PYTHON" "$HERE/make_bad_fonts.py" "$FONTS" || { echo "FAIL make-bad-fonts"; exit 1; }

RUN_PACKED=$1
shift
ARGUMENTS=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
    ARGUMENTS+=("$1")
    shift
done
for font in "$FONTS"/*.ttf; do
    ARGUMENTS+=(--beside "$font")
done
if [ "$MODE" != - ]; then
    export QIN_TEXT_ORACLE=$MODE QIN_TEXT_FONTS=$FONTS
    export QIN_AFTER_RUN="$HERE/oracle_after_run.sh"
fi
# The drawing is judged in the frame the test driver captures.
[ "$MODE" = draw ] && export QIN_TEST_SCRIPT="$HERE/draw.script"
bash "$RUN_PACKED" "${ARGUMENTS[@]}" "$@"
