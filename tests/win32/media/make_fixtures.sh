#!/bin/bash
# The movie fixtures: a 3 s testsrc picture at 25 fps with a 1 kHz tone as
# a .mov (MPEG-4 video, PCM sound), a 2 s 1 kHz .mp3, and files with movie
# names that are no movies (empty, random bytes), and a copy of the movie
# with its index first, cut in half.
# Usage: make_fixtures.sh OUTPUT_FOLDER
set -eu
OUT=$1
mkdir -p "$OUT"
ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "testsrc=size=320x240:rate=25:duration=3" \
    -f lavfi -i "sine=frequency=1000:sample_rate=44100:duration=3" -c:v mpeg4 -q:v 3 -c:a pcm_s16le \
    -shortest "$OUT/movie.mov"
ffmpeg -hide_banner -loglevel error -nostdin -y -i "$OUT/movie.mov" -c copy -movflags +faststart \
    "$OUT/faststart.mov"
size=$(stat -c %s "$OUT/faststart.mov")
head -c $((size / 2)) "$OUT/faststart.mov" >"$OUT/truncated.mov"
rm "$OUT/faststart.mov"
: >"$OUT/empty.mov"
# Seeded: fresh random bytes now and then probe as a raw H.263 stream.
python3 -c "import random, sys; random.seed(1); sys.stdout.buffer.write(random.randbytes(65536))" >"$OUT/random.avi"
ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "sine=frequency=1000:sample_rate=44100:duration=2" \
    -c:a libmp3lame -b:a 128k "$OUT/tone.mp3"
