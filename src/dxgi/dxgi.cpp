/*
 * Implements the DXGI factory, adapter and output on top of a Direct3D 9 object that each
 * description or mode query creates for itself and releases on return. Objects form a chain of
 * parents: Qin_CreateDXGIFactory makes a factory without one, each EnumAdapters(0) call makes a
 * new adapter holding a reference on the factory, and each EnumOutputs(0) call makes a new output
 * holding one on its adapter, so GetParent can walk back up. Every object keeps private data in a
 * map keyed by the raw GUID bytes, where interface entries also hold a reference. Calls that need
 * a Direct3D 10 device report DXGI_ERROR_UNSUPPORTED.
 */
#include "dxgi/dxgi.h"

#include "common/guids.h"
#include "common/logging.h"
#include "common/rasterClock.h"
#include "common/runtimeAllocation.h"
#include "common/winerror.h"
#include "d3d9/device/textureMemory.h"
#include "d3d9/object/direct3d9.h"

#include <cstdlib>
#include <cstring>

namespace {

// The 16 raw bytes of the GUID form the private-data map key, so two GUIDs find the same entry
// exactly when every byte matches.
std::vector<std::uint8_t> Key(const GUID* name)
{
    const std::uint8_t* bytes = reinterpret_cast<const std::uint8_t*>(name);
    return std::vector<std::uint8_t>(bytes, bytes + sizeof(GUID));
}

// The Direct3D 9 object the descriptions are read from, for one question.
struct Direct3D {
    // The object may be null; every user checks it before a call, and the destructor releases it
    // when the question has been answered.
    Direct3D() : object(Qin_Direct3DCreate9(32)) {}
    ~Direct3D()
    {
        if (object)
            object->Release();
    }
    // Copying is deleted so that the same object can never get a second Release.
    Direct3D(const Direct3D&) = delete;
    Direct3D& operator=(const Direct3D&) = delete;
    IDirect3D9QIN* object;
};

// Widens each byte to one char16_t and stops at `room` - 1 characters so the terminator fits, e.g.
// 40 characters into 32 slots keep 31; `room` must be at least 1.
void CopyWide(char16_t* out, std::size_t room, const char* text)
{
    std::size_t i = 0;
    for (; text[i] && i + 1 < room; ++i)
        out[i] = static_cast<unsigned char>(text[i]);
    out[i] = 0;
}

bool ListedFormat(UINT format)
{
    return format == DXGI_FORMAT_R8G8B8A8_UNORM || format == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB
           || format == DXGI_FORMAT_B8G8R8A8_UNORM || format == DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;
}

// The display's modes in `format` as Direct3D 9 lists its 32-bit ones.
std::vector<DXGI_MODE_DESC> Modes(UINT format)
{
    std::vector<DXGI_MODE_DESC> modes;
    Direct3D direct3D;
    if (!direct3D.object || !ListedFormat(format))
        return modes;
    // Whatever DXGI format is asked for, adapter 0's X8R8G8B8 modes are listed and labelled with
    // it, so all four listed formats see the same list; a mode that fails to enumerate is skipped.
    UINT count = direct3D.object->GetAdapterModeCount(0, D3DFMT_X8R8G8B8);
    for (UINT i = 0; i < count; ++i) {
        D3DDISPLAYMODE mode;
        if (direct3D.object->EnumAdapterModes(0, D3DFMT_X8R8G8B8, i, &mode) != D3D_OK)
            continue;
        DXGI_MODE_DESC described{};
        described.Width = mode.Width;
        described.Height = mode.Height;
        // The whole-number refresh rate becomes a ratio over 1, e.g. 60 Hz gives 60/1.
        described.RefreshNumerator = mode.RefreshRate;
        described.RefreshDenominator = 1;
        described.Format = format;
        modes.push_back(described);
    }
    return modes;
}

} // namespace

