#!/bin/bash
# After playback.exe: playback_check.py judges the kept mix. Usage: playback_check.sh WORK_FOLDER
exec python3 "$(dirname "$0")/playback_check.py" "$1"
