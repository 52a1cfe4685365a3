// A DirectDraw surface: a rectangle of pixels in low memory, drawn by the
// processor through Lock, Blt, BltFast and GetDC. One object serves
// IDirectDrawSurface7, 4 and the older interfaces, whose tables are
// prefixes of the newest one. A primary surface is shown on the DirectDraw
// window by its presenter (ddraw/presenter.h).
#pragma once

#include "common/comobject.h"
#include "ddraw/blit.h"
#include "ddraw/ddrawTypes.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

// Declares one DirectDraw surface object, built as a COM wrapper over a separate implementation.
// IDirectDrawSurface7QIN fixes the method slots. DirectDrawSurface7 answers overlay, clipper,
// private-data, priority and LOD calls itself with fixed results and forwards the rest to its
// DirectDrawSurface7Imp, dropping the flag arguments that the implementation does not take. The
// nested OldFace gives the same object a second table for the older interfaces: it forwards most
// calls to the wrapper, but it sends GetCaps, GetAttachedSurface and EnumAttachedSurfaces to the
// implementation with oldInterface set, and it counts references on the object. The implementation
// holds the pixels, description, flip ring, attachment, palette and colour keys, and mPictureLock
// guards the state that the presenting thread reads while the game thread may replace it.
class DirectDrawPresenter;
class IDirectDrawSurface7QIN;

// The declaration order here is the vtable slot order, and callers reach methods by slot, so
// inserting, removing or reordering an entry moves every slot after it. Because the older
// interfaces' tables are prefixes of this one, OldFace can reuse it.
class IDirectDrawSurface7QIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI AddAttachedSurface(IDirectDrawSurface7QIN* surface) = 0;
    virtual HRESULT WINAPI AddOverlayDirtyRect(RECT* rect) = 0;
    virtual HRESULT WINAPI Blt(RECT* to, IDirectDrawSurface7QIN* source, RECT* from, DWORD flags, DDBLTFX* fx) = 0;
    virtual HRESULT WINAPI BltBatch(void* batch, DWORD count, DWORD flags) = 0;
    virtual HRESULT WINAPI BltFast(DWORD x, DWORD y, IDirectDrawSurface7QIN* source, RECT* from, DWORD flags) = 0;
    virtual HRESULT WINAPI DeleteAttachedSurface(DWORD flags, IDirectDrawSurface7QIN* surface) = 0;
    virtual HRESULT WINAPI EnumAttachedSurfaces(void* context, void* callback) = 0;
    virtual HRESULT WINAPI EnumOverlayZOrders(DWORD flags, void* context, void* callback) = 0;
    virtual HRESULT WINAPI Flip(IDirectDrawSurface7QIN* target, DWORD flags) = 0;
    virtual HRESULT WINAPI GetAttachedSurface(DDSCAPS2* caps, IDirectDrawSurface7QIN** surface) = 0;
    virtual HRESULT WINAPI GetBltStatus(DWORD flags) = 0;
    virtual HRESULT WINAPI GetCaps(DDSCAPS2* caps) = 0;
    virtual HRESULT WINAPI GetClipper(IUnknownQIN** clipper) = 0;
    virtual HRESULT WINAPI GetColorKey(DWORD which, DDCOLORKEY* key) = 0;
    virtual HRESULT WINAPI GetDC(HDC* dc) = 0;
    virtual HRESULT WINAPI GetFlipStatus(DWORD flags) = 0;
    virtual HRESULT WINAPI GetOverlayPosition(LONG* x, LONG* y) = 0;
    virtual HRESULT WINAPI GetPalette(IUnknownQIN** palette) = 0;
    virtual HRESULT WINAPI GetPixelFormat(DDPIXELFORMAT* format) = 0;
    virtual HRESULT WINAPI GetSurfaceDesc(DDSURFACEDESC2* desc) = 0;
    virtual HRESULT WINAPI Initialize(IUnknownQIN* directDraw, DDSURFACEDESC2* desc) = 0;
    virtual HRESULT WINAPI IsLost() = 0;
    virtual HRESULT WINAPI Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD flags, HANDLE event) = 0;
    virtual HRESULT WINAPI ReleaseDC(HDC dc) = 0;
    virtual HRESULT WINAPI Restore() = 0;
    virtual HRESULT WINAPI SetClipper(IUnknownQIN* clipper) = 0;
    virtual HRESULT WINAPI SetColorKey(DWORD which, DDCOLORKEY* key) = 0;
    virtual HRESULT WINAPI SetOverlayPosition(LONG x, LONG y) = 0;
    virtual HRESULT WINAPI SetPalette(IUnknownQIN* palette) = 0;
    virtual HRESULT WINAPI Unlock(RECT* rect) = 0;
    virtual HRESULT WINAPI UpdateOverlay(RECT* from, IDirectDrawSurface7QIN* target, RECT* to, DWORD flags,
                                         void* fx) = 0;
    virtual HRESULT WINAPI UpdateOverlayDisplay(DWORD flags) = 0;
    virtual HRESULT WINAPI UpdateOverlayZOrder(DWORD flags, IDirectDrawSurface7QIN* reference) = 0;
    virtual HRESULT WINAPI GetDDInterface(void** directDraw) = 0;
    virtual HRESULT WINAPI PageLock(DWORD flags) = 0;
    virtual HRESULT WINAPI PageUnlock(DWORD flags) = 0;
    virtual HRESULT WINAPI SetSurfaceDesc(DDSURFACEDESC2* desc, DWORD flags) = 0;
    virtual HRESULT WINAPI SetPrivateData(const GUID* tag, void* data, DWORD size, DWORD flags) = 0;
    virtual HRESULT WINAPI GetPrivateData(const GUID* tag, void* data, DWORD* size) = 0;
    virtual HRESULT WINAPI FreePrivateData(const GUID* tag) = 0;
    virtual HRESULT WINAPI GetUniquenessValue(DWORD* value) = 0;
    virtual HRESULT WINAPI ChangeUniquenessValue() = 0;
    virtual HRESULT WINAPI SetPriority(DWORD priority) = 0;
    virtual HRESULT WINAPI GetPriority(DWORD* priority) = 0;
    virtual HRESULT WINAPI SetLOD(DWORD lod) = 0;
    virtual HRESULT WINAPI GetLOD(DWORD* lod) = 0;

