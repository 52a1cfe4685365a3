// dxgi.dll: the factory a game probes the graphics hardware with. It finds
// one adapter, the Direct3D 9 adapter, with one output, the host display;
// their descriptions come from the Direct3D 9 object so that both
// interfaces tell the same story. Nothing here renders: there is no
// Direct3D 10 device, so swap chains and software adapters are refused.
#pragma once

#include "common/comobject.h"
#include "common/winrect.h"

#include <cstdint>
#include <map>
#include <vector>

// Returned for a null required pointer, or for a private-data size given without data.
constexpr HRESULT DXGI_ERROR_INVALID_CALL = static_cast<HRESULT>(0x887A0001);
// Returned for an adapter or output index other than 0, an unknown private-data GUID, and
// FindClosestMatchingMode with no listed mode.
constexpr HRESULT DXGI_ERROR_NOT_FOUND = static_cast<HRESULT>(0x887A0002);
// Returned when a buffer is too small: GetPrivateData then reports the size needed, and
// GetDisplayModeList the count it wrote.
constexpr HRESULT DXGI_ERROR_MORE_DATA = static_cast<HRESULT>(0x887A0003);
// Returned by every call that needs a Direct3D 10 device, output ownership or gamma control, and
// by adapter GetDesc when Direct3D 9 gives no identifier.
constexpr HRESULT DXGI_ERROR_UNSUPPORTED = static_cast<HRESULT>(0x887A0004);

// The adapter identifier that GetDesc fills with LowPart 1 and HighPart 0.
struct DXGI_LUID {
    DWORD LowPart;
    LONG HighPart;
};

struct DXGI_ADAPTER_DESC {
    char16_t Description[128];
    UINT VendorId;
    UINT DeviceId;
    UINT SubSysId;
    UINT Revision;
    SIZE_T DedicatedVideoMemory;
    SIZE_T DedicatedSystemMemory;
    SIZE_T SharedSystemMemory;
    DXGI_LUID AdapterLuid;
};
// 292 bytes is 256 for the name, 16 for the four ids, 12 for three 4-byte SIZE_T fields and 8 for
// the identifier, so the assert holds only where SIZE_T is 4 bytes.
static_assert(sizeof(DXGI_ADAPTER_DESC) == 292);

struct DXGI_OUTPUT_DESC {
    char16_t DeviceName[32];
    RECT DesktopCoordinates;
    BOOL AttachedToDesktop;
    UINT Rotation;
    DWORD Monitor;
};
// 92 bytes is 64 for the name, 16 for the rectangle and 12 for the last three fields; Monitor is a
// DWORD, so the size does not follow pointer width.
static_assert(sizeof(DXGI_OUTPUT_DESC) == 92);

// The refresh rate is a numerator over a denominator; modes listed here carry whole rates over 1
// and leave ScanlineOrdering and Scaling at 0.
struct DXGI_MODE_DESC {
    UINT Width;
    UINT Height;
    UINT RefreshNumerator;
    UINT RefreshDenominator;
    UINT Format;
    UINT ScanlineOrdering;
    UINT Scaling;
};
// Seven 4-byte fields make 28 bytes per entry of the arrays GetDisplayModeList fills.
static_assert(sizeof(DXGI_MODE_DESC) == 28);

// The formats whose display modes the output lists: the 8-bit-per-channel
// ones a desktop of 32-bit modes shows.
constexpr UINT DXGI_FORMAT_R8G8B8A8_UNORM = 28;
constexpr UINT DXGI_FORMAT_R8G8B8A8_UNORM_SRGB = 29;
constexpr UINT DXGI_FORMAT_B8G8R8A8_UNORM = 87;
constexpr UINT DXGI_FORMAT_B8G8R8A8_UNORM_SRGB = 91;

