// The DirectDraw object: IDirectDraw7 and IDirectDraw4 on one object, and
// small forwarding objects for IDirectDraw and IDirectDraw2, whose surface
// records are the shorter ones. It enumerates the host's display modes,
// keeps the faked display mode, answers capabilities and the shared
// vertical-blank clock, and makes surfaces, palettes and clippers.
#pragma once

#include "common/comobject.h"
#include "ddraw/ddrawTypes.h"
#include "ddraw/surface.h"

// The DDCAPS record of DirectX 6 and 7.
constexpr DWORD kDDCapsSize = 380;

// Every version of IDirectDraw starts with these methods; IDirectDraw's
// SetDisplayMode takes three arguments, the later ones five, and from
// IDirectDraw2 on GetAvailableVidMem follows WaitForVerticalBlank.
class IDirectDrawCommonQIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI Compact() = 0;
    virtual HRESULT WINAPI CreateClipper(DWORD flags, IUnknownQIN** clipper, IUnknownQIN* outer) = 0;
    virtual HRESULT WINAPI CreatePalette(DWORD flags, PALETTEENTRY_QIN* entries, IUnknownQIN** palette,
                                         IUnknownQIN* outer) = 0;
    virtual HRESULT WINAPI CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7QIN** surface,
                                         IUnknownQIN* outer) = 0;
    virtual HRESULT WINAPI DuplicateSurface(IDirectDrawSurface7QIN* surface, IDirectDrawSurface7QIN** copy) = 0;
    virtual HRESULT WINAPI EnumDisplayModes(DWORD flags, DDSURFACEDESC2* filter, void* context, void* callback) = 0;
    virtual HRESULT WINAPI EnumSurfaces(DWORD flags, DDSURFACEDESC2* filter, void* context, void* callback) = 0;
    virtual HRESULT WINAPI FlipToGDISurface() = 0;
    virtual HRESULT WINAPI GetCaps(void* driverCaps, void* emulationCaps) = 0;
    virtual HRESULT WINAPI GetDisplayMode(DDSURFACEDESC2* desc) = 0;
    virtual HRESULT WINAPI GetFourCCCodes(DWORD* count, DWORD* codes) = 0;
    virtual HRESULT WINAPI GetGDISurface(IDirectDrawSurface7QIN** surface) = 0;
    virtual HRESULT WINAPI GetMonitorFrequency(DWORD* frequency) = 0;
    virtual HRESULT WINAPI GetScanLine(DWORD* line) = 0;
    virtual HRESULT WINAPI GetVerticalBlankStatus(BOOL* inBlank) = 0;
    virtual HRESULT WINAPI Initialize(GUID* driver) = 0;
    virtual HRESULT WINAPI RestoreDisplayMode() = 0;
    virtual HRESULT WINAPI SetCooperativeLevel(HWND window, DWORD flags) = 0;

protected:
    ~IDirectDrawCommonQIN() = default;
};

class IDirectDraw7QIN : public IDirectDrawCommonQIN {
public:
    virtual HRESULT WINAPI SetDisplayMode(DWORD width, DWORD height, DWORD bpp, DWORD refresh, DWORD flags) = 0;
    virtual HRESULT WINAPI WaitForVerticalBlank(DWORD flags, HANDLE event) = 0;
    virtual HRESULT WINAPI GetAvailableVidMem(DDSCAPS2* caps, DWORD* total, DWORD* free) = 0;
    virtual HRESULT WINAPI GetSurfaceFromDC(HDC dc, IDirectDrawSurface7QIN** surface) = 0;
    virtual HRESULT WINAPI RestoreAllSurfaces() = 0;
    virtual HRESULT WINAPI TestCooperativeLevel() = 0;
    virtual HRESULT WINAPI GetDeviceIdentifier(void* identifier, DWORD flags) = 0;
    virtual HRESULT WINAPI StartModeTest(void* modes, DWORD count, DWORD flags) = 0;
    virtual HRESULT WINAPI EvaluateMode(DWORD flags, DWORD* timeout) = 0;

protected:
    ~IDirectDraw7QIN() = default;
};

class DirectDraw7Imp : public ComImp {
public:
    explicit DirectDraw7Imp(void* wrapper);
    HRESULT QueryInterface(const IID* riid, void** object);

