#!/bin/bash
# zafs-pack as a porter uses it: pack a folder, list and verify the archive,
# and fail with a clear message, leaving nothing under the output name, on
# damaged archives, a wrong key, unreadable input or a full disk.
# Usage: pack_tool_test.sh ZAFS_PACK
set -u

WORK=$(mktemp -d /tmp/qin-zafs-pack-XXXXXX)
chmod 755 "$WORK"
trap 'chmod -R u+rwx "$WORK" 2>/dev/null; rm -rf "$WORK"' EXIT
# A case runs the packer as another user, who may not enter the checkout
# (a clone in root's home): every case runs a copy in the work folder.
mkdir "$WORK/bin"
cp "$1" "$WORK/bin/zafs-pack"
chmod a+rx "$WORK/bin" "$WORK/bin/zafs-pack"
TOOL=$WORK/bin/zafs-pack
KEY=000102030405060708090a0b0c0d0e0f
OTHER_KEY=100102030405060708090a0b0c0d0e0f
passed=0
failed=0
fail() { echo "FAIL $CASE: $*"; failed=$((failed + 1)); }
pass() { echo "PASS $CASE"; passed=$((passed + 1)); }

# run ARGS...: sets STATUS and OUT (stderr and stdout).
run() {
    OUT=$("$TOOL" "$@" 2>&1)
    STATUS=$?
}
expect_failure() {
    local message=$1
    if [ "$STATUS" = 0 ]; then fail "succeeded: $OUT"; return 1; fi
    case "$OUT" in *"$message"*) ;; *) fail "no '$message' in: $OUT"; return 1 ;; esac
    return 0
}
# Nothing but the listed names may be in the folder: no temporary packs.
expect_only() {
    local folder=$1
    shift
    local listing
    listing=$(cd "$folder" && ls -A | sort | xargs)
    [ "$listing" = "$*" ] || { fail "$folder holds: $listing"; return 1; }
    return 0
}

IN=$WORK/in
mkdir -p "$IN/Data/Sub" "$IN/Empty"
printf 'forty bytes of a text file, to be read.\n' > "$IN/Data/a.txt"
head -c 1048613 /dev/urandom > "$IN/Data/Sub/big.bin"
: > "$IN/Data/empty.txt"
printf 'MZ not really a program' > "$IN/Game.exe"
printf 'some user data' > "$WORK/user.bin"
mkdir "$WORK/out"

CASE=pack_list_and_verify
run --key "$KEY" --interval 4 --packs 3 --pack Data/a.txt=2 --exec Game.exe --user-data "$WORK/user.bin" \
    --verify -o "$WORK/out/game.zafs" "$IN"
if [ "$STATUS" = 0 ] && expect_only "$WORK/out" game.1.zafs game.2.zafs game.zafs; then
    run --list "$WORK/out/game.zafs" --key "$KEY"
    listing=$OUT
    run --verify --key "$KEY" "$WORK/out/game.zafs" "$IN"
    case "$listing" in
    *"3 packs, every 4th block encrypted, 14 bytes of user data"*"file             40    2  Data/a.txt"*"folder            -    -  Empty/"*"exec             23"*"default executable: Game.exe"*)
        [ "$STATUS" = 0 ] && pass || fail "verify: $OUT" ;;
    *) fail "listing: $listing" ;;
    esac
else
    fail "$OUT"
fi

CASE=fixed_time_gives_identical_archives
run --key "$KEY" --packs 2 --time 1000000000 -o "$WORK/out/one.zafs" "$IN"
touch -d '2001-02-03' "$IN/Data/a.txt"
run --key "$KEY" --packs 2 --time 1000000000 -o "$WORK/out/two.zafs" "$IN"
if cmp -s "$WORK/out/one.zafs" "$WORK/out/two.zafs" && cmp -s "$WORK/out/one.1.zafs" "$WORK/out/two.1.zafs"; then
    pass
else
    fail "$OUT"
fi

