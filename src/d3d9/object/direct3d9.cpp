/*
 * Implements the IDirect3D9 object over the host's displays and the OpenGL renderer. Initialize
 * records the display identifiers once, and every adapter ordinal afterwards indexes that array,
 * so each call checks the ordinal against mDisplayCount first. Mode queries go through
 * MatchingMode, which re-reads and converts the host's list on each call. Format and multisample
 * checks build a PixelFormatIdentity with ProbeKey and ask a cached PixelFormatData record shared
 * by all calls under a lock. CreateDevice hands the adapter and this object's wrapper to a new
 * device's Initialize.
 */
#include "d3d9/object/direct3d9.h"

#include "common/guids.h"
#include "d3d9/device/direct3ddevice9.h"
#include "d3d9/formats/formatNames.h"
#include "d3d9/gl/glTable.h"
#include "d3d9/object/adapterDisplays.h"
#include "d3d9/object/logNames.h"
#include "d3d9/refusal.h"

#include <algorithm>
#include <cstring>

namespace {

// Formats no surface or texture holds.
bool IsBufferOrPackedFormat(D3DFORMAT format)
{
    // These are refused as surface or texture formats before any probe, and as render-target
    // formats in CheckDepthStencilMatch.
    return format == D3DFMT_VERTEXDATA || format == D3DFMT_INDEX16 || format == D3DFMT_INDEX32 ||
           format == D3DFMT_R8G8B8;
}

// Plain surfaces (usage 0) of these formats exist without a probe: the
// formats CreateOffscreenPlainSurface makes. Palette and YUV surfaces have
// no system-memory layout here, so they are not offered.
bool IsPlainSurfaceFormat(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A2B10G10R10:
    case D3DFMT_G16R16:
    case D3DFMT_A2R10G10B10:
    case D3DFMT_A16B16G16R16:
    case D3DFMT_R16F:
    case D3DFMT_G16R16F:
    case D3DFMT_A16B16G16R16F:
    case D3DFMT_R32F:
    case D3DFMT_G32R32F:
    case D3DFMT_A32B32G32R32F:
        return true;
    default: return false;
    }
}

// Sixteen-bit display formats are offered as the 32-bit modes.
D3DFORMAT ModeFormatCountedAs(D3DFORMAT format)
{
    // A request for one of these 16-bit formats is matched against modes whose converted format is
    // X8R8G8B8, so GetAdapterModeCount(R5G6B5) counts the 32-bit modes.
    if (format == D3DFMT_R5G6B5 || format == D3DFMT_X1R5G5B5 || format == D3DFMT_A1R5G5B5)
        return D3DFMT_X8R8G8B8;
    return format;
}

void CopyText(char* destination, std::size_t size, const char* text)
{
    // `size` must be at least 1; longer text is cut, so 600 characters into a 512-byte field keep
    // 511 characters and the terminator.
    std::size_t length = std::min(std::strlen(text), size - 1);
    std::memcpy(destination, text, length);
    destination[length] = 0;
}

// The same identifier is reported for every adapter.
constexpr GUID kQinDisplayAdapter = {0xDEADBEEF, 0xDEAD, 0xBABE, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

} // namespace

Direct3D9Imp::Direct3D9Imp(void* wrapper, const char* className) : IUnknownImp(className, wrapper) {}

Direct3D9Imp::~Direct3D9Imp()
{
    // The cached pixel-format records are destroyed before the deletion callback is told about the
    // wrapper.
    mPixelFormatCache.clear();
    mDeletionNotification.Notify(mWrapper);
}

bool Direct3D9Imp::Initialize()
{
    // A host that lists no displays still succeeds here, leaving zero adapters so every later
    // ordinal check refuses.
    if (!AdapterDisplays_List(mDisplayIDs, kDirect3DMaxAdapters, &mDisplayCount)) {
        mDisplayCount = 0;
        Qin_Log(QIN_LOG_ERROR, "The host lists no displays for Direct3D");
        return false;
    }
    return true;
}