protected:
    // The destructor is protected and non-virtual, so no caller can delete through an interface
    // pointer; an object ends only through its own Release.
    ~IDirectDrawSurface7QIN() = default;
};

class DirectDrawSurface7;

// Holds all of a surface's state and behaviour; the wrapper at the bottom of the file owns one of
// these and calls into it.
class DirectDrawSurface7Imp : public ComImp {
public:
    // `wrapper` is kept as an untyped pointer because this class is declared before the wrapper
    // type is complete.
    explicit DirectDrawSurface7Imp(void* wrapper);
    ~DirectDrawSurface7Imp() override;

    HRESULT QueryInterface(const IID* riid, void** object);
    // `directDraw` is the IDirectDraw7 wrapper.
    HRESULT Initialize(IUnknownQIN* directDraw, DDSURFACEDESC2* desc);

    // Each reference this takes is released by DeleteAttachedSurface or by the destructor through
    // mAttached.
    HRESULT AddAttachedSurface(IDirectDrawSurface7QIN* surface);
    HRESULT Blt(RECT* to, IDirectDrawSurface7QIN* source, RECT* from, DWORD flags, DDBLTFX* fx);
    HRESULT BltFast(DWORD x, DWORD y, IDirectDrawSurface7QIN* source, RECT* from, DWORD flags);
    // There is no flags argument here; the wrapper drops the flags that DeleteAttachedSurface
    // receives.
    HRESULT DeleteAttachedSurface(IDirectDrawSurface7QIN* surface);
    // `oldInterface`: called through IDirectDrawSurface, 2 or 3, whose
    // records are the shorter ones and whose surfaces are handed out as
    // that interface.
    HRESULT EnumAttachedSurfaces(void* context, void* callback, bool oldInterface);
    // Flip has no flags parameter, so every flip request behaves the same whatever flags the game
    // passes; mFlipTarget gives the ring order.
    HRESULT Flip(IDirectDrawSurface7QIN* target);
    // With oldInterface set, the surface handed back is meant for the older table and not the
    // newest one, matching the caps record size the caller used.
    HRESULT GetAttachedSurface(DDSCAPS2* caps, IDirectDrawSurface7QIN** surface, bool oldInterface);
    // oldInterface selects the one-word caps record used by the older interfaces over the full
    // DDSCAPS2.
    HRESULT GetCaps(DDSCAPS2* caps, bool oldInterface);
    HRESULT GetColorKey(DWORD which, DDCOLORKEY* key);
    // Uses mDCBitmap; each successful GetDC is paired with ReleaseDC.
    HRESULT GetDC(HDC* dc);
    HRESULT GetPalette(IUnknownQIN** palette);
    HRESULT GetPixelFormat(DDPIXELFORMAT* format);
    HRESULT GetSurfaceDesc(DDSURFACEDESC2* desc);
    // The Lock flags are dropped by the wrapper, so a wait flag, a read-only flag and a plain lock
    // all take the same path.
    HRESULT Lock(RECT* rect, DDSURFACEDESC2* desc, HANDLE event);
    HRESULT ReleaseDC(HDC dc);
    HRESULT SetColorKey(DWORD which, DDCOLORKEY* key);
    HRESULT SetPalette(IUnknownQIN* palette);
    // Takes no rectangle because the wrapper discards it (see the note above the wrapper's
    // Unlock).
    HRESULT Unlock();
    HRESULT GetDDInterface(void** directDraw);

