/*
 * Implements the DirectDraw object a game creates, and the exported entry points that make it and
 * enumerate devices. The exports build a DirectDraw7, initialize it, and return either its
 * IDirectDraw face or the object itself. DirectDraw7Imp's methods answer from shared state:
 * display size and depth from the faked mode, timing from the raster clock, memory from the
 * configured texture amount, and adapter identity from Direct3D 9. Records are written in the
 * caller's layout, older or newer, chosen by their size field or an interface flag.
 * SetCooperativeLevel and SetDisplayMode change the display, both through the display module.
 */
#include "ddraw/directDraw.h"

#include "common/guids.h"
#include "common/logging.h"
#include "common/rasterClock.h"
#include "d3d9/device/textureMemory.h"
#include "d3d9/object/adapterDisplays.h"
#include "d3d9/object/direct3d9.h"
#include "ddraw/ddrawDisplay.h"
#include "ddraw/palette.h"
#include "user32/windows/window.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// GetScanLine returns this while the raster is in the blank, and it still writes the line number.
constexpr HRESULT DDERR_VERTICALBLANKINPROGRESS = DDMakeError(537);
// The EnumDisplayModes flag that asks for one entry per refresh rate.
constexpr DWORD DDEDM_REFRESHRATES = 1;

// Writes a DWORD at a byte offset with memcpy, so offsets inside caller records need no alignment.
void Put(std::uint8_t* record, std::size_t offset, DWORD value)
{
    std::memcpy(record + offset, &value, 4);
}

// Debug text for SetCooperativeLevel's flags. Bits without a row are dropped, and flags with no
// named bit give "0".
std::string CooperativeFlagNames(DWORD flags)
{
    static const struct {
        DWORD bit;
        const char* name;
    } kNames[] = {{0x1, "DDSCL_FULLSCREEN"},       {0x2, "DDSCL_ALLOWREBOOT"},       {0x4, "DDSCL_NOWINDOWCHANGES"},
                  {0x8, "DDSCL_NORMAL"},           {0x10, "DDSCL_EXCLUSIVE"},        {0x40, "DDSCL_ALLOWMODEX"},
                  {0x80, "DDSCL_SETFOCUSWINDOW"},  {0x100, "DDSCL_SETDEVICEWINDOW"}, {0x200, "DDSCL_CREATEDEVICEWINDOW"},
                  {0x400, "DDSCL_MULTITHREADED"},  {0x800, "DDSCL_FPUSETUP"},        {0x1000, "DDSCL_FPUPRESERVE"}};
    std::string text;
    for (const auto& entry : kNames) {
        if (flags & entry.bit) {
            if (!text.empty())
                text += "|";
            text += entry.name;
        }
    }
    return text.empty() ? "0" : text;
}

// The mode list DirectDraw offers: every host mode size (and refresh, when
// asked) at 32, 16 and 8 bits.
std::vector<DDSURFACEDESC2> DisplayModes(DWORD flags)
{
    std::vector<DDSURFACEDESC2> result;
    DWORD displays[4];
    UINT count = 0;
    std::vector<AdapterHostMode> modes;
    // Only the first adapter display's modes are listed. A failed or empty query gives an empty
    // list, and enumeration then makes no callback.
    if (!AdapterDisplays_List(displays, 4, &count) || count == 0 || !AdapterDisplays_Modes(displays[0], &modes))
        return result;
    // Holds the sizes already listed. Without DDEDM_REFRESHRATES the refresh part of the key is 0,
    // so 800 × 600 at 60 Hz and at 75 Hz collapse into one entry carrying the first mode's rate.
    std::vector<std::pair<std::pair<int, int>, int>> seen;
    for (const AdapterHostMode& mode : modes) {
        int refresh = (flags & DDEDM_REFRESHRATES) ? mode.refreshRate : 0;
        auto key = std::make_pair(std::make_pair(mode.width, mode.height), refresh);
        if (std::find(seen.begin(), seen.end(), key) != seen.end())
            continue;
        seen.push_back(key);
        // Each size appears three times, deepest first, whatever depths the host mode itself has.
        for (int bpp : {32, 16, 8}) {
            DDSURFACEDESC2 desc{};
            desc.dwSize = kSurfaceDesc2Size;
            desc.dwFlags = DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_REFRESHRATE;
            desc.dwWidth = DWORD(mode.width);
            desc.dwHeight = DWORD(mode.height);
            // The pitch is packed row bytes: 640 × 16 / 8 = 1280.
            desc.lPitch = LONG(mode.width * bpp / 8);
            // A host mode that reports no rate is listed at 75 Hz.
            desc.dwRefreshRate = DWORD(mode.refreshRate > 0 ? mode.refreshRate : 75);
            desc.ddpfPixelFormat = DirectDraw_PixelFormatFromBpp(bpp);
            result.push_back(desc);
        }
    }
    return result;
}

