#!/bin/bash
# Makes the image decoder's corpus in OUTPUT: files of every kind the
# decoder reads, written by ImageMagick (convert) and libtiff's tiffcp, and
# by make_corpus.py for what they do not write; beside each file its
# reference pixels as ImageMagick decodes them (FILE.rgba, 8-bit RGBA, top
# row first; FILE.rgba16 for 16-bit PNGs) and a line in OUTPUT/manifest:
#     FILE WIDTH HEIGHT COMPARISON
# COMPARISON: exact, opaque (alpha 255 expected), jpeg (within 1), png16
# (the high byte of 16-bit samples), premultiplied (TIFF with alpha, within
# 1), dds (the file's own blocks), refused (D3DXERR_INVALIDDATA expected).
# Usage: make_corpus.sh OUTPUT
set -eu
OUT=$1
HERE=$(dirname "$(realpath "$0")")
mkdir -p "$OUT"
cd "$OUT"
rm -f manifest

python3 "$HERE/make_corpus.py" sources .
# rgba.pam: 37 x 23 with varied alpha; opaque.pam: the same without;
# square.pam: 32 x 16 for mip chains; gray.pam: one channel.

reference() { # FILE COMPARISON
    local file=$1 comparison=$2 size
    if [ "$comparison" = png16 ]; then
        convert "$file" -depth 16 rgba:"$file.rgba16"
    elif [ "$comparison" != dds ] && [ "$comparison" != refused ]; then
        # A TGA's origin is metadata to ImageMagick until it orients the
        # picture; the decoder always gives the top row first.
        convert "$file" -auto-orient -depth 8 rgba:"$file.rgba"
    fi
    size=$(identify -format '%w %h' "$file[0]" 2>/dev/null || echo "0 0")
    echo "$file $size $comparison" >>manifest
}

# BMP: 24 bits (BMP3) and 32 bits (BMP4, a V5 header with BI_BITFIELDS).
convert opaque.pam BMP3:bmp24.bmp && reference bmp24.bmp exact
convert opaque.pam -type TrueColorAlpha BMP:bmp32.bmp && reference bmp32.bmp opaque

# TGA: true colour with and without alpha, raw and run-length, and gray.
convert rgba.pam -compress None tga32.tga && reference tga32.tga exact
convert opaque.pam -compress None -type TrueColor tga24.tga && reference tga24.tga exact
convert rgba.pam -compress RLE tga32_rle.tga && reference tga32_rle.tga exact
convert opaque.pam -compress RLE -type TrueColor tga24_rle.tga && reference tga24_rle.tga exact
convert gray.pam -compress None -type Grayscale tga_gray.tga && reference tga_gray.tga exact

# PNG: every colour type, 16 bits, and interlaced (refused).
convert rgba.pam PNG32:png_rgba.png && reference png_rgba.png exact
convert opaque.pam PNG24:png_rgb.png && reference png_rgb.png exact
convert gray.pam -define png:color-type=0 -define png:bit-depth=8 png_gray.png && reference png_gray.png exact
convert rgba.pam -colorspace Gray -define png:color-type=4 png_gray_alpha.png && reference png_gray_alpha.png exact
convert opaque.pam -colors 200 PNG8:png_palette.png && reference png_palette.png exact
convert rgba.pam -channel A -threshold 50% +channel -colors 100 PNG8:png_palette_trns.png &&
    reference png_palette_trns.png exact
convert rgba.pam -depth 16 PNG64:png_16.png && reference png_16.png png16
convert rgba.pam -interlace PNG PNG32:png_interlaced.png && reference png_interlaced.png refused

# JPEG, and the same with an Exif segment first.
convert opaque.pam -quality 90 jpeg.jpg && reference jpeg.jpg jpeg
python3 "$HERE/make_corpus.py" exif jpeg.jpg jpeg_exif.jpg && reference jpeg_exif.jpg jpeg

# TIFF: raw, LZW and deflate, with and without alpha.
convert opaque.pam -compress None tiff_rgb.tif && reference tiff_rgb.tif exact
convert rgba.pam -compress None tiff_rgba.tif && reference tiff_rgba.tif premultiplied
for kind in rgb rgba; do
    comparison=exact
    [ $kind = rgba ] && comparison=premultiplied
    tiffcp -c lzw tiff_$kind.tif tiff_${kind}_lzw.tif && reference tiff_${kind}_lzw.tif $comparison
    tiffcp -c zip tiff_$kind.tif tiff_${kind}_deflate.tif && reference tiff_${kind}_deflate.tif $comparison
done

# DDS: uncompressed, DXT1 and DXT5 with mips.
convert square.pam -define dds:compression=none -define dds:mipmaps=5 dds_rgba.dds && reference dds_rgba.dds dds
convert square.pam -define dds:compression=dxt1 -define dds:mipmaps=5 dds_dxt1.dds && reference dds_dxt1.dds dds
convert square.pam -define dds:compression=dxt5 -define dds:mipmaps=5 dds_dxt5.dds && reference dds_dxt5.dds dds

# What ImageMagick does not write: top-left and colour-mapped TGAs, DXT3,
# cube maps and odd sizes.
python3 "$HERE/make_corpus.py" extras . >>manifest

# Damaged copies (damaged/manifest: FILE refused|bounded).
mkdir -p damaged
python3 "$HERE/make_corpus.py" damaged . damaged >damaged/manifest