    // Gives the blit code in ddraw/blit.h a view of this surface's pixel memory.
    BlitSurface Pixels() const;
    // Set for the surface shown through the presenter; the flip ring and picture copy depend on
    // it.
    bool IsPrimary() const { return mPrimary; }
    const DDSURFACEDESC2& Desc() const { return mDesc; }
    // The picture as 0x00RRGGBB rows, tightly packed (8-bit pixels through
    // the palette, black without one), for the presenting thread: taken
    // while no Flip or SetPalette can move or free what it reads.
    void CopyPicture(std::vector<std::uint32_t>& picture) const;
    // The game changed the primary's picture (its palette included).
    void PrimaryChanged();
    // Compares pointers only; it takes no reference and makes no call on the palette.
    bool HasPalette(const IUnknownQIN* palette) const { return mPalette == palette; }
    // Returns mOwner without adding a reference, so the caller must not Release it.
    const IUnknownQIN* Owner() const { return mOwner; }
    void LogCenterBytesInSurface() const;

private:
    // Where a rectangle of this surface lies, checked against it; false
    // for a rectangle that is inverted or reaches outside.
    bool RectInside(const RECT& rect) const;
    std::uint8_t* PixelAt(int x, int y) const;
    // Blt from a source already known to be a live surface (null for a
    // fill), so BltFast looks its source up once.
    HRESULT BltFrom(RECT* to, DirectDrawSurface7Imp* sourceImp, RECT* from, DWORD flags, DDBLTFX* fx);

    // Null until Initialize stores it.
    IUnknownQIN* mOwner = nullptr; // a reference held
    // Starts zeroed, so until Initialize fills it no flag bit is set and Desc reports an empty
    // surface.
    DDSURFACEDESC2 mDesc{};
    void* mBuffer = nullptr;
    std::uint8_t* mPixels = nullptr;
    // Zero until the surface is set up; pixel addressing in PixelAt and blits scales by it.
    int mPixelSize = 0;
    // False by default, so any surface counts as off-screen unless Initialize marks it primary.
    bool mPrimary = false;
    // The next surface of the flip ring; the primary holds a reference on
    // every back buffer of its ring.
    DirectDrawSurface7* mFlipTarget = nullptr;
    DirectDrawSurface7* mAttached = nullptr; // a reference held
    IUnknownQIN* mPalette = nullptr;         // a reference held
    // Held while the presenting thread copies the picture, and while the
    // game thread exchanges the pixel memory or the palette.
    mutable std::mutex mPictureLock;
    HBITMAP mDCBitmap = nullptr;
    // One slot per colour key kind that SetColorKey and GetColorKey can name.
    DDCOLORKEY mKeys[4]{};
    // Parallel to mKeys: since every key starts zeroed, a slot counts as set only when its flag
    // here is true, which lets GetColorKey tell "no key" apart from a real key.
    bool mHasKey[4]{};
    // Because unique_ptr only needs a complete DirectDrawPresenter where it is destroyed, the
    // forward declaration above is enough here: the destructor is declared out of line and defined
    // where the type is complete.
    std::unique_ptr<DirectDrawPresenter> mPresenter;

    // Lets the wrapper reach private state such as mFlipTarget and mAttached when it handles rings
    // and attachments.
    friend class DirectDrawSurface7;
};