// Writes the 108-byte older description into old, which must hold 108 bytes: the shared 104 bytes,
// then dwSize replaced with 108, then the first caps word as the last four bytes.
void ToOldRecord(const DDSURFACEDESC2& desc, std::uint8_t* old)
{
    std::memcpy(old, &desc, kSurfaceDescSharedBytes);
    DWORD size = kSurfaceDescSize;
    std::memcpy(old, &size, 4);
    std::memcpy(old + kSurfaceDescSharedBytes, &desc.ddsCaps.dwCaps, 4);
}

} // namespace

DirectDraw7Imp::DirectDraw7Imp(void* wrapper) : ComImp("DirectDraw7Imp", wrapper) {}

// The older IDirectDraw, IDirectDraw2 and IDirectDraw4 IIDs map to faces of the same wrapper, each
// counted through this object's AddRef. IDirectDraw7 is answered by AnswerAmong, and any other IID
// falls through to the base class.
HRESULT DirectDraw7Imp::QueryInterface(const IID* riid, void** object)
{
    DirectDraw7* self = static_cast<DirectDraw7*>(Wrapper());
    IUnknownQIN* face = nullptr;
    if (riid && *riid == IID_IDirectDraw)
        face = self->First();
    else if (riid && *riid == IID_IDirectDraw2)
        face = self->Second();
    else if (riid && *riid == IID_IDirectDraw4)
        face = self->Four();
    // A known IID with a null object pointer falls through and gets the base class's answer.
    if (face && object) {
        AddRef();
        *object = face;
        return S_OK;
    }
    if (AnswerAmong(riid, object, {&IID_IDirectDraw7}))
        return S_OK;
    return ComImp::QueryInterface(riid, object);
}

HRESULT DirectDraw7Imp::CreateClipper(IUnknownQIN** clipper)
{
    if (!clipper)
        return DDERR_INVALIDPARAMS;
    DirectDrawClipper* made = new DirectDrawClipper();
    *clipper = made;
    return made ? DD_OK : DDERR_OUTOFMEMORY;
}

// flags and entries are passed unchecked to the palette's Initialize.
HRESULT DirectDraw7Imp::CreatePalette(DWORD flags, PALETTEENTRY_QIN* entries, IUnknownQIN** palette)
{
    if (!palette)
        return DDERR_INVALIDPARAMS;
    *palette = nullptr;
    DirectDrawPalette* made = new DirectDrawPalette();
    if (!made)
        return DDERR_OUTOFMEMORY;
    made->GetImplementation().Initialize(flags, entries);
    *palette = made;
    return DD_OK;
}

// The surface is initialized with this object's wrapper. If that fails, the new surface is
// released, the error is returned and *surface stays null. oldInterface hands back the surface's
// Old() face instead.
HRESULT DirectDraw7Imp::CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7QIN** surface, bool oldInterface)
{
    if (!surface)
        return DDERR_INVALIDPARAMS;
    *surface = nullptr;
    DirectDrawSurface7* made = new DirectDrawSurface7();
    if (!made)
        return DDERR_OUTOFMEMORY;
    HRESULT result = made->GetImplementation().Initialize(static_cast<IUnknownQIN*>(Wrapper()), desc);
    if (result != DD_OK) {
        made->Release();
        return result;
    }
    *surface = oldInterface ? made->Old() : made;
    return DD_OK;
}

// Walks DisplayModes(flags), giving each record to the game's callback in the 124-byte layout, or
// as a 108-byte copy when oldRecords is set. A callback returning DDENUMRET_CANCEL (0) stops the
// walk, and DD_OK is returned either way.
HRESULT DirectDraw7Imp::EnumDisplayModes(DWORD flags, void* context, void* callback, bool oldRecords)
{
    if (!callback)
        return DDERR_INVALIDPARAMS;
    using Callback = HRESULT(WINAPI*)(void* desc, void* context);
    for (const DDSURFACEDESC2& listed : DisplayModes(flags)) {
        // On this (the game's) stack: the list itself is the runtime's.
        DDSURFACEDESC2 desc = listed;
        HRESULT answer;
        if (oldRecords) {
            std::uint8_t old[kSurfaceDescSize];
            ToOldRecord(desc, old);
            answer = reinterpret_cast<Callback>(callback)(old, context);
        } else {
            answer = reinterpret_cast<Callback>(callback)(&desc, context);
        }
        if (answer == 0) // DDENUMRET_CANCEL
            break;
    }
    return DD_OK;
}

