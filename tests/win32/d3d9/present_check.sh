#!/bin/bash
# After-run check of present.exe: the frames it presented, captured into
# the work folder's "frames" folder.
exec python3 "$(dirname "$0")/present_check.py" "$1/frames"