// The newest interface. Each call either forwards to mImp, dropping flag arguments the
// implementation does not take, or is answered here with a fixed result. DDERR_UNSUPPORTED is
// returned for overlays, batches, clipper queries, private data, priority and LOD. DD_OK is
// returned for status, loss and page-lock calls.
class DirectDrawSurface7 final : public ComWrapper<IDirectDrawSurface7QIN, DirectDrawSurface7Imp> {
public:
    DirectDrawSurface7();
    ~DirectDrawSurface7() override;

    HRESULT WINAPI AddAttachedSurface(IDirectDrawSurface7QIN* surface) override
    {
        return mImp.AddAttachedSurface(surface);
    }
    // Overlays are not supported at all, so every overlay entry fails the same way without
    // touching its arguments.
    HRESULT WINAPI AddOverlayDirtyRect(RECT*) override { return DDERR_UNSUPPORTED; }
    HRESULT WINAPI Blt(RECT* to, IDirectDrawSurface7QIN* source, RECT* from, DWORD flags, DDBLTFX* fx) override
    {
        return mImp.Blt(to, source, from, flags, fx);
    }
    HRESULT WINAPI BltBatch(void*, DWORD, DWORD) override { return DDERR_UNSUPPORTED; }
    HRESULT WINAPI BltFast(DWORD x, DWORD y, IDirectDrawSurface7QIN* source, RECT* from, DWORD flags) override
    {
        return mImp.BltFast(x, y, source, from, flags);
    }
    // The flags are dropped; the implementation only needs to know which surface to detach.
    HRESULT WINAPI DeleteAttachedSurface(DWORD, IDirectDrawSurface7QIN* surface) override
    {
        return mImp.DeleteAttachedSurface(surface);
    }
    HRESULT WINAPI EnumAttachedSurfaces(void* context, void* callback) override
    {
        return mImp.EnumAttachedSurfaces(context, callback, false);
    }
    HRESULT WINAPI EnumOverlayZOrders(DWORD, void*, void*) override { return DDERR_UNSUPPORTED; }
    // Flip flags are dropped here, so a game asking for no vertical sync and one asking for the
    // default get the same flip.
    HRESULT WINAPI Flip(IDirectDrawSurface7QIN* target, DWORD) override { return mImp.Flip(target); }
    HRESULT WINAPI GetAttachedSurface(DDSCAPS2* caps, IDirectDrawSurface7QIN** surface) override
    {
        return mImp.GetAttachedSurface(caps, surface, false);
    }
    // Reports DD_OK for any flags, so a game that polls for a blit to finish never waits.
    HRESULT WINAPI GetBltStatus(DWORD) override { return DD_OK; }
    HRESULT WINAPI GetCaps(DDSCAPS2* caps) override { return mImp.GetCaps(caps, false); }
    // The out-pointer is cleared before failing, so a caller that ignores the error reads null
    // rather than stale memory.
    HRESULT WINAPI GetClipper(IUnknownQIN** clipper) override
    {
        if (clipper)
            *clipper = nullptr;
        return DDERR_UNSUPPORTED;
    }
    HRESULT WINAPI GetColorKey(DWORD which, DDCOLORKEY* key) override { return mImp.GetColorKey(which, key); }
    HRESULT WINAPI GetDC(HDC* dc) override { return mImp.GetDC(dc); }
    // Like GetBltStatus, this says the flip is done for any flags.
    HRESULT WINAPI GetFlipStatus(DWORD) override { return DD_OK; }
    // Both outputs are zeroed when given, so a caller that ignores the error sees the origin.
    HRESULT WINAPI GetOverlayPosition(LONG* x, LONG* y) override
    {
        if (x)
            *x = 0;
        if (y)
            *y = 0;
        return DDERR_UNSUPPORTED;
    }
    HRESULT WINAPI GetPalette(IUnknownQIN** palette) override { return mImp.GetPalette(palette); }
    HRESULT WINAPI GetPixelFormat(DDPIXELFORMAT* format) override { return mImp.GetPixelFormat(format); }
    HRESULT WINAPI GetSurfaceDesc(DDSURFACEDESC2* desc) override { return mImp.GetSurfaceDesc(desc); }
    // Always fails as already initialised; the object is set up through
    // DirectDrawSurface7Imp::Initialize, which this table never reaches.
    HRESULT WINAPI Initialize(IUnknownQIN*, DDSURFACEDESC2*) override { return DDERR_ALREADYINITIALIZED; }
    // Surfaces are never reported lost, so Restore below has nothing to do and simply succeeds.
    HRESULT WINAPI IsLost() override { return DD_OK; }
    HRESULT WINAPI Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD, HANDLE event) override
    {
        return mImp.Lock(rect, desc, event);
    }
    HRESULT WINAPI ReleaseDC(HDC dc) override { return mImp.ReleaseDC(dc); }
    HRESULT WINAPI Restore() override { return DD_OK; }
    // Accepts any clipper and keeps none, even though GetClipper reports clippers as unsupported.
    HRESULT WINAPI SetClipper(IUnknownQIN*) override { return DD_OK; }
    HRESULT WINAPI SetColorKey(DWORD which, DDCOLORKEY* key) override { return mImp.SetColorKey(which, key); }
    HRESULT WINAPI SetOverlayPosition(LONG, LONG) override { return DDERR_UNSUPPORTED; }
    HRESULT WINAPI SetPalette(IUnknownQIN* palette) override { return mImp.SetPalette(palette); }
    // The older interfaces pass the locked address, the newer ones the
    // locked rectangle; neither is needed.
    HRESULT WINAPI Unlock(RECT*) override { return mImp.Unlock(); }
    HRESULT WINAPI UpdateOverlay(RECT*, IDirectDrawSurface7QIN*, RECT*, DWORD, void*) override
    {
        return DDERR_UNSUPPORTED;
    }
    HRESULT WINAPI UpdateOverlayDisplay(DWORD) override { return DDERR_UNSUPPORTED; }
    HRESULT WINAPI UpdateOverlayZOrder(DWORD, IDirectDrawSurface7QIN*) override { return DDERR_UNSUPPORTED; }
    HRESULT WINAPI GetDDInterface(void** directDraw) override { return mImp.GetDDInterface(directDraw); }
    HRESULT WINAPI PageLock(DWORD) override { return DD_OK; }
    HRESULT WINAPI PageUnlock(DWORD) override { return DD_OK; }
    HRESULT WINAPI SetSurfaceDesc(DDSURFACEDESC2*, DWORD) override { return DDERR_UNSUPPORTED; }
    HRESULT WINAPI SetPrivateData(const GUID*, void*, DWORD, DWORD) override { return DDERR_UNSUPPORTED; }
    // Sets *size to zero when given, so a caller sizing a buffer from it asks for nothing.
    HRESULT WINAPI GetPrivateData(const GUID*, void*, DWORD* size) override
    {
        if (size)
            *size = 0;
        return DDERR_UNSUPPORTED;
    }
    HRESULT WINAPI FreePrivateData(const GUID*) override { return DDERR_UNSUPPORTED; }
    // This is the only fixed answer here that checks its pointer and fails on null. The value is
    // always 0, and ChangeUniquenessValue leaves it unchanged, so a game comparing values never
    // sees a change.
    HRESULT WINAPI GetUniquenessValue(DWORD* value) override
    {
        if (!value)
            return DDERR_INVALIDPARAMS;
        *value = 0;
        return DD_OK;
    }
    HRESULT WINAPI ChangeUniquenessValue() override { return DD_OK; }
    HRESULT WINAPI SetPriority(DWORD) override { return DDERR_UNSUPPORTED; }
    HRESULT WINAPI GetPriority(DWORD* priority) override
    {
        if (priority)
            *priority = 0;
        return DDERR_UNSUPPORTED;
    }
    HRESULT WINAPI SetLOD(DWORD) override { return DDERR_UNSUPPORTED; }
    HRESULT WINAPI GetLOD(DWORD* lod) override
    {
        if (lod)
            *lod = 0;
        return DDERR_UNSUPPORTED;
    }

    // The object as IDirectDrawSurface, 2 and 3, counted as the object.
    IDirectDrawSurface7QIN* Old() { return &mOld; }

