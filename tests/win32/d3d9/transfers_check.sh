#!/bin/bash
# After-run check of transfers.exe: GetFrontBufferData's picture (front.raw
# in the game data folder) against the one frame the capture wrote.
exec python3 "$(dirname "$0")/transfers_check.py" "$1/frames" "$1/user/Grylhold/DataChanges/front.raw"
