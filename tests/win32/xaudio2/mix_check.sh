#!/bin/bash
# After mix.exe: mix_check.py judges the kept mix. Usage: mix_check.sh WORK_FOLDER
exec python3 "$(dirname "$0")/mix_check.py" "$1"
