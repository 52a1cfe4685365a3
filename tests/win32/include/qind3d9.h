/* Direct3D 9 for the C test programs: the COM interfaces (their methods in
   table order, stdcall, the object first), structures, constants and
   HRESULTs, declared by hand from the Direct3D 9 documentation. d3d9.dll
   is imported through an import library the build makes from a .def file.
   Direct3D's structures are packed to 4 bytes. */
#ifndef QIND3D9_H
#define QIND3D9_H

#include <windows.h>

/* The value the programs pass as Direct3DCreate9's sdkVersion argument. */
#define D3D_SDK_VERSION 32

/* Every HRESULT in this group has its top bit set, so FAILED() holds for each; they share the
   upper sixteen bits 0x8876 and differ only in the low code. */
#define D3DERR_NOTFOUND ((HRESULT)0x88760866)
#define D3DERR_DEVICELOST ((HRESULT)0x88760868)
#define D3DERR_DEVICENOTRESET ((HRESULT)0x88760869)
#define D3DERR_INVALIDDEVICE ((HRESULT)0x8876086B)
#define D3DERR_NOTAVAILABLE ((HRESULT)0x8876086A)
#define D3DERR_INVALIDCALL ((HRESULT)0x8876086C)
#define D3DERR_DRIVERINVALIDCALL ((HRESULT)0x8876086D)
#define D3DERR_DRIVERINTERNALERROR ((HRESULT)0x88760827)

/* Packs four characters with the first in the lowest byte, so the value's little-endian bytes
   spell the code in order: 'D','X','T','1' gives 0x31545844. The (BYTE) casts keep a sign-extended
   char from spilling into the higher bytes. */
#define QIN_FOURCC(a, b, c, d) ((DWORD)(BYTE)(a) | ((DWORD)(BYTE)(b) << 8) | ((DWORD)(BYTE)(c) << 16) | ((DWORD)(BYTE)(d) << 24))

/* Numbered formats and four-character formats share this one DWORD; the numbered ones here are all
   below 117, far under any code QIN_FOURCC builds from letters. */
typedef DWORD D3DFORMAT;
/* Zero, so a zero-filled structure names no format. */
#define D3DFMT_UNKNOWN 0
#define D3DFMT_R8G8B8 20
#define D3DFMT_A8R8G8B8 21
#define D3DFMT_X8R8G8B8 22
#define D3DFMT_R5G6B5 23
#define D3DFMT_X1R5G5B5 24
#define D3DFMT_A1R5G5B5 25
#define D3DFMT_A4R4G4B4 26
#define D3DFMT_A8 28
#define D3DFMT_A2B10G10R10 31
#define D3DFMT_G16R16 34
#define D3DFMT_A2R10G10B10 35
#define D3DFMT_A16B16G16R16 36
#define D3DFMT_A8P8 40
#define D3DFMT_P8 41
#define D3DFMT_L8 50
#define D3DFMT_A8L8 51
#define D3DFMT_A4L4 52
#define D3DFMT_V8U8 60
#define D3DFMT_V16U16 64
/* The depth formats are not in numeric order by line (D32 is 71, between 70 and 73), so check the
   number itself before adding another. */
#define D3DFMT_D16_LOCKABLE 70
#define D3DFMT_D15S1 73
#define D3DFMT_D32 71
#define D3DFMT_D24S8 75
#define D3DFMT_D24X8 77
#define D3DFMT_D16 80
#define D3DFMT_D32F_LOCKABLE 82
#define D3DFMT_VERTEXDATA 100
#define D3DFMT_INDEX16 101
#define D3DFMT_INDEX32 102
#define D3DFMT_R16F 111
#define D3DFMT_G16R16F 112
#define D3DFMT_A16B16G16R16F 113
#define D3DFMT_R32F 114
#define D3DFMT_G32R32F 115
#define D3DFMT_A32B32G32R32F 116
#define D3DFMT_UYVY QIN_FOURCC('U', 'Y', 'V', 'Y')
#define D3DFMT_YUY2 QIN_FOURCC('Y', 'U', 'Y', '2')
#define D3DFMT_DXT1 QIN_FOURCC('D', 'X', 'T', '1')
#define D3DFMT_DXT5 QIN_FOURCC('D', 'X', 'T', '5')
#define D3DFMT_INTZ QIN_FOURCC('I', 'N', 'T', 'Z')
#define D3DFMT_NULL QIN_FOURCC('N', 'U', 'L', 'L')

typedef DWORD D3DDEVTYPE;
#define D3DDEVTYPE_HAL 1
#define D3DDEVTYPE_REF 2
#define D3DDEVTYPE_SW 3
#define D3DDEVTYPE_NULLREF 4

/* The values GetType and the Type fields of the descriptions report: a surface gives 1, a 2D
   texture 3. */
typedef DWORD D3DRESOURCETYPE;
#define D3DRTYPE_SURFACE 1
#define D3DRTYPE_VOLUME 2
#define D3DRTYPE_TEXTURE 3
#define D3DRTYPE_VOLUMETEXTURE 4
#define D3DRTYPE_CUBETEXTURE 5
#define D3DRTYPE_VERTEXBUFFER 6
#define D3DRTYPE_INDEXBUFFER 7

/* Usage values are single bits and combine: RENDERTARGET | AUTOGENMIPMAP is 0x401. */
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
#define D3DSWAPEFFECT_COPY 3

/* Pools are plain numbers, not bits; a resource is created in exactly one of them. */
#define D3DPOOL_DEFAULT 0
#define D3DPOOL_MANAGED 1
#define D3DPOOL_SYSTEMMEM 2
#define D3DPOOL_SCRATCH 3

/* IMMEDIATE is the top bit alone and DEFAULT is zero, so a zeroed D3DPRESENT_PARAMETERS asks for
   the default interval. */
#define D3DPRESENT_INTERVAL_DEFAULT 0x00000000
#define D3DPRESENT_INTERVAL_ONE 0x00000001
#define D3DPRESENT_INTERVAL_IMMEDIATE 0x80000000

/* Clear's flags combine: TARGET | ZBUFFER | STENCIL is 7. */
#define D3DCLEAR_TARGET 0x00000001
#define D3DCLEAR_ZBUFFER 0x00000002
#define D3DCLEAR_STENCIL 0x00000004

#define D3DBACKBUFFER_TYPE_MONO 0
#define D3DCURSOR_IMMEDIATE_UPDATE 0x00000001
#define D3DCURSORCAPS_COLOR 0x00000001
#define D3DLOCK_READONLY 0x00000010
#define D3DLOCK_NOOVERWRITE 0x00001000
#define D3DLOCK_DISCARD 0x00002000
#define D3DTEXF_NONE 0
#define D3DTEXF_POINT 1
#define D3DTEXF_LINEAR 2
/* Shares the 0x8876 prefix of the errors above, so FAILED() holds for it too. */
#define D3DERR_UNSUPPORTEDTEXTUREFILTER ((HRESULT)0x88760826)
/* A multisample count is the sample number itself, four samples being 4, beside NONE at 0 and
   NONMASKABLE at 1. */
#define D3DMULTISAMPLE_4_SAMPLES 4
/* Render-state numbers are indices, not bits; each is passed alone as SetRenderState's state
   argument. */
