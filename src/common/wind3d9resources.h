// Direct3D 9 types of resources: surface and volume descriptions, locked
// rectangles and boxes, private-data flags and the answers resources give.
// Direct3D's structures are packed to 4 bytes.
#pragma once

#include "common/wind3d9.h"

// Failure HRESULTs with the high bit set, hence the cast.
constexpr HRESULT D3DERR_MOREDATA = static_cast<HRESULT>(0x88760867);
constexpr HRESULT D3DERR_DRIVERINVALIDCALL = static_cast<HRESULT>(0x8876086D);
constexpr HRESULT D3DERR_WASSTILLDRAWING = static_cast<HRESULT>(0x8876021C);

// Marks private data as an interface pointer rather than a block of bytes.
constexpr DWORD D3DSPD_IUNKNOWN = 0x00000001;

// Lock flags.
constexpr DWORD D3DLOCK_READONLY = 0x00000010;
// Lock flag bits, which may be combined.
constexpr DWORD D3DLOCK_DISCARD = 0x00002000;
constexpr DWORD D3DLOCK_NOOVERWRITE = 0x00001000;
constexpr DWORD D3DLOCK_NOSYSLOCK = 0x00000800;
constexpr DWORD D3DLOCK_DONOTWAIT = 0x00004000;
constexpr DWORD D3DLOCK_NO_DIRTY_UPDATE = 0x00008000;

// 8 bytes: the row pitch followed by a 32-bit pointer.
struct D3DLOCKED_RECT {
    INT Pitch;
    void* pBits;
};
static_assert(sizeof(D3DLOCKED_RECT) == 8);

// Unlike D3DSURFACE_DESC8, this has no Size and adds MultiSampleQuality. MultiSampleType is at 16
// here but at 20 in Direct3D 8, while Width is at 24 in both.
struct D3DSURFACE_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    DWORD MultiSampleQuality;
    UINT Width;
    UINT Height;
};
static_assert(sizeof(D3DSURFACE_DESC) == 32);
static_assert(offsetof(D3DSURFACE_DESC, Width) == 24);

struct D3DVERTEXBUFFER_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    UINT Size;
    DWORD FVF;
};
static_assert(sizeof(D3DVERTEXBUFFER_DESC) == 24);

// The vertex buffer's leading fields without FVF.
struct D3DINDEXBUFFER_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    UINT Size;
};
static_assert(sizeof(D3DINDEXBUFFER_DESC) == 20);
