#!/bin/bash
# After a DirectPlay program's run: the peer's closing line in the log says
# how many connections it made, and that is QIN_EXPECT_CONNECTIONS (stray
# senders made none). Usage: connections_logged.sh WORK_FOLDER
set -u
LOG="$1/user/Grylhold/Logs/qin.txt"
line=$(grep -F 'DirectPlay peer closed:' "$LOG" | tail -1)
if [[ $line == *"closed: ${QIN_EXPECT_CONNECTIONS} connections made"* ]]; then
    echo "PASS connections-made: ${line##*]: }"
    exit 0
fi
echo "FAIL connections-made: expected ${QIN_EXPECT_CONNECTIONS}, the log says: ${line:-nothing}"
exit 1
