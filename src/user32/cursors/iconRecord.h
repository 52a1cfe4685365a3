// The icon record behind an HICON or HCURSOR made from a resource: its
// header, then the AND mask and the XOR colour image as the bits of plain
// GDI bitmaps (rows WORD-aligned, top row first). One block below 2 GB.
#pragma once

#include "common/winuser.h"
#include "user32/cursors/cursor.h"

#pragma pack(push, 1)
struct IconRecordHeader {
    std::int16_t hotX; // 0xBCBC for an icon
    std::int16_t hotY;
    WORD width;
    WORD height; // of one image
    WORD widthBytes;
    BYTE planes;
    BYTE bitsPerPixel;
};
#pragma pack(pop)
static_assert(sizeof(IconRecordHeader) == 12);

// A new record from a colour and a mask bitmap of the same size; null
// when memory ran out. Listed in the registry.
HICON IconRecord_Create(std::int16_t hotX, std::int16_t hotY, HBITMAP colour, HBITMAP mask);
void IconRecord_Free(HICON icon);
// The record's picture as a cursor frame; false for anything but a record.
bool IconRecord_Picture(HICON icon, CursorPicture* picture);
