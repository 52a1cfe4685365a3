#!/bin/bash
# The packer runs natively on the build machine, the runtime reads archives
# as an i386 program: both are built from one archive library, and this
# checks that the two builds write identical archives.
# Usage: both_builds_test.sh NATIVE_PACK I386_PACK FOLDER [EMULATOR...]
set -u
NATIVE=$1
I386=$2
FOLDER=$3
shift 3
EMULATOR=("$@")
WORK=$(mktemp -d /tmp/qin-pack-builds-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
KEY=000102030405060708090a0b0c0d0e0f
OPTIONS=(--key "$KEY" --interval 3 --packs 2 --time 1577836800 --exec demo.exe)
mkdir "$WORK/native" "$WORK/i386"
"$NATIVE" "${OPTIONS[@]}" -o "$WORK/native/a.zafs" "$FOLDER" || { echo "FAIL native packer"; exit 1; }
"${EMULATOR[@]}" "$I386" "${OPTIONS[@]}" -o "$WORK/i386/a.zafs" "$FOLDER" || { echo "FAIL i386 packer"; exit 1; }
status=0
for pack in a.zafs a.1.zafs; do
    if cmp "$WORK/native/$pack" "$WORK/i386/$pack"; then
        echo "PASS $pack identical"
    else
        echo "FAIL $pack differs"
        status=1
    fi
done
exit $status