#define D3DRS_ZENABLE 7
#define D3DRS_SRCBLEND 19
#define D3DRS_ZFUNC 23
#define D3DRS_ALPHAFUNC 25
#define D3DRS_FOGSTART 36
#define D3DRS_FOGEND 37
#define D3DRS_LIGHTING 137
#define D3DRS_AMBIENT 139
#define D3DBLEND_BOTHSRCALPHA 12
/* Sampler states and texture-stage states are separate index spaces: ADDRESSU and COLOROP are both
   1, told apart only by the method that receives them. */
#define D3DSAMP_ADDRESSU 1
#define D3DSAMP_MINFILTER 6
#define D3DTADDRESS_CLAMP 3
#define D3DTSS_COLOROP 1
#define D3DTSS_BUMPENVLSCALE 22
/* Transform-state indices for SetTransform, GetTransform and MultiplyTransform. */
#define D3DTS_VIEW 2
#define D3DTS_PROJECTION 3
#define D3DTS_TEXTURE0 16
/* World matrices start at 256, so D3DTS_WORLDMATRIX(0) is 256 and D3DTS_WORLDMATRIX(3) is 259; the
   parentheses keep an expression argument intact. */
#define D3DTS_WORLDMATRIX(index) (256 + (index))
/* Values for D3DLIGHT9's Type field. */
#define D3DLIGHT_POINT 1
#define D3DLIGHT_DIRECTIONAL 3
/* Kinds passed to CreateStateBlock, choosing which part of the device state the block records. */
#define D3DSBT_ALL 1
#define D3DSBT_PIXELSTATE 2
#define D3DSBT_VERTEXSTATE 3
/* Types passed to CreateQuery. */
#define D3DQUERYTYPE_RESOURCEMANAGER 5
#define D3DQUERYTYPE_EVENT 8
#define D3DQUERYTYPE_OCCLUSION 9
#define D3DQUERYTYPE_TIMESTAMP 10

typedef DWORD D3DCOLOR;
/* Masks each part to eight bits before shifting, so D3DCOLOR_ARGB(255, 255, 0, 0) is 0xFFFF0000
   and a value of 256 wraps to 0 without touching its neighbour. */
#define D3DCOLOR_ARGB(a, r, g, b) ((D3DCOLOR)((((a)&0xff) << 24) | (((r)&0xff) << 16) | (((g)&0xff) << 8) | ((b)&0xff)))

/* Behavior flags for CreateDevice; they combine, so HARDWARE_VERTEXPROCESSING | MULTITHREADED is
   0x44. */
#define D3DCREATE_HARDWARE_VERTEXPROCESSING 0x00000040
#define D3DCREATE_MULTITHREADED 0x00000004
#define D3DCREATE_SOFTWARE_VERTEXPROCESSING 0x00000020

/* Capability bits, each tested against its own D3DCAPS9 field: BLENDFACTOR in the blend caps,
   MIRROR in TextureAddressCaps, TWOSIDED in StencilCaps, the DEVCAPS bits in DevCaps. */
#define D3DPBLENDCAPS_BLENDFACTOR 0x00002000
#define D3DPTADDRESSCAPS_MIRROR 0x00000002
#define D3DSTENCILCAPS_TWOSIDED 0x00000100
#define D3DDEVCAPS_HWTRANSFORMANDLIGHT 0x00010000
#define D3DDEVCAPS_PUREDEVICE 0x00100000
#define D3DTEXOPCAPS_BLENDFACTORALPHA 0x00002000
#define D3DTEXOPCAPS_BLENDTEXTUREALPHAPM 0x00004000
/* Tested against VS20Caps.Caps and PS20Caps.Caps; predication is bit 0x1 for vertex shaders but
   0x4 for pixel shaders. */
#define D3DVS20CAPS_PREDICATION 0x00000001
#define D3DPS20CAPS_PREDICATION 0x00000004

#pragma pack(push, 4)

typedef struct {
    UINT Width;
    UINT Height;
    UINT RefreshRate;
    D3DFORMAT Format;
} D3DDISPLAYMODE;

#define MAX_DEVICE_IDENTIFIER_STRING 512
/* The strings are fixed arrays: a copy into one must stop at 511 characters to leave room for the
   terminator. */
typedef struct {
    char Driver[MAX_DEVICE_IDENTIFIER_STRING];
    char Description[MAX_DEVICE_IDENTIFIER_STRING];
    char DeviceName[32];
    /* Under four-byte packing this eight-byte field needs only four-byte alignment, so the
       structure ends at 1100 bytes instead of being padded to 1104: 1056 for the strings, 8 here,
       16 for the four DWORDs, 16 for the GUID and 4 for WHQLLevel. */
    LARGE_INTEGER DriverVersion;
    DWORD VendorId;
    DWORD DeviceId;
    DWORD SubSysId;
    DWORD Revision;
    GUID DeviceIdentifier;
    DWORD WHQLLevel;
} D3DADAPTER_IDENTIFIER9;

/* Fourteen four-byte fields make the asserted 56 bytes, a size that holds only while HWND is four
   bytes wide. */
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
    /* When TRUE, AutoDepthStencilFormat names the depth buffer made with the device; when FALSE
       that field goes unused. */
    BOOL EnableAutoDepthStencil;
    D3DFORMAT AutoDepthStencilFormat;
    DWORD Flags;
    UINT FullScreen_RefreshRateInHz;
    UINT PresentationInterval;
} D3DPRESENT_PARAMETERS;

/* Four four-byte fields, 16 bytes, embedded in D3DCAPS9; the pixel-shader form below adds a fifth
   for 20. */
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

/* Sixty-seven four-byte scalars plus the 16-byte VS20Caps and the 20-byte PS20Caps make the
   asserted 304 bytes; adding, dropping or reordering a field moves every later one. */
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
    /* Floats and DWORDs interleave through the structure; both are four bytes, so order decides
       only which name reads which slot. */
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

typedef struct {
    UINT AdapterOrdinal;
    D3DDEVTYPE DeviceType;
    HWND hFocusWindow;
    DWORD BehaviorFlags;
} D3DDEVICE_CREATION_PARAMETERS;

typedef struct {
    BOOL InVBlank;
    UINT ScanLine;
} D3DRASTER_STATUS;

/* 256 entries per channel, three channels of two-byte words: 1536 bytes passed by pointer to the
   gamma calls. */
typedef struct {
    WORD red[256];
    WORD green[256];
    WORD blue[256];
} D3DGAMMARAMP;

/* Two corners, not an origin and a size, in the form Clear's rects argument takes. */
typedef struct {
    LONG x1;
    LONG y1;
    LONG x2;
    LONG y2;
} D3DRECT;

/* Pixel origin and size on the render target plus a float depth range, six four-byte fields, 24
   bytes. */
typedef struct {
    DWORD X;
    DWORD Y;
    DWORD Width;
    DWORD Height;
    float MinZ;
    float MaxZ;
} D3DVIEWPORT9;

/* Eight four-byte fields, 32 bytes, filled by the surface's GetDesc and by a texture's
   GetLevelDesc. */
typedef struct {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    DWORD Pool;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    DWORD MultiSampleQuality;
    UINT Width;
    UINT Height;
} D3DSURFACE_DESC;

/* Pitch is the byte distance from one row to the next and can exceed width times bytes per pixel,
   so rows must be stepped by Pitch; pBits is good only until the matching unlock. */
typedef struct {
    INT Pitch;
    void *pBits;
} D3DLOCKED_RECT;

