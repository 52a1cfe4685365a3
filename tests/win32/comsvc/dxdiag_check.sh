#!/bin/bash
# After dxdiag.exe: dxdiag_check.py judges the tree it printed. Usage: dxdiag_check.sh WORK_FOLDER
exec python3 "$(dirname "$0")/dxdiag_check.py" "$1"
