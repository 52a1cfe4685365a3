#!/bin/bash
# Runs a packed Direct3D 8 program the way a player's desktop does: on an X
# server of its own with SDL's X11 driver, so that its device presents into
# a real X11 window and ends with that window's context still made.
# Usage: on_xvfb.sh run_packed.sh ARGUMENTS...
set -u
. "$(dirname "$(realpath "$0")")/../include/xvfb.sh"
xvfb_start 1024x768x24 || exit 1
trap xvfb_stop EXIT
SDL_VIDEODRIVER=x11 bash "$@"
