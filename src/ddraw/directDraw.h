// The DirectDraw object: IDirectDraw7, IDirectDraw4, IDirectDraw2 and
// IDirectDraw are tables of one object with one count; the older ones
// take the shorter surface records. It enumerates the host's display modes,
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
    // The declaration order here is the order of the table's slots after IUnknownQIN's. Callers
    // reach each method by its position, so moving, adding or dropping one would send every later
    // call to the wrong method in all four interfaces.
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
    // Protected and non-virtual, so no caller can delete an object through this interface.
    // Lifetime goes only through Release, which every table here routes to the one object.
    ~IDirectDrawCommonQIN() = default;
};

// The methods from here on follow the common ones in table order. Face4 reuses this whole table
// for IDirectDraw4, so the slots through GetDeviceIdentifier must stay where they are.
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

// The shared implementation behind all four tables. DirectDraw7 and Face4 call it through the
// wrapper, and DirectDrawFace1 and DirectDrawFace2 hold a reference to it. Where records or
// interfaces differ by version, the caller picks with a bool argument rather than by separate
// methods.
class DirectDraw7Imp : public ComImp {
public:
    explicit DirectDraw7Imp(void* wrapper);
    // The older faces and Face4 send their QueryInterface to the object's IDirectDraw7 table, so
    // every table answers for the same identity.
    HRESULT QueryInterface(const IID* riid, void** object);

    // Takes no flags and no outer object: every caller here drops both.
    HRESULT CreateClipper(IUnknownQIN** clipper);
    // The outer object is dropped by every caller, so aggregation is never passed on.
    HRESULT CreatePalette(DWORD flags, PALETTEENTRY_QIN* entries, IUnknownQIN** palette);
    // `oldInterface`: made through IDirectDraw or 2, which hand out
    // IDirectDrawSurface.
    HRESULT CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7QIN** surface, bool oldInterface);
    // `oldRecords`: the callback takes the 108-byte description.
    HRESULT EnumDisplayModes(DWORD flags, void* context, void* callback, bool oldRecords);
    // Receives the two caller buffers as raw pointers; FillCaps does the byte-level writing of a
    // caps record.
    HRESULT GetCaps(void* driverCaps, void* emulationCaps);
    HRESULT GetDisplayMode(DDSURFACEDESC2* desc);
    HRESULT GetFourCCCodes(DWORD* count, DWORD* codes);
    // `oldInterface`: the primary as IDirectDrawSurface.
    HRESULT GetGDISurface(IDirectDrawSurface7QIN** surface, bool oldInterface);
    HRESULT GetMonitorFrequency(DWORD* frequency);
    HRESULT GetScanLine(DWORD* line);
    HRESULT GetVerticalBlankStatus(BOOL* inBlank);
    HRESULT Initialize(GUID* driver);
    HRESULT SetCooperativeLevel(HWND window, DWORD flags);
    // Only width, height and depth reach the object. DirectDraw7 and DirectDrawFace2 discard
    // refresh and flags, and Face4 forwards to DirectDraw7, so a requested refresh rate has no
    // effect through any interface.
    HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bpp);
    HRESULT WaitForVerticalBlank(DWORD flags, HANDLE event);
    // Takes no caps argument. Each wrapper checks only that its caps pointer is non-null and
    // returns DDERR_INVALIDPARAMS otherwise, so this method never sees the null case.
    HRESULT GetAvailableVidMem(DWORD* total, DWORD* free);
    // `withWhqlLevel`: the IDirectDraw7 record, one word longer than
    // IDirectDraw4's.
    HRESULT GetDeviceIdentifier(void* identifier, bool withWhqlLevel);

private:
    // Writes into a byte buffer rather than a typed record, so one routine can serve the buffer
    // GetCaps is given. Being const, it cannot change the cooperative or initialized state.
    void FillCaps(std::uint8_t* caps) const;

    // One value for the whole object: the cooperative level set through any of the four tables is
    // the one every table sees.
    DWORD mCooperativeFlags = 0;
    // Shared in the same way: Initialize called through an older interface marks the object as a
    // whole.
    bool mInitialized = false;
};

// IDirectDraw's table ends after WaitForVerticalBlank. A face built on it has no slot for
// GetAvailableVidMem or anything later.
class IDirectDraw1QIN : public IDirectDrawCommonQIN {
public:
    virtual HRESULT WINAPI SetDisplayMode(DWORD width, DWORD height, DWORD bpp) = 0;
    virtual HRESULT WINAPI WaitForVerticalBlank(DWORD flags, HANDLE event) = 0;

protected:
    ~IDirectDraw1QIN() = default;
};

