#!/bin/bash
# After sound.exe: sound_check.py judges the kept mix. Usage: sound_check.sh WORK_FOLDER
exec python3 "$(dirname "$0")/sound_check.py" "$1"
