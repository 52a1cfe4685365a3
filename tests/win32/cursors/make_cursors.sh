#!/bin/bash
# The cursor test's files in FOLDER: .cur files made by icotool from
# generated PNGs (32-bit frames, a 64 x 64 cursor of 32 and of 24 bits, a
# 32 x 32 one with its hot spot at 3, 5), the .ani files and damaged
# copies make_cursors.py puts together. Usage: make_cursors.sh FOLDER
set -eu
OUT=$1
HERE=$(dirname "$(realpath "$0")")
mkdir -p "$OUT"
cd "$OUT"
python3 "$HERE/make_cursors.py" pngs .
for i in 0 1 2; do
    icotool -c --cursor -X 2 -Y 2 -b 32 -o frame$i.cur frame$i.png
done
icotool -c --cursor -X 3 -Y 5 -b 32 -o arrow.cur arrow.png
icotool -c --cursor -X 10 -Y 6 -b 32 -o big32.cur big.png
icotool -c --cursor -X 10 -Y 6 -b 24 -o big24.cur big.png
python3 "$HERE/make_cursors.py" files .
