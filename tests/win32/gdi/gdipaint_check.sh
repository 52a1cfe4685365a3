#!/bin/bash
# After gdipaint.exe: the captured frames against the ones the scene's own
# model expects. Usage: gdipaint_check.sh WORK_FOLDER (the BMPs' folder in
# QIN_PAINT_BITMAPS)
set -u
python3 "$(dirname "$0")/expected_paint.py" check "$1/output" "$QIN_PAINT_BITMAPS"
