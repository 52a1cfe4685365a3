#!/bin/bash
# The movie fixtures: a 3 s testsrc picture at 25 fps with a 1 kHz tone as
# a .mov (MPEG-4 video, PCM sound), a 2 s 1 kHz .mp3, and files with movie
# names that are no movies (empty, random bytes), and a copy of the movie
# with its index first, cut in half. Then files whose headers claim other
# lengths than they hold: half a second of frames at 10 fps as an AVI, as
# it is and claiming an hour, the same with a tone claiming an hour, and
# the .mp3 claiming a quarter of its sound, and a hundred times it.
# Usage: make_fixtures.sh OUTPUT_FOLDER
set -eu
OUT=$1
HERE=$(dirname "$0")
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
ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "testsrc=size=64x48:rate=10:duration=0.5" \
    -c:v mpeg4 -q:v 3 "$OUT/short.avi"
ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "testsrc=size=64x48:rate=10:duration=0.5" \
    -f lavfi -i "sine=frequency=1000:sample_rate=22050:duration=0.5" -c:v mpeg4 -q:v 3 -c:a pcm_s16le \
    "$OUT/shortsound.avi"
python3 "$HERE/scale_claims.py" "$OUT/short.avi" "$OUT/claimed.avi" 7200
python3 "$HERE/scale_claims.py" "$OUT/shortsound.avi" "$OUT/claimedsound.avi" 7200
rm "$OUT/shortsound.avi"
python3 "$HERE/scale_claims.py" "$OUT/tone.mp3" "$OUT/outlasting.mp3" 0.25
python3 "$HERE/scale_claims.py" "$OUT/tone.mp3" "$OUT/claimed.mp3" 100