/* Two WORDs then four BYTEs, eight bytes without padding; Type takes a D3DDECLTYPE value, Method a
   D3DDECLMETHOD value and Usage a D3DDECLUSAGE value. */
typedef struct {
    WORD Stream;
    WORD Offset;
    BYTE Type;
    BYTE Method;
    BYTE Usage;
    BYTE UsageIndex;
} D3DVERTEXELEMENT9;

#pragma pack(pop)

/* Declared after the packing is restored; their members are all four-byte floats or DWORDs, so the
   sizes come out the same either way. */
typedef struct {
    float m[4][4];
} D3DMATRIX;
typedef struct {
    float x, y, z;
} D3DVECTOR;
typedef struct {
    float r, g, b, a;
} D3DCOLORVALUE;
/* The type field, three 16-byte colours, two 12-byte vectors and seven floats make the asserted
   104 bytes. */
typedef struct {
    DWORD Type;
    D3DCOLORVALUE Diffuse;
    D3DCOLORVALUE Specular;
    D3DCOLORVALUE Ambient;
    D3DVECTOR Position;
    D3DVECTOR Direction;
    float Range;
    float Falloff;
    float Attenuation0;
    float Attenuation1;
    float Attenuation2;
    float Theta;
    float Phi;
} D3DLIGHT9;
/* Four 16-byte colours and the float Power: 68 bytes. */
typedef struct {
    D3DCOLORVALUE Diffuse;
    D3DCOLORVALUE Ambient;
    D3DCOLORVALUE Specular;
    D3DCOLORVALUE Emissive;
    float Power;
} D3DMATERIAL9;
typedef struct {
    DWORD ClipUnion;
    DWORD ClipIntersection;
} D3DCLIPSTATUS9;
/* Six four-byte fields, 24 bytes; the index-buffer form below has no FVF and comes to 20. */
typedef struct {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    DWORD Pool;
    UINT Size;
    DWORD FVF;
} D3DVERTEXBUFFER_DESC;
typedef struct {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    DWORD Pool;
    UINT Size;
} D3DINDEXBUFFER_DESC;
/* Fills the six element fields in order, Stream 0xFF, Offset 0, Type 17 and three zeros; an
   element array passed to CreateVertexDeclaration ends with it. */
#define D3DDECL_END() {0xFF, 0, 17, 0, 0, 0}
#define D3DDECLTYPE_FLOAT2 1
#define D3DDECLTYPE_FLOAT3 2
#define D3DDECLTYPE_FLOAT4 3
#define D3DDECLTYPE_D3DCOLOR 4
#define D3DDECLMETHOD_DEFAULT 0
/* The top two bits of SetStreamSourceFreq's setting; the low bits carry a count, so INDEXEDDATA |
   3 is 0x40000003. */
#define D3DSTREAMSOURCE_INDEXEDDATA (1u << 30)
#define D3DSTREAMSOURCE_INSTANCEDATA (2u << 30)
#define D3DDECLUSAGE_POSITION 0
#define D3DDECLUSAGE_NORMAL 3
#define D3DDECLUSAGE_TEXCOORD 5
#define D3DDECLUSAGE_COLOR 10

/* Each size is the layout the Direct3D 9 binary interface expects; a miscounted field or lost
   packing stops the build here instead of showing up as garbage values at run time. */
_Static_assert(sizeof(D3DSURFACE_DESC) == 32, "D3DSURFACE_DESC");
_Static_assert(sizeof(D3DVIEWPORT9) == 24, "D3DVIEWPORT9");
_Static_assert(sizeof(D3DVERTEXELEMENT9) == 8, "D3DVERTEXELEMENT9");
_Static_assert(sizeof(D3DDISPLAYMODE) == 16, "D3DDISPLAYMODE");
_Static_assert(sizeof(D3DADAPTER_IDENTIFIER9) == 1100, "D3DADAPTER_IDENTIFIER9");
_Static_assert(sizeof(D3DPRESENT_PARAMETERS) == 56, "D3DPRESENT_PARAMETERS");
_Static_assert(sizeof(D3DCAPS9) == 304, "D3DCAPS9");
_Static_assert(sizeof(D3DLIGHT9) == 104, "D3DLIGHT9");
_Static_assert(sizeof(D3DMATERIAL9) == 68, "D3DMATERIAL9");
_Static_assert(sizeof(D3DVERTEXBUFFER_DESC) == 24, "D3DVERTEXBUFFER_DESC");

/* IDirect3D9: IUnknown, then its fourteen methods. */
typedef struct IDirect3D9 IDirect3D9;
/* Declared ahead so that the IDirect3D9 table can name the device type CreateDevice returns. */
typedef struct IDirect3DDevice9 IDirect3DDevice9;
/* Seventeen slots, IUnknown's three then fourteen; a call goes through the slot at its position,
   not its name, so the order must match d3d9's table exactly. */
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
    /* Writes the new device through the last argument; parameters is not const because the call
       may fill in fields of it. */
    HRESULT(WINAPI *CreateDevice)(IDirect3D9 *self, UINT adapter, D3DDEVTYPE type, HWND focusWindow,
                                  DWORD behaviorFlags, D3DPRESENT_PARAMETERS *parameters,
                                  IDirect3DDevice9 **device);
} IDirect3D9Vtbl;
/* To C the object is only its table pointer; a call reads d3d->lpVtbl->Method(d3d, ...), passing
   the object again as the first argument. */
struct IDirect3D9 {
    const IDirect3D9Vtbl *lpVtbl;
};

/* IDirect3DSurface9: IUnknown, the IDirect3DResource9 methods, then its own. */
typedef struct IDirect3DSurface9 IDirect3DSurface9;
typedef struct {
    HRESULT(WINAPI *QueryInterface)(IDirect3DSurface9 *self, const GUID *iid, void **object);
    ULONG(WINAPI *AddRef)(IDirect3DSurface9 *self);
    ULONG(WINAPI *Release)(IDirect3DSurface9 *self);
    HRESULT(WINAPI *GetDevice)(IDirect3DSurface9 *self, IDirect3DDevice9 **device);
    /* Untyped pointers keep the three private-data slots the same size as function pointers, so
       GetPriority and every later slot stay at their offsets. */
    void *SetPrivateData;
    void *GetPrivateData;
    void *FreePrivateData;
    DWORD(WINAPI *SetPriority)(IDirect3DSurface9 *self, DWORD priority);
    DWORD(WINAPI *GetPriority)(IDirect3DSurface9 *self);
    void(WINAPI *PreLoad)(IDirect3DSurface9 *self);
    D3DRESOURCETYPE(WINAPI *GetType)(IDirect3DSurface9 *self);
    HRESULT(WINAPI *GetContainer)(IDirect3DSurface9 *self, const GUID *iid, void **container);
    HRESULT(WINAPI *GetDesc)(IDirect3DSurface9 *self, D3DSURFACE_DESC *desc);
    HRESULT(WINAPI *LockRect)(IDirect3DSurface9 *self, D3DLOCKED_RECT *locked, const RECT *rect, DWORD flags);
    HRESULT(WINAPI *UnlockRect)(IDirect3DSurface9 *self);
    /* GetDC and ReleaseDC bracket GDI drawing on the surface; the DC from GetDC goes back through
       ReleaseDC. */
    HRESULT(WINAPI *GetDC)(IDirect3DSurface9 *self, HDC *dc);
    HRESULT(WINAPI *ReleaseDC)(IDirect3DSurface9 *self, HDC dc);
} IDirect3DSurface9Vtbl;
struct IDirect3DSurface9 {
    const IDirect3DSurface9Vtbl *lpVtbl;
};