DXGIObjectImp::DXGIObjectImp(const char* className, void* wrapper, IUnknownQIN* parent)
    : ComImp(className, wrapper), mParent(parent)
{
    // The parent's reference lives as long as this object and is released last in the destructor.
    if (mParent)
        mParent->AddRef();
}

DXGIObjectImp::~DXGIObjectImp()
{
    // Private-data interfaces are released through Forget before the parent is.
    for (auto& [name, entry] : mPrivateData)
        Forget(entry);
    if (mParent)
        mParent->Release();
}

// Releases the held interface and empties the bytes; the entry stays in the map unless the caller
// erases it.
void DXGIObjectImp::Forget(Entry& entry)
{
    if (entry.object)
        entry.object->Release();
    entry.object = nullptr;
    entry.bytes.clear();
}

HRESULT DXGIObjectImp::AnswerInterface(const IID* riid, void** object, const IID* own)
{
    // Answers IDXGIObject and the object's own interface from one list; other IIDs follow
    // QueryInterfaceAmong's rules.
    return QueryInterfaceAmong(riid, object, {&IID_IDXGIObject, own});
}

HRESULT DXGIObjectImp::SetPrivateData(const GUID* name, UINT size, const void* data)
{
    // A size without data is refused. Null data with size 0 removes the entry, even when it is
    // missing, and a non-null pointer with size 0 stores an empty entry.
    if (!name || (size && !data))
        return DXGI_ERROR_INVALID_CALL;
    auto found = mPrivateData.find(Key(name));
    if (!data) {
        // No data removes the entry.
        if (found != mPrivateData.end()) {
            Forget(found->second);
            mPrivateData.erase(found);
        }
        return S_OK;
    }
    // The copy is as large as the game says: made before anything
    // changes, so that without the memory the old entry stays.
    const std::uint8_t* bytes = static_cast<const std::uint8_t*>(data);
    std::vector<std::uint8_t> copy;
    Entry* entry = nullptr;
    if (!RuntimeAllocation_Try([&] {
            copy.assign(bytes, bytes + size);
            entry = &mPrivateData[Key(name)];
        })) {
        Qin_Log(QIN_LOG_ERROR, "%s::SetPrivateData: no memory for %u bytes", ClassName(), size);
        return E_OUTOFMEMORY;
    }
    // Only after both allocations succeed is the old entry dropped, so replacing an interface
    // entry with bytes releases the interface it held.
    Forget(*entry);
    entry->bytes = std::move(copy);
    return S_OK;
}

// A null object removes the entry through SetPrivateData.
HRESULT DXGIObjectImp::SetPrivateDataInterface(const GUID* name, IUnknownQIN* object)
{
    if (!name)
        return DXGI_ERROR_INVALID_CALL;
    if (!object)
        return SetPrivateData(name, 0, nullptr);
    // AddRef comes before Forget so that setting the same interface again under the same GUID
    // cannot drop its count to zero in between.
    object->AddRef();
    Entry& entry = mPrivateData[Key(name)];
    Forget(entry);
    entry.object = object;
    // The stored bytes are the pointer value itself, so GetPrivateData with a pointer-sized buffer
    // hands back the interface pointer.
    const std::uint8_t* bytes = reinterpret_cast<const std::uint8_t*>(&entry.object);
    entry.bytes.assign(bytes, bytes + sizeof(IUnknownQIN*));
    return S_OK;
}