HRESULT Direct3D9Imp::QueryInterface(const IID* riid, void** object)
{
    return QueryInterfaceAmong(riid, object, {&IID_IDirect3D9});
}

// Returns success and keeps nothing from the pointer.
HRESULT Direct3D9Imp::RegisterSoftwareDevice(void*)
{
    return D3D_OK;
}

UINT Direct3D9Imp::GetAdapterCount()
{
    return mDisplayCount;
}

HRESULT Direct3D9Imp::GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier)
{
    if (flags)
        Qin_Log(QIN_LOG_WARNING, "Warning: GetAdapterIdentifier enables download of WHQL drivers");
    if (!identifier)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "GetAdapterIdentifier without a record");
    // Cleared before the ordinal check, so a refused ordinal or a missing OpenGL profile still
    // leaves the caller's record zeroed.
    std::memset(identifier, 0, sizeof *identifier);
    if (adapter >= mDisplayCount)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "GetAdapterIdentifier of adapter %u of %u",
                           adapter, mDisplayCount);
    const D3DGLProfile* gl = D3DGL_Profile(PixelFormats_PreferredProfile());
    if (!gl)
        return D3D9_Refuse(D3DERR_NOTAVAILABLE, QIN_LOG_ERROR, "GetAdapterIdentifier: no OpenGL context to ask");
    CopyText(identifier->Driver, sizeof identifier->Driver, "Qin Driver");
    // The description is the renderer string of the preferred OpenGL profile, cut to fit the
    // field.
    CopyText(identifier->Description, sizeof identifier->Description, gl->capabilities.renderer.c_str());
    CopyText(identifier->DeviceName, sizeof identifier->DeviceName, "Builtin adapter");
    identifier->DriverVersionLowPart = 1;
    identifier->DriverVersionHighPart = 0;
    // Vendor, device, subsystem and revision are fixed at 1 for every adapter.
    identifier->VendorId = 1;
    identifier->DeviceId = 1;
    identifier->SubSysId = 1;
    identifier->Revision = 1;
    identifier->DeviceIdentifier = kQinDisplayAdapter;
    identifier->WHQLLevel = 1;
    return D3D_OK;
}

// Walks the host's modes in order, counting those whose converted format equals the wanted one and
// copying the one whose position among them is `n`; *count ends as the total of matches either
// way. Example: host modes of 32, 16 and 32 bits with format X8R8G8B8 give a count of 2, and n 1
// returns the third host mode. With a null `mode` nothing is copied and false comes back, which
// counting callers ignore.
bool Direct3D9Imp::MatchingMode(UINT adapter, D3DFORMAT format, UINT n, D3DDISPLAYMODE* mode, UINT* count)
{
    std::vector<AdapterHostMode> modes;
    *count = 0;
    if (!AdapterDisplays_Modes(mDisplayIDs[adapter], &modes))
        return false;
    D3DFORMAT wanted = ModeFormatCountedAs(format);
    bool found = false;
    for (const AdapterHostMode& hostMode : modes) {
        D3DDISPLAYMODE converted = AdapterDisplays_ToD3D(hostMode);
        if (converted.Format != wanted)
            continue;
        if (*count == n && mode) {
            *mode = converted;
            found = true;
        }
        ++*count;
    }
    return found;
}

UINT Direct3D9Imp::GetAdapterModeCount(UINT adapter, D3DFORMAT format)
{
    // An out-of-range ordinal gives 0 modes, as this method can return only a count.
    if (adapter >= mDisplayCount)
        return 0;
    UINT count = 0;
    // Only the count is wanted: a null mode makes MatchingMode copy nothing.
    MatchingMode(adapter, format, 0, nullptr, &count);
    return count;
}

