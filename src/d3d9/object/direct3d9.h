// The Direct3D 9 object: the game's way into Direct3D. It answers the
// adapter, mode, format and capability questions of IDirect3D9 from the
// host's displays and from OpenGL probes, and makes the device.
#pragma once

#include "common/comobject.h"
#include "common/wind3d9.h"
#include "common/wind3d9caps.h"
#include "d3d9/deletionNotifications.h"
#include "d3d9/formats/pixelFormats.h"

#include <memory>
#include <mutex>
#include <vector>

// IDirect3D9 as the game calls it, in the Windows header's order.
class IDirect3D9QIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI RegisterSoftwareDevice(void* initializeFunction) = 0;
    virtual UINT WINAPI GetAdapterCount() = 0;
    virtual HRESULT WINAPI GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) = 0;
    virtual UINT WINAPI GetAdapterModeCount(UINT adapter, D3DFORMAT format) = 0;
    virtual HRESULT WINAPI EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* pMode) = 0;
    virtual HRESULT WINAPI GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* pMode) = 0;
    virtual HRESULT WINAPI CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                           D3DFORMAT backBufferFormat, BOOL windowed) = 0;
    virtual HRESULT WINAPI CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                             D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) = 0;
    virtual HRESULT WINAPI CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat,
                                                      BOOL windowed, D3DMULTISAMPLE_TYPE multiSample,
                                                      DWORD* qualityLevels) = 0;
    virtual HRESULT WINAPI CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                                  D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) = 0;
    virtual HRESULT WINAPI CheckDeviceFormatConversion(UINT adapter, D3DDEVTYPE type, D3DFORMAT sourceFormat,
                                                       D3DFORMAT targetFormat) = 0;
    virtual HRESULT WINAPI GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) = 0;
    virtual HMONITOR WINAPI GetAdapterMonitor(UINT adapter) = 0;
    virtual HRESULT WINAPI CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                                        D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) = 0;

protected:
    ~IDirect3D9QIN() = default;
};

// The most displays an object lists.
constexpr UINT kDirect3DMaxAdapters = 256;

// The implementation. Its virtual operations keep this order after the
// two destructors (the Direct3D 8 layer calls them through the table):
// QueryInterface, then the IDirect3D9 methods from RegisterSoftwareDevice
// to CreateDevice, then IsExtendedDevice.
class Direct3D9Imp : public IUnknownImp {
public:
    explicit Direct3D9Imp(void* wrapper, const char* className = "Direct3D9Imp");
    ~Direct3D9Imp() override;

    // Lists the host's active displays; false when the host cannot.
    bool Initialize();

    virtual HRESULT QueryInterface(const IID* riid, void** object);
    virtual HRESULT RegisterSoftwareDevice(void* initializeFunction);
    virtual UINT GetAdapterCount();
    virtual HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier);
    virtual UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format);
    virtual HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* pMode);
    virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* pMode);
    virtual HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                    D3DFORMAT backBufferFormat, BOOL windowed);
    virtual HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                      D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat);
    virtual HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat, BOOL windowed,
                                               D3DMULTISAMPLE_TYPE multiSample, DWORD* qualityLevels);
    virtual HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                           D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat);
    virtual HRESULT CheckDeviceFormatConversion(UINT adapter, D3DDEVTYPE type, D3DFORMAT sourceFormat,
                                                D3DFORMAT targetFormat);
    virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps);
    virtual HMONITOR GetAdapterMonitor(UINT adapter);
    virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                                 D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device);
    virtual bool IsExtendedDevice();

    // The cached record equal to `key`, made on first request; it lives as
    // long as this object. Thread-safe.
    PixelFormatData* GetCachedPixelFormat(const PixelFormatIdentity& key);

    DWORD DisplayOf(UINT adapter) const { return mDisplayIDs[adapter]; }

    DeletionNotifier mDeletionNotification;

private:
    // A probe key of the adapter's display and `format`; false when a pixel
    // format cannot hold the format.
    bool ProbeKey(UINT adapter, D3DFORMAT format, PixelFormatIdentity* key) const;
    // The n-th host mode that counts as `format`; false past the last.
    bool MatchingMode(UINT adapter, D3DFORMAT format, UINT n, D3DDISPLAYMODE* mode, UINT* count);

    DWORD mDisplayIDs[kDirect3DMaxAdapters] = {};
    UINT mDisplayCount = 0;
    std::mutex mPixelFormatCacheLock;
    std::vector<std::unique_ptr<PixelFormatData>> mPixelFormatCache;
};

class Direct3D9 final : public ComWrapper<IDirect3D9QIN, Direct3D9Imp> {
public:
    HRESULT WINAPI RegisterSoftwareDevice(void* initializeFunction) override
    {
        return mImp.RegisterSoftwareDevice(initializeFunction);
    }
    UINT WINAPI GetAdapterCount() override { return mImp.GetAdapterCount(); }
    HRESULT WINAPI GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) override
    {
        return mImp.GetAdapterIdentifier(adapter, flags, identifier);
    }
    UINT WINAPI GetAdapterModeCount(UINT adapter, D3DFORMAT format) override
    {
        return mImp.GetAdapterModeCount(adapter, format);
    }
    HRESULT WINAPI EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* pMode) override
    {
        return mImp.EnumAdapterModes(adapter, format, mode, pMode);
    }
    HRESULT WINAPI GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* pMode) override
    {
        return mImp.GetAdapterDisplayMode(adapter, pMode);
    }
    HRESULT WINAPI CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat, D3DFORMAT backBufferFormat,
                                   BOOL windowed) override
    {
        return mImp.CheckDeviceType(adapter, type, displayFormat, backBufferFormat, windowed);
    }
    HRESULT WINAPI CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                     D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override
    {
        return mImp.CheckDeviceFormat(adapter, type, adapterFormat, usage, resourceType, checkFormat);
    }
    HRESULT WINAPI CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat, BOOL windowed,
                                              D3DMULTISAMPLE_TYPE multiSample, DWORD* qualityLevels) override
    {
        return mImp.CheckDeviceMultiSampleType(adapter, type, surfaceFormat, windowed, multiSample, qualityLevels);
    }
    HRESULT WINAPI CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                          D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) override
    {
        return mImp.CheckDepthStencilMatch(adapter, type, adapterFormat, renderTargetFormat, depthStencilFormat);
    }
    HRESULT WINAPI CheckDeviceFormatConversion(UINT adapter, D3DDEVTYPE type, D3DFORMAT sourceFormat,
                                               D3DFORMAT targetFormat) override
    {
        return mImp.CheckDeviceFormatConversion(adapter, type, sourceFormat, targetFormat);
    }
    HRESULT WINAPI GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override
    {
        return mImp.GetDeviceCaps(adapter, type, caps);
    }
    HMONITOR WINAPI GetAdapterMonitor(UINT adapter) override { return mImp.GetAdapterMonitor(adapter); }
    HRESULT WINAPI CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                                D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) override
    {
        return mImp.CreateDevice(adapter, type, focusWindow, behaviorFlags, parameters, device);
    }
};

// The process's capability record for `adapter`: built on the first call
// that can build it, then copied. D3DERR_NOTAVAILABLE while no OpenGL
// context can be made.
HRESULT Direct3D9_DeviceCaps(UINT adapter, D3DCAPS9* caps);

IDirect3D9QIN* WINAPI Qin_Direct3DCreate9(UINT sdkVersion);
