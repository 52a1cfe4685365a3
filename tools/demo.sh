#!/bin/bash
# Builds the runtime and runs the bundled demo game, then shows what the
# game wrote to its standard output (the runtime keeps that in its log).
# The demo animates its window until the window is closed; a number given
# here is a frame count after which it stops. Without a display the window
# is drawn offscreen and the demo stops after 120 frames.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
"$ROOT/tools/build.sh" || exit
ARGS=("$@")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${SDL_VIDEODRIVER:-}" ]; then
    export SDL_VIDEODRIVER=offscreen
    [ ${#ARGS[@]} -eq 0 ] && ARGS=(120)
    echo "--- no display: the demo's window is drawn offscreen, ${ARGS[*]} frames"
fi
"$ROOT/build/run-grylhold" "${ARGS[@]}"
status=$?
LOG="${XDG_DATA_HOME:-$HOME/.local/share}/Grylhold/Logs/qin.txt"
if [ -f "$LOG" ]; then
    echo "--- the game said (from $LOG):"
    bash "$ROOT/tools/game_output.sh" "$LOG" | sed -e '$a\'
fi
echo "--- the runtime ended with status $status"
exit $status
