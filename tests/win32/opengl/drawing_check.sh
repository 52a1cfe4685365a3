#!/bin/bash
# After-run check of drawing.exe: the frames it presented, captured into the
# work folder's "frames" folder, and the text box it logged.
exec python3 "$(dirname "$0")/drawing_check.py" "$1/frames" "$1/user/Grylhold/Logs/qin.txt"
