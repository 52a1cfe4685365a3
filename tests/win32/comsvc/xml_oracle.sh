#!/bin/bash
# After xmlquery.exe: xml_oracle.py judges what it wrote. Usage: xml_oracle.sh WORK_FOLDER
exec python3 "$(dirname "$0")/xml_oracle.py" "$1"
