// DirectDraw's records, flags and result codes as Windows code lays them
// out.
#pragma once

#include "common/winerror.h"
#include "common/wingdi.h"
#include "common/winrect.h"
#include "common/wintypes.h"
#include "common/winuser.h"

#include <cstddef>

// Builds a failure HRESULT in the DirectDraw facility by OR-ing the code into 0x88760000, so
// DDMakeError(5) is 0x88760005. A code above 0xFFFF would run into the facility bits.
constexpr HRESULT DD_OK = 0;
constexpr HRESULT DDMakeError(unsigned code)
{
    return static_cast<HRESULT>(0x88760000u | code);
}
constexpr HRESULT DDERR_ALREADYINITIALIZED = DDMakeError(5);
constexpr HRESULT DDERR_CANNOTDETACHSURFACE = DDMakeError(20);
constexpr HRESULT DDERR_CURRENTLYNOTAVAIL = DDMakeError(40);
// These four errors are the generic COM results, not facility codes, so they compare equal to
// E_FAIL, E_INVALIDARG, E_OUTOFMEMORY and E_NOTIMPL wherever those are tested.
constexpr HRESULT DDERR_GENERIC = E_FAIL;
constexpr HRESULT DDERR_INVALIDOBJECT = DDMakeError(130);
constexpr HRESULT DDERR_INVALIDPIXELFORMAT = DDMakeError(145);
constexpr HRESULT DDERR_INVALIDPARAMS = E_INVALIDARG;
constexpr HRESULT DDERR_INVALIDRECT = DDMakeError(150);
constexpr HRESULT DDERR_NOCOLORKEY = DDMakeError(215);
constexpr HRESULT DDERR_NOTFOUND = DDMakeError(255);
constexpr HRESULT DDERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DDERR_SURFACENOTATTACHED = DDMakeError(460);
constexpr HRESULT DDERR_UNSUPPORTED = E_NOTIMPL;
constexpr HRESULT DDERR_NOTFLIPPABLE = DDMakeError(582);
constexpr HRESULT DDERR_NOPALETTEATTACHED = DDMakeError(572);
constexpr HRESULT DDERR_NOCLIPLIST = DDMakeError(205);
constexpr HRESULT DDERR_NOHWND = DDMakeError(569);
constexpr HRESULT DDERR_NOTLOCKED = DDMakeError(584);
constexpr HRESULT DDERR_NODC = DDMakeError(586);

// Eight DWORDs, 32 bytes. Which meaning the count and the four mask words carry depends on
// dwFlags, so readers go by the flags before using them.
struct DDPIXELFORMAT {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwFourCC;
    DWORD dwRGBBitCount;
    DWORD dwRBitMask;
    DWORD dwGBitMask;
    DWORD dwBBitMask;
    DWORD dwRGBAlphaBitMask;
};
static_assert(sizeof(DDPIXELFORMAT) == 32);

// The low and high ends of one key range, as the blitter compares them on a pixel's colour bits.
struct DDCOLORKEY {
    DWORD dwColorSpaceLowValue;
    DWORD dwColorSpaceHighValue;
};

struct DDSCAPS2 {
    DWORD dwCaps;
    DWORD dwCaps2;
    DWORD dwCaps3;
    DWORD dwCaps4;
};

// The Windows layout of the newer surface description, 124 bytes. lpSurface is a DWORD rather than
// a pointer, so the size and offsets stay the same whatever the runtime's pointer width.
struct DDSURFACEDESC2 {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwHeight;
    DWORD dwWidth;
    LONG lPitch;
    DWORD dwBackBufferCount;
    DWORD dwRefreshRate; // dwMipMapCount of a texture
    DWORD dwAlphaBitDepth;
    DWORD dwReserved;
    DWORD lpSurface; // a 32-bit address in game memory
    DDCOLORKEY ddckCKDestOverlay;
    DDCOLORKEY ddckCKDestBlt;
    DDCOLORKEY ddckCKSrcOverlay;
    DDCOLORKEY ddckCKSrcBlt;
    DDPIXELFORMAT ddpfPixelFormat;
    DDSCAPS2 ddsCaps;
    DWORD dwTextureStage;
};
static_assert(sizeof(DDSURFACEDESC2) == 124);
// The pixel format has to sit at byte 72, where the older 108-byte record also keeps it, because
// both records are read through this one type.
static_assert(offsetof(DDSURFACEDESC2, ddpfPixelFormat) == 72);
// The older description: the same first 104 bytes, then one caps word.
constexpr DWORD kSurfaceDescSize = 108;
// 104 is where ddsCaps starts (72 + 32). The older record shares everything before it and puts its
// single caps word there.
constexpr DWORD kSurfaceDesc2Size = 124;
constexpr std::size_t kSurfaceDescSharedBytes = 104;

