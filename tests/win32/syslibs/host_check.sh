#!/bin/bash
# After the syslibs program: python's zlib agrees with its checksums and
# unpacks its compressed buffers; its gzip file landed in the data folder's
# changes and gzip accepts it; the home folder is as it was; the profile
# folder lies in the game data folder and holds what was saved there.
# Usage: host_check.sh WORK_FOLDER (QIN_SYSLIBS_FIXTURES names the fixtures)
set -u
DATA_FOLDER="$1/user/Grylhold"
CHANGES="$DATA_FOLDER/DataChanges"
FIXTURES=$QIN_SYSLIBS_FIXTURES
failed=0
check() {
    if eval "$2"; then echo "PASS $1"; else echo "FAIL $1: $3"; failed=1; fi
}

check host-zlib-python "python3 - '$CHANGES' <<'PY'
import sys, zlib
folder = sys.argv[1]
lines = open(folder + '/checksums.txt').read().split('\n')
for n in range(4):
    data = open('%s/input%d.bin' % (folder, n), 'rb').read()
    packed = open('%s/packed%d.bin' % (folder, n), 'rb').read()
    crc, adler = (int(v, 16) for v in lines[n].split())
    assert crc == zlib.crc32(data), n
    assert adler == zlib.adler32(data), n
    assert zlib.decompress(packed) == data, n
PY" "python's zlib disagrees with the program's"
check host-zlib-inputs "[ \$(stat -c %s '$CHANGES/input2.bin') -eq 2048 ]" "the inputs were not written"

expected=$(mktemp)
trap 'rm -f "$expected"' EXIT
printf 'level 7 reached\nscore 1200\nprogress 42%% 100%%\n' >"$expected"
check host-gz-in-changes "[ -f '$CHANGES/saved.gz' ]" "saved.gz is not in $CHANGES"
check host-gz-test "gzip -t '$CHANGES/saved.gz' 2>/dev/null" "gzip -t refuses saved.gz"
check host-gz-content "gzip -dc '$CHANGES/saved.gz' 2>/dev/null | cmp -s - '$expected'" \
    "$(gzip -dc "$CHANGES/saved.gz" 2>&1 | od -c | head -4)"

check host-home-untouched "[ \"\$(cat '$FIXTURES/home/secret.txt')\" = \"the user's own letter\" ]" \
    "the file in the home folder changed"
check host-home-nothing-new "[ ! -e '$FIXTURES/home/new.gz' ] && [ \$(ls -A '$FIXTURES/home' | wc -l) -eq 1 ]" \
    "something was written in the home folder: $(ls -A "$FIXTURES/home")"

check host-profile-in-data-folder "[ \"\$(cat '$DATA_FOLDER/UserProfile/save.dat' 2>/dev/null)\" = 'saved game' ]" \
    "no UserProfile/save.dat in the game data folder"
check host-minidump-empty "[ ! -s '$CHANGES/crash.dmp' ]" "crash.dmp has content"
exit $failed