HRESULT Direct3D9Imp::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* pMode)
{
    if (adapter >= mDisplayCount)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "EnumAdapterModes of adapter %u of %u", adapter,
                           mDisplayCount);
    if (!pMode)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "EnumAdapterModes without a mode record");
    D3DDISPLAYMODE found;
    UINT count = 0;
    // `count` holds how many modes matched and is used only in the refusal message.
    if (!MatchingMode(adapter, format, mode, &found, &count))
        return D3D9_Refuse(D3DERR_NOTAVAILABLE, QIN_LOG_DEBUG, "EnumAdapterModes: no mode %u of %s (%u of them)",
                           mode, Qin_Int_GetD3DFormatName(format), count);
    // The reported format is the one asked for, so a 16-bit request gets the size and rate of a
    // 32-bit mode labelled with the 16-bit format.
    found.Format = format;
    *pMode = found;
    return D3D_OK;
}

HRESULT Direct3D9Imp::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* pMode)
{
    if (adapter >= mDisplayCount)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "GetAdapterDisplayMode of adapter %u of %u",
                           adapter, mDisplayCount);
    if (!pMode)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "GetAdapterDisplayMode without a mode record");
    AdapterHostMode current;
    if (!AdapterDisplays_CurrentMode(mDisplayIDs[adapter], &current))
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_ERROR, "GetAdapterDisplayMode: the host has no current mode");
    *pMode = AdapterDisplays_ToD3D(current);
    return D3D_OK;
}

HRESULT Direct3D9Imp::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT, D3DFORMAT backBufferFormat,
                                      BOOL windowed)
{
    // The display format is ignored; the device type and back-buffer format are judged as a
    // single-sampled surface check.
    return CheckDeviceMultiSampleType(adapter, type, backBufferFormat, windowed, D3DMULTISAMPLE_NONE, nullptr);
}

bool Direct3D9Imp::ProbeKey(UINT adapter, D3DFORMAT format, PixelFormatIdentity* key) const
{
    // One bit per ordinal: adapter 3 gives mask 0x8, and ordinals of 32 and up give an empty mask.
    key->DisplayMask = adapter < 32 ? 1u << adapter : 0;
    key->Accelerated = true;
    key->SamplesPerPixel = 1;
    // Whether ApplySurfaceFormat accepts the format decides; each caller turns a rejection into
    // D3DERR_NOTAVAILABLE.
    return key->ApplySurfaceFormat(format);
}

PixelFormatData* Direct3D9Imp::GetCachedPixelFormat(const PixelFormatIdentity& key)
{
    // Linear search under the lock, so loader threads may probe at once; a key not seen yet gets a
    // new record, held by unique_ptr so the vector's growth does not move records already handed
    // out.
    std::lock_guard<std::mutex> guard(mPixelFormatCacheLock);
    for (const std::unique_ptr<PixelFormatData>& record : mPixelFormatCache)
        if (record->IsSameAs(key))
            return record.get();
    mPixelFormatCache.push_back(std::make_unique<PixelFormatData>(key));
    return mPixelFormatCache.back().get();
}

HRESULT Direct3D9Imp::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat, BOOL,
                                                 D3DMULTISAMPLE_TYPE multiSample, DWORD* qualityLevels)
{
    if (adapter >= mDisplayCount)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "CheckDeviceMultiSampleType of adapter %u of %u",
                           adapter, mDisplayCount);
    // REF is accepted here and probed with Accelerated false.
    if (type != D3DDEVTYPE_HAL && type != D3DDEVTYPE_REF)
        return D3D9_Refuse(D3DERR_NOTAVAILABLE, QIN_LOG_DEBUG, "CheckDeviceMultiSampleType with device type %s",
                           Qin_Int_GetDeviceTypeName(type));
    PixelFormatIdentity key;
    if (!ProbeKey(adapter, surfaceFormat, &key))
        return D3DERR_NOTAVAILABLE;
    key.Accelerated = type == D3DDEVTYPE_HAL;
    // Counts up to 16 pass; NONE (0) and NONMASKABLE (1) keep one sample per pixel in the key.
    if (multiSample > D3DMULTISAMPLE_16_SAMPLES)
        return D3D9_Refuse(D3DERR_NOTAVAILABLE, QIN_LOG_DEBUG, "CheckDeviceMultiSampleType with %u samples",
                           unsigned(multiSample));
    if (multiSample >= 2)
        key.SamplesPerPixel = INT(multiSample);
    PixelFormatData* record = GetCachedPixelFormat(key);
    if (!record->CanBeCreated())
        return D3DERR_NOTAVAILABLE;
    // A masked count such as 4 samples reports 2 quality levels, NONE reports 1, and NONMASKABLE
    // reports the record's own level count.
    DWORD quality = 2;
    if (multiSample == D3DMULTISAMPLE_NONE)
        quality = 1;
    else if (multiSample == D3DMULTISAMPLE_NONMASKABLE)
        quality = DWORD(record->GetMultisamplingLevelsNum());
    if (qualityLevels)
        *qualityLevels = quality;
    return D3D_OK;
}