// Only the size, the fill colour and the two keys are named. The nineteen words between them keep
// the layout, so dwFillColor lands at byte 80 (4 + 19 × 4).
struct DDBLTFX {
    DWORD dwSize;
    DWORD unused[19];
    DWORD dwFillColor;
    DDCOLORKEY ddckDestColorkey;
    DDCOLORKEY ddckSrcColorkey;
};
static_assert(sizeof(DDBLTFX) == 100 && offsetof(DDBLTFX, dwFillColor) == 80);

// Four bytes per entry, in the order red, green, blue, flags.
struct PALETTEENTRY_QIN {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};

// DDSURFACEDESC flags
constexpr DWORD DDSD_CAPS = 0x1;
// Only the description flags this code tests or sets are defined here. The diagnostics table names
// the others by their raw values.
constexpr DWORD DDSD_HEIGHT = 0x2;
constexpr DWORD DDSD_WIDTH = 0x4;
constexpr DWORD DDSD_PITCH = 0x8;
constexpr DWORD DDSD_BACKBUFFERCOUNT = 0x20;
constexpr DWORD DDSD_LPSURFACE = 0x800;
constexpr DWORD DDSD_PIXELFORMAT = 0x1000;
constexpr DWORD DDSD_CKDESTBLT = 0x4000;
constexpr DWORD DDSD_CKSRCBLT = 0x10000;
constexpr DWORD DDSD_REFRESHRATE = 0x40000;

// DDPIXELFORMAT flags
constexpr DWORD DDPF_ALPHAPIXELS = 0x1;
constexpr DWORD DDPF_PALETTEINDEXED8 = 0x20;
constexpr DWORD DDPF_RGB = 0x40;

// DDSCAPS
constexpr DWORD DDSCAPS_BACKBUFFER = 0x4;
constexpr DWORD DDSCAPS_COMPLEX = 0x8;
constexpr DWORD DDSCAPS_FLIP = 0x10;
constexpr DWORD DDSCAPS_FRONTBUFFER = 0x20;
constexpr DWORD DDSCAPS_OFFSCREENPLAIN = 0x40;
constexpr DWORD DDSCAPS_PRIMARYSURFACE = 0x200;
constexpr DWORD DDSCAPS_SYSTEMMEMORY = 0x800;
constexpr DWORD DDSCAPS_VISIBLE = 0x8000;

// Blt flags
constexpr DWORD DDBLT_COLORFILL = 0x400;
constexpr DWORD DDBLT_KEYDEST = 0x2000;
constexpr DWORD DDBLT_KEYDESTOVERRIDE = 0x4000;
constexpr DWORD DDBLT_KEYSRC = 0x8000;
constexpr DWORD DDBLT_KEYSRCOVERRIDE = 0x10000;
constexpr DWORD DDBLT_WAIT = 0x1000000;
// BltFast has its own small flag set, and these values are not Blt flags.
constexpr DWORD DDBLTFAST_SRCCOLORKEY = 0x1;
constexpr DWORD DDBLTFAST_DESTCOLORKEY = 0x2;
constexpr DWORD DDBLTFAST_WAIT = 0x10;

// Colour-key slots
constexpr DWORD DDCKEY_COLORSPACE = 0x1;
constexpr DWORD DDCKEY_DESTBLT = 0x2;
constexpr DWORD DDCKEY_DESTOVERLAY = 0x4;
constexpr DWORD DDCKEY_SRCBLT = 0x8;
constexpr DWORD DDCKEY_SRCOVERLAY = 0x10;

// Palette capabilities
constexpr DWORD DDPCAPS_4BIT = 0x1;
constexpr DWORD DDPCAPS_8BITENTRIES = 0x2;
constexpr DWORD DDPCAPS_8BIT = 0x4;
constexpr DWORD DDPCAPS_ALLOW256 = 0x40;
constexpr DWORD DDPCAPS_1BIT = 0x100;
constexpr DWORD DDPCAPS_2BIT = 0x200;

// WaitForVerticalBlank
constexpr DWORD DDWAITVB_BLOCKBEGIN = 0x1;
// WaitForVerticalBlank refuses BLOCKBEGINEVENT as unsupported. BLOCKBEGIN and BLOCKEND both make
// it wait for the same next refresh.
constexpr DWORD DDWAITVB_BLOCKBEGINEVENT = 0x2;
constexpr DWORD DDWAITVB_BLOCKEND = 0x4;
