// Reading cursor files (.cur image groups and animated .ani files) from
// their bytes.
#pragma once

#include "user32/cursors/cursor.h"

#include <cstdint>
#include <vector>

struct CursorAnimation {
    std::vector<CursorPicture> frames;
    std::vector<std::int32_t> sequence; // empty: step n shows frame n
    std::vector<std::uint32_t> rates;   // empty: every step lasts displayRate
    std::uint32_t steps = 0;
    std::uint32_t displayRate = 0;
    std::uint32_t length = 0; // one cycle in milliseconds
};

// A .cur group's first image (every image checked); `wantWidth` and
// `wantHeight` ask for a reduced 32-bit image, 0 for its own size.
bool CursorFile_ReadGroup(const std::uint8_t* data, std::uint32_t size, int wantWidth, int wantHeight,
                          CursorPicture* picture);
bool CursorFile_ReadAnimation(const std::uint8_t* data, std::uint32_t size, int wantWidth, int wantHeight,
                              CursorAnimation* animation);
// Either kind, by its first bytes.
bool CursorFile_Read(const std::uint8_t* data, std::uint32_t size, int wantWidth, int wantHeight,
                     CursorAnimation* animation);
// The whole file through the game's file functions: 1 read, 2 it cannot
// be opened, 0 it cannot be read or is too large to be a cursor.
int CursorFile_ReadWhole(const char* path, std::vector<std::uint8_t>* bytes);
