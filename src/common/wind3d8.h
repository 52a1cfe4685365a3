// Direct3D 8 types where they differ from Direct3D 9's: the presentation
// parameters, the adapter identifier, the surface description and the
// capability block's size. Viewports, materials, lights, locked rectangles,
// display modes and buffer descriptions have one layout in both versions.
// Direct3D's structures are packed to 4 bytes; the adapter identifier's
// 64-bit driver version is 8-byte aligned.
#pragma once

#include "common/wind3d9.h"
#include "common/wind3d9resources.h"

#include <cstddef>

// Direct3D 8's swap effect that Direct3D 9 reuses for overlays.
constexpr DWORD D3DSWAPEFFECT8_COPY_VSYNC = 4;
// Direct3D 8's capability block is the leading part of Direct3D 9's.
constexpr std::size_t kD3DCaps8Size = 212;
// The last render state Direct3D 8 reads back.
constexpr DWORD D3DRS8_NORMALORDER = 173;

#pragma pack(push, 4)

struct D3DPRESENT_PARAMETERS8 {
    UINT BackBufferWidth;
    UINT BackBufferHeight;
    D3DFORMAT BackBufferFormat;
    UINT BackBufferCount;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    D3DSWAPEFFECT SwapEffect;
    HWND hDeviceWindow;
    BOOL Windowed;
    BOOL EnableAutoDepthStencil;
    D3DFORMAT AutoDepthStencilFormat;
    DWORD Flags;
    UINT FullScreen_RefreshRateInHz;
    UINT FullScreen_PresentationInterval;
};
static_assert(sizeof(D3DPRESENT_PARAMETERS8) == 52);
static_assert(offsetof(D3DPRESENT_PARAMETERS8, hDeviceWindow) == 24);

struct D3DSURFACE_DESC8 {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    UINT Size;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    UINT Width;
    UINT Height;
};
static_assert(sizeof(D3DSURFACE_DESC8) == 32);
static_assert(offsetof(D3DSURFACE_DESC8, Size) == 16 && offsetof(D3DSURFACE_DESC8, Width) == 24);

struct D3DADAPTER_IDENTIFIER8 {
    char Driver[MAX_DEVICE_IDENTIFIER_STRING];
    char Description[MAX_DEVICE_IDENTIFIER_STRING];
    alignas(8) DWORD DriverVersionLowPart;
    DWORD DriverVersionHighPart;
    DWORD VendorId;
    DWORD DeviceId;
    DWORD SubSysId;
    DWORD Revision;
    GUID DeviceIdentifier;
    DWORD WHQLLevel;
};
static_assert(offsetof(D3DADAPTER_IDENTIFIER8, DriverVersionLowPart) == 1024);
static_assert(offsetof(D3DADAPTER_IDENTIFIER8, DeviceIdentifier) == 1048);
static_assert(offsetof(D3DADAPTER_IDENTIFIER8, WHQLLevel) == 1064);

#pragma pack(pop)
