#!/bin/bash
# After d3dx10math.exe: d3dx10_check.py recomputes its rows. Usage: d3dx10_check.sh WORK_FOLDER
exec python3 "$(dirname "$0")/d3dx10_check.py" "$1"