// Builds the full kDDCapsSize-byte caps record: zeroed, its own size first, then fixed capability
// words. Video memory total and free are both the configured texture memory. The same capability
// words repeat at later offsets for the record's later capability groups.
void DirectDraw7Imp::FillCaps(std::uint8_t* caps) const
{
    std::memset(caps, 0, kDDCapsSize);
    DWORD memory = ConfiguredTextureMemory();
    Put(caps, 0, kDDCapsSize);
    Put(caps, 4, 0xF4126B41);   // dwCaps
    Put(caps, 8, 0x00C8B6CB);   // dwCaps2
    Put(caps, 12, 0x00000211);  // dwCKeyCaps: source and destination blit keys
    Put(caps, 16, 0x1AA954C5);  // dwFXCaps
    Put(caps, 24, 0x00000244);  // dwPalCaps: 8-bit, primary surface, vsync
    Put(caps, 60, memory);      // dwVidMemTotal
    Put(caps, 64, memory);      // dwVidMemFree
    Put(caps, 68, 1);           // dwMaxVisibleOverlays
    // Offset 100 + 6 × 4 = 124 is word 6 of the rops array, set to the SRCCOPY bit 0x1000. Offsets
    // 184, 228 and 332 repeat it for the later groups.
    Put(caps, 100 + 6 * 4, 0x1000); // dwRops[6]: SRCCOPY
    Put(caps, 132, 0x3003AAF4); // ddsOldCaps
    Put(caps, 136, 1);
    Put(caps, 140, 32000);
    Put(caps, 184 + 6 * 4, 0x1000);
    Put(caps, 228 + 6 * 4, 0x1000);
    Put(caps, 316, 0xF4126B41); // dwNLVBCaps
    Put(caps, 320, 0x00C8B6CB);
    Put(caps, 328, 0x1AA954C5);
    Put(caps, 332 + 6 * 4, 0x1000);
    Put(caps, 364, 0x3003AAF4); // ddsCaps
    Put(caps, 368, 0x200);
}

HRESULT DirectDraw7Imp::GetCaps(void* driverCaps, void* emulationCaps)
{
    if (!driverCaps && !emulationCaps)
        return DDERR_INVALIDPARAMS;
    // Each record says its own size (DDCAPS grew with DirectX versions):
    // no more than that is written, and never past the newest layout.
    for (void* record : {driverCaps, emulationCaps}) {
        if (!record)
            continue;
        DWORD size;
        std::memcpy(&size, record, 4);
        // Both records are checked before either one is written, so a bad size in one leaves both
        // untouched. A size under 8 cannot hold even dwCaps.
        if (size < 8 || size > kDDCapsSize)
            return DDERR_INVALIDPARAMS;
    }
    std::uint8_t caps[kDDCapsSize];
    FillCaps(caps);
    for (void* record : {driverCaps, emulationCaps}) {
        if (!record)
            continue;
        DWORD size;
        std::memcpy(&size, record, 4);
        // The caller's dwSize is kept and size − 4 bytes are written after it, so a record of size
        // 8 receives only dwCaps.
        std::memcpy(static_cast<std::uint8_t*>(record) + 4, caps + 4, size - 4);
    }
    return DD_OK;
}

// Reports the faked mode, which is the main screen's size until a game sets one, with pitch width
// × bpp / 8 and the raster clock's refresh rate. A 108-byte record gets the older layout through
// ToOldRecord; any other size is refused.
HRESULT DirectDraw7Imp::GetDisplayMode(DDSURFACEDESC2* desc)
{
    if (!desc || (desc->dwSize != kSurfaceDesc2Size && desc->dwSize != kSurfaceDescSize))
        return DDERR_INVALIDPARAMS;
    int width = 0, height = 0;
    Qin_DirectDraw_GetDisplaySize(&width, &height);
    int bpp = Qin_DirectDraw_GetDisplayBpp();
    DDSURFACEDESC2 mode{};
    mode.dwSize = kSurfaceDesc2Size;
    mode.dwFlags = DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_REFRESHRATE;
    mode.dwWidth = DWORD(width);
    mode.dwHeight = DWORD(height);
    mode.lPitch = LONG(width * bpp / 8);
    mode.dwRefreshRate = kRasterRefreshHz;
    mode.ddpfPixelFormat = DirectDraw_PixelFormatFromBpp(bpp);
    if (desc->dwSize == kSurfaceDesc2Size)
        *desc = mode;
    else
        ToOldRecord(mode, reinterpret_cast<std::uint8_t*>(desc));
    return DD_OK;
}

