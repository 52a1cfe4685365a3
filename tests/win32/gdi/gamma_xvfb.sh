#!/bin/bash
# gamma.exe on a real X server: Xvfb is started on a display of its own
# choosing, the program runs with SDL's X11 driver, and the server is
# stopped by its pid.
# The run is for the ramp's round trip through a server that takes it: where
# this server refuses gamma ramps, the run says it was skipped (the refusal
# itself is judged by the program here and by the offscreen run).
# Usage: gamma_xvfb.sh RUN_PACKED_COMMAND...
set -u
source "$(dirname "$(realpath "$0")")/../include/xvfb.sh"
xvfb_start 1024x768x24 || exit 1
trap xvfb_stop EXIT
output=$(env SDL_VIDEODRIVER=x11 "$@" 2>&1)
status=$?
printf '%s\n' "$output"
if grep -qF "gamma: the host refused the ramp" <<<"$output"; then
    echo "SKIP gamma-round-trip: this X server refuses gamma ramps"
fi
exit $status
