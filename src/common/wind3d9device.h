// Direct3D 9 types the device's methods take and give: creation
// parameters, raster status, the gamma ramp, clear rectangles and flags,
// presentation intervals, and the names of the objects and records that
// only later parts of the device look inside.
// Direct3D's structures are packed to 4 bytes.
#pragma once

#include "common/wind3d9.h"
#include "common/winuser.h"

// The cast is needed because the values have the high bit set, which makes them negative failure
// codes as a signed HRESULT.
constexpr HRESULT D3DERR_DRIVERINTERNALERROR = static_cast<HRESULT>(0x88760827);
constexpr HRESULT D3DERR_UNSUPPORTEDTEXTUREFILTER = static_cast<HRESULT>(0x88760826);

// Flag bits for Clear, which may be combined.
constexpr DWORD D3DCLEAR_TARGET = 0x00000001;
constexpr DWORD D3DCLEAR_ZBUFFER = 0x00000002;
constexpr DWORD D3DCLEAR_STENCIL = 0x00000004;

// DEFAULT is 0, while IMMEDIATE is a single high bit.
constexpr UINT D3DPRESENT_INTERVAL_DEFAULT = 0x00000000;
constexpr UINT D3DPRESENT_INTERVAL_ONE = 0x00000001;
constexpr UINT D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000;

using D3DCOLOR = DWORD;
using D3DBACKBUFFER_TYPE = DWORD;
using D3DTEXTUREFILTERTYPE = DWORD;
using D3DTRANSFORMSTATETYPE = DWORD;
using D3DSTATEBLOCKTYPE = DWORD;
using D3DPRIMITIVETYPE = DWORD;
using D3DQUERYTYPE = DWORD;

// Only named here, so they can be used only through pointers.
struct IDirect3DSurface9;
struct IDirect3DSwapChain9;
struct IDirect3DTexture9;
struct IDirect3DVolumeTexture9;
struct IDirect3DCubeTexture9;
struct IDirect3DStateBlock9;
struct IDirect3DQuery9;
struct RGNDATA;
struct PALETTEENTRY;
struct D3DRECTPATCH_INFO;
struct D3DTRIPATCH_INFO;

#pragma pack(push, 4)

// 16 bytes with a 4-byte window handle, as the static_assert requires.
struct D3DDEVICE_CREATION_PARAMETERS {
    UINT AdapterOrdinal;
    D3DDEVTYPE DeviceType;
    HWND hFocusWindow;
    DWORD BehaviorFlags;
};
static_assert(sizeof(D3DDEVICE_CREATION_PARAMETERS) == 16);

struct D3DRASTER_STATUS {
    BOOL InVBlank;
    UINT ScanLine;
};
static_assert(sizeof(D3DRASTER_STATUS) == 8);

// 3 channels of 256 WORD entries each, 1536 bytes in all.
struct D3DGAMMARAMP {
    WORD red[256];
    WORD green[256];
    WORD blue[256];
};
static_assert(sizeof(D3DGAMMARAMP) == 1536);

// Two corners as signed 32-bit values.
struct D3DRECT {
    LONG x1;
    LONG y1;
    LONG x2;
    LONG y2;
};
static_assert(sizeof(D3DRECT) == 16);

struct D3DCLIPSTATUS9 {
    DWORD ClipUnion;
    DWORD ClipIntersection;
};
static_assert(sizeof(D3DCLIPSTATUS9) == 8);

#pragma pack(pop)

// Texture transforms are 16 to 23, and world matrices start at 256.
constexpr D3DTRANSFORMSTATETYPE D3DTS_VIEW = 2;
constexpr D3DTRANSFORMSTATETYPE D3DTS_PROJECTION = 3;
constexpr D3DTRANSFORMSTATETYPE D3DTS_TEXTURE0 = 16;
constexpr D3DTRANSFORMSTATETYPE D3DTS_TEXTURE7 = 23;
constexpr D3DTRANSFORMSTATETYPE D3DTS_WORLD = 256;
constexpr D3DTRANSFORMSTATETYPE D3DTS_WORLDMATRIX(DWORD index)
{
    // For example, index 3 gives 259.
    return D3DTS_WORLD + index;
}

// Light types start at 1.
constexpr DWORD D3DLIGHT_POINT = 1;
constexpr DWORD D3DLIGHT_SPOT = 2;
constexpr DWORD D3DLIGHT_DIRECTIONAL = 3;

constexpr D3DSTATEBLOCKTYPE D3DSBT_ALL = 1;
constexpr D3DSTATEBLOCKTYPE D3DSBT_PIXELSTATE = 2;
constexpr D3DSTATEBLOCKTYPE D3DSBT_VERTEXSTATE = 3;

// The query type numbers are not contiguous.
constexpr D3DQUERYTYPE D3DQUERYTYPE_VCACHE = 4;
constexpr D3DQUERYTYPE D3DQUERYTYPE_RESOURCEMANAGER = 5;
constexpr D3DQUERYTYPE D3DQUERYTYPE_EVENT = 8;
constexpr D3DQUERYTYPE D3DQUERYTYPE_OCCLUSION = 9;
constexpr D3DQUERYTYPE D3DQUERYTYPE_TIMESTAMP = 10;
constexpr D3DQUERYTYPE D3DQUERYTYPE_CACHEUTILIZATION = 18;

constexpr D3DTEXTUREFILTERTYPE D3DTEXF_NONE = 0;
constexpr D3DTEXTUREFILTERTYPE D3DTEXF_POINT = 1;
constexpr D3DTEXTUREFILTERTYPE D3DTEXF_LINEAR = 2;

// Flags passed to Issue and GetData.
constexpr DWORD D3DISSUE_END = 1;
constexpr DWORD D3DISSUE_BEGIN = 2;
constexpr DWORD D3DGETDATA_FLUSH = 1;
// A D3DDEVINFO_RESOURCEMANAGER: 8 resource types' statistics of 11 DWORDs.
constexpr DWORD kD3DResourceManagerInfoBytes = 352;
