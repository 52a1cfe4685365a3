#!/bin/bash
# After xmlbuild.exe: xml_build_check.py judges the document it saved. Usage: xml_build_check.sh WORK_FOLDER
exec python3 "$(dirname "$0")/xml_build_check.py" "$1"