// Games call these through the virtual table, whose slots follow the declaration order after
// IUnknownQIN's methods, so reordering them changes which method a game reaches.
class IDXGIObjectQIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI SetPrivateData(const GUID* name, UINT size, const void* data) = 0;
    virtual HRESULT WINAPI SetPrivateDataInterface(const GUID* name, IUnknownQIN* object) = 0;
    virtual HRESULT WINAPI GetPrivateData(const GUID* name, UINT* size, void* data) = 0;
    virtual HRESULT WINAPI GetParent(const IID* riid, void** parent) = 0;

protected:
    // The protected destructor keeps objects from being deleted through an interface pointer;
    // lifetime goes through references.
    ~IDXGIObjectQIN() = default;
};

class IDXGIOutputQIN : public IDXGIObjectQIN {
public:
    virtual HRESULT WINAPI GetDesc(DXGI_OUTPUT_DESC* desc) = 0;
    virtual HRESULT WINAPI GetDisplayModeList(UINT format, UINT flags, UINT* count, DXGI_MODE_DESC* modes) = 0;
    // The DXGIOutput wrapper drops the device argument.
    virtual HRESULT WINAPI FindClosestMatchingMode(const DXGI_MODE_DESC* wanted, DXGI_MODE_DESC* closest,
                                                   IUnknownQIN* device) = 0;
    virtual HRESULT WINAPI WaitForVBlank() = 0;
    // Ownership, gamma and display-surface calls are refused by DXGIOutput without reaching the
    // Imp, and ReleaseOwnership does nothing.
    virtual HRESULT WINAPI TakeOwnership(IUnknownQIN* device, BOOL exclusive) = 0;
    virtual void WINAPI ReleaseOwnership() = 0;
    virtual HRESULT WINAPI GetGammaControlCapabilities(void* capabilities) = 0;
    virtual HRESULT WINAPI SetGammaControl(const void* control) = 0;
    virtual HRESULT WINAPI GetGammaControl(void* control) = 0;
    virtual HRESULT WINAPI SetDisplaySurface(IUnknownQIN* surface) = 0;
    virtual HRESULT WINAPI GetDisplaySurfaceData(IUnknownQIN* surface) = 0;
    // A non-null argument still gets DXGI_ERROR_UNSUPPORTED.
    virtual HRESULT WINAPI GetFrameStatistics(void* statistics) = 0;

protected:
    ~IDXGIOutputQIN() = default;
};

class IDXGIAdapterQIN : public IDXGIObjectQIN {
public:
    // Only index 0 gives an output, and each call makes a new object.
    virtual HRESULT WINAPI EnumOutputs(UINT index, IDXGIOutputQIN** output) = 0;
    virtual HRESULT WINAPI GetDesc(DXGI_ADAPTER_DESC* desc) = 0;
    virtual HRESULT WINAPI CheckInterfaceSupport(const GUID* name, LARGE_INTEGER* version) = 0;

protected:
    ~IDXGIAdapterQIN() = default;
};

class IDXGIFactoryQIN : public IDXGIObjectQIN {
public:
    virtual HRESULT WINAPI EnumAdapters(UINT index, IDXGIAdapterQIN** adapter) = 0;
    virtual HRESULT WINAPI MakeWindowAssociation(HWND window, UINT flags) = 0;
    virtual HRESULT WINAPI GetWindowAssociation(HWND* window) = 0;
    // Device and description are ignored; the call clears *swapChain and fails with
    // DXGI_ERROR_UNSUPPORTED.
    virtual HRESULT WINAPI CreateSwapChain(IUnknownQIN* device, void* desc, void** swapChain) = 0;
    virtual HRESULT WINAPI CreateSoftwareAdapter(HMODULE module, IDXGIAdapterQIN** adapter) = 0;

protected:
    ~IDXGIFactoryQIN() = default;
};

// What every DXGI object does: private data by GUID, and its parent (the
// object that made it, on which it holds a reference; none for the
// factory).
class DXGIObjectImp : public ComImp {
public:
    // Takes a reference on a non-null parent and keeps it until destruction, when it is released
    // after the private data.
    DXGIObjectImp(const char* className, void* wrapper, IUnknownQIN* parent);
    ~DXGIObjectImp() override;