    HRESULT CreateClipper(IUnknownQIN** clipper);
    HRESULT CreatePalette(DWORD flags, PALETTEENTRY_QIN* entries, IUnknownQIN** palette);
    // `oldInterfaces` for a surface reached through IDirectDraw or 2.
    HRESULT CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7QIN** surface, bool oldInterfaces);
    // `oldRecords`: the callback takes the 108-byte description.
    HRESULT EnumDisplayModes(DWORD flags, void* context, void* callback, bool oldRecords);
    HRESULT GetCaps(void* driverCaps, void* emulationCaps);
    HRESULT GetDisplayMode(DDSURFACEDESC2* desc);
    HRESULT GetFourCCCodes(DWORD* count, DWORD* codes);
    HRESULT GetGDISurface(IDirectDrawSurface7QIN** surface);
    HRESULT GetMonitorFrequency(DWORD* frequency);
    HRESULT GetScanLine(DWORD* line);
    HRESULT GetVerticalBlankStatus(BOOL* inBlank);
    HRESULT Initialize(GUID* driver);
    HRESULT SetCooperativeLevel(HWND window, DWORD flags);
    HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bpp);
    HRESULT WaitForVerticalBlank(DWORD flags, HANDLE event);
    HRESULT GetAvailableVidMem(DWORD* total, DWORD* free);
    // `withWhqlLevel`: the IDirectDraw7 record, one word longer than
    // IDirectDraw4's.
    HRESULT GetDeviceIdentifier(void* identifier, bool withWhqlLevel);

private:
    void FillCaps(std::uint8_t* caps) const;

    DWORD mCooperativeFlags = 0;
    bool mInitialized = false;
};

// The three wrappers' shared table from Compact on forwards to the
// IDirectDraw7 implementation; the older ones differ in their records.
class DirectDraw7 final : public ComWrapper<IDirectDraw7QIN, DirectDraw7Imp> {
public:
    HRESULT WINAPI Compact() override { return DD_OK; }
    HRESULT WINAPI CreateClipper(DWORD, IUnknownQIN** clipper, IUnknownQIN*) override
    {
        return mImp.CreateClipper(clipper);
    }
    HRESULT WINAPI CreatePalette(DWORD flags, PALETTEENTRY_QIN* entries, IUnknownQIN** palette, IUnknownQIN*) override
    {
        return mImp.CreatePalette(flags, entries, palette);
    }
    HRESULT WINAPI CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7QIN** surface, IUnknownQIN*) override
    {
        return mImp.CreateSurface(desc, surface, false);
    }
    HRESULT WINAPI DuplicateSurface(IDirectDrawSurface7QIN*, IDirectDrawSurface7QIN** copy) override
    {
        if (copy)
            *copy = nullptr;
        return DDERR_UNSUPPORTED;
    }
    HRESULT WINAPI EnumDisplayModes(DWORD flags, DDSURFACEDESC2*, void* context, void* callback) override
    {
        return mImp.EnumDisplayModes(flags, context, callback, false);
    }
    HRESULT WINAPI EnumSurfaces(DWORD, DDSURFACEDESC2*, void*, void*) override { return DDERR_UNSUPPORTED; }
    HRESULT WINAPI FlipToGDISurface() override { return DD_OK; }
    HRESULT WINAPI GetCaps(void* driverCaps, void* emulationCaps) override
    {
        return mImp.GetCaps(driverCaps, emulationCaps);
    }
    HRESULT WINAPI GetDisplayMode(DDSURFACEDESC2* desc) override { return mImp.GetDisplayMode(desc); }
    HRESULT WINAPI GetFourCCCodes(DWORD* count, DWORD* codes) override { return mImp.GetFourCCCodes(count, codes); }
    HRESULT WINAPI GetGDISurface(IDirectDrawSurface7QIN** surface) override { return mImp.GetGDISurface(surface); }
    HRESULT WINAPI GetMonitorFrequency(DWORD* frequency) override { return mImp.GetMonitorFrequency(frequency); }
    HRESULT WINAPI GetScanLine(DWORD* line) override { return mImp.GetScanLine(line); }
    HRESULT WINAPI GetVerticalBlankStatus(BOOL* inBlank) override { return mImp.GetVerticalBlankStatus(inBlank); }
    HRESULT WINAPI Initialize(GUID* driver) override { return mImp.Initialize(driver); }
    HRESULT WINAPI RestoreDisplayMode() override { return DD_OK; }
    HRESULT WINAPI SetCooperativeLevel(HWND window, DWORD flags) override
    {
        return mImp.SetCooperativeLevel(window, flags);
    }
    HRESULT WINAPI SetDisplayMode(DWORD width, DWORD height, DWORD bpp, DWORD, DWORD) override
    {
        return mImp.SetDisplayMode(width, height, bpp);
    }
    HRESULT WINAPI WaitForVerticalBlank(DWORD flags, HANDLE event) override
    {
        return mImp.WaitForVerticalBlank(flags, event);
    }
    HRESULT WINAPI GetAvailableVidMem(DDSCAPS2* caps, DWORD* total, DWORD* free) override
    {
        return caps ? mImp.GetAvailableVidMem(total, free) : DDERR_INVALIDPARAMS;
    }
    HRESULT WINAPI GetSurfaceFromDC(HDC, IDirectDrawSurface7QIN** surface) override
    {
        if (!surface)
            return DDERR_INVALIDPARAMS;
        *surface = nullptr;
        return DDERR_NOTFOUND;
    }
    HRESULT WINAPI RestoreAllSurfaces() override { return DD_OK; }
    HRESULT WINAPI TestCooperativeLevel() override { return DD_OK; }
    HRESULT WINAPI GetDeviceIdentifier(void* identifier, DWORD) override
    {
        return mImp.GetDeviceIdentifier(identifier, true);
    }
    HRESULT WINAPI StartModeTest(void*, DWORD, DWORD) override { return DDERR_UNSUPPORTED; }
    HRESULT WINAPI EvaluateMode(DWORD, DWORD* timeout) override
    {
        if (timeout)
            *timeout = 0;
        return DDERR_UNSUPPORTED;
    }

    // The object's IDirectDraw4 interface.
    IUnknownQIN* Four() { return &mFour; }