/* IDirect3DVertexDeclaration9: IUnknown, GetDevice, GetDeclaration. */
typedef struct IDirect3DVertexDeclaration9 IDirect3DVertexDeclaration9;
typedef struct {
    HRESULT(WINAPI *QueryInterface)(IDirect3DVertexDeclaration9 *self, const GUID *iid, void **object);
    ULONG(WINAPI *AddRef)(IDirect3DVertexDeclaration9 *self);
    ULONG(WINAPI *Release)(IDirect3DVertexDeclaration9 *self);
    HRESULT(WINAPI *GetDevice)(IDirect3DVertexDeclaration9 *self, IDirect3DDevice9 **device);
    /* Called with elements NULL it reports the element count, so a caller can size the array
       before asking for the elements. */
    HRESULT(WINAPI *GetDeclaration)(IDirect3DVertexDeclaration9 *self, D3DVERTEXELEMENT9 *elements, UINT *count);
} IDirect3DVertexDeclaration9Vtbl;
struct IDirect3DVertexDeclaration9 {
    const IDirect3DVertexDeclaration9Vtbl *lpVtbl;
};

/* IDirect3DVertexShader9 and IDirect3DPixelShader9: IUnknown, GetDevice,
   GetFunction. */
typedef struct IDirect3DVertexShader9 IDirect3DVertexShader9;
typedef struct {
    HRESULT(WINAPI *QueryInterface)(IDirect3DVertexShader9 *self, const GUID *iid, void **object);
    ULONG(WINAPI *AddRef)(IDirect3DVertexShader9 *self);
    ULONG(WINAPI *Release)(IDirect3DVertexShader9 *self);
    HRESULT(WINAPI *GetDevice)(IDirect3DVertexShader9 *self, IDirect3DDevice9 **device);
    /* With data NULL, size receives the byte length of the shader's tokens, letting the caller
       size a buffer first. */
    HRESULT(WINAPI *GetFunction)(IDirect3DVertexShader9 *self, void *data, UINT *size);
} IDirect3DVertexShader9Vtbl;
struct IDirect3DVertexShader9 {
    const IDirect3DVertexShader9Vtbl *lpVtbl;
};
typedef struct IDirect3DPixelShader9 IDirect3DPixelShader9;
typedef struct {
    HRESULT(WINAPI *QueryInterface)(IDirect3DPixelShader9 *self, const GUID *iid, void **object);
    ULONG(WINAPI *AddRef)(IDirect3DPixelShader9 *self);
    ULONG(WINAPI *Release)(IDirect3DPixelShader9 *self);
    HRESULT(WINAPI *GetDevice)(IDirect3DPixelShader9 *self, IDirect3DDevice9 **device);
    HRESULT(WINAPI *GetFunction)(IDirect3DPixelShader9 *self, void *data, UINT *size);
} IDirect3DPixelShader9Vtbl;
struct IDirect3DPixelShader9 {
    const IDirect3DPixelShader9Vtbl *lpVtbl;
};

/* The resources these programs call: IUnknown, IDirect3DResource9's eight
   methods, then their own. */
#define QIN_D3D9_RESOURCE_METHODS(Self)                                                            \
    HRESULT(WINAPI *QueryInterface)(Self * self, const GUID *iid, void **object);                  \
    ULONG(WINAPI *AddRef)(Self * self);                                                            \
    ULONG(WINAPI *Release)(Self * self);                                                           \
    HRESULT(WINAPI *GetDevice)(Self * self, IDirect3DDevice9 **device);                            \
    HRESULT(WINAPI *SetPrivateData)(Self * self, const GUID *guid, const void *data, DWORD size, DWORD flags); \
    HRESULT(WINAPI *GetPrivateData)(Self * self, const GUID *guid, void *data, DWORD *size);       \
    HRESULT(WINAPI *FreePrivateData)(Self * self, const GUID *guid);                               \
    DWORD(WINAPI *SetPriority)(Self * self, DWORD priority);                                       \
    DWORD(WINAPI *GetPriority)(Self * self);                                                       \
    void(WINAPI *PreLoad)(Self * self);                                                            \
    DWORD(WINAPI *GetType)(Self * self);

/* The texture table starts with the resource macro's eleven slots, so its own methods begin at
   slot 11, as do those of the cube, volume, vertex-buffer and index-buffer tables. */
typedef struct IDirect3DTexture9 IDirect3DTexture9;
typedef struct {
    QIN_D3D9_RESOURCE_METHODS(IDirect3DTexture9)
    DWORD(WINAPI *SetLOD)(IDirect3DTexture9 *self, DWORD lod);
    DWORD(WINAPI *GetLOD)(IDirect3DTexture9 *self);
    DWORD(WINAPI *GetLevelCount)(IDirect3DTexture9 *self);
    HRESULT(WINAPI *SetAutoGenFilterType)(IDirect3DTexture9 *self, DWORD filter);
    DWORD(WINAPI *GetAutoGenFilterType)(IDirect3DTexture9 *self);
    void(WINAPI *GenerateMipSubLevels)(IDirect3DTexture9 *self);
    HRESULT(WINAPI *GetLevelDesc)(IDirect3DTexture9 *self, UINT level, D3DSURFACE_DESC *desc);
    HRESULT(WINAPI *GetSurfaceLevel)(IDirect3DTexture9 *self, UINT level, IDirect3DSurface9 **surface);
    /* The level argument picks the mip level; level 0 is the full-size image. */
    HRESULT(WINAPI *LockRect)(IDirect3DTexture9 *self, UINT level, D3DLOCKED_RECT *locked, const RECT *rect, DWORD flags);
    HRESULT(WINAPI *UnlockRect)(IDirect3DTexture9 *self, UINT level);
    HRESULT(WINAPI *AddDirtyRect)(IDirect3DTexture9 *self, const RECT *rect);
} IDirect3DTexture9Vtbl;
struct IDirect3DTexture9 {
    const IDirect3DTexture9Vtbl *lpVtbl;
};
/* Eleven slots from the macro plus eleven of the texture's own. */
_Static_assert(sizeof(IDirect3DTexture9Vtbl) == 22 * sizeof(void *), "IDirect3DTexture9Vtbl");

/* Indices 0 to 5 select one face for GetCubeMapSurface, LockRect, UnlockRect and AddDirtyRect. */
typedef enum {
    D3DCUBEMAP_FACE_POSITIVE_X = 0,
    D3DCUBEMAP_FACE_NEGATIVE_X = 1,
    D3DCUBEMAP_FACE_POSITIVE_Y = 2,
    D3DCUBEMAP_FACE_NEGATIVE_Y = 3,
    D3DCUBEMAP_FACE_POSITIVE_Z = 4,
    D3DCUBEMAP_FACE_NEGATIVE_Z = 5
} D3DCUBEMAP_FACES;

