#!/bin/bash
# An archive written byte by byte here, with openssl as the cipher, so the
# packing tool and the runtime's reader cannot share a mistake about the
# format: the tool must read it back, verify it against the files it holds,
# and write the very same bytes for that folder.
# Usage: independent_fixture_test.sh ZAFS_PACK
set -u

TOOL=$1
WORK=$(mktemp -d /tmp/qin-zafs-fixture-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
KEY=2b7e151628aed2a6abf7158809cf4f3c
passed=0
failed=0
fail() { echo "FAIL $CASE: $*"; failed=$((failed + 1)); }
pass() { echo "PASS $CASE"; passed=$((passed + 1)); }

# Little-endian integer of N bytes.
le() {
    local value=$1 size=$2 i
    for ((i = 0; i < size; i++)); do
        printf "\\x$(printf %02x $(((value >> (8 * i)) & 255)))"
    done
}
# A directory element: type, name, parent offset; the caller appends the rest.
element() {
    local type=$1 name=$2 parent=$3 attributes=$4
    le "$type" 1; le 0 1; le $((${#name} + 1)) 2; le "$parent" 4
    le "$FILETIME" 8; le "$FILETIME" 8; le "$FILETIME" 8
    le "$attributes" 4
    printf '%s\0' "$name"
}
# Enciphers every 16-byte block of a file whose index is a multiple of the
# interval and that lies wholly inside the file.
encrypt_blocks() {
    local file=$1 interval=$2 size block count
    size=$(stat -c %s "$file")
    count=$((size / 16))
    for ((block = 0; block < count; block++)); do
        if ((block % interval == 0)); then
            dd if="$file" bs=16 skip=$block count=1 status=none |
                openssl enc -aes-128-ecb -K "$KEY" -nopad
        else
            dd if="$file" bs=16 skip=$block count=1 status=none
        fi
    done
    dd if="$file" bs=16 skip=$count status=none
}

TIME=1700000000
FILETIME=$((TIME * 10000000 + 116444736000000000))
IN=$WORK/in
mkdir -p "$IN/Bin"
printf 'The readme of the fixture game: sixty-four bytes of plain text.\n' > "$IN/Readme.txt"
printf 'MZ and thirty-five more bytes of exe!' > "$IN/Bin/Game.exe"
printf 'USERDATA' > "$WORK/user.bin"

# Layout: root at 0, Bin at 49, Bin/Game.exe at 97, Readme.txt at 166;
# file data: Readme.txt (64 bytes) at 32, Game.exe (37 bytes) at 96.
{
    element 0 "" 0 16; le 2 4; le 49 4; le 166 4
    element 0 "Bin" 0 16; le 1 4; le 97 4
    element 2 "Game.exe" 49 128; le 37 8; le 0 4; le 0 4; le 96 8
    element 1 "Readme.txt" 0 128; le 64 8; le 0 4; le 0 4; le 32 8
    le 0 3
} > "$WORK/directory.plain"
{
    printf 'ZAFS'; le 1 4; le 101 4; le 240 4; le 97 4; le 8 4; le 2 4; le 0 4
    encrypt_blocks "$IN/Readme.txt" 2
    encrypt_blocks "$IN/Bin/Game.exe" 2
    cat "$WORK/user.bin"
    openssl enc -aes-128-cbc -K "$KEY" -iv 00000000000000000000000000000000 -nopad < "$WORK/directory.plain"
} > "$WORK/fixture.zafs"

CASE=fixture_is_well_formed
size=$(stat -c %s "$WORK/fixture.zafs")
[ "$size" = $((32 + 101 + 8 + 240)) ] && pass || fail "fixture has $size bytes"

CASE=tool_verifies_fixture
out=$("$TOOL" --verify --key "$KEY" "$WORK/fixture.zafs" "$IN" 2>&1) && pass || fail "$out"

CASE=tool_lists_fixture
out=$("$TOOL" --list "$WORK/fixture.zafs" --key "$KEY" 2>&1)
expected="archive $WORK/fixture.zafs: 1 pack, every 2nd block encrypted, 8 bytes of user data
folder            -    -  Bin/
exec             37    0  Bin/Game.exe
file             64    0  Readme.txt
default executable: Bin/Game.exe"
[ "$out" = "$expected" ] && pass || fail "listing was:
$out"

CASE=tool_writes_the_same_bytes
out=$("$TOOL" --key "$KEY" --interval 2 --time "$TIME" --exec Bin/Game.exe \
    --user-data "$WORK/user.bin" -o "$WORK/tool.zafs" "$IN" 2>&1)
if cmp "$WORK/fixture.zafs" "$WORK/tool.zafs"; then pass; else fail "$out"; fi

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
