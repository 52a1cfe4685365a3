#!/bin/bash
# After draw.exe: the scene frames it wrote (in the game data folder)
# against the reference rasteriser's. Usage: draw_check.sh WORK_FOLDER
# (the checker in QIN_FRAME_CHECK, the folder for difference pictures in
# QIN_FRAME_DIFFERENCES)
set -u
exec "$QIN_FRAME_CHECK" "$1/user/Grylhold/DataChanges" "$QIN_FRAME_DIFFERENCES"