// Same slots as IDirectDraw7's first part. The difference is that GetAvailableVidMem's first
// argument is a bare DWORD pointer, not a DDSCAPS2.
class IDirectDraw2QIN : public IDirectDrawCommonQIN {
public:
    virtual HRESULT WINAPI SetDisplayMode(DWORD width, DWORD height, DWORD bpp, DWORD refresh, DWORD flags) = 0;
    virtual HRESULT WINAPI WaitForVerticalBlank(DWORD flags, HANDLE event) = 0;
    virtual HRESULT WINAPI GetAvailableVidMem(DWORD* caps, DWORD* total, DWORD* free) = 0;

protected:
    ~IDirectDraw2QIN() = default;
};

// IDirectDraw and IDirectDraw2 are tables of the one DirectDraw object:
// their count and identity are the object's; they differ in their records
// (the shorter surface descriptions, surfaces handed out as
// IDirectDrawSurface) and in SetDisplayMode's arguments.
template <class Interface>
class DirectDrawOldFace : public Interface {
public:
    // Both references are non-owning. DirectDraw7 builds its faces as members from this and mImp,
    // so they live exactly as long as the object they point back to.
    DirectDrawOldFace(IDirectDraw7QIN* object, DirectDraw7Imp& imp) : mObject(object), mNewest(imp) {}
    // Forwarding to the object rather than answering here keeps one identity. Asking an older
    // table for IUnknown or IDirectDraw7 gives the same answer as asking the object.
    HRESULT WINAPI QueryInterface(const IID* riid, void** object) override
    {
        return mObject->QueryInterface(riid, object);
    }
    // AddRef and Release move the object's single count. A reference taken through IDirectDraw
    // keeps the whole object, and its other tables, alive.
    ULONG WINAPI AddRef() override { return mObject->AddRef(); }
    ULONG WINAPI Release() override { return mObject->Release(); }
    // Nothing to compact; success is reported without any work.
    HRESULT WINAPI Compact() override { return DD_OK; }
    HRESULT WINAPI CreateClipper(DWORD, IUnknownQIN** clipper, IUnknownQIN*) override
    {
        return mNewest.CreateClipper(clipper);
    }
    HRESULT WINAPI CreatePalette(DWORD flags, PALETTEENTRY_QIN* entries, IUnknownQIN** palette, IUnknownQIN*) override
    {
        return mNewest.CreatePalette(flags, entries, palette);
    }
    // Passing true makes the new surface answer as IDirectDrawSurface, which is what callers of
    // IDirectDraw and IDirectDraw2 expect to receive. The outer object is dropped.
    HRESULT WINAPI CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7QIN** surface, IUnknownQIN*) override
    {
        return mNewest.CreateSurface(desc, surface, true);
    }
    // Goes to the object's own table rather than the implementation. DirectDraw7 nulls the copy
    // pointer if one is given and reports DDERR_UNSUPPORTED.
    HRESULT WINAPI DuplicateSurface(IDirectDrawSurface7QIN* surface, IDirectDrawSurface7QIN** copy) override
    {
        return mObject->DuplicateSurface(surface, copy);
    }
    // The filter description is ignored, so every mode is offered. True selects the 108-byte
    // records that older callbacks expect.
    HRESULT WINAPI EnumDisplayModes(DWORD flags, DDSURFACEDESC2*, void* context, void* callback) override
    {
        return mNewest.EnumDisplayModes(flags, context, callback, true);
    }
    // Surface enumeration is not offered through any interface; DirectDraw7 gives the same answer.
    HRESULT WINAPI EnumSurfaces(DWORD, DDSURFACEDESC2*, void*, void*) override { return DDERR_UNSUPPORTED; }
    // There is no GDI surface to flip to; success is reported so callers proceed.
    HRESULT WINAPI FlipToGDISurface() override { return DD_OK; }
    HRESULT WINAPI GetCaps(void* driverCaps, void* emulationCaps) override
    {
        return mNewest.GetCaps(driverCaps, emulationCaps);
    }
    HRESULT WINAPI GetDisplayMode(DDSURFACEDESC2* desc) override { return mNewest.GetDisplayMode(desc); }
    HRESULT WINAPI GetFourCCCodes(DWORD* count, DWORD* codes) override { return mNewest.GetFourCCCodes(count, codes); }
    // True hands the primary out as IDirectDrawSurface to match what this older interface gives
    // back.
    HRESULT WINAPI GetGDISurface(IDirectDrawSurface7QIN** surface) override
    {
        return mNewest.GetGDISurface(surface, true);
    }
    HRESULT WINAPI GetMonitorFrequency(DWORD* frequency) override { return mNewest.GetMonitorFrequency(frequency); }
    HRESULT WINAPI GetScanLine(DWORD* line) override { return mNewest.GetScanLine(line); }
    HRESULT WINAPI GetVerticalBlankStatus(BOOL* inBlank) override { return mNewest.GetVerticalBlankStatus(inBlank); }
    HRESULT WINAPI Initialize(GUID* driver) override { return mNewest.Initialize(driver); }
    // The display mode is only faked, so there is nothing on the host to restore.
    HRESULT WINAPI RestoreDisplayMode() override { return DD_OK; }
    HRESULT WINAPI SetCooperativeLevel(HWND window, DWORD flags) override
    {
        return mNewest.SetCooperativeLevel(window, flags);
    }
    // Vertical-blank queries from every interface reach the same implementation and so read the
    // one shared clock.
    HRESULT WINAPI WaitForVerticalBlank(DWORD flags, HANDLE event) override
    {
        return mNewest.WaitForVerticalBlank(flags, event);
    }