    HRESULT SetPrivateData(const GUID* name, UINT size, const void* data);
    HRESULT SetPrivateDataInterface(const GUID* name, IUnknownQIN* object);
    HRESULT GetPrivateData(const GUID* name, UINT* size, void* data);
    HRESULT GetParent(const IID* riid, void** parent);

protected:
    // Used by each subclass's QueryInterface to answer IDXGIObject plus `own`.
    HRESULT AnswerInterface(const IID* riid, void** object, const IID* own);

private:
    // `bytes` is what GetPrivateData copies out; for an interface entry it holds the pointer
    // value, and `object` holds the reference that Forget releases.
    struct Entry {
        std::vector<std::uint8_t> bytes;
        IUnknownQIN* object = nullptr; // a reference held
    };
    void Forget(Entry& entry);

    // Keyed by the 16 GUID bytes, with one entry per GUID that each set replaces.
    std::map<std::vector<std::uint8_t>, Entry> mPrivateData;
    // Null only for the factory, whose GetParent then gives E_NOINTERFACE.
    IUnknownQIN* mParent;
};

// Forwards the four IDXGIObject methods to the Imp, so each concrete wrapper adds only its own
// interface's methods.
template <class Interface, class Imp>
class DXGIWrapper : public ComWrapper<Interface, Imp> {
public:
    using ComWrapper<Interface, Imp>::ComWrapper;
    HRESULT WINAPI SetPrivateData(const GUID* name, UINT size, const void* data) override
    {
        return this->mImp.SetPrivateData(name, size, data);
    }
    HRESULT WINAPI SetPrivateDataInterface(const GUID* name, IUnknownQIN* object) override
    {
        return this->mImp.SetPrivateDataInterface(name, object);
    }
    HRESULT WINAPI GetPrivateData(const GUID* name, UINT* size, void* data) override
    {
        return this->mImp.GetPrivateData(name, size, data);
    }
    HRESULT WINAPI GetParent(const IID* riid, void** parent) override { return this->mImp.GetParent(riid, parent); }
};

class DXGIOutputImp : public DXGIObjectImp {
public:
    // The adapter passed in becomes the parent reference.
    DXGIOutputImp(void* wrapper, IUnknownQIN* adapter) : DXGIObjectImp("DXGIOutputImp", wrapper, adapter) {}
    HRESULT QueryInterface(const IID* riid, void** object);
    HRESULT GetDesc(DXGI_OUTPUT_DESC* desc);
    HRESULT GetDisplayModeList(UINT format, UINT flags, UINT* count, DXGI_MODE_DESC* modes);
    HRESULT FindClosestMatchingMode(const DXGI_MODE_DESC* wanted, DXGI_MODE_DESC* closest);
    HRESULT WaitForVBlank();
    HRESULT GetFrameStatistics(void* statistics);
};

class DXGIOutput final : public DXGIWrapper<IDXGIOutputQIN, DXGIOutputImp> {
public:
    using DXGIWrapper::DXGIWrapper;
    HRESULT WINAPI GetDesc(DXGI_OUTPUT_DESC* desc) override { return mImp.GetDesc(desc); }
    HRESULT WINAPI GetDisplayModeList(UINT format, UINT flags, UINT* count, DXGI_MODE_DESC* modes) override
    {
        return mImp.GetDisplayModeList(format, flags, count, modes);
    }
    HRESULT WINAPI FindClosestMatchingMode(const DXGI_MODE_DESC* wanted, DXGI_MODE_DESC* closest,
                                           IUnknownQIN*) override
    {
        return mImp.FindClosestMatchingMode(wanted, closest);
    }
    HRESULT WINAPI WaitForVBlank() override { return mImp.WaitForVBlank(); }
    HRESULT WINAPI TakeOwnership(IUnknownQIN*, BOOL) override { return DXGI_ERROR_UNSUPPORTED; }
    void WINAPI ReleaseOwnership() override {}
    HRESULT WINAPI GetGammaControlCapabilities(void*) override { return DXGI_ERROR_UNSUPPORTED; }
    HRESULT WINAPI SetGammaControl(const void*) override { return DXGI_ERROR_UNSUPPORTED; }
    HRESULT WINAPI GetGammaControl(void*) override { return DXGI_ERROR_UNSUPPORTED; }
    HRESULT WINAPI SetDisplaySurface(IUnknownQIN*) override { return DXGI_ERROR_UNSUPPORTED; }
    HRESULT WINAPI GetDisplaySurfaceData(IUnknownQIN*) override { return DXGI_ERROR_UNSUPPORTED; }
    HRESULT WINAPI GetFrameStatistics(void* statistics) override { return mImp.GetFrameStatistics(statistics); }
};

