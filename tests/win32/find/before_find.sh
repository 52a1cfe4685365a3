#!/bin/bash
# Before find.exe runs: a redirected copy in another case, a host name of
# the user's own in SavedGames, a link out of the redirection, and a file
# of the game folder outside the archive's. Usage: before_find.sh WORK
set -u
GAME_DATA="$1/user/Grylhold"
mkdir -p "$GAME_DATA/DataChanges/Data/Merge" "$GAME_DATA/SavedGames/Notes" "$1/home"
printf '0123456789' >"$GAME_DATA/DataChanges/Data/Merge/A.TXT"
printf 'notes' >"$GAME_DATA/SavedGames/Notes/._notes"
printf 'secret' >"$1/home/secret.txt"
ln -s "$1/home" "$GAME_DATA/DataChanges/Data/Home"
chmod u+w "$1/game/Resources"
printf 'readme' >"$1/game/Resources/readme.txt"