// No FourCC formats are offered, so the code array is never written, even when one is given.
HRESULT DirectDraw7Imp::GetFourCCCodes(DWORD* count, DWORD*)
{
    if (!count)
        return DDERR_INVALIDPARAMS;
    *count = 0;
    return DD_OK;
}

HRESULT DirectDraw7Imp::GetGDISurface(IDirectDrawSurface7QIN** surface, bool oldInterface)
{
    if (!surface)
        return DDERR_INVALIDPARAMS;
    // The primary is looked up by this object's wrapper. With none found, *surface is null and
    // DDERR_NOTFOUND is returned.
    DirectDrawSurface7* primary = DirectDrawSurface_FindPrimary(static_cast<IUnknownQIN*>(Wrapper()));
    *surface = primary && oldInterface ? primary->Old() : primary;
    return primary ? DD_OK : DDERR_NOTFOUND;
}

HRESULT DirectDraw7Imp::GetMonitorFrequency(DWORD* frequency)
{
    if (!frequency)
        return DDERR_INVALIDPARAMS;
    *frequency = kRasterRefreshHz;
    return DD_OK;
}

HRESULT DirectDraw7Imp::GetScanLine(DWORD* line)
{
    if (!line)
        return DDERR_INVALIDPARAMS;
    int width = 0, height = 0;
    Qin_DirectDraw_GetDisplaySize(&width, &height);
    // A height of zero or less is passed to the raster clock as 0.
    RasterPosition position = RasterClock_Position(height > 0 ? unsigned(height) : 0);
    *line = position.line;
    return position.inVerticalBlank ? DDERR_VERTICALBLANKINPROGRESS : DD_OK;
}

HRESULT DirectDraw7Imp::GetVerticalBlankStatus(BOOL* inBlank)
{
    if (!inBlank)
        return DDERR_INVALIDPARAMS;
    int width = 0, height = 0;
    Qin_DirectDraw_GetDisplaySize(&width, &height);
    *inBlank = RasterClock_Position(height > 0 ? unsigned(height) : 0).inVerticalBlank ? 1 : 0;
    return DD_OK;
}

// Only the first call on an object succeeds; later calls return DDERR_ALREADYINITIALIZED and
// change nothing.
HRESULT DirectDraw7Imp::Initialize(GUID*)
{
    if (mInitialized)
        return DDERR_ALREADYINITIALIZED;
    mInitialized = true;
    return DD_OK;
}

// A window the window layer does not know is refused before anything is stored. A null window
// stores the flags but leaves the registered DirectDraw window as it was. This method never
// changes the full-screen state from the flags.
HRESULT DirectDraw7Imp::SetCooperativeLevel(HWND window, DWORD flags)
{
    Qin_Log(QIN_LOG_DEBUG, "DirectDraw7Imp::SetCooperativeLevel( hWnd = 0x%x, dwFlags = %s )",
            static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(window)), CooperativeFlagNames(flags).c_str());
    if (window && !Window_Get(window))
        return DDERR_INVALIDPARAMS;
    mCooperativeFlags = flags;
    if (window)
        Qin_DirectDraw_SetDisplayWindow(window);
    return DD_OK;
}

// Each side is limited to 1 to 16384, and only 8, 16, 24 or 32 bits are accepted. The mode keeps
// the application's current full-screen flag, so this call never switches between window and full
// screen.
HRESULT DirectDraw7Imp::SetDisplayMode(DWORD width, DWORD height, DWORD bpp)
{
    if (width == 0 || height == 0 || width > 16384 || height > 16384)
        return DDERR_INVALIDPARAMS;
    if (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
        Qin_Log(QIN_LOG_WARNING, "DirectDraw SetDisplayMode: %u bits a pixel is not offered", unsigned(bpp));
        return DDERR_UNSUPPORTED;
    }
    Qin_DirectDraw_SetDisplayMode(int(width), int(height), int(bpp), DDraw_Application().IsFullscreen());
    return DD_OK;
}

