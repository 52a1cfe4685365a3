#!/bin/bash
# Makes the syslibs program's data (a text and its gzip form, and the names
# of files in a home folder of this run's own), runs the program packed
# with it as the game, with HOME pointing at that folder, then checks what
# it wrote (host_check.sh).
# Usage: syslibs_test.sh RUN_PACKED GRYLHOLD ZAFS_PACK KEY_FILE PROGRAM [-- EMULATOR...]
set -eu
RUN_PACKED=$1
shift
FIXTURES=$(mktemp -d /tmp/qin-syslibs-XXXXXX)
trap 'rm -rf "$FIXTURES"' EXIT
DATA=$FIXTURES/data
HOME_FOLDER=$FIXTURES/home
mkdir -p "$DATA" "$HOME_FOLDER"
{
    echo "Chapter one"
    for i in $(seq 1 40); do echo "Line $i of the archived text, which the game unpacks with zlib."; done
} >"$DATA/archived.txt"
gzip -9 -c "$DATA/archived.txt" >"$DATA/archived.txt.gz"
echo "the user's own letter" >"$HOME_FOLDER/secret.txt"
windows_path() { printf 'C:%s' "$1" | tr / '\\'; }
{
    windows_path "$HOME_FOLDER/secret.txt"
    printf '\n'
    windows_path "$HOME_FOLDER/new.gz"
    printf '\n'
} >"$DATA/home.txt"

export QIN_SYSLIBS_FIXTURES=$FIXTURES
export QIN_AFTER_RUN
QIN_AFTER_RUN=$(dirname "$0")/host_check.sh
set +e
HOME=$HOME_FOLDER bash "$RUN_PACKED" "$1" "$2" "$3" "$4" "$DATA" "${@:5}"
