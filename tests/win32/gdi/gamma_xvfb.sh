#!/bin/bash
# gamma.exe on a real X server: Xvfb is started on a free display, the
# program runs with SDL's X11 driver, and the server is stopped by its pid.
# Which case the program saw is printed; both are judged by the program.
# Usage: gamma_xvfb.sh RUN_PACKED_COMMAND...
set -u
if ! command -v Xvfb >/dev/null; then
    echo "FAIL gamma-xvfb: Xvfb is not installed (tools/setup.sh)"
    exit 1
fi
display=
for number in $(seq 70 99); do
    if [ ! -e "/tmp/.X11-unix/X$number" ] && [ ! -e "/tmp/.X$number-lock" ]; then
        display=$number
        break
    fi
done
[ -n "$display" ] || { echo "FAIL gamma-xvfb: no free display"; exit 1; }
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null' EXIT
for _ in $(seq 100); do
    [ -e "/tmp/.X11-unix/X$display" ] && break
    sleep 0.1
done
env DISPLAY=":$display" SDL_VIDEODRIVER=x11 "$@"
status=$?
exit $status
