/* Direct3D 9 for the C test programs: the COM interfaces (their methods in
   table order, stdcall, the object first), structures, constants and
   HRESULTs, declared by hand from the Direct3D 9 documentation. d3d9.dll
   is imported through an import library the build makes from a .def file.
   Direct3D's structures are packed to 4 bytes. */
#ifndef QIND3D9_H
#define QIND3D9_H

#include <windows.h>

#define D3D_SDK_VERSION 32

#define D3DERR_NOTFOUND ((HRESULT)0x88760866)
#define D3DERR_INVALIDDEVICE ((HRESULT)0x8876086B)
#define D3DERR_NOTAVAILABLE ((HRESULT)0x8876086A)
#define D3DERR_INVALIDCALL ((HRESULT)0x8876086C)

#define QIN_FOURCC(a, b, c, d) ((DWORD)(BYTE)(a) | ((DWORD)(BYTE)(b) << 8) | ((DWORD)(BYTE)(c) << 16) | ((DWORD)(BYTE)(d) << 24))

typedef DWORD D3DFORMAT;
#define D3DFMT_UNKNOWN 0
#define D3DFMT_R8G8B8 20
#define D3DFMT_A8R8G8B8 21
#define D3DFMT_X8R8G8B8 22
#define D3DFMT_R5G6B5 23
#define D3DFMT_X1R5G5B5 24
#define D3DFMT_A1R5G5B5 25
#define D3DFMT_A4R4G4B4 26
#define D3DFMT_A8 28
#define D3DFMT_A2R10G10B10 35
#define D3DFMT_L8 50
#define D3DFMT_A8L8 51
#define D3DFMT_A4L4 52
#define D3DFMT_V8U8 60
#define D3DFMT_V16U16 64
#define D3DFMT_D16_LOCKABLE 70
#define D3DFMT_D32 71
#define D3DFMT_D24S8 75
#define D3DFMT_D24X8 77
#define D3DFMT_D16 80
#define D3DFMT_D32F_LOCKABLE 82
#define D3DFMT_VERTEXDATA 100
#define D3DFMT_INDEX16 101
#define D3DFMT_INDEX32 102
#define D3DFMT_R16F 111
#define D3DFMT_A16B16G16R16F 113
#define D3DFMT_R32F 114
#define D3DFMT_A32B32G32R32F 116
#define D3DFMT_DXT1 QIN_FOURCC('D', 'X', 'T', '1')
#define D3DFMT_DXT5 QIN_FOURCC('D', 'X', 'T', '5')
#define D3DFMT_INTZ QIN_FOURCC('I', 'N', 'T', 'Z')
#define D3DFMT_NULL QIN_FOURCC('N', 'U', 'L', 'L')

typedef DWORD D3DDEVTYPE;
#define D3DDEVTYPE_HAL 1
#define D3DDEVTYPE_REF 2
#define D3DDEVTYPE_SW 3
#define D3DDEVTYPE_NULLREF 4

typedef DWORD D3DRESOURCETYPE;
#define D3DRTYPE_SURFACE 1
#define D3DRTYPE_VOLUME 2
#define D3DRTYPE_TEXTURE 3
#define D3DRTYPE_VOLUMETEXTURE 4
#define D3DRTYPE_CUBETEXTURE 5
#define D3DRTYPE_VERTEXBUFFER 6
#define D3DRTYPE_INDEXBUFFER 7

#define D3DUSAGE_RENDERTARGET 0x00000001
#define D3DUSAGE_DEPTHSTENCIL 0x00000002
#define D3DUSAGE_WRITEONLY 0x00000008
#define D3DUSAGE_DYNAMIC 0x00000200
#define D3DUSAGE_AUTOGENMIPMAP 0x00000400

typedef DWORD D3DMULTISAMPLE_TYPE;
#define D3DMULTISAMPLE_NONE 0
#define D3DMULTISAMPLE_NONMASKABLE 1

typedef DWORD D3DSWAPEFFECT;
#define D3DSWAPEFFECT_DISCARD 1

#define D3DCREATE_HARDWARE_VERTEXPROCESSING 0x00000040
#define D3DCREATE_SOFTWARE_VERTEXPROCESSING 0x00000020

#define D3DPBLENDCAPS_BLENDFACTOR 0x00002000
#define D3DPTADDRESSCAPS_MIRROR 0x00000002
#define D3DSTENCILCAPS_TWOSIDED 0x00000100
#define D3DTEXOPCAPS_BLENDFACTORALPHA 0x00002000
#define D3DTEXOPCAPS_BLENDTEXTUREALPHAPM 0x00004000
#define D3DVS20CAPS_PREDICATION 0x00000001
#define D3DPS20CAPS_PREDICATION 0x00000008

#pragma pack(push, 4)

typedef struct {
    UINT Width;
    UINT Height;
    UINT RefreshRate;
    D3DFORMAT Format;
} D3DDISPLAYMODE;

