#!/bin/bash
# After frames.exe: frames_check.py judges the captured frames. Usage: frames_check.sh WORK_FOLDER
exec python3 "$(dirname "$0")/frames_check.py" "$1/frames"