HRESULT DXGIObjectImp::GetPrivateData(const GUID* name, UINT* size, void* data)
{
    if (!name || !size)
        return DXGI_ERROR_INVALID_CALL;
    auto found = mPrivateData.find(Key(name));
    // A missing GUID reports size 0 along with DXGI_ERROR_NOT_FOUND.
    if (found == mPrivateData.end()) {
        *size = 0;
        return DXGI_ERROR_NOT_FOUND;
    }
    UINT held = static_cast<UINT>(found->second.bytes.size());
    // A null buffer is a size query and takes no reference, even for an interface entry.
    if (!data) {
        *size = held;
        return S_OK;
    }
    // Example: an entry of 8 bytes and *size of 4 give DXGI_ERROR_MORE_DATA with *size set to 8
    // and nothing copied.
    if (*size < held) {
        *size = held;
        return DXGI_ERROR_MORE_DATA;
    }
    std::memcpy(data, found->second.bytes.data(), held);
    *size = held;
    // An interface handed out counts as a reference, as on Windows.
    if (found->second.object)
        found->second.object->AddRef();
    return S_OK;
}

HRESULT DXGIObjectImp::GetParent(const IID* riid, void** parent)
{
    if (!parent)
        return DXGI_ERROR_INVALID_CALL;
    *parent = nullptr;
    // The output pointer is cleared before riid is checked, so a null riid still leaves null
    // behind.
    if (!riid)
        return DXGI_ERROR_INVALID_CALL;
    // The factory was made by nobody the game can reach.
    if (!mParent)
        return E_NOINTERFACE;
    // The parent's QueryInterface decides both the interface and the reference the caller
    // receives.
    return mParent->QueryInterface(riid, parent);
}

HRESULT DXGIOutputImp::QueryInterface(const IID* riid, void** object)
{
    return AnswerInterface(riid, object, &IID_IDXGIOutput);
}

HRESULT DXGIOutputImp::GetDesc(DXGI_OUTPUT_DESC* desc)
{
    if (!desc)
        return DXGI_ERROR_INVALID_CALL;
    // Zeroing first means the desktop rectangle starts at 0,0 and keeps a zero size when no
    // Direct3D object or display mode is available; the call still succeeds.
    std::memset(desc, 0, sizeof *desc);
    CopyWide(desc->DeviceName, 32, "\\\\.\\DISPLAY1");
    Direct3D direct3D;
    D3DDISPLAYMODE mode{};
    if (direct3D.object && direct3D.object->GetAdapterDisplayMode(0, &mode) == D3D_OK) {
        desc->DesktopCoordinates.right = static_cast<LONG>(mode.Width);
        desc->DesktopCoordinates.bottom = static_cast<LONG>(mode.Height);
    }
    desc->AttachedToDesktop = 1;
    desc->Rotation = 1; // DXGI_MODE_ROTATION_IDENTITY
    // The monitor handle of adapter 0 is cut to 32 bits to fit the DWORD field; it is 0 without a
    // Direct3D object.
    desc->Monitor = direct3D.object
                        ? static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(direct3D.object->GetAdapterMonitor(0)))
                        : 0;
    return S_OK;
}

HRESULT DXGIOutputImp::GetDisplayModeList(UINT format, UINT, UINT* count, DXGI_MODE_DESC* modes)
{
    if (!count)
        return DXGI_ERROR_INVALID_CALL;
    // The flags are ignored, and the list is rebuilt from Direct3D 9 on every call.
    std::vector<DXGI_MODE_DESC> listed = Modes(format);
    if (!modes) {
        *count = static_cast<UINT>(listed.size());
        return S_OK;
    }
    // Copies as many modes as *count has room for: with 10 listed and room for 4, four are
    // written, *count becomes 4, and DXGI_ERROR_MORE_DATA tells the game that more exist.
    UINT room = *count;
    UINT written = room < listed.size() ? room : static_cast<UINT>(listed.size());
    std::memcpy(modes, listed.data(), written * sizeof(DXGI_MODE_DESC));
    *count = written;
    return written < listed.size() ? DXGI_ERROR_MORE_DATA : S_OK;
}