HRESULT DirectDraw7Imp::WaitForVerticalBlank(DWORD flags, HANDLE event)
{
    if (flags & DDWAITVB_BLOCKBEGINEVENT)
        return DDERR_UNSUPPORTED;
    // Any event handle is invalid, and so is a call with neither block flag. Both accepted flags
    // wait for the same next refresh.
    if (event || !(flags & (DDWAITVB_BLOCKBEGIN | DDWAITVB_BLOCKEND)))
        return DDERR_INVALIDPARAMS;
    Qin_Log(QIN_LOG_DEBUG, "DirectDraw: waiting for the vertical blank (WaitForVerticalBlank)");
    RasterClock_WaitForNextRefresh();
    return DD_OK;
}

// Total and free both report the configured texture memory, so a game sees none of it as used.
HRESULT DirectDraw7Imp::GetAvailableVidMem(DWORD* total, DWORD* free)
{
    if (!total && !free)
        return DDERR_INVALIDPARAMS;
    if (total)
        *total = ConfiguredTextureMemory();
    if (free)
        *free = ConfiguredTextureMemory();
    return DD_OK;
}

// Fills the record from Direct3D 9's first adapter: the driver text at byte 0, the description at
// 512, version and ids from 1024, and the GUID at 1048. With withWhqlLevel the level goes at byte
// 1064, so the caller's record must then hold 1,068 bytes.
HRESULT DirectDraw7Imp::GetDeviceIdentifier(void* identifier, bool withWhqlLevel)
{
    // DDDEVICEIDENTIFIER: driver and description texts, version, ids and
    // GUID (1,064 bytes); IDirectDraw7's DDDEVICEIDENTIFIER2 adds the WHQL
    // level.
    constexpr std::size_t kIdentifierSize = 1064;
    if (!identifier)
        return DDERR_INVALIDPARAMS;
    IDirect3D9QIN* direct3D = Qin_Direct3DCreate9(32);
    D3DADAPTER_IDENTIFIER9 adapter{};
    // Without a Direct3D object or adapter data, the call fails with DDERR_GENERIC before the
    // record is touched.
    HRESULT answer = direct3D ? direct3D->GetAdapterIdentifier(0, 0, &adapter) : DDERR_GENERIC;
    if (direct3D)
        direct3D->Release();
    if (answer != D3D_OK)
        return DDERR_GENERIC;
    std::uint8_t* record = static_cast<std::uint8_t*>(identifier);
    std::memset(record, 0, kIdentifierSize);
    std::memcpy(record, adapter.Driver, sizeof adapter.Driver);
    std::memcpy(record + 512, adapter.Description, sizeof adapter.Description);
    Put(record, 1024, adapter.DriverVersionLowPart);
    Put(record, 1028, adapter.DriverVersionHighPart);
    Put(record, 1032, adapter.VendorId);
    Put(record, 1036, adapter.DeviceId);
    Put(record, 1040, adapter.SubSysId);
    Put(record, 1044, adapter.Revision);
    std::memcpy(record + 1048, &adapter.DeviceIdentifier, sizeof(GUID));
    if (withWhqlLevel)
        Put(record, kIdentifierSize, adapter.WHQLLevel);
    return DD_OK;
}

// --- Exports -------------------------------------------------------------------------

HRESULT WINAPI Qin_DirectDrawCreate(GUID* driver, void** out, IUnknownQIN* outer)
{
    // An aggregating outer is refused. The game receives the IDirectDraw face (First()), not the
    // IDirectDraw7 object.
    if (outer || !out)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    DirectDraw7* directDraw = new DirectDraw7();
    if (!directDraw)
        return DDERR_OUTOFMEMORY;
    directDraw->Initialize(driver);
    *out = directDraw->First();
    return DD_OK;
}

