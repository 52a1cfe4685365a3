#!/bin/bash
# gamma.exe on a real X server: Xvfb is started on a display of its own
# choosing, the program runs with SDL's X11 driver, and the server is
# stopped by its pid.
# Which case the program saw is printed; both are judged by the program.
# Usage: gamma_xvfb.sh RUN_PACKED_COMMAND...
set -u
source "$(dirname "$(realpath "$0")")/../include/xvfb.sh"
xvfb_start 1024x768x24 || exit 1
trap xvfb_stop EXIT
env SDL_VIDEODRIVER=x11 "$@"
status=$?
exit $status
