// Trace helpers for following a game's use of DirectDraw: its records
// written to the log, and its flag sets as the Windows constant names.
// Nothing calls them in normal running; they are there for tracing.
#pragma once

#include "ddraw/ddrawTypes.h"

#include <cstddef>

// The names of the set bits joined by "|", "0" when none is named, cut to
// fit `size` bytes (terminator included).
void DDraw_LockFlagNames(DWORD flags, char* out, std::size_t size);
void DDraw_FlipFlagNames(DWORD flags, char* out, std::size_t size);
void DDraw_ColorKeyFlagNames(DWORD flags, char* out, std::size_t size);
void DDraw_PixelFormatFlagNames(DWORD flags, char* out, std::size_t size);
void DDraw_SurfaceCapsNames(DWORD caps, char* out, std::size_t size);
void DDraw_SurfaceCaps2Names(DWORD caps, char* out, std::size_t size);
void DDraw_DescFlagNames(DWORD flags, char* out, std::size_t size);

// Every field of the record at `level`; a 108- or 124-byte description
// by its dwSize.
void LogDDPIXELFORMAT(int level, const DDPIXELFORMAT* format);
void LogDDSCAPS2(int level, const DDSCAPS2* caps, bool oldRecord);
void LogDDSURFACEDESC2(int level, const DDSURFACEDESC2* desc);
