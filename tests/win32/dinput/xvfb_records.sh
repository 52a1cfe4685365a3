#!/bin/bash
# After dinputx.exe under X: the host granted relative mode and hid the
# cursor while the mouse was held exclusively, let go of the pointer while
# the window had lost the keyboard, and gave both back after Unacquire.
# Usage: xvfb_records.sh WORK_FOLDER
set -u
RECORDS=$1/output/records.txt
failed=0
expect() {
    if sed -n "$1p" "$RECORDS" | grep -q "^$2"; then
        echo "PASS $3"
    else
        echo "FAIL $3: record $1 is '$(sed -n "$1p" "$RECORDS")'"
        failed=1
    fi
}
expect 1 "pointer shown 0 relative 1 " x-relative-mode-granted-while-exclusive
expect 2 "pointer shown 0 relative 0 " x-no-grab-while-the-window-has-lost-the-keyboard
expect 3 "pointer shown 0 relative 1 " x-relative-mode-again-with-the-keyboard
expect 4 "pointer shown 1 relative 0 " x-pointer-given-back
exit $failed
