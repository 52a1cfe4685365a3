#!/bin/bash
# After the netinfo program: netinfo_check.py compares what it wrote with
# the host's view. Usage: netinfo_check.sh WORK_FOLDER
exec python3 "$(dirname "$0")/netinfo_check.py" "$1"
