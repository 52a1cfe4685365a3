#!/bin/bash
# The cursor test on a real X server (Xvfb), where SDL makes every colour
# cursor: the same script and judgement, with "made 1" expected.
# Usage: cursors_xvfb.sh RUN_PACKED_COMMAND...
set -u
. "$(dirname "$0")/../include/xvfb.sh"
xvfb_start 1024x768x24 || exit 1
trap xvfb_stop EXIT
SDL_VIDEODRIVER=x11 QIN_CURSOR_MADE=1 "$@"
