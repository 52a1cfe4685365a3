#!/bin/bash
# After-run check of reset.exe: the frames it presented, captured into the
# work folder's "frames" folder.
exec python3 "$(dirname "$0")/reset_check.py" "$1/frames"
