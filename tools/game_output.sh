#!/bin/bash
# Prints what a Windows program wrote to its standard output, from the
# runtime's log. Log lines are "[thread N][L]: text"; a line without that
# start continues the message before it (the game's own newlines).
# Usage: game_output.sh LOG
awk '
/^\[thread [0-9a-f]+\]\[[A-Z0-9]+\]: / { game = 0 }
/^\[thread [0-9a-f]+\]\[I\]: Game stdout\/err: / {
    sub(/^\[thread [0-9a-f]+\]\[I\]: Game stdout\/err: /, ""); printf "%s", $0; game = 1; next
}
!/^\[thread [0-9a-f]+\]/ { if (game) printf "\n%s", $0 }
' "$1" 2>/dev/null
