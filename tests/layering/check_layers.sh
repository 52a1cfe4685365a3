#!/bin/bash
# Layers only look down: host/ is the bottom, then the archive library, then
# src/common/, then the emulated DLLs with kernel32 lowest among them, then
# src/main/. A file that includes from a layer above its own fails here, and
# so do two DLLs that use each other, directly or round a circle, by their
# includes or (given the runtime's objects) by the symbols one takes from
# the other (check_cycles.py).
# Usage: check_layers.sh SOURCE_ROOT [OBJECT_FOLDER]
set -u
ROOT=$1
OBJECTS=${2:-}
status=0

# includes FOLDER: every project include of the files below FOLDER, as
# "file:line:included/path".
includes() {
    grep -rnoE --include='*.h' --include='*.cpp' --include='*.c' '^#include "[^"]+"' "$ROOT/$1" 2>/dev/null |
        sed -E "s#^$ROOT/##; s#:\#include \"#:#; s#\"\$##"
}

# refuse FOLDER WHY ALLOWED_PREFIX...: fails on an include of FOLDER's
# files that starts with none of the allowed prefixes (a bare name, a file
# of the same folder, is always allowed).
refuse() {
    local folder=$1 why=$2
    shift 2
    local line file included allowed prefix
    while IFS= read -r line; do
        file=${line%%:*}
        included=${line##*:}
        [[ $included == */* ]] || continue
        allowed=0
        for prefix in "$@"; do
            [[ $included == "$prefix"* ]] && allowed=1
        done
        if [ $allowed = 0 ]; then
            echo "FAIL $file includes $included: $why"
            status=1
        fi
    done < <(includes "$folder")
}

refuse host "host/ is the bottom layer" host/
refuse src/archive "the archive library stands on its own" archive/
refuse src/common "src/common/ includes nothing from a DLL or src/main/" common/ host/
refuse src/kernel32 "kernel32 is the lowest DLL" kernel32/ common/ host/ archive/
for dll in "$ROOT"/src/*/; do
    name=$(basename "$dll")
    case $name in archive | common | kernel32 | main) continue ;; esac
    while IFS= read -r line; do
        included=${line##*:}
        if [[ $included == main/* ]]; then
            echo "FAIL ${line%%:*} includes $included: a DLL includes nothing from src/main/"
            status=1
        fi
    done < <(includes "src/$name")
done
[ $status = 0 ] && echo "PASS every include looks down"
python3 "$(dirname "$0")/check_cycles.py" "$ROOT" ${OBJECTS:+"$OBJECTS"} || status=1
exit $status
