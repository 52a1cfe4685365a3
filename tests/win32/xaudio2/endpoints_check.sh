#!/bin/bash
# After endpoints.exe: endpoints_check.py judges the kept mix. Usage: endpoints_check.sh WORK_FOLDER
exec python3 "$(dirname "$0")/endpoints_check.py" "$1"
