#!/bin/bash
# After-run check of cursor.exe: the cursors the test driver recorded and
# the frames it captured, in the work folder's "output" folder.
exec python3 "$(dirname "$0")/cursor_check.py" "$1/output"
