// The size of a pixel of each Direct3D format in system copies, shared by
// surfaces, volumes and the Direct3D 8 layer.
#pragma once

#include "common/wind3d9.h"

// Bytes of one pixel in a system copy; for block-compressed formats the
// bytes one pixel column adds to a row of 4x4 blocks. 0 for formats
// without a known size (logged), and silently for FOURCC "NULL", which has
// no pixels.
DWORD DetermineBytesPerPixel(D3DFORMAT format);
