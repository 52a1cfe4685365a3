#!/bin/bash
# The GDI+ test's images, made for the run: a 64 x 32 PNG, a JPEG and a
# 24-bit BMP with ImageMagick's decode of each beside it (FILE.rgba), and a
# DXT1 DDS. Usage: make_images.sh FOLDER
set -eu
OUT=$1/images
HERE=$(dirname "$(realpath "$0")")
mkdir -p "$OUT"
cd "$OUT"
python3 "$HERE/../../images/make_corpus.py" sources .
convert square.pam -resize 64x32! PNG32:png64.png
convert opaque.pam -quality 90 photo.jpg
convert opaque.pam BMP3:bmp24.bmp
convert square.pam -define dds:compression=dxt1 texture.dds
for file in png64.png photo.jpg bmp24.bmp; do
    convert "$file" -depth 8 rgba:"$file.rgba"
done
rm -f ./*.pam
