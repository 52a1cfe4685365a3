#!/bin/bash
# After objects.exe: primary_check.py reads its log. Usage: primary_check.sh WORK_FOLDER
exec python3 "$(dirname "$0")/primary_check.py" "$1"
