#!/bin/bash
# After the mmio program: what it found in each fixture (mmio_results.txt in
# the data folder's changes) agrees with soxi and with python's own walk of
# the chunks, and the LIST chunk's "metadata" was not taken for the data.
# Usage: mmio_check.sh WORK_FOLDER (QIN_WINMM_FIXTURES names the fixtures)
set -u
RESULTS="$1/user/Grylhold/DataChanges/mmio_results.txt"
FIXTURES=$QIN_WINMM_FIXTURES
failed=0
if [ ! -f "$RESULTS" ]; then
    echo "FAIL host-mmio-results: no $RESULTS"
    exit 1
fi
while read -r name tag channels rate bits block size checksum; do
    file="$FIXTURES/$name"
    if python3 - "$file" "$tag" "$channels" "$rate" "$bits" "$block" "$size" "$checksum" <<'PY'; then
import struct, sys
path, tag, channels, rate, bits, block, size, checksum = sys.argv[1], *map(int, sys.argv[2:])
data = open(path, 'rb').read()
assert data[:4] == b'RIFF' and data[8:12] == b'WAVE'
at, chunks = 12, {}
while at + 8 <= len(data):
    cid, length = data[at:at + 4], struct.unpack('<I', data[at + 4:at + 8])[0]
    chunks.setdefault(cid, data[at + 8:at + 8 + length])
    at += 8 + length + (length & 1)
fmt, body = chunks[b'fmt '], chunks[b'data']
ftag, fch, frate, _, fblock, fbits = struct.unpack('<HHIIHH', fmt[:16])
if ftag == 0xFFFE:
    ftag = struct.unpack('<H', fmt[24:26])[0]
h = 2166136261
for b in body:
    h = ((h ^ b) * 16777619) & 0xFFFFFFFF
found = (ftag, fch, frate, fbits, fblock, len(body), h)
expected = (tag, channels, rate, bits, block, size, checksum)
assert found == expected, 'python %s, program %s' % (found, expected)
PY
        echo "PASS host-mmio-python-$name"
    else
        echo "FAIL host-mmio-python-$name: python's walk disagrees"
        failed=1
    fi
    samples=$(soxi -s "$file")
    if [ "$(soxi -c "$file")" = "$channels" ] && [ "$(soxi -r "$file")" = "$rate" ] &&
        [ "$(soxi -b "$file")" = "$bits" ] && [ $((samples * channels * bits / 8)) = "$size" ]; then
        echo "PASS host-mmio-soxi-$name"
    else
        echo "FAIL host-mmio-soxi-$name: soxi says $(soxi -c "$file") channels, $(soxi -r "$file") Hz," \
            "$(soxi -b "$file") bits, $samples samples"
        failed=1
    fi
done <"$RESULTS"
[ "$(wc -l <"$RESULTS")" -eq 4 ] || { echo "FAIL host-mmio-four-fixtures: $(wc -l <"$RESULTS") lines"; failed=1; }
exit $failed