HRESULT Direct3D9Imp::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                        D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat)
{
    if (adapter >= mDisplayCount)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "CheckDeviceFormat of adapter %u of %u", adapter,
                           mDisplayCount);
    // Only HAL is answered here, whereas CheckDeviceMultiSampleType also takes REF.
    if (type != D3DDEVTYPE_HAL)
        return D3D9_Refuse(D3DERR_NOTAVAILABLE, QIN_LOG_DEBUG,
                           "CheckDeviceFormat with device type %s. Returning D3DDERR_NOTAVAILABLE",
                           Qin_Int_GetDeviceTypeName(type));
    const bool depthStencil = usage & D3DUSAGE_DEPTHSTENCIL;
    // A usage asking to be both render target and depth-stencil never matches.
    if ((usage & D3DUSAGE_RENDERTARGET) && depthStencil)
        return D3DERR_NOTAVAILABLE;
    // Types outside the surface-to-index-buffer range of the enum are refused before the buffer
    // cases, which need no probe.
    if (resourceType < D3DRTYPE_SURFACE || resourceType > D3DRTYPE_INDEXBUFFER)
        return D3D9_Refuse(D3DERR_NOTAVAILABLE, QIN_LOG_WARNING, "Unknown resource type: %d", int(resourceType));
    if (resourceType == D3DRTYPE_VERTEXBUFFER)
        return checkFormat == D3DFMT_VERTEXDATA ? D3D_OK : D3DERR_NOTAVAILABLE;
    if (resourceType == D3DRTYPE_INDEXBUFFER)
        return checkFormat == D3DFMT_INDEX16 || checkFormat == D3DFMT_INDEX32 ? D3D_OK : D3DERR_NOTAVAILABLE;
    if (IsBufferOrPackedFormat(checkFormat))
        return D3DERR_NOTAVAILABLE;

    const bool volume = resourceType == D3DRTYPE_VOLUME || resourceType == D3DRTYPE_VOLUMETEXTURE;
    if (volume && depthStencil)
        return D3DERR_NOTAVAILABLE;
    if (resourceType == D3DRTYPE_CUBETEXTURE && depthStencil)
        return D3DERR_NOTAVAILABLE;
    // Plain surfaces skip the probe and answer from the fixed list; NVDB with usage 0 still goes
    // to the probe.
    if (resourceType == D3DRTYPE_SURFACE && usage == 0 && checkFormat != D3DFMT_NVDB)
        return IsPlainSurfaceFormat(checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;

    PixelFormatIdentity key;
    // The probe key is built from the adapter's display format; the checked format is tested
    // against that record below.
    if (!ProbeKey(adapter, adapterFormat, &key))
        return D3DERR_NOTAVAILABLE;
    PixelFormatData* record = GetCachedPixelFormat(key);
    if (!record->CanBeCreated())
        return D3DERR_NOTAVAILABLE;
    bool supported;
    if (volume) {
        supported = record->TestVolumeTexture({checkFormat, resourceType == D3DRTYPE_VOLUMETEXTURE});
    } else {
        // Either a render-target or a depth-stencil bit sets the second field; the last two say
        // whether the resource is a plain surface or a cube texture.
        TextureOrSurfaceTest test = {checkFormat, (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) != 0,
                                     resourceType == D3DRTYPE_SURFACE, resourceType == D3DRTYPE_CUBETEXTURE};
        supported = record->TestSurfaceOrTexture(test);
    }
    return supported ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D9Imp::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE, D3DFORMAT adapterFormat,
                                             D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat)
{
    if (adapter >= mDisplayCount)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "CheckDepthStencilMatch of adapter %u of %u",
                           adapter, mDisplayCount);
    // The device type is not consulted; the render-target and depth formats are tested together on
    // the display format's record.
    if (IsBufferOrPackedFormat(renderTargetFormat))
        return D3DERR_NOTAVAILABLE;
    PixelFormatIdentity key;
    if (!ProbeKey(adapter, adapterFormat, &key))
        return D3DERR_NOTAVAILABLE;
    PixelFormatData* record = GetCachedPixelFormat(key);
    if (!record->CanBeCreated())
        return D3DERR_NOTAVAILABLE;
    FramebufferCompatibilityTest test = {renderTargetFormat, depthStencilFormat, false, false};
    return record->TestFramebufferCompatibility(test) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D9Imp::CheckDeviceFormatConversion(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT)
{
    // Every conversion is reported as possible, with no check.
    return D3D_OK;
}

