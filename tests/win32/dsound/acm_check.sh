#!/bin/bash
# After acm.exe: the PCM it decoded from each MS-ADPCM fixture (written to
# the data folder's changes) is, byte for byte, what ffmpeg decodes.
# Usage: acm_check.sh WORK_FOLDER (QIN_ADPCM_FIXTURES names the fixtures)
set -u
failed=0
for name in mono256 mono1024 stereo256 stereo1024; do
    ours="$1/user/Grylhold/DataChanges/$name.pcm"
    theirs=$(mktemp)
    ffmpeg -hide_banner -loglevel error -nostdin -y -i "$QIN_ADPCM_FIXTURES/$name.wav" -f s16le -acodec pcm_s16le "$theirs"
    if [ ! -f "$ours" ]; then
        echo "FAIL acm-$name-decoded: no $ours"
        failed=1
    elif cmp -s "$ours" "$theirs"; then
        echo "PASS acm-$name-matches-ffmpeg"
    else
        echo "FAIL acm-$name-matches-ffmpeg: $(stat -c %s "$ours") bytes against $(stat -c %s "$theirs"); $(cmp "$ours" "$theirs" | head -1)"
        failed=1
    fi
    rm -f "$theirs"
done
exit $failed