#define MAX_DEVICE_IDENTIFIER_STRING 512
typedef struct {
    char Driver[MAX_DEVICE_IDENTIFIER_STRING];
    char Description[MAX_DEVICE_IDENTIFIER_STRING];
    char DeviceName[32];
    LARGE_INTEGER DriverVersion;
    DWORD VendorId;
    DWORD DeviceId;
    DWORD SubSysId;
    DWORD Revision;
    GUID DeviceIdentifier;
    DWORD WHQLLevel;
} D3DADAPTER_IDENTIFIER9;

typedef struct {
    UINT BackBufferWidth;
    UINT BackBufferHeight;
    D3DFORMAT BackBufferFormat;
    UINT BackBufferCount;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    DWORD MultiSampleQuality;
    D3DSWAPEFFECT SwapEffect;
    HWND hDeviceWindow;
    BOOL Windowed;
    BOOL EnableAutoDepthStencil;
    D3DFORMAT AutoDepthStencilFormat;
    DWORD Flags;
    UINT FullScreen_RefreshRateInHz;
    UINT PresentationInterval;
} D3DPRESENT_PARAMETERS;

typedef struct {
    DWORD Caps;
    INT DynamicFlowControlDepth;
    INT NumTemps;
    INT StaticFlowControlDepth;
} D3DVSHADERCAPS2_0;

typedef struct {
    DWORD Caps;
    INT DynamicFlowControlDepth;
    INT NumTemps;
    INT StaticFlowControlDepth;
    INT NumInstructionSlots;
} D3DPSHADERCAPS2_0;

typedef struct {
    D3DDEVTYPE DeviceType;
    UINT AdapterOrdinal;
    DWORD Caps;
    DWORD Caps2;
    DWORD Caps3;
    DWORD PresentationIntervals;
    DWORD CursorCaps;
    DWORD DevCaps;
    DWORD PrimitiveMiscCaps;
    DWORD RasterCaps;
    DWORD ZCmpCaps;
    DWORD SrcBlendCaps;
    DWORD DestBlendCaps;
    DWORD AlphaCmpCaps;
    DWORD ShadeCaps;
    DWORD TextureCaps;
    DWORD TextureFilterCaps;
    DWORD CubeTextureFilterCaps;
    DWORD VolumeTextureFilterCaps;
    DWORD TextureAddressCaps;
    DWORD VolumeTextureAddressCaps;
    DWORD LineCaps;
    DWORD MaxTextureWidth;
    DWORD MaxTextureHeight;
    DWORD MaxVolumeExtent;
    DWORD MaxTextureRepeat;
    DWORD MaxTextureAspectRatio;
    DWORD MaxAnisotropy;
    float MaxVertexW;
    float GuardBandLeft;
    float GuardBandTop;
    float GuardBandRight;
    float GuardBandBottom;
    float ExtentsAdjust;
    DWORD StencilCaps;
    DWORD FVFCaps;
    DWORD TextureOpCaps;
    DWORD MaxTextureBlendStages;
    DWORD MaxSimultaneousTextures;
    DWORD VertexProcessingCaps;
    DWORD MaxActiveLights;
    DWORD MaxUserClipPlanes;
    DWORD MaxVertexBlendMatrices;
    DWORD MaxVertexBlendMatrixIndex;
    float MaxPointSize;
    DWORD MaxPrimitiveCount;
    DWORD MaxVertexIndex;
    DWORD MaxStreams;
    DWORD MaxStreamStride;
    DWORD VertexShaderVersion;
    DWORD MaxVertexShaderConst;
    DWORD PixelShaderVersion;
    float PixelShader1xMaxValue;
    DWORD DevCaps2;
    float MaxNpatchTessellationLevel;
    DWORD Reserved5;
    UINT MasterAdapterOrdinal;
    UINT AdapterOrdinalInGroup;
    UINT NumberOfAdaptersInGroup;
    DWORD DeclTypes;
    DWORD NumSimultaneousRTs;
    DWORD StretchRectFilterCaps;
    D3DVSHADERCAPS2_0 VS20Caps;
    D3DPSHADERCAPS2_0 PS20Caps;
    DWORD VertexTextureFilterCaps;
    DWORD MaxVShaderInstructionsExecuted;
    DWORD MaxPShaderInstructionsExecuted;
    DWORD MaxVertexShader30InstructionSlots;
    DWORD MaxPixelShader30InstructionSlots;
} D3DCAPS9;

#pragma pack(pop)

_Static_assert(sizeof(D3DDISPLAYMODE) == 16, "D3DDISPLAYMODE");
_Static_assert(sizeof(D3DADAPTER_IDENTIFIER9) == 1100, "D3DADAPTER_IDENTIFIER9");
_Static_assert(sizeof(D3DPRESENT_PARAMETERS) == 56, "D3DPRESENT_PARAMETERS");
_Static_assert(sizeof(D3DCAPS9) == 304, "D3DCAPS9");

