#!/bin/bash
# The resources of resources.exe, made for its build: icon groups of
# 16x16x4, 32x32x4 and 32x32x8 pixels (red, red, green) and one of 48x48,
# a 32-bit cursor, bitmaps with a 40-byte header (4 bits, a colour table)
# and a V5 header (24 bits), a cursor group whose count runs past its
# resource, and resources.rc naming them with the string table and the
# accelerators. Beside them in data/: ImageMagick's decode of each bitmap
# (FILE.rgba), a bitmap file, and an empty file.
# Usage: make_resources.sh FOLDER
set -eu
OUT=$(realpath -m "$1")
HERE=$(dirname "$(realpath "$0")")
mkdir -p "$OUT/data"
cd "$OUT"
python3 "$HERE/../../images/make_corpus.py" sources .
convert -size 16x16 xc:red -fill blue -draw 'rectangle 2,2 8,8' PNG32:icon16.png
convert -size 32x32 xc:red -fill blue -draw 'rectangle 4,4 12,12' PNG32:icon32red.png
convert -size 32x32 xc:lime -fill blue -draw 'rectangle 4,4 12,12' PNG32:icon32green.png
convert -size 48x48 xc:yellow PNG32:icon48.png
icotool -c -o icons.ico -b 4 icon16.png -b 4 icon32red.png -b 8 icon32green.png
icotool -c -o big.ico -b 8 icon48.png
convert -size 32x32 xc:none -fill '#2080F0' -draw 'rectangle 0,0 15,15' PNG32:cursor.png
icotool -c --cursor -X 3 -Y 5 -b 32 -o cursor.cur cursor.png
convert opaque.pam -colors 16 -type Palette BMP3:bmp_pal4.bmp
convert opaque.pam -type TrueColor BMP:bmp_v5.bmp
for bitmap in bmp_pal4.bmp bmp_v5.bmp; do
    convert "$bitmap" -depth 8 rgba:"data/$bitmap.rgba"
done
cp bmp_v5.bmp data/file_v5.bmp
cp data/bmp_v5.bmp.rgba data/file_v5.bmp.rgba
: >data/empty.bmp
# A cursor group that says 5 entries and holds one.
python3 -c 'import struct, sys; sys.stdout.buffer.write(struct.pack("<HHH", 0, 2, 5) + struct.pack("<HHHHIH", 32, 64, 1, 32, 4264, 1))' >badgroup.bin
rm -f ./*.pam
cat >resources.rc <<RC
STRINGTABLE
BEGIN
    1 "First"
    3 "Play"
    20 "Twenty"
END

1 ACCELERATORS
BEGIN
    0x70, 100, VIRTKEY
    0x53, 200, VIRTKEY, CONTROL
END

1 ICON "$OUT/icons.ico"
2 ICON "$OUT/big.ico"
1 CURSOR "$OUT/cursor.cur"
7 12 "$OUT/badgroup.bin"
1 BITMAP "$OUT/bmp_pal4.bmp"
2 BITMAP "$OUT/bmp_v5.bmp"
RC
