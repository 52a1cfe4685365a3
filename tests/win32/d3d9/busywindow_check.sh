#!/bin/bash
# After busywindow.exe: the refused CreateDevice is one error line in the
# log (about the device's OpenGL context), and nothing tried the window
# again after it. The missing intro movie's line is no concern here.
# Usage: busywindow_check.sh WORK_FOLDER
LOG="$1/user/Grylhold/Logs/qin.txt"
errors=$(grep '\]\[E\]' "$LOG" | grep -c -i 'opengl\|createdevice\|context')
if [ "$errors" -eq 1 ]; then
    echo "PASS busy-window-one-log-line"
else
    echo "FAIL busy-window-one-log-line: $errors error lines"
    grep '\]\[E\]' "$LOG" | grep -i 'opengl\|createdevice\|context'
    exit 1
fi
