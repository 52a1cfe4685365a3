/*
 * Maps each Direct3D format to its pixel size with a single switch. Unlisted formats log their
 * name and give 0.
 */
#include "d3d9/resources/pixelSizes.h"

#include "common/logging.h"
#include "d3d9/formats/formatNames.h"

DWORD DetermineBytesPerPixel(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_A8:
    case D3DFMT_L8:
    case D3DFMT_R3G3B2:
        return 1;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8L8:
    case D3DFMT_V8U8:
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_L16:
    case D3DFMT_R16F:
    // A DXT1 block is 8 bytes for 4 columns, so each column adds 2 bytes to a block row.
    case D3DFMT_DXT1:
    case D3DFMT_DF16:
        return 2;
    case D3DFMT_R8G8B8:
        return 3;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
    case D3DFMT_A2R10G10B10:
    case D3DFMT_A2B10G10R10:
    case D3DFMT_G16R16:
    case D3DFMT_V16U16:
    case D3DFMT_D32:
    case D3DFMT_D32F_LOCKABLE:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_G16R16F:
    case D3DFMT_R32F:
    // DXT3 and DXT5 blocks are 16 bytes over 4 columns, so each column adds 4 bytes.
    case D3DFMT_DXT3:
    case D3DFMT_DXT5:
    case D3DFMT_DF24:
    case D3DFMT_INTZ:
        return 4;
    case D3DFMT_A16B16G16R16:
    case D3DFMT_A16B16G16R16F:
    case D3DFMT_G32R32F:
        return 8;
    case D3DFMT_A32B32G32R32F:
        return 16;
    // This 0 is returned without the log that unknown formats get.
    case D3DFMT_NULL:
        return 0;
    default:
        Qin_Log(QIN_LOG_ERROR, "Unknown D3DFORMAT ( %s ) - can't determine pixel size!",
                Qin_Int_GetD3DFormatName(format));
        return 0;
    }
}