CASE=changed_byte_fails_verification
cp "$WORK/out/game.2.zafs" "$WORK/saved.2.zafs"
printf '\xff' | dd of="$WORK/out/game.2.zafs" bs=1 seek=40 conv=notrunc status=none
run --verify --key "$KEY" "$WORK/out/game.zafs" "$IN"
expect_failure "Data/a.txt: the bytes differ" && pass
cp "$WORK/saved.2.zafs" "$WORK/out/game.2.zafs"

CASE=wrong_key_is_refused
run --list "$WORK/out/game.zafs" --key "$OTHER_KEY"
expect_failure "the directory does not decode (wrong key or damaged archive)" && pass
case "$OUT" in *"$OTHER_KEY"*) fail "the key was printed" ;; esac

CASE=bad_magic_is_refused
cp "$WORK/out/game.zafs" "$WORK/bad.zafs"
printf 'ZIPS' | dd of="$WORK/bad.zafs" conv=notrunc status=none
run --list "$WORK/bad.zafs" --key "$KEY"
expect_failure "not a packed archive" && pass

CASE=truncated_directory_is_refused
cp "$WORK/out/game.zafs" "$WORK/short.zafs"
truncate -s -16 "$WORK/short.zafs"
run --list "$WORK/short.zafs" --key "$KEY"
expect_failure "the pack is truncated" && pass

CASE=missing_numbered_pack_is_refused
mv "$WORK/out/game.1.zafs" "$WORK/aside.zafs"
run --list "$WORK/out/game.zafs" --key "$KEY"
expect_failure "cannot open pack $WORK/out/game.1.zafs" && pass
mv "$WORK/aside.zafs" "$WORK/out/game.1.zafs"

CASE=key_from_a_file
printf '%s\n' "$KEY" > "$WORK/key.txt"
run --list "$WORK/out/game.zafs" --key-file "$WORK/key.txt"
[ "$STATUS" = 0 ] && pass || fail "$OUT"

CASE=key_is_required
run -o "$WORK/out/nokey.zafs" "$IN"
[ "$STATUS" = 2 ] && expect_failure "archive key" && expect_only "$WORK/out" game.1.zafs game.2.zafs game.zafs \
    one.1.zafs one.zafs two.1.zafs two.zafs && pass

CASE=names_differing_only_in_case_are_refused
mkdir -p "$WORK/cased"
echo 1 > "$WORK/cased/Save.dat"
echo 2 > "$WORK/cased/SAVE.DAT"
run --key "$KEY" -o "$WORK/out/cased.zafs" "$WORK/cased"
expect_failure "differ only in case" && pass

CASE=dangling_link_in_input_fails_cleanly
mkdir -p "$WORK/dangling"
echo x > "$WORK/dangling/a.txt"
ln -s "$WORK/nowhere" "$WORK/dangling/b.txt"
run --key "$KEY" -o "$WORK/out/dangling.zafs" "$WORK/dangling"
expect_failure "cannot read $WORK/dangling/b.txt: No such file or directory" && pass

CASE=unreadable_input_fails_cleanly
mkdir -p "$WORK/locked" "$WORK/nobody-out"
chmod 777 "$WORK/nobody-out"
echo x > "$WORK/locked/a.txt"
echo secret > "$WORK/locked/b.txt"
chmod 000 "$WORK/locked/b.txt"
OUT=$(setpriv --reuid=65534 --regid=65534 --clear-groups "$TOOL" --key "$KEY" \
    -o "$WORK/nobody-out/locked.zafs" "$WORK/locked" 2>&1)
STATUS=$?
expect_failure "cannot read $WORK/locked/b.txt: Permission denied" && expect_only "$WORK/nobody-out" && pass

CASE=full_disk_keeps_the_old_archive
cp "$WORK/out/one.zafs" "$WORK/out/full.zafs"
OUT=$(ulimit -f 256; "$TOOL" --key "$KEY" -o "$WORK/out/full.zafs" "$IN" 2>&1)
STATUS=$?
expect_failure "cannot write $WORK/out/full.zafs: File too large" &&
    cmp -s "$WORK/out/one.zafs" "$WORK/out/full.zafs" &&
    expect_only "$WORK/out" full.zafs game.1.zafs game.2.zafs game.zafs one.1.zafs one.zafs two.1.zafs two.zafs &&
    pass

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
