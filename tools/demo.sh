#!/bin/bash
# Builds the runtime and runs the bundled demo game, then shows what the
# game wrote to its standard output (the runtime keeps that in its log).
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
"$ROOT/tools/build.sh" || exit
"$ROOT/build/run-grylhold" "$@"
status=$?
LOG="${XDG_DATA_HOME:-$HOME/.local/share}/Grylhold/Logs/qin.txt"
if [ -f "$LOG" ]; then
    echo "--- the game said (from $LOG):"
    bash "$ROOT/tools/game_output.sh" "$LOG" | sed -e '$a\'
fi
echo "--- the runtime ended with status $status"
exit $status
