#!/bin/bash
# The multimedia-stream program's files: the 3 s testsrc movie at 25 fps
# with a 1 kHz tone (MPEG-4 video, PCM sound) with ffmpeg's own decode of
# it, every frame BGRA top down at 320 x 240 and scaled to 160 x 120 the way
# the runtime scales (bilinear), a short 1,280 x 720 movie, and half a
# second of frames at 10 fps as an AVI whose headers claim an hour.
# Usage: make_mmstream_fixtures.sh OUTPUT_FOLDER
set -eu
OUT=$1
HERE=$(dirname "$0")
mkdir -p "$OUT"
ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "testsrc=size=320x240:rate=25:duration=3" \
    -f lavfi -i "sine=frequency=1000:sample_rate=44100:duration=3" -c:v mpeg4 -q:v 3 -c:a pcm_s16le \
    -shortest "$OUT/movie.mov"
ffmpeg -hide_banner -loglevel error -nostdin -y -i "$OUT/movie.mov" -f rawvideo -pix_fmt bgra "$OUT/movie.bgra"
ffmpeg -hide_banner -loglevel error -nostdin -y -i "$OUT/movie.mov" -vf "scale=160:120:flags=bilinear,format=bgra" \
    -f rawvideo -pix_fmt bgra "$OUT/small.bgra"
ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "testsrc=size=1280x720:rate=25:duration=0.4" \
    -c:v mpeg4 -q:v 5 "$OUT/big.mov"
ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "testsrc=size=64x48:rate=10:duration=0.5" \
    -c:v mpeg4 -q:v 3 "$OUT/short.avi"
python3 "$HERE/scale_claims.py" "$OUT/short.avi" "$OUT/claimed.avi" 7200