typedef struct IDirect3DCubeTexture9 IDirect3DCubeTexture9;
typedef struct {
    QIN_D3D9_RESOURCE_METHODS(IDirect3DCubeTexture9)
    DWORD(WINAPI *SetLOD)(IDirect3DCubeTexture9 *self, DWORD lod);
    DWORD(WINAPI *GetLOD)(IDirect3DCubeTexture9 *self);
    DWORD(WINAPI *GetLevelCount)(IDirect3DCubeTexture9 *self);
    HRESULT(WINAPI *SetAutoGenFilterType)(IDirect3DCubeTexture9 *self, DWORD filter);
    DWORD(WINAPI *GetAutoGenFilterType)(IDirect3DCubeTexture9 *self);
    void(WINAPI *GenerateMipSubLevels)(IDirect3DCubeTexture9 *self);
    HRESULT(WINAPI *GetLevelDesc)(IDirect3DCubeTexture9 *self, UINT level, D3DSURFACE_DESC *desc);
    HRESULT(WINAPI *GetCubeMapSurface)(IDirect3DCubeTexture9 *self, D3DCUBEMAP_FACES face, UINT level,
                                       IDirect3DSurface9 **surface);
    HRESULT(WINAPI *LockRect)(IDirect3DCubeTexture9 *self, D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT *locked,
                              const RECT *rect, DWORD flags);
    HRESULT(WINAPI *UnlockRect)(IDirect3DCubeTexture9 *self, D3DCUBEMAP_FACES face, UINT level);
    HRESULT(WINAPI *AddDirtyRect)(IDirect3DCubeTexture9 *self, D3DCUBEMAP_FACES face, const RECT *rect);
} IDirect3DCubeTexture9Vtbl;
struct IDirect3DCubeTexture9 {
    const IDirect3DCubeTexture9Vtbl *lpVtbl;
};
_Static_assert(sizeof(IDirect3DCubeTexture9Vtbl) == 22 * sizeof(void *), "IDirect3DCubeTexture9Vtbl");

/* RowPitch steps between rows and SlicePitch between depth slices, both in bytes. */
typedef struct {
    int RowPitch;
    int SlicePitch;
    void *pBits;
} D3DLOCKED_BOX;

/* Six UINT edges; Right, Bottom and Back lie one past the last texel included. */
typedef struct {
    UINT Left;
    UINT Top;
    UINT Right;
    UINT Bottom;
    UINT Front;
    UINT Back;
} D3DBOX;

/* Seven four-byte fields, 28 bytes, with Depth where the surface description has multisampling. */
typedef struct {
    D3DFORMAT Format;
    DWORD Type;
    DWORD Usage;
    DWORD Pool;
    UINT Width;
    UINT Height;
    UINT Depth;
} D3DVOLUME_DESC;

typedef struct IDirect3DVolumeTexture9 IDirect3DVolumeTexture9;
typedef struct {
    QIN_D3D9_RESOURCE_METHODS(IDirect3DVolumeTexture9)
    DWORD(WINAPI *SetLOD)(IDirect3DVolumeTexture9 *self, DWORD lod);
    DWORD(WINAPI *GetLOD)(IDirect3DVolumeTexture9 *self);
    DWORD(WINAPI *GetLevelCount)(IDirect3DVolumeTexture9 *self);
    HRESULT(WINAPI *SetAutoGenFilterType)(IDirect3DVolumeTexture9 *self, DWORD filter);
    DWORD(WINAPI *GetAutoGenFilterType)(IDirect3DVolumeTexture9 *self);
    void(WINAPI *GenerateMipSubLevels)(IDirect3DVolumeTexture9 *self);
    HRESULT(WINAPI *GetLevelDesc)(IDirect3DVolumeTexture9 *self, UINT level, D3DVOLUME_DESC *desc);
    /* The volume comes back untyped because no volume interface is declared here. */
    HRESULT(WINAPI *GetVolumeLevel)(IDirect3DVolumeTexture9 *self, UINT level, void **volume);
    HRESULT(WINAPI *LockBox)(IDirect3DVolumeTexture9 *self, UINT level, D3DLOCKED_BOX *locked, const D3DBOX *box,
                             DWORD flags);
    HRESULT(WINAPI *UnlockBox)(IDirect3DVolumeTexture9 *self, UINT level);
    HRESULT(WINAPI *AddDirtyBox)(IDirect3DVolumeTexture9 *self, const D3DBOX *box);
} IDirect3DVolumeTexture9Vtbl;
struct IDirect3DVolumeTexture9 {
    const IDirect3DVolumeTexture9Vtbl *lpVtbl;
};
/* Eleven macro slots plus eleven own, the same count as the 2D and cube tables. */
_Static_assert(sizeof(IDirect3DVolumeTexture9Vtbl) == 22 * sizeof(void *), "IDirect3DVolumeTexture9Vtbl");

typedef struct IDirect3DVertexBuffer9 IDirect3DVertexBuffer9;
typedef struct {
    QIN_D3D9_RESOURCE_METHODS(IDirect3DVertexBuffer9)
    HRESULT(WINAPI *Lock)(IDirect3DVertexBuffer9 *self, UINT offset, UINT size, void **data, DWORD flags);
    HRESULT(WINAPI *Unlock)(IDirect3DVertexBuffer9 *self);
    HRESULT(WINAPI *GetDesc)(IDirect3DVertexBuffer9 *self, D3DVERTEXBUFFER_DESC *desc);
} IDirect3DVertexBuffer9Vtbl;
struct IDirect3DVertexBuffer9 {
    const IDirect3DVertexBuffer9Vtbl *lpVtbl;
};

typedef struct IDirect3DIndexBuffer9 IDirect3DIndexBuffer9;
typedef struct {
    QIN_D3D9_RESOURCE_METHODS(IDirect3DIndexBuffer9)
    HRESULT(WINAPI *Lock)(IDirect3DIndexBuffer9 *self, UINT offset, UINT size, void **data, DWORD flags);
    HRESULT(WINAPI *Unlock)(IDirect3DIndexBuffer9 *self);
    HRESULT(WINAPI *GetDesc)(IDirect3DIndexBuffer9 *self, D3DINDEXBUFFER_DESC *desc);
} IDirect3DIndexBuffer9Vtbl;
struct IDirect3DIndexBuffer9 {
    const IDirect3DIndexBuffer9Vtbl *lpVtbl;
};

/* Issue with D3DISSUE_BEGIN and D3DISSUE_END brackets the work measured; GetData answers S_FALSE
   until the result is ready. */
typedef struct IDirect3DQuery9 IDirect3DQuery9;
typedef struct {
    HRESULT(WINAPI *QueryInterface)(IDirect3DQuery9 *self, const GUID *iid, void **object);
    ULONG(WINAPI *AddRef)(IDirect3DQuery9 *self);
    ULONG(WINAPI *Release)(IDirect3DQuery9 *self);
    HRESULT(WINAPI *GetDevice)(IDirect3DQuery9 *self, IDirect3DDevice9 **device);
    DWORD(WINAPI *GetType)(IDirect3DQuery9 *self);
    DWORD(WINAPI *GetDataSize)(IDirect3DQuery9 *self);
    HRESULT(WINAPI *Issue)(IDirect3DQuery9 *self, DWORD flags);
    HRESULT(WINAPI *GetData)(IDirect3DQuery9 *self, void *data, DWORD size, DWORD flags);
} IDirect3DQuery9Vtbl;
struct IDirect3DQuery9 {
    const IDirect3DQuery9Vtbl *lpVtbl;
};
/* Bits for Issue's and GetData's flags arguments; D3DGETDATA_FLUSH pushes queued commands so that
   polling can finish. */