protected:
    // The object's IDirectDraw7 table, used for identity, the count and DuplicateSurface.
    IDirectDraw7QIN* mObject;
    // Used for every call whose answer depends on the interface version, with the version passed
    // as a flag.
    DirectDraw7Imp& mNewest;
};

// IDirectDraw's face: its only method of its own is the three-argument SetDisplayMode.
class DirectDrawFace1 final : public DirectDrawOldFace<IDirectDraw1QIN> {
public:
    using DirectDrawOldFace::DirectDrawOldFace;
    HRESULT WINAPI SetDisplayMode(DWORD width, DWORD height, DWORD bpp) override
    {
        return mNewest.SetDisplayMode(width, height, bpp);
    }
};

// IDirectDraw2's face: a five-argument SetDisplayMode and the DWORD-caps GetAvailableVidMem.
class DirectDrawFace2 final : public DirectDrawOldFace<IDirectDraw2QIN> {
public:
    using DirectDrawOldFace::DirectDrawOldFace;
    // Refresh rate and flags are unnamed and dropped, matching the IDirectDraw7 path.
    HRESULT WINAPI SetDisplayMode(DWORD width, DWORD height, DWORD bpp, DWORD, DWORD) override
    {
        return mNewest.SetDisplayMode(width, height, bpp);
    }
    // The caps word is only tested for null, never read. For example, a pointer to a zero value
    // still gets the memory totals, while a null pointer gets DDERR_INVALIDPARAMS.
    HRESULT WINAPI GetAvailableVidMem(DWORD* caps, DWORD* total, DWORD* free) override
    {
        return caps ? mNewest.GetAvailableVidMem(total, free) : DDERR_INVALIDPARAMS;
    }
};