HRESULT Direct3D9Imp::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps)
{
    if (adapter >= mDisplayCount)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "GetDeviceCaps of adapter %u of %u", adapter,
                           mDisplayCount);
    // Every type up to NULLREF passes; Direct3D9_DeviceCaps builds one record regardless of the
    // type.
    if (type > D3DDEVTYPE_NULLREF)
        return D3D9_Refuse(D3DERR_INVALIDDEVICE, QIN_LOG_WARNING, "GetDeviceCaps with device type %u",
                           unsigned(type));
    if (!caps)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "GetDeviceCaps without a record");
    return Direct3D9_DeviceCaps(adapter, caps);
}

HMONITOR Direct3D9Imp::GetAdapterMonitor(UINT adapter)
{
    if (adapter >= mDisplayCount)
        return nullptr;
    // The display identifier itself serves as the monitor handle.
    return reinterpret_cast<HMONITOR>(static_cast<std::uintptr_t>(mDisplayIDs[adapter]));
}

HRESULT Direct3D9Imp::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                                   D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device)
{
    if (adapter >= mDisplayCount)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "CreateDevice on adapter %u of %u", adapter,
                           mDisplayCount);
    if (type != D3DDEVTYPE_HAL)
        return D3D9_Refuse(D3DERR_NOTAVAILABLE, QIN_LOG_WARNING, "CreateDevice with device type %s",
                           Qin_Int_GetDeviceTypeName(type));
    if (!parameters || !device)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING,
                           "CreateDevice without presentation parameters or a place for the device");
    Qin_Log(QIN_LOG_DEBUG, "CreateDevice( adapter = %u, focus window = %p, behavior flags = 0x%x )", adapter,
            static_cast<void*>(focusWindow), unsigned(behaviorFlags));
    Qin_Int_LogD3DPresentParameters(QIN_LOG_DEBUG, parameters);
    *device = nullptr;
    Direct3DDevice9* made = new Direct3DDevice9();
    if (!made)
        return D3D9_Refuse(E_OUTOFMEMORY, QIN_LOG_ERROR, "CreateDevice: no memory for the device");
    // On a failed Initialize the device is dropped through Release, and *device stays null.
    if (!made->GetImplementation().Initialize(adapter, focusWindow, parameters, static_cast<Direct3D9*>(mWrapper),
                                              behaviorFlags)) {
        // Initialize logged why, once.
        made->Release();
        return D3DERR_NOTAVAILABLE;
    }
    *device = reinterpret_cast<IDirect3DDevice9*>(made);
    return D3D_OK;
}

bool Direct3D9Imp::IsExtendedDevice()
{
    return false;
}

void D3D9_Direct3D9_SetDeletionNotification(IDirect3D9QIN* direct3D, Qin_DeletionNotification callback)
{
    // The callback is stored on the implementation and runs from its destructor with the wrapper
    // pointer.
    static_cast<Direct3D9*>(direct3D)->GetImplementation().mDeletionNotification.Set(callback);
}