private:
    // IDirectDraw4's table is IDirectDraw7's without the last two methods,
    // but its device identifier record lacks the WHQL level: the same
    // object answers it through a table of its own, whose methods forward
    // here, so that the record's size is known from the interface called.
    class Face4 final : public IDirectDraw7QIN {
    public:
        explicit Face4(DirectDraw7* object) : mObject(object) {}
        HRESULT WINAPI QueryInterface(const IID* riid, void** object) override
        {
            return mObject->QueryInterface(riid, object);
        }
        ULONG WINAPI AddRef() override { return mObject->AddRef(); }
        ULONG WINAPI Release() override { return mObject->Release(); }
        HRESULT WINAPI Compact() override { return mObject->Compact(); }
        HRESULT WINAPI CreateClipper(DWORD flags, IUnknownQIN** clipper, IUnknownQIN* outer) override
        {
            return mObject->CreateClipper(flags, clipper, outer);
        }
        HRESULT WINAPI CreatePalette(DWORD flags, PALETTEENTRY_QIN* entries, IUnknownQIN** palette,
                                     IUnknownQIN* outer) override
        {
            return mObject->CreatePalette(flags, entries, palette, outer);
        }
        HRESULT WINAPI CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7QIN** surface, IUnknownQIN* outer) override
        {
            return mObject->CreateSurface(desc, surface, outer);
        }
        HRESULT WINAPI DuplicateSurface(IDirectDrawSurface7QIN* surface, IDirectDrawSurface7QIN** copy) override
        {
            return mObject->DuplicateSurface(surface, copy);
        }
        HRESULT WINAPI EnumDisplayModes(DWORD flags, DDSURFACEDESC2* filter, void* context, void* callback) override
        {
            return mObject->EnumDisplayModes(flags, filter, context, callback);
        }
        HRESULT WINAPI EnumSurfaces(DWORD flags, DDSURFACEDESC2* filter, void* context, void* callback) override
        {
            return mObject->EnumSurfaces(flags, filter, context, callback);
        }
        HRESULT WINAPI FlipToGDISurface() override { return mObject->FlipToGDISurface(); }
        HRESULT WINAPI GetCaps(void* driverCaps, void* emulationCaps) override
        {
            return mObject->GetCaps(driverCaps, emulationCaps);
        }
        HRESULT WINAPI GetDisplayMode(DDSURFACEDESC2* desc) override { return mObject->GetDisplayMode(desc); }
        HRESULT WINAPI GetFourCCCodes(DWORD* count, DWORD* codes) override
        {
            return mObject->GetFourCCCodes(count, codes);
        }
        HRESULT WINAPI GetGDISurface(IDirectDrawSurface7QIN** surface) override
        {
            return mObject->GetGDISurface(surface);
        }
        HRESULT WINAPI GetMonitorFrequency(DWORD* frequency) override
        {
            return mObject->GetMonitorFrequency(frequency);
        }
        HRESULT WINAPI GetScanLine(DWORD* line) override { return mObject->GetScanLine(line); }
        HRESULT WINAPI GetVerticalBlankStatus(BOOL* inBlank) override
        {
            return mObject->GetVerticalBlankStatus(inBlank);
        }
        HRESULT WINAPI Initialize(GUID* driver) override { return mObject->Initialize(driver); }
        HRESULT WINAPI RestoreDisplayMode() override { return mObject->RestoreDisplayMode(); }
        HRESULT WINAPI SetCooperativeLevel(HWND window, DWORD flags) override
        {
            return mObject->SetCooperativeLevel(window, flags);
        }
        HRESULT WINAPI SetDisplayMode(DWORD width, DWORD height, DWORD bpp, DWORD refresh, DWORD flags) override
        {
            return mObject->SetDisplayMode(width, height, bpp, refresh, flags);
        }
        HRESULT WINAPI WaitForVerticalBlank(DWORD flags, HANDLE event) override
        {
            return mObject->WaitForVerticalBlank(flags, event);
        }
        HRESULT WINAPI GetAvailableVidMem(DDSCAPS2* caps, DWORD* total, DWORD* free) override
        {
            return mObject->GetAvailableVidMem(caps, total, free);
        }
        HRESULT WINAPI GetSurfaceFromDC(HDC dc, IDirectDrawSurface7QIN** surface) override
        {
            return mObject->GetSurfaceFromDC(dc, surface);
        }
        HRESULT WINAPI RestoreAllSurfaces() override { return mObject->RestoreAllSurfaces(); }
        HRESULT WINAPI TestCooperativeLevel() override { return mObject->TestCooperativeLevel(); }
        HRESULT WINAPI GetDeviceIdentifier(void* identifier, DWORD) override
        {
            return mObject->GetImplementation().GetDeviceIdentifier(identifier, false);
        }
        // Past the end of IDirectDraw4's table: never called through it.
        HRESULT WINAPI StartModeTest(void* modes, DWORD count, DWORD flags) override
        {
            return mObject->StartModeTest(modes, count, flags);
        }
        HRESULT WINAPI EvaluateMode(DWORD flags, DWORD* timeout) override
        {
            return mObject->EvaluateMode(flags, timeout);
        }

    private:
        DirectDraw7* mObject;
    };

    Face4 mFour{this};
};