// The object as IDirectDraw7, with its other tables inside it.
class DirectDraw7 final : public ComWrapper<IDirectDraw7QIN, DirectDraw7Imp> {
public:
    // Same no-op as the older faces: there is nothing to compact.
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
        // False gives the caller a surface that answers as IDirectDrawSurface7.
        return mImp.CreateSurface(desc, surface, false);
    }
    // Duplication is never supported. The out pointer is cleared first so a caller that ignores
    // the error does not use a stale value.
    HRESULT WINAPI DuplicateSurface(IDirectDrawSurface7QIN*, IDirectDrawSurface7QIN** copy) override
    {
        if (copy)
            *copy = nullptr;
        return DDERR_UNSUPPORTED;
    }
    HRESULT WINAPI EnumDisplayModes(DWORD flags, DDSURFACEDESC2*, void* context, void* callback) override
    {
        // False selects the full DDSURFACEDESC2 records. As on the older faces, the filter is
        // ignored.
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
    HRESULT WINAPI GetGDISurface(IDirectDrawSurface7QIN** surface) override
    {
        // The primary is handed out as IDirectDrawSurface7.
        return mImp.GetGDISurface(surface, false);
    }
    HRESULT WINAPI GetMonitorFrequency(DWORD* frequency) override { return mImp.GetMonitorFrequency(frequency); }
    HRESULT WINAPI GetScanLine(DWORD* line) override { return mImp.GetScanLine(line); }
    HRESULT WINAPI GetVerticalBlankStatus(BOOL* inBlank) override { return mImp.GetVerticalBlankStatus(inBlank); }
    HRESULT WINAPI Initialize(GUID* driver) override { return mImp.Initialize(driver); }
    HRESULT WINAPI RestoreDisplayMode() override { return DD_OK; }
    HRESULT WINAPI SetCooperativeLevel(HWND window, DWORD flags) override
    {
        return mImp.SetCooperativeLevel(window, flags);
    }
    // IDirectDraw7's five-argument form; only the first three values are kept.
    HRESULT WINAPI SetDisplayMode(DWORD width, DWORD height, DWORD bpp, DWORD, DWORD) override
    {
        return mImp.SetDisplayMode(width, height, bpp);
    }
    HRESULT WINAPI WaitForVerticalBlank(DWORD flags, HANDLE event) override
    {
        return mImp.WaitForVerticalBlank(flags, event);
    }
    // Same null-only check as DirectDrawFace2, here on a DDSCAPS2 pointer whose contents are never
    // read.
    HRESULT WINAPI GetAvailableVidMem(DDSCAPS2* caps, DWORD* total, DWORD* free) override
    {
        return caps ? mImp.GetAvailableVidMem(total, free) : DDERR_INVALIDPARAMS;
    }
    // No DC is ever mapped back to a surface. A null out pointer gives DDERR_INVALIDPARAMS;
    // otherwise the pointer is cleared and DDERR_NOTFOUND is returned.
    HRESULT WINAPI GetSurfaceFromDC(HDC, IDirectDrawSurface7QIN** surface) override
    {
        if (!surface)
            return DDERR_INVALIDPARAMS;
        *surface = nullptr;
        return DDERR_NOTFOUND;
    }
    // Surfaces are never reported lost, so restoring them is a successful no-op.
    HRESULT WINAPI RestoreAllSurfaces() override { return DD_OK; }
    // Always DD_OK, so a caller polling for a lost exclusive mode always sees it held.
    HRESULT WINAPI TestCooperativeLevel() override { return DD_OK; }
    // True asks for the longer record with the WHQL level; the flags argument is ignored. Face4
    // does not come through here.
    HRESULT WINAPI GetDeviceIdentifier(void* identifier, DWORD) override
    {
        return mImp.GetDeviceIdentifier(identifier, true);
    }
    // Mode testing is not offered.
    HRESULT WINAPI StartModeTest(void*, DWORD, DWORD) override { return DDERR_UNSUPPORTED; }
    // The timeout is cleared before failing, so a caller reading it after the error gets 0 rather
    // than garbage.
    HRESULT WINAPI EvaluateMode(DWORD, DWORD* timeout) override
    {
        if (timeout)
            *timeout = 0;
        return DDERR_UNSUPPORTED;
    }

    // The object's older interfaces, counted as the object.
    IUnknownQIN* First() { return &mFirst; }
    // These return the addresses of member tables without taking a reference. Whoever hands them
    // out must account for the count, which is the object's own.
    IUnknownQIN* Second() { return &mSecond; }
    IUnknownQIN* Four() { return &mFour; }

private:
    // IDirectDraw4's table is IDirectDraw7's without the last two methods,
    // but its device identifier record lacks the WHQL level: the same
    // object answers it through a table of its own, whose methods forward
    // here, so that the record's size is known from the interface called.
    class Face4 final : public IDirectDraw7QIN {
    public:
        // Stores only the owning object. All calls except GetDeviceIdentifier go back through its
        // IDirectDraw7 methods, so argument handling stays in one place.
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
            // This reaches the implementation directly instead of calling DirectDraw7's
            // GetDeviceIdentifier, which would pass true. Passing false writes the shorter
            // IDirectDraw4 record, so a caller's smaller buffer is not overrun.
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
        // The enclosing object, which also owns this table as a member.
        DirectDraw7* mObject;
    };

    // These members are built from mImp, which belongs to the ComWrapper base. Base classes are
    // constructed before members, so the reference is already valid when the faces take it.
    DirectDrawFace1 mFirst{this, mImp};
    DirectDrawFace2 mSecond{this, mImp};
    // Face4 needs only the object pointer, since it forwards through DirectDraw7's methods and
    // reaches the implementation through GetImplementation.
    Face4 mFour{this};
};

// These free functions take the signatures of the DirectDraw library's entry points. They create
// the object (plain or by interface ID), create a standalone clipper, and enumerate drivers in
// ANSI and wide forms, with and without flags.
HRESULT WINAPI Qin_DirectDrawCreate(GUID* driver, void** out, IUnknownQIN* outer);
HRESULT WINAPI Qin_DirectDrawCreateEx(GUID* driver, void** out, const IID* riid, IUnknownQIN* outer);
HRESULT WINAPI Qin_DirectDrawCreateClipper(DWORD flags, IUnknownQIN** clipper, IUnknownQIN* outer);
HRESULT WINAPI Qin_DirectDrawEnumerateA(void* callback, void* context);
HRESULT WINAPI Qin_DirectDrawEnumerateW(void* callback, void* context);
HRESULT WINAPI Qin_DirectDrawEnumerateExA(void* callback, void* context, DWORD flags);
HRESULT WINAPI Qin_DirectDrawEnumerateExW(void* callback, void* context, DWORD flags);