HRESULT DXGIOutputImp::FindClosestMatchingMode(const DXGI_MODE_DESC* wanted, DXGI_MODE_DESC* closest)
{
    if (!wanted || !closest)
        return DXGI_ERROR_INVALID_CALL;
    // Format 0 stands for R8G8B8A8_UNORM; any format outside the four listed ones gives an empty
    // list and DXGI_ERROR_NOT_FOUND.
    UINT format = wanted->Format ? wanted->Format : DXGI_FORMAT_R8G8B8A8_UNORM;
    std::vector<DXGI_MODE_DESC> listed = Modes(format);
    if (listed.empty())
        return DXGI_ERROR_NOT_FOUND;
    // Size first (a zero size asks for none in particular), then refresh.
    auto distance = [wanted](const DXGI_MODE_DESC& mode) {
        long long size = 0;
        if (wanted->Width && wanted->Height)
            size = std::llabs(static_cast<long long>(mode.Width) - wanted->Width)
                   + std::llabs(static_cast<long long>(mode.Height) - wanted->Height);
        long long refresh = 0;
        // The wanted rate is compared as an integer quotient, e.g. 60000/1001 counts as 59; a zero
        // numerator or denominator leaves refresh out.
        if (wanted->RefreshNumerator && wanted->RefreshDenominator)
            refresh = std::llabs(static_cast<long long>(mode.RefreshNumerator)
                                 - static_cast<long long>(wanted->RefreshNumerator / wanted->RefreshDenominator));
        // Scaling size by 1000 makes it outweigh refresh unless the rates differ by 1000 or more:
        // for 1024x768 at 60, 1024x768 at 75 scores 15, while 1280x1024 at 60 scores 512000.
        return size * 1000 + refresh;
    };
    const DXGI_MODE_DESC* best = &listed[0];
    // Only a strictly smaller score wins, so among equal scores the earliest mode in Direct3D 9's
    // order is returned.
    for (const DXGI_MODE_DESC& mode : listed)
        if (distance(mode) < distance(*best))
            best = &mode;
    *closest = *best;
    return S_OK;
}

HRESULT DXGIOutputImp::WaitForVBlank()
{
    // Blocks until the raster clock's next refresh, and the call cannot fail.
    RasterClock_WaitForNextRefresh();
    return S_OK;
}

HRESULT DXGIOutputImp::GetFrameStatistics(void* statistics)
{
    // Only a full-screen swap chain has frame statistics.
    if (!statistics)
        return DXGI_ERROR_INVALID_CALL;
    return DXGI_ERROR_UNSUPPORTED;
}

HRESULT DXGIAdapterImp::QueryInterface(const IID* riid, void** object)
{
    return AnswerInterface(riid, object, &IID_IDXGIAdapter);
}

HRESULT DXGIAdapterImp::EnumOutputs(UINT index, IDXGIOutputQIN** output)
{
    if (!output)
        return DXGI_ERROR_INVALID_CALL;
    *output = nullptr;
    // Only output 0 exists; each call makes a new output object whose parent is this adapter's
    // wrapper, so GetParent on it reaches this adapter.
    if (index != 0)
        return DXGI_ERROR_NOT_FOUND;
    DXGIOutput* made = new DXGIOutput(static_cast<IUnknownQIN*>(Wrapper()));
    if (!made)
        return E_OUTOFMEMORY;
    *output = made;
    return S_OK;
}

HRESULT DXGIAdapterImp::GetDesc(DXGI_ADAPTER_DESC* desc)
{
    if (!desc)
        return DXGI_ERROR_INVALID_CALL;
    Direct3D direct3D;
    D3DADAPTER_IDENTIFIER9 identifier;
    // If Direct3D 9 cannot identify adapter 0, `desc` is left untouched.
    if (!direct3D.object || direct3D.object->GetAdapterIdentifier(0, 0, &identifier) != D3D_OK)
        return DXGI_ERROR_UNSUPPORTED;
    std::memset(desc, 0, sizeof *desc);
    // Descriptions longer than 127 characters are cut so the terminator fits.
    CopyWide(desc->Description, 128, identifier.Description);
    desc->VendorId = identifier.VendorId;
    desc->DeviceId = identifier.DeviceId;
    desc->SubSysId = identifier.SubSysId;
    desc->Revision = identifier.Revision;
    // The video memory is the configured texture memory; the two system-memory sizes stay zero
    // from the memset, and the identifier is LowPart 1 with HighPart 0.
    desc->DedicatedVideoMemory = ConfiguredTextureMemory();
    desc->AdapterLuid.LowPart = 1;
    return S_OK;
}