class IDirectDraw1QIN : public IDirectDrawCommonQIN {
public:
    virtual HRESULT WINAPI SetDisplayMode(DWORD width, DWORD height, DWORD bpp) = 0;
    virtual HRESULT WINAPI WaitForVerticalBlank(DWORD flags, HANDLE event) = 0;

protected:
    ~IDirectDraw1QIN() = default;
};

class IDirectDraw2QIN : public IDirectDrawCommonQIN {
public:
    virtual HRESULT WINAPI SetDisplayMode(DWORD width, DWORD height, DWORD bpp, DWORD refresh, DWORD flags) = 0;
    virtual HRESULT WINAPI WaitForVerticalBlank(DWORD flags, HANDLE event) = 0;
    virtual HRESULT WINAPI GetAvailableVidMem(DWORD* caps, DWORD* total, DWORD* free) = 0;

protected:
    ~IDirectDraw2QIN() = default;
};

class DirectDrawOldImp : public ComImp {
public:
    DirectDrawOldImp(void* wrapper, DirectDraw7* directDraw, bool second);
    ~DirectDrawOldImp() override;
    HRESULT QueryInterface(const IID* riid, void** object);
    DirectDraw7Imp& Newest() { return mDirectDraw7->GetImplementation(); }
    DirectDraw7* NewestWrapper() { return mDirectDraw7; }

private:
    DirectDraw7* mDirectDraw7; // a reference held
    bool mSecond;
};

