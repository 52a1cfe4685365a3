#!/bin/bash
# Before the first run: the checksums of the installed game (packs and
# loose files), which no change of the game's may alter.
# Usage: before_changes.sh WORK_FOLDER
cd "$1/game" && find . -type f -print0 | sort -z | xargs -0 sha256sum >"$1/game.sums"
