#!/bin/bash
# The WAVE files the mmio program reads: 8-bit mono at 11,025 Hz (an odd
# data size, so the chunk is padded), 16-bit stereo at 44,100 Hz, 24-bit
# stereo in the extensible layout, and one whose LIST chunk, before the data
# chunk, holds the comment "metadata".
# Usage: make_fixtures.sh OUTPUT_FOLDER
set -eu
OUT=$1
mkdir -p "$OUT"
sox -n -r 11025 -b 8 -c 1 "$OUT/mono8.wav" synth 5513s sine 300
sox -n -r 44100 -b 16 -c 2 "$OUT/stereo16.wav" synth 0.3 sine 440 sine 660
sox -n -r 48000 -b 24 -c 2 "$OUT/ext24.wav" synth 0.25 sine 500 sine 700
ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "sine=frequency=880:sample_rate=22050:duration=0.3" \
    -metadata comment=metadata -c:a pcm_s16le "$OUT/listdata.wav"