// *out is cleared before the outer check. IID_IDirectDraw is served as DirectDrawCreate would
// serve it, IID_IDirectDraw7 gets the object itself, and any other or null IID is logged and
// refused.
HRESULT WINAPI Qin_DirectDrawCreateEx(GUID* driver, void** out, const IID* riid, IUnknownQIN* outer)
{
    if (!out)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (outer)
        return DDERR_INVALIDPARAMS;
    if (riid && *riid == IID_IDirectDraw)
        return Qin_DirectDrawCreate(driver, out, nullptr);
    if (!riid || *riid != IID_IDirectDraw7) {
        char text[kGuidDescriptionSize];
        Qin_Log(QIN_LOG_WARNING, "DirectDrawCreateEx( %s ): only IDirectDraw7 is made",
                riid ? Qin_GUID_Describe(riid, text) : "null");
        return DDERR_INVALIDPARAMS;
    }
    DirectDraw7* directDraw = new DirectDraw7();
    if (!directDraw)
        return DDERR_OUTOFMEMORY;
    directDraw->Initialize(driver);
    *out = directDraw;
    return DD_OK;
}

// The flags argument is ignored, and an outer is refused.
HRESULT WINAPI Qin_DirectDrawCreateClipper(DWORD, IUnknownQIN** clipper, IUnknownQIN* outer)
{
    if (!clipper || outer)
        return DDERR_INVALIDPARAMS;
    DirectDrawClipper* made = new DirectDrawClipper();
    *clipper = made;
    return made ? DD_OK : DDERR_OUTOFMEMORY;
}

namespace {

// The display device as enumeration names it.
char sDriverDescription[] = "Qin Display Driver";
char sDeviceName[] = "\\\\.\\DISPLAY1";
char sPrimaryDescription[] = "Primary Display Driver";
char sPrimaryName[] = "display";

// A copy of the text in low memory, where game code may read it.
template <class Char>
struct Text {
    // Widens each byte to Char by value, so only ASCII text comes out right as char16_t. A failed
    // allocation leaves chars null, which Enumerate checks before any callback.
    explicit Text(const char* text)
    {
        std::size_t length = std::strlen(text) + 1;
        chars = static_cast<Char*>(Com_Allocate(length * sizeof(Char), true));
        if (chars)
            for (std::size_t i = 0; i < length; ++i)
                chars[i] = static_cast<Char>(text[i]);
    }
    // The copy is freed when the Text goes out of scope, so pointers given to a callback are good
    // only during that call.
    ~Text() { Com_Free(chars); }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    Char* data() const { return chars; }
    Char* chars;
};

// Calls back twice: first with a null GUID for the primary display, then, only if that call
// returns nonzero, with IID_DDRAW_PRIMARY_DEVICE. The second answer is ignored. The Ex form passes
// a null fifth argument. A failed text copy fails the call before any callback.
template <class Char>
HRESULT Enumerate(void* callback, void* context, bool extended)
{
    if (!callback)
        return DDERR_INVALIDPARAMS;
    // Texts in game-readable memory of the caller's character type.
    Text<Char> primaryDescription(sPrimaryDescription);
    Text<Char> primaryName(sPrimaryName);
    Text<Char> description(sDriverDescription);
    Text<Char> name(sDeviceName);
    if (!primaryDescription.data() || !primaryName.data() || !description.data() || !name.data())
        return DDERR_OUTOFMEMORY;
    GUID device = IID_DDRAW_PRIMARY_DEVICE;
    BOOL more;
    if (extended) {
        using Callback = BOOL(WINAPI*)(GUID*, Char*, Char*, void*, void*);
        more = reinterpret_cast<Callback>(callback)(nullptr, primaryDescription.data(), primaryName.data(), context,
                                                    nullptr);
        if (more)
            reinterpret_cast<Callback>(callback)(&device, description.data(), name.data(), context, nullptr);
    } else {
        using Callback = BOOL(WINAPI*)(GUID*, Char*, Char*, void*);
        more = reinterpret_cast<Callback>(callback)(nullptr, primaryDescription.data(), primaryName.data(), context);
        if (more)
            reinterpret_cast<Callback>(callback)(&device, description.data(), name.data(), context);
    }
    return DD_OK;
}

} // namespace

// The A and W forms differ only in the character type of the texts, and the Ex forms ignore their
// flags argument.
HRESULT WINAPI Qin_DirectDrawEnumerateA(void* callback, void* context)
{
    return Enumerate<char>(callback, context, false);
}

HRESULT WINAPI Qin_DirectDrawEnumerateW(void* callback, void* context)
{
    return Enumerate<char16_t>(callback, context, false);
}

HRESULT WINAPI Qin_DirectDrawEnumerateExA(void* callback, void* context, DWORD)
{
    return Enumerate<char>(callback, context, true);
}

HRESULT WINAPI Qin_DirectDrawEnumerateExW(void* callback, void* context, DWORD)
{
    return Enumerate<char16_t>(callback, context, true);
}