// The older objects' shared methods, forwarded to the IDirectDraw7
// implementation with the older records.
template <class Interface>
class DirectDrawOldWrapper : public ComWrapper<Interface, DirectDrawOldImp> {
public:
    DirectDrawOldWrapper(DirectDraw7* directDraw, bool second)
        : ComWrapper<Interface, DirectDrawOldImp>(directDraw, second)
    {
    }
    HRESULT WINAPI Compact() override { return DD_OK; }
    HRESULT WINAPI CreateClipper(DWORD, IUnknownQIN** clipper, IUnknownQIN*) override
    {
        return Newest().CreateClipper(clipper);
    }
    HRESULT WINAPI CreatePalette(DWORD flags, PALETTEENTRY_QIN* entries, IUnknownQIN** palette, IUnknownQIN*) override
    {
        return Newest().CreatePalette(flags, entries, palette);
    }
    HRESULT WINAPI CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7QIN** surface, IUnknownQIN*) override
    {
        return Newest().CreateSurface(desc, surface, true);
    }
    HRESULT WINAPI DuplicateSurface(IDirectDrawSurface7QIN* surface, IDirectDrawSurface7QIN** copy) override
    {
        return this->mImp.NewestWrapper()->DuplicateSurface(surface, copy);
    }
    HRESULT WINAPI EnumDisplayModes(DWORD flags, DDSURFACEDESC2*, void* context, void* callback) override
    {
        return Newest().EnumDisplayModes(flags, context, callback, true);
    }
    HRESULT WINAPI EnumSurfaces(DWORD, DDSURFACEDESC2*, void*, void*) override { return DDERR_UNSUPPORTED; }
    HRESULT WINAPI FlipToGDISurface() override { return DD_OK; }
    HRESULT WINAPI GetCaps(void* driverCaps, void* emulationCaps) override
    {
        return Newest().GetCaps(driverCaps, emulationCaps);
    }
    HRESULT WINAPI GetDisplayMode(DDSURFACEDESC2* desc) override { return Newest().GetDisplayMode(desc); }
    HRESULT WINAPI GetFourCCCodes(DWORD* count, DWORD* codes) override { return Newest().GetFourCCCodes(count, codes); }
    HRESULT WINAPI GetGDISurface(IDirectDrawSurface7QIN** surface) override { return Newest().GetGDISurface(surface); }
    HRESULT WINAPI GetMonitorFrequency(DWORD* frequency) override { return Newest().GetMonitorFrequency(frequency); }
    HRESULT WINAPI GetScanLine(DWORD* line) override { return Newest().GetScanLine(line); }
    HRESULT WINAPI GetVerticalBlankStatus(BOOL* inBlank) override { return Newest().GetVerticalBlankStatus(inBlank); }
    HRESULT WINAPI Initialize(GUID* driver) override { return Newest().Initialize(driver); }
    HRESULT WINAPI RestoreDisplayMode() override { return DD_OK; }
    HRESULT WINAPI SetCooperativeLevel(HWND window, DWORD flags) override
    {
        return Newest().SetCooperativeLevel(window, flags);
    }
    HRESULT WINAPI WaitForVerticalBlank(DWORD flags, HANDLE event) override
    {
        return Newest().WaitForVerticalBlank(flags, event);
    }

protected:
    DirectDraw7Imp& Newest() { return this->mImp.Newest(); }
};

class DirectDraw1 final : public DirectDrawOldWrapper<IDirectDraw1QIN> {
public:
    explicit DirectDraw1(DirectDraw7* directDraw) : DirectDrawOldWrapper(directDraw, false) {}
    HRESULT WINAPI SetDisplayMode(DWORD width, DWORD height, DWORD bpp) override
    {
        return Newest().SetDisplayMode(width, height, bpp);
    }
};

class DirectDraw2 final : public DirectDrawOldWrapper<IDirectDraw2QIN> {
public:
    explicit DirectDraw2(DirectDraw7* directDraw) : DirectDrawOldWrapper(directDraw, true) {}
    HRESULT WINAPI SetDisplayMode(DWORD width, DWORD height, DWORD bpp, DWORD, DWORD) override
    {
        return Newest().SetDisplayMode(width, height, bpp);
    }
    HRESULT WINAPI GetAvailableVidMem(DWORD* caps, DWORD* total, DWORD* free) override
    {
        return caps ? Newest().GetAvailableVidMem(total, free) : DDERR_INVALIDPARAMS;
    }
};

HRESULT WINAPI Qin_DirectDrawCreate(GUID* driver, void** out, IUnknownQIN* outer);
HRESULT WINAPI Qin_DirectDrawCreateEx(GUID* driver, void** out, const IID* riid, IUnknownQIN* outer);
HRESULT WINAPI Qin_DirectDrawCreateClipper(DWORD flags, IUnknownQIN** clipper, IUnknownQIN* outer);
HRESULT WINAPI Qin_DirectDrawEnumerateA(void* callback, void* context);
HRESULT WINAPI Qin_DirectDrawEnumerateW(void* callback, void* context);
HRESULT WINAPI Qin_DirectDrawEnumerateExA(void* callback, void* context, DWORD flags);
HRESULT WINAPI Qin_DirectDrawEnumerateExW(void* callback, void* context, DWORD flags);