class DXGIAdapterImp : public DXGIObjectImp {
public:
    // The factory passed in becomes the parent reference.
    DXGIAdapterImp(void* wrapper, IUnknownQIN* factory) : DXGIObjectImp("DXGIAdapterImp", wrapper, factory) {}
    HRESULT QueryInterface(const IID* riid, void** object);
    HRESULT EnumOutputs(UINT index, IDXGIOutputQIN** output);
    HRESULT GetDesc(DXGI_ADAPTER_DESC* desc);
    HRESULT CheckInterfaceSupport(const GUID* name, LARGE_INTEGER* version);
};

class DXGIAdapter final : public DXGIWrapper<IDXGIAdapterQIN, DXGIAdapterImp> {
public:
    using DXGIWrapper::DXGIWrapper;
    HRESULT WINAPI EnumOutputs(UINT index, IDXGIOutputQIN** output) override { return mImp.EnumOutputs(index, output); }
    HRESULT WINAPI GetDesc(DXGI_ADAPTER_DESC* desc) override { return mImp.GetDesc(desc); }
    HRESULT WINAPI CheckInterfaceSupport(const GUID* name, LARGE_INTEGER* version) override
    {
        return mImp.CheckInterfaceSupport(name, version);
    }
};

class DXGIFactoryImp : public DXGIObjectImp {
public:
    // A factory has no parent.
    explicit DXGIFactoryImp(void* wrapper) : DXGIObjectImp("DXGIFactoryImp", wrapper, nullptr) {}
    HRESULT QueryInterface(const IID* riid, void** object);
    HRESULT EnumAdapters(UINT index, IDXGIAdapterQIN** adapter);
    HRESULT MakeWindowAssociation(HWND window, UINT flags);
    HRESULT GetWindowAssociation(HWND* window);
    // Takes only the output pointer, since the wrapper drops the device and description.
    HRESULT CreateSwapChain(void** swapChain);
    HRESULT CreateSoftwareAdapter(IDXGIAdapterQIN** adapter);

private:
    // The window from the last MakeWindowAssociation, null until the first.
    HWND mWindow = nullptr;
};

class DXGIFactory final : public DXGIWrapper<IDXGIFactoryQIN, DXGIFactoryImp> {
public:
    using DXGIWrapper::DXGIWrapper;
    HRESULT WINAPI EnumAdapters(UINT index, IDXGIAdapterQIN** adapter) override
    {
        return mImp.EnumAdapters(index, adapter);
    }
    HRESULT WINAPI MakeWindowAssociation(HWND window, UINT flags) override
    {
        return mImp.MakeWindowAssociation(window, flags);
    }
    HRESULT WINAPI GetWindowAssociation(HWND* window) override { return mImp.GetWindowAssociation(window); }
    HRESULT WINAPI CreateSwapChain(IUnknownQIN*, void*, void** swapChain) override
    {
        return mImp.CreateSwapChain(swapChain);
    }
    // The module argument is dropped, and the call is refused.
    HRESULT WINAPI CreateSoftwareAdapter(HMODULE, IDXGIAdapterQIN** adapter) override
    {
        return mImp.CreateSoftwareAdapter(adapter);
    }
};

// Makes a factory only for IID_IDXGIFactory and returns DXGI_ERROR_UNSUPPORTED for any other IID.
HRESULT WINAPI Qin_CreateDXGIFactory(const IID* riid, void** factory);