#define D3DISSUE_END 1
#define D3DISSUE_BEGIN 2
#define D3DGETDATA_FLUSH 1

/* Capture copies the device's current values into the block; Apply writes them back to the device. */
typedef struct IDirect3DStateBlock9 IDirect3DStateBlock9;
typedef struct {
    HRESULT(WINAPI *QueryInterface)(IDirect3DStateBlock9 *self, const GUID *iid, void **object);
    ULONG(WINAPI *AddRef)(IDirect3DStateBlock9 *self);
    ULONG(WINAPI *Release)(IDirect3DStateBlock9 *self);
    HRESULT(WINAPI *GetDevice)(IDirect3DStateBlock9 *self, IDirect3DDevice9 **device);
    HRESULT(WINAPI *Capture)(IDirect3DStateBlock9 *self);
    HRESULT(WINAPI *Apply)(IDirect3DStateBlock9 *self);
} IDirect3DStateBlock9Vtbl;
struct IDirect3DStateBlock9 {
    const IDirect3DStateBlock9Vtbl *lpVtbl;
};

/* IDirect3DDevice9: IUnknown, then its 116 methods in the header's order;
   the ones no test calls are placeholders of the same size. */
typedef struct {
    /* Slot positions follow the header's order; a placeholder swapped with a neighbour passes the
       count check below yet calls the wrong method. */
    HRESULT(WINAPI *QueryInterface)(IDirect3DDevice9 *self, const GUID *iid, void **object);
    ULONG(WINAPI *AddRef)(IDirect3DDevice9 *self);
    ULONG(WINAPI *Release)(IDirect3DDevice9 *self);
    HRESULT(WINAPI *TestCooperativeLevel)(IDirect3DDevice9 *self);
    UINT(WINAPI *GetAvailableTextureMem)(IDirect3DDevice9 *self);
    /* Placeholder: a plain pointer the size of a function pointer, never called. */
    void *EvictManagedResources;
    HRESULT(WINAPI *GetDirect3D)(IDirect3DDevice9 *self, IDirect3D9 **direct3D);
    HRESULT(WINAPI *GetDeviceCaps)(IDirect3DDevice9 *self, D3DCAPS9 *caps);
    HRESULT(WINAPI *GetDisplayMode)(IDirect3DDevice9 *self, UINT swapChain, D3DDISPLAYMODE *mode);
    HRESULT(WINAPI *GetCreationParameters)(IDirect3DDevice9 *self, D3DDEVICE_CREATION_PARAMETERS *parameters);
    HRESULT(WINAPI *SetCursorProperties)(IDirect3DDevice9 *self, UINT hotX, UINT hotY, IDirect3DSurface9 *image);
    void(WINAPI *SetCursorPosition)(IDirect3DDevice9 *self, int x, int y, DWORD flags);
    BOOL(WINAPI *ShowCursor)(IDirect3DDevice9 *self, BOOL show);
    HRESULT(WINAPI *CreateAdditionalSwapChain)(IDirect3DDevice9 *self, D3DPRESENT_PARAMETERS *parameters, void **swapChain);
    HRESULT(WINAPI *GetSwapChain)(IDirect3DDevice9 *self, UINT index, void **swapChain);
    UINT(WINAPI *GetNumberOfSwapChains)(IDirect3DDevice9 *self);
    /* Takes new present parameters and, like CreateDevice, may fill in fields of them. */
    HRESULT(WINAPI *Reset)(IDirect3DDevice9 *self, D3DPRESENT_PARAMETERS *parameters);
    HRESULT(WINAPI *Present)(IDirect3DDevice9 *self, const RECT *source, const RECT *dest, HWND override, const void *dirty);
    HRESULT(WINAPI *GetBackBuffer)(IDirect3DDevice9 *self, UINT swapChain, UINT index, DWORD type, IDirect3DSurface9 **surface);
    HRESULT(WINAPI *GetRasterStatus)(IDirect3DDevice9 *self, UINT swapChain, D3DRASTER_STATUS *status);
    void *SetDialogBoxMode;
    void(WINAPI *SetGammaRamp)(IDirect3DDevice9 *self, UINT swapChain, DWORD flags, const D3DGAMMARAMP *ramp);
    void(WINAPI *GetGammaRamp)(IDirect3DDevice9 *self, UINT swapChain, D3DGAMMARAMP *ramp);
    /* The three create calls write through void **, so the caller must pass the address of a
       pointer of the matching texture type. */
    HRESULT(WINAPI *CreateTexture)(IDirect3DDevice9 *self, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, DWORD pool, void **texture, HANDLE *shared);
    HRESULT(WINAPI *CreateVolumeTexture)(IDirect3DDevice9 *self, UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format, DWORD pool, void **texture, HANDLE *shared);
    HRESULT(WINAPI *CreateCubeTexture)(IDirect3DDevice9 *self, UINT edge, UINT levels, DWORD usage, D3DFORMAT format, DWORD pool, void **texture, HANDLE *shared);
    HRESULT(WINAPI *CreateVertexBuffer)(IDirect3DDevice9 *self, UINT length, DWORD usage, DWORD fvf, DWORD pool, IDirect3DVertexBuffer9 **buffer, HANDLE *shared);
    HRESULT(WINAPI *CreateIndexBuffer)(IDirect3DDevice9 *self, UINT length, DWORD usage, D3DFORMAT format, DWORD pool, IDirect3DIndexBuffer9 **buffer, HANDLE *shared);
    HRESULT(WINAPI *CreateRenderTarget)(IDirect3DDevice9 *self, UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample, DWORD quality, BOOL lockable, IDirect3DSurface9 **surface, HANDLE *shared);
    HRESULT(WINAPI *CreateDepthStencilSurface)(IDirect3DDevice9 *self, UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample, DWORD quality, BOOL discard, IDirect3DSurface9 **surface, HANDLE *shared);
    HRESULT(WINAPI *UpdateSurface)(IDirect3DDevice9 *self, IDirect3DSurface9 *source, const RECT *sourceRect, IDirect3DSurface9 *dest, const POINT *destPoint);
    /* Untyped so that any texture kind can be passed as source and destination. */
    HRESULT(WINAPI *UpdateTexture)(IDirect3DDevice9 *self, void *source, void *dest);
    HRESULT(WINAPI *GetRenderTargetData)(IDirect3DDevice9 *self, IDirect3DSurface9 *target, IDirect3DSurface9 *dest);
    HRESULT(WINAPI *GetFrontBufferData)(IDirect3DDevice9 *self, UINT swapChain, IDirect3DSurface9 *dest);
    HRESULT(WINAPI *StretchRect)(IDirect3DDevice9 *self, IDirect3DSurface9 *source, const RECT *sourceRect, IDirect3DSurface9 *dest, const RECT *destRect, DWORD filter);
    HRESULT(WINAPI *ColorFill)(IDirect3DDevice9 *self, IDirect3DSurface9 *surface, const RECT *rect, D3DCOLOR color);
    HRESULT(WINAPI *CreateOffscreenPlainSurface)(IDirect3DDevice9 *self, UINT width, UINT height, D3DFORMAT format, DWORD pool, IDirect3DSurface9 **surface, HANDLE *shared);
    HRESULT(WINAPI *SetRenderTarget)(IDirect3DDevice9 *self, DWORD index, IDirect3DSurface9 *surface);
    HRESULT(WINAPI *GetRenderTarget)(IDirect3DDevice9 *self, DWORD index, IDirect3DSurface9 **surface);
    HRESULT(WINAPI *SetDepthStencilSurface)(IDirect3DDevice9 *self, IDirect3DSurface9 *surface);
    HRESULT(WINAPI *GetDepthStencilSurface)(IDirect3DDevice9 *self, IDirect3DSurface9 **surface);
    HRESULT(WINAPI *BeginScene)(IDirect3DDevice9 *self);
    HRESULT(WINAPI *EndScene)(IDirect3DDevice9 *self);
    /* With count 0 and rects NULL the whole viewport is cleared; z and stencil apply only when
       their flags are set. */
    HRESULT(WINAPI *Clear)(IDirect3DDevice9 *self, DWORD count, const D3DRECT *rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil);
    HRESULT(WINAPI *SetTransform)(IDirect3DDevice9 *self, DWORD state, const D3DMATRIX *matrix);
    HRESULT(WINAPI *GetTransform)(IDirect3DDevice9 *self, DWORD state, D3DMATRIX *matrix);
    HRESULT(WINAPI *MultiplyTransform)(IDirect3DDevice9 *self, DWORD state, const D3DMATRIX *matrix);
    HRESULT(WINAPI *SetViewport)(IDirect3DDevice9 *self, const D3DVIEWPORT9 *viewport);
    HRESULT(WINAPI *GetViewport)(IDirect3DDevice9 *self, D3DVIEWPORT9 *viewport);
    HRESULT(WINAPI *SetMaterial)(IDirect3DDevice9 *self, const D3DMATERIAL9 *material);
    HRESULT(WINAPI *GetMaterial)(IDirect3DDevice9 *self, D3DMATERIAL9 *material);
    HRESULT(WINAPI *SetLight)(IDirect3DDevice9 *self, DWORD index, const D3DLIGHT9 *light);
    HRESULT(WINAPI *GetLight)(IDirect3DDevice9 *self, DWORD index, D3DLIGHT9 *light);
    HRESULT(WINAPI *LightEnable)(IDirect3DDevice9 *self, DWORD index, BOOL enable);
    HRESULT(WINAPI *GetLightEnable)(IDirect3DDevice9 *self, DWORD index, BOOL *enable);
    HRESULT(WINAPI *SetClipPlane)(IDirect3DDevice9 *self, DWORD index, const float *plane);
    HRESULT(WINAPI *GetClipPlane)(IDirect3DDevice9 *self, DWORD index, float *plane);
    HRESULT(WINAPI *SetRenderState)(IDirect3DDevice9 *self, DWORD state, DWORD value);
    HRESULT(WINAPI *GetRenderState)(IDirect3DDevice9 *self, DWORD state, DWORD *value);
    HRESULT(WINAPI *CreateStateBlock)(IDirect3DDevice9 *self, DWORD type, IDirect3DStateBlock9 **block);
    HRESULT(WINAPI *BeginStateBlock)(IDirect3DDevice9 *self);
    HRESULT(WINAPI *EndStateBlock)(IDirect3DDevice9 *self, IDirect3DStateBlock9 **block);
    HRESULT(WINAPI *SetClipStatus)(IDirect3DDevice9 *self, const D3DCLIPSTATUS9 *status);
    HRESULT(WINAPI *GetClipStatus)(IDirect3DDevice9 *self, D3DCLIPSTATUS9 *status);
    /* Declared with the 2D texture type; a cube or volume texture goes through a cast to it. */
    HRESULT(WINAPI *GetTexture)(IDirect3DDevice9 *self, DWORD stage, IDirect3DTexture9 **texture);
    HRESULT(WINAPI *SetTexture)(IDirect3DDevice9 *self, DWORD stage, IDirect3DTexture9 *texture);
    HRESULT(WINAPI *GetTextureStageState)(IDirect3DDevice9 *self, DWORD stage, DWORD type, DWORD *value);
    HRESULT(WINAPI *SetTextureStageState)(IDirect3DDevice9 *self, DWORD stage, DWORD type, DWORD value);
    HRESULT(WINAPI *GetSamplerState)(IDirect3DDevice9 *self, DWORD sampler, DWORD type, DWORD *value);
    HRESULT(WINAPI *SetSamplerState)(IDirect3DDevice9 *self, DWORD sampler, DWORD type, DWORD value);
    HRESULT(WINAPI *ValidateDevice)(IDirect3DDevice9 *self, DWORD *passes);
    HRESULT(WINAPI *SetPaletteEntries)(IDirect3DDevice9 *self, UINT palette, const PALETTEENTRY *entries);
    HRESULT(WINAPI *GetPaletteEntries)(IDirect3DDevice9 *self, UINT palette, PALETTEENTRY *entries);
    HRESULT(WINAPI *SetCurrentTexturePalette)(IDirect3DDevice9 *self, UINT palette);
    HRESULT(WINAPI *GetCurrentTexturePalette)(IDirect3DDevice9 *self, UINT *palette);
    HRESULT(WINAPI *SetScissorRect)(IDirect3DDevice9 *self, const RECT *rect);
    HRESULT(WINAPI *GetScissorRect)(IDirect3DDevice9 *self, RECT *rect);
    HRESULT(WINAPI *SetSoftwareVertexProcessing)(IDirect3DDevice9 *self, BOOL software);
    BOOL(WINAPI *GetSoftwareVertexProcessing)(IDirect3DDevice9 *self);
    void *SetNPatchMode;
    void *GetNPatchMode;
    /* count is the number of primitives, not vertices. */
    HRESULT(WINAPI *DrawPrimitive)(IDirect3DDevice9 *self, DWORD type, UINT start, UINT count);
    HRESULT(WINAPI *DrawIndexedPrimitive)(IDirect3DDevice9 *self, DWORD type, INT baseVertex, UINT minIndex, UINT vertices, UINT startIndex, UINT count);
    /* Draws from caller memory, stride bytes per vertex, instead of a bound vertex buffer. */
    HRESULT(WINAPI *DrawPrimitiveUP)(IDirect3DDevice9 *self, DWORD type, UINT count, const void *data, UINT stride);
    HRESULT(WINAPI *DrawIndexedPrimitiveUP)(IDirect3DDevice9 *self, DWORD type, UINT minIndex, UINT vertices, UINT count, const void *indices, D3DFORMAT format, const void *data, UINT stride);
    void *ProcessVertices;
    HRESULT(WINAPI *CreateVertexDeclaration)(IDirect3DDevice9 *self, const D3DVERTEXELEMENT9 *elements, IDirect3DVertexDeclaration9 **declaration);
    HRESULT(WINAPI *SetVertexDeclaration)(IDirect3DDevice9 *self, IDirect3DVertexDeclaration9 *declaration);
    HRESULT(WINAPI *GetVertexDeclaration)(IDirect3DDevice9 *self, IDirect3DVertexDeclaration9 **declaration);
    HRESULT(WINAPI *SetFVF)(IDirect3DDevice9 *self, DWORD fvf);
    void *GetFVF;
    HRESULT(WINAPI *CreateVertexShader)(IDirect3DDevice9 *self, const DWORD *function, IDirect3DVertexShader9 **shader);
    HRESULT(WINAPI *SetVertexShader)(IDirect3DDevice9 *self, IDirect3DVertexShader9 *shader);
    void *GetVertexShader;
    /* count is the number of four-float registers, so data must hold 4 × count floats. */
    HRESULT(WINAPI *SetVertexShaderConstantF)(IDirect3DDevice9 *self, UINT start, const float *data, UINT count);
    void *GetVertexShaderConstantF;
    void *SetVertexShaderConstantI;
    void *GetVertexShaderConstantI;
    void *SetVertexShaderConstantB;
    void *GetVertexShaderConstantB;
    HRESULT(WINAPI *SetStreamSource)(IDirect3DDevice9 *self, UINT stream, IDirect3DVertexBuffer9 *buffer, UINT offset, UINT stride);
    void *GetStreamSource;
    /* setting takes one of the D3DSTREAMSOURCE bits ORed with a count. */
    HRESULT(WINAPI *SetStreamSourceFreq)(IDirect3DDevice9 *self, UINT stream, UINT setting);
    void *GetStreamSourceFreq;
    HRESULT(WINAPI *SetIndices)(IDirect3DDevice9 *self, IDirect3DIndexBuffer9 *indices);
    void *GetIndices;
    HRESULT(WINAPI *CreatePixelShader)(IDirect3DDevice9 *self, const DWORD *function, IDirect3DPixelShader9 **shader);
    HRESULT(WINAPI *SetPixelShader)(IDirect3DDevice9 *self, IDirect3DPixelShader9 *shader);
    void *GetPixelShader;
    HRESULT(WINAPI *SetPixelShaderConstantF)(IDirect3DDevice9 *self, UINT start, const float *data, UINT count);
    void *GetPixelShaderConstantF;
    void *SetPixelShaderConstantI;
    void *GetPixelShaderConstantI;
    void *SetPixelShaderConstantB;
    void *GetPixelShaderConstantB;
    void *DrawRectPatch;
    void *DrawTriPatch;
    void *DeletePatch;
    /* Writes an untyped pointer; the caller casts it to IDirect3DQuery9. */
    HRESULT(WINAPI *CreateQuery)(IDirect3DDevice9 *self, DWORD type, void **query);
} IDirect3DDevice9Vtbl;
struct IDirect3DDevice9 {
    const IDirect3DDevice9Vtbl *lpVtbl;
};
/* Three IUnknown slots plus the 116 device methods; the check catches a miscount but not a
   reordering. */
