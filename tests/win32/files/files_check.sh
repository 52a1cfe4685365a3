#!/bin/bash
# After files.exe: the file it left open with FILE_FLAG_DELETE_ON_CLOSE went
# when the process ended, while what it wrote and closed stayed; what it
# wrote to its standard output a character at a time was logged a line at
# a time.
# Usage: files_check.sh WORK_FOLDER
set -u
USER_FOLDER="$1/user"
if [ -z "$(find "$USER_FOLDER" -type f -iname 'out.dat' -print -quit)" ]; then
    echo "FAIL files-written-stay: no file the program wrote is in $USER_FOLDER"
    exit 1
fi
left=$(find "$USER_FOLDER" -iname 'leftopen.tmp' -print)
if [ -n "$left" ]; then
    echo "FAIL deleted-at-exit: $left"
    exit 1
fi
echo "PASS deleted-at-exit"
LOG="$USER_FOLDER/Grylhold/Logs/qin.txt"
failed=0
for line in "hello" "unfinished by its thread" "unfinished at the end"; do
    count=$(grep -c "\]: Game stdout/err: $line\$" "$LOG")
    if [ "$count" = 1 ]; then
        echo "PASS one-log-line: $line"
    else
        echo "FAIL one-log-line: '$line' logged $count times as a whole"
        failed=1
    fi
done
if grep -q '\]: Game stdout/err: h$' "$LOG"; then
    echo "FAIL joined-characters: a single character was logged alone"
    failed=1
fi
exit $failed
