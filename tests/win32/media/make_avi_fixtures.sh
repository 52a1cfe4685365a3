#!/bin/bash
# The AVI program's files: a 318 x 240 testsrc movie of 3 s at 25 fps as
# MPEG-4 in AVI with ffmpeg's own decode of it (every frame, BGRA, top
# down), a copy cut in half, a sound-only file, and files with movie names
# that are no movies.
# Usage: make_avi_fixtures.sh OUTPUT_FOLDER
set -eu
OUT=$1
mkdir -p "$OUT"
ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "testsrc=size=318x240:rate=25:duration=3" \
    -c:v mpeg4 -q:v 2 "$OUT/narrow.avi"
ffmpeg -hide_banner -loglevel error -nostdin -y -i "$OUT/narrow.avi" -f rawvideo -pix_fmt bgra "$OUT/narrow.bgra"
head -c $(($(stat -c %s "$OUT/narrow.avi") / 2)) "$OUT/narrow.avi" >"$OUT/truncated.avi"
ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "sine=frequency=1000:sample_rate=44100:duration=1" \
    -c:a libmp3lame -b:a 128k "$OUT/tone.mp3"
: >"$OUT/empty.avi"
# Seeded: fresh random bytes now and then probe as a raw H.263 stream.
python3 -c "import random, sys; random.seed(1); sys.stdout.buffer.write(random.randbytes(65536))" >"$OUT/random.avi"