_Static_assert(sizeof(IDirect3DDevice9Vtbl) == 119 * sizeof(void *), "IDirect3DDevice9Vtbl");

/* The shader validator: IUnknown, then Begin, Instruction and End. */
typedef struct IDirect3DShaderValidator9 IDirect3DShaderValidator9;
/* Six slots; Instruction carries a source file and line beside each run of shader tokens. */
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

/* Each IID is static, so every file including this header gets its own copy: compare them by
   contents (IsEqualGUID or memcmp), never by address. */
static const GUID IID_IDirect3D9 = {0x81bdcbca, 0x64d4, 0x426d, {0xae, 0x8d, 0xad, 0x01, 0x47, 0xf4, 0x27, 0x5c}};
/* IUnknown's IID, which any COM object answers through QueryInterface. */
static const GUID QIN_IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
static const GUID IID_IDirect3DDevice9 = {0xd0223b96, 0xbf7a, 0x43fd, {0x92, 0xbd, 0xa4, 0x3b, 0x0d, 0x82, 0xb9, 0xeb}};
static const GUID IID_IDirect3DSurface9 = {0x0cfbaf3a, 0x9ff6, 0x429a, {0x99, 0xb3, 0xa2, 0x79, 0x6a, 0xf8, 0xb8, 0x9b}};
static const GUID IID_IDirect3DVertexDeclaration9 = {0xdd13c59c, 0x36fa, 0x4098,
                                                     {0xa8, 0xfb, 0xc7, 0xed, 0x39, 0xdc, 0x85, 0x46}};

