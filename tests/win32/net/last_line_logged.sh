#!/bin/bash
# After the sockets program: its last line reached the log, so closing
# numbers that were no sockets of the game's left the runtime's own
# descriptors (the log among them) open. Usage: last_line_logged.sh WORK
set -u
LOG="$1/user/Grylhold/Logs/qin.txt"
if grep -qF 'sockets: the process lives' "$LOG"; then
    echo "PASS log-kept-the-last-line"
else
    echo "FAIL log-kept-the-last-line: not in $LOG"
    exit 1
fi