private:
    // One table for the three older interfaces (each a prefix of
    // IDirectDrawSurface3's, which is a prefix of this one's). Their caps
    // record is one word and their surface records the shorter ones;
    // surfaces they hand out are the older interface too.
    class OldFace final : public IDirectDrawSurface7QIN {
    public:
        // Only stores the pointer, which is why mOld can be built from `this` while the object is
        // still being constructed.
        explicit OldFace(DirectDrawSurface7* object) : mObject(object) {}
        // QueryInterface goes to the object, so any interface reached from the old table is the
        // object's own, newest ones included.
        HRESULT WINAPI QueryInterface(const IID* riid, void** object) override
        {
            return mObject->QueryInterface(riid, object);
        }
        // Both counts land on the object, so a reference taken through the old table keeps the
        // whole object alive.
        ULONG WINAPI AddRef() override { return mObject->AddRef(); }
        ULONG WINAPI Release() override { return mObject->Release(); }
        // These three go straight to the implementation with oldInterface true, because their
        // records and returned surfaces differ in size and table from the newest interface's.
        HRESULT WINAPI GetCaps(DDSCAPS2* caps) override { return mObject->GetImplementation().GetCaps(caps, true); }
        HRESULT WINAPI GetAttachedSurface(DDSCAPS2* caps, IDirectDrawSurface7QIN** surface) override
        {
            return mObject->GetImplementation().GetAttachedSurface(caps, surface, true);
        }
        HRESULT WINAPI EnumAttachedSurfaces(void* context, void* callback) override
        {
            return mObject->GetImplementation().EnumAttachedSurfaces(context, callback, true);
        }
        // Every other call goes through the wrapper's own virtual method, so the old table gives
        // the same results, fixed answers included, as the new one.
        HRESULT WINAPI AddAttachedSurface(IDirectDrawSurface7QIN* surface) override
        {
            return mObject->AddAttachedSurface(surface);
        }
        HRESULT WINAPI AddOverlayDirtyRect(RECT* rect) override { return mObject->AddOverlayDirtyRect(rect); }
        HRESULT WINAPI Blt(RECT* to, IDirectDrawSurface7QIN* source, RECT* from, DWORD flags, DDBLTFX* fx) override
        {
            return mObject->Blt(to, source, from, flags, fx);
        }
        HRESULT WINAPI BltBatch(void* batch, DWORD count, DWORD flags) override
        {
            return mObject->BltBatch(batch, count, flags);
        }
        HRESULT WINAPI BltFast(DWORD x, DWORD y, IDirectDrawSurface7QIN* source, RECT* from, DWORD flags) override
        {
            return mObject->BltFast(x, y, source, from, flags);
        }
        HRESULT WINAPI DeleteAttachedSurface(DWORD flags, IDirectDrawSurface7QIN* surface) override
        {
            return mObject->DeleteAttachedSurface(flags, surface);
        }
        HRESULT WINAPI EnumOverlayZOrders(DWORD flags, void* context, void* callback) override
        {
            return mObject->EnumOverlayZOrders(flags, context, callback);
        }
        HRESULT WINAPI Flip(IDirectDrawSurface7QIN* target, DWORD flags) override
        {
            return mObject->Flip(target, flags);
        }
        HRESULT WINAPI GetBltStatus(DWORD flags) override { return mObject->GetBltStatus(flags); }
        HRESULT WINAPI GetClipper(IUnknownQIN** clipper) override { return mObject->GetClipper(clipper); }
        HRESULT WINAPI GetColorKey(DWORD which, DDCOLORKEY* key) override { return mObject->GetColorKey(which, key); }
        HRESULT WINAPI GetDC(HDC* dc) override { return mObject->GetDC(dc); }
        HRESULT WINAPI GetFlipStatus(DWORD flags) override { return mObject->GetFlipStatus(flags); }
        HRESULT WINAPI GetOverlayPosition(LONG* x, LONG* y) override { return mObject->GetOverlayPosition(x, y); }
        HRESULT WINAPI GetPalette(IUnknownQIN** palette) override { return mObject->GetPalette(palette); }
        HRESULT WINAPI GetPixelFormat(DDPIXELFORMAT* format) override { return mObject->GetPixelFormat(format); }
        HRESULT WINAPI GetSurfaceDesc(DDSURFACEDESC2* desc) override { return mObject->GetSurfaceDesc(desc); }
        HRESULT WINAPI Initialize(IUnknownQIN* directDraw, DDSURFACEDESC2* desc) override
        {
            return mObject->Initialize(directDraw, desc);
        }
        HRESULT WINAPI IsLost() override { return mObject->IsLost(); }
        // The wrapper drops the flags, so a lock through an older interface behaves like one
        // through the newest.
        HRESULT WINAPI Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD flags, HANDLE event) override
        {
            return mObject->Lock(rect, desc, flags, event);
        }
        HRESULT WINAPI ReleaseDC(HDC dc) override { return mObject->ReleaseDC(dc); }
        HRESULT WINAPI Restore() override { return mObject->Restore(); }
        HRESULT WINAPI SetClipper(IUnknownQIN* clipper) override { return mObject->SetClipper(clipper); }
        HRESULT WINAPI SetColorKey(DWORD which, DDCOLORKEY* key) override { return mObject->SetColorKey(which, key); }
        HRESULT WINAPI SetOverlayPosition(LONG x, LONG y) override { return mObject->SetOverlayPosition(x, y); }
        HRESULT WINAPI SetPalette(IUnknownQIN* palette) override { return mObject->SetPalette(palette); }
        // For the older interfaces this argument is the locked address, not a rectangle; the
        // wrapper ignores it either way.
        HRESULT WINAPI Unlock(RECT* rect) override { return mObject->Unlock(rect); }
        HRESULT WINAPI UpdateOverlay(RECT* from, IDirectDrawSurface7QIN* target, RECT* to, DWORD flags,
                                     void* fx) override
        {
            return mObject->UpdateOverlay(from, target, to, flags, fx);
        }
        HRESULT WINAPI UpdateOverlayDisplay(DWORD flags) override { return mObject->UpdateOverlayDisplay(flags); }
        HRESULT WINAPI UpdateOverlayZOrder(DWORD flags, IDirectDrawSurface7QIN* reference) override
        {
            return mObject->UpdateOverlayZOrder(flags, reference);
        }
        HRESULT WINAPI GetDDInterface(void** directDraw) override { return mObject->GetDDInterface(directDraw); }
        HRESULT WINAPI PageLock(DWORD flags) override { return mObject->PageLock(flags); }
        HRESULT WINAPI PageUnlock(DWORD flags) override { return mObject->PageUnlock(flags); }
        HRESULT WINAPI SetSurfaceDesc(DDSURFACEDESC2* desc, DWORD flags) override
        {
            return mObject->SetSurfaceDesc(desc, flags);
        }
        HRESULT WINAPI SetPrivateData(const GUID* tag, void* data, DWORD size, DWORD flags) override
        {
            return mObject->SetPrivateData(tag, data, size, flags);
        }
        HRESULT WINAPI GetPrivateData(const GUID* tag, void* data, DWORD* size) override
        {
            return mObject->GetPrivateData(tag, data, size);
        }
        HRESULT WINAPI FreePrivateData(const GUID* tag) override { return mObject->FreePrivateData(tag); }
        HRESULT WINAPI GetUniquenessValue(DWORD* value) override { return mObject->GetUniquenessValue(value); }
        HRESULT WINAPI ChangeUniquenessValue() override { return mObject->ChangeUniquenessValue(); }
        HRESULT WINAPI SetPriority(DWORD priority) override { return mObject->SetPriority(priority); }
        HRESULT WINAPI GetPriority(DWORD* priority) override { return mObject->GetPriority(priority); }
        HRESULT WINAPI SetLOD(DWORD lod) override { return mObject->SetLOD(lod); }
        HRESULT WINAPI GetLOD(DWORD* lod) override { return mObject->GetLOD(lod); }

    private:
        // A back-pointer that owns nothing; the OldFace is a member of that object, so the two
        // live and die together.
        DirectDrawSurface7* mObject;
    };

    // Built from `this` during construction, which works because OldFace only stores the pointer
    // and makes no call on it.
    OldFace mOld{this};
};

// Our surface behind a pointer the game passes, else null.
DirectDrawSurface7Imp* DirectDrawSurface_Imp(IDirectDrawSurface7QIN* surface);
// A palette's entries changed: the primaries showing through it are shown
// again.
void DirectDrawSurface_PaletteChanged(IUnknownQIN* palette);
// The primary surface `owner` made, with a reference added, else null.
DirectDrawSurface7* DirectDrawSurface_FindPrimary(IUnknownQIN* owner);
// The pixel format DirectDraw gives a display depth: 8-bit palette
// indices, 16-bit 5-6-5, 24- and 32-bit RGB.
DDPIXELFORMAT DirectDraw_PixelFormatFromBpp(int bpp);