/* IDirect3D9: IUnknown, then its fourteen methods. */
typedef struct IDirect3D9 IDirect3D9;
typedef struct IDirect3DDevice9 IDirect3DDevice9;
typedef struct {
    HRESULT(WINAPI *QueryInterface)(IDirect3D9 *self, const GUID *iid, void **object);
    ULONG(WINAPI *AddRef)(IDirect3D9 *self);
    ULONG(WINAPI *Release)(IDirect3D9 *self);
    HRESULT(WINAPI *RegisterSoftwareDevice)(IDirect3D9 *self, void *initializeFunction);
    UINT(WINAPI *GetAdapterCount)(IDirect3D9 *self);
    HRESULT(WINAPI *GetAdapterIdentifier)(IDirect3D9 *self, UINT adapter, DWORD flags,
                                          D3DADAPTER_IDENTIFIER9 *identifier);
    UINT(WINAPI *GetAdapterModeCount)(IDirect3D9 *self, UINT adapter, D3DFORMAT format);
    HRESULT(WINAPI *EnumAdapterModes)(IDirect3D9 *self, UINT adapter, D3DFORMAT format, UINT mode,
                                      D3DDISPLAYMODE *pMode);
    HRESULT(WINAPI *GetAdapterDisplayMode)(IDirect3D9 *self, UINT adapter, D3DDISPLAYMODE *pMode);
    HRESULT(WINAPI *CheckDeviceType)(IDirect3D9 *self, UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                     D3DFORMAT backBufferFormat, BOOL windowed);
    HRESULT(WINAPI *CheckDeviceFormat)(IDirect3D9 *self, UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                       DWORD usage, D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat);
    HRESULT(WINAPI *CheckDeviceMultiSampleType)(IDirect3D9 *self, UINT adapter, D3DDEVTYPE type,
                                                D3DFORMAT surfaceFormat, BOOL windowed,
                                                D3DMULTISAMPLE_TYPE multiSample, DWORD *qualityLevels);
    HRESULT(WINAPI *CheckDepthStencilMatch)(IDirect3D9 *self, UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                            D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat);
    HRESULT(WINAPI *CheckDeviceFormatConversion)(IDirect3D9 *self, UINT adapter, D3DDEVTYPE type,
                                                 D3DFORMAT sourceFormat, D3DFORMAT targetFormat);
    HRESULT(WINAPI *GetDeviceCaps)(IDirect3D9 *self, UINT adapter, D3DDEVTYPE type, D3DCAPS9 *caps);
    HMONITOR(WINAPI *GetAdapterMonitor)(IDirect3D9 *self, UINT adapter);
    HRESULT(WINAPI *CreateDevice)(IDirect3D9 *self, UINT adapter, D3DDEVTYPE type, HWND focusWindow,
                                  DWORD behaviorFlags, D3DPRESENT_PARAMETERS *parameters,
                                  IDirect3DDevice9 **device);
} IDirect3D9Vtbl;
struct IDirect3D9 {
    const IDirect3D9Vtbl *lpVtbl;
};

/* The shader validator: IUnknown, then Begin, Instruction and End. */
typedef struct IDirect3DShaderValidator9 IDirect3DShaderValidator9;
typedef struct {
    HRESULT(WINAPI *QueryInterface)(IDirect3DShaderValidator9 *self, const GUID *iid, void **object);
    ULONG(WINAPI *AddRef)(IDirect3DShaderValidator9 *self);
    ULONG(WINAPI *Release)(IDirect3DShaderValidator9 *self);
    HRESULT(WINAPI *Begin)(IDirect3DShaderValidator9 *self, void *callback, void *userData, DWORD flags);
    HRESULT(WINAPI *Instruction)(IDirect3DShaderValidator9 *self, const char *file, int line, const DWORD *tokens,
                                 DWORD count);
    HRESULT(WINAPI *End)(IDirect3DShaderValidator9 *self);
} IDirect3DShaderValidator9Vtbl;
struct IDirect3DShaderValidator9 {
    const IDirect3DShaderValidator9Vtbl *lpVtbl;
};

static const GUID IID_IDirect3D9 = {0x81bdcbca, 0x64d4, 0x426d, {0xae, 0x8d, 0xad, 0x01, 0x47, 0xf4, 0x27, 0x5c}};
static const GUID QIN_IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
static const GUID IID_IDirect3DDevice9 = {0xd0223b96, 0xbf7a, 0x43fd, {0x92, 0xbd, 0xa4, 0x3b, 0x0d, 0x82, 0xb9, 0xeb}};

__declspec(dllimport) IDirect3D9 *WINAPI Direct3DCreate9(UINT sdkVersion);
__declspec(dllimport) IDirect3DShaderValidator9 *WINAPI Direct3DShaderValidatorCreate9(void);
__declspec(dllimport) int WINAPI D3DPERF_BeginEvent(DWORD color, LPCWSTR name);
__declspec(dllimport) int WINAPI D3DPERF_EndEvent(void);
__declspec(dllimport) DWORD WINAPI D3DPERF_GetStatus(void);
__declspec(dllimport) BOOL WINAPI D3DPERF_QueryRepeatFrame(void);

#endif