HRESULT DXGIAdapterImp::CheckInterfaceSupport(const GUID* name, LARGE_INTEGER*)
{
    char text[kGuidDescriptionSize];
    // The name is only logged, and every interface is reported unsupported.
    Qin_Log(QIN_LOG_DEBUG, "IDXGIAdapter::CheckInterfaceSupport( %s ): no Direct3D 10 device here",
            name ? Qin_GUID_Describe(name, text) : "null");
    return DXGI_ERROR_UNSUPPORTED;
}

HRESULT DXGIFactoryImp::QueryInterface(const IID* riid, void** object)
{
    return AnswerInterface(riid, object, &IID_IDXGIFactory);
}

HRESULT DXGIFactoryImp::EnumAdapters(UINT index, IDXGIAdapterQIN** adapter)
{
    if (!adapter)
        return DXGI_ERROR_INVALID_CALL;
    *adapter = nullptr;
    // Only adapter 0 exists; each call makes a new adapter object whose parent is the factory's
    // wrapper.
    if (index != 0)
        return DXGI_ERROR_NOT_FOUND;
    DXGIAdapter* made = new DXGIAdapter(static_cast<IUnknownQIN*>(Wrapper()));
    if (!made)
        return E_OUTOFMEMORY;
    *adapter = made;
    return S_OK;
}

HRESULT DXGIFactoryImp::MakeWindowAssociation(HWND window, UINT)
{
    // Stores the window for GetWindowAssociation, which returns null before any call; the flags
    // are ignored.
    mWindow = window;
    return S_OK;
}

HRESULT DXGIFactoryImp::GetWindowAssociation(HWND* window)
{
    if (!window)
        return DXGI_ERROR_INVALID_CALL;
    *window = mWindow;
    return S_OK;
}

HRESULT DXGIFactoryImp::CreateSwapChain(void** swapChain)
{
    if (!swapChain)
        return DXGI_ERROR_INVALID_CALL;
    *swapChain = nullptr;
    Qin_Log(QIN_LOG_WARNING, "IDXGIFactory::CreateSwapChain: no Direct3D 10 device here");
    return DXGI_ERROR_UNSUPPORTED;
}

HRESULT DXGIFactoryImp::CreateSoftwareAdapter(IDXGIAdapterQIN** adapter)
{
    if (!adapter)
        return DXGI_ERROR_INVALID_CALL;
    *adapter = nullptr;
    return DXGI_ERROR_UNSUPPORTED;
}

HRESULT WINAPI Qin_CreateDXGIFactory(const IID* riid, void** factory)
{
    if (!factory)
        return DXGI_ERROR_INVALID_CALL;
    *factory = nullptr;
    // Only an exact IID_IDXGIFactory is accepted, without going through QueryInterface; a null
    // riid is treated like any other mismatch.
    if (!riid || *riid != IID_IDXGIFactory) {
        char text[kGuidDescriptionSize];
        Qin_Log(QIN_LOG_WARNING, "CreateDXGIFactory( %s ): only IDXGIFactory is made",
                riid ? Qin_GUID_Describe(riid, text) : "null");
        return DXGI_ERROR_UNSUPPORTED;
    }
    // The factory has no parent, so its GetParent gives E_NOINTERFACE.
    DXGIFactory* made = new DXGIFactory();
    if (!made)
        return E_OUTOFMEMORY;
    *factory = made;
    return S_OK;
}