/* Parent interfaces: a texture is also a base texture, a resource and an IUnknown, so
   QueryInterface may be asked for any of these. */
static const GUID IID_IDirect3DResource9 = {0x05eec05d, 0x8f7d, 0x4362, {0xb9, 0x99, 0xd1, 0xba, 0xf3, 0x57, 0xc7, 0x04}};
static const GUID IID_IDirect3DBaseTexture9 = {0x580ca87e, 0x1d3c, 0x4d54,
                                               {0x99, 0x1d, 0xb7, 0xd3, 0xe3, 0xc2, 0x98, 0xce}};
static const GUID IID_IDirect3DTexture9 = {0x85c31227, 0x3de5, 0x4f00, {0x9b, 0x3a, 0xf1, 0x1a, 0xc3, 0x8c, 0x18, 0xb5}};
static const GUID IID_IDirect3DCubeTexture9 = {0xfff32f81, 0xd953, 0x473a,
                                               {0x92, 0x23, 0x93, 0xd6, 0x52, 0xab, 0xa9, 0x3f}};
static const GUID IID_IDirect3DVolumeTexture9 = {0x2518526c, 0xe789, 0x4111,
                                                 {0xa7, 0xb9, 0x47, 0xef, 0x32, 0x8d, 0x13, 0xe6}};
static const GUID IID_IDirect3DVertexBuffer9 = {0xb64bb1b5, 0xfd70, 0x4df6,
                                                {0xbf, 0x91, 0x19, 0xd0, 0xa1, 0x24, 0x55, 0xe3}};
static const GUID IID_IDirect3DIndexBuffer9 = {0x7c9dd65e, 0xd3f7, 0x4529,
                                               {0xac, 0xee, 0x78, 0x58, 0x30, 0xac, 0xde, 0x35}};
static const GUID IID_IDirect3DStateBlock9 = {0xb07c4fe5, 0x310d, 0x4ba8,
                                              {0xa2, 0x3c, 0x4f, 0x0f, 0x20, 0x6f, 0x21, 0x8b}};
static const GUID IID_IDirect3DQuery9 = {0xd9771460, 0xa695, 0x4f26, {0xbb, 0xd3, 0x27, 0xb8, 0x40, 0xb5, 0x41, 0xcc}};

static const GUID IID_IDirect3DVertexShader9 = {0xefc5557e, 0x6265, 0x4613,
                                                {0x8a, 0x94, 0x43, 0x85, 0x78, 0x89, 0xeb, 0x36}};
static const GUID IID_IDirect3DPixelShader9 = {0x6d3bdbdc, 0x5b02, 0x4415,
                                               {0xb8, 0x52, 0xce, 0x5e, 0x8b, 0xcc, 0xb2, 0x89}};

/* Answers NULL when no Direct3D object is made, so callers check before touching lpVtbl. */
__declspec(dllimport) IDirect3D9 *WINAPI Direct3DCreate9(UINT sdkVersion);
/* Returns the validator whose Begin, Instruction and End are declared above. */
__declspec(dllimport) IDirect3DShaderValidator9 *WINAPI Direct3DShaderValidatorCreate9(void);
/* The colour is a D3DCOLOR and the name a wide string; each BeginEvent is paired with an EndEvent. */
__declspec(dllimport) int WINAPI D3DPERF_BeginEvent(DWORD color, LPCWSTR name);
__declspec(dllimport) int WINAPI D3DPERF_EndEvent(void);
/* Reports whether a profiler is watching the event calls above. */
__declspec(dllimport) DWORD WINAPI D3DPERF_GetStatus(void);
__declspec(dllimport) BOOL WINAPI D3DPERF_QueryRepeatFrame(void);

#endif
