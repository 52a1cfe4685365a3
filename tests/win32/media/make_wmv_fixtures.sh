#!/bin/bash
# The Windows Media reader's files: a 320 x 240 testsrc movie of 3 s at
# 25 fps with a 1 kHz tone as Windows Media (wmv2, wmav2) with ffmpeg's own
# decode of its pictures (every frame once, yuv420p); a smaller .mov of the same
# name beside it, which the reader must not take in its place; a 160 x 120
# .mov alone, which stands in for the .wmv of its name; a copy cut in half;
# a sound-only file; and files with movie names that are no movies.
# Usage: make_wmv_fixtures.sh OUTPUT_FOLDER
set -eu
OUT=$1
mkdir -p "$OUT"
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }
ff -f lavfi -i "testsrc=size=320x240:rate=25:duration=3" -f lavfi -i "sine=frequency=1000:sample_rate=44100:duration=3" \
    -c:v wmv2 -q:v 3 -c:a wmav2 -shortest "$OUT/movie.wmv"
ff -i "$OUT/movie.wmv" -fps_mode passthrough -f rawvideo -pix_fmt yuv420p "$OUT/movie.yuv"
ff -f lavfi -i "testsrc=size=160x120:rate=25:duration=1" -c:v mpeg4 -q:v 3 "$OUT/movie.mov"
ff -f lavfi -i "testsrc=size=160x120:rate=25:duration=2" -c:v mpeg4 -q:v 3 "$OUT/standin.mov"
head -c $(($(stat -c %s "$OUT/movie.wmv") / 2)) "$OUT/movie.wmv" >"$OUT/truncated.wmv"
ff -f lavfi -i "sine=frequency=1000:sample_rate=44100:duration=1" -c:a libmp3lame -b:a 128k "$OUT/tone.mp3"
: >"$OUT/empty.wmv"
# Seeded: fresh random bytes now and then probe as a raw H.263 stream.
python3 -c "import random, sys; random.seed(1); sys.stdout.buffer.write(random.randbytes(65536))" >"$OUT/random.wmv"
