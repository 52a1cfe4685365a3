// DirectDraw palettes and clippers. A palette holds its 2, 4, 16 or 256
// entries; an 8-bit primary is shown through the palette set on it.
// Clippers keep their window and accept clip lists without drawing with
// them: Blt always clips to the surface.
#pragma once

#include "common/comobject.h"
#include "ddraw/ddrawTypes.h"

#include <cstdint>

// The palette's COM interface. The wrapper below implements it by forwarding to a
// DirectDrawPaletteImp.
class IDirectDrawPaletteQIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI GetCaps(DWORD* caps) = 0;
    virtual HRESULT WINAPI GetEntries(DWORD flags, DWORD start, DWORD count, PALETTEENTRY_QIN* entries) = 0;
    virtual HRESULT WINAPI Initialize(IUnknownQIN* directDraw, DWORD flags, PALETTEENTRY_QIN* entries) = 0;
    virtual HRESULT WINAPI SetEntries(DWORD flags, DWORD start, DWORD count, PALETTEENTRY_QIN* entries) = 0;

protected:
    // Protected and non-virtual, so a palette cannot be deleted through this interface pointer.
    ~IDirectDrawPaletteQIN() = default;
};

class DirectDrawPaletteImp : public ComImp {
public:
    // Keeps the wrapper pointer. Initialize and the destructor use it as the key in the set of
    // live palettes.
    explicit DirectDrawPaletteImp(void* wrapper) : ComImp("DirectDrawPaletteImp", wrapper) {}
    ~DirectDrawPaletteImp() override;
    HRESULT QueryInterface(const IID* riid, void** object);
    HRESULT Initialize(DWORD flags, const PALETTEENTRY_QIN* entries);
    HRESULT GetCaps(DWORD* caps);
    HRESULT GetEntries(DWORD start, DWORD count, PALETTEENTRY_QIN* entries);
    HRESULT SetEntries(DWORD start, DWORD count, const PALETTEENTRY_QIN* entries);
    void Colours(std::uint32_t colours[256]) const;

private:
    // Set once by Initialize. A second call is refused and leaves the table as it is.
    bool mInitialized = false;
    DWORD mCaps = 0;
    // The table size chosen from the creation flags: 2, 4, 16 or 256. Only the first mCount
    // entries of mEntries are used.
    DWORD mCount = 0;
    PALETTEENTRY_QIN mEntries[256]{};
};

// Each palette method drops its flags argument and hands the rest to mImp.
class DirectDrawPalette final : public ComWrapper<IDirectDrawPaletteQIN, DirectDrawPaletteImp> {
public:
    HRESULT WINAPI GetCaps(DWORD* caps) override { return mImp.GetCaps(caps); }
    HRESULT WINAPI GetEntries(DWORD, DWORD start, DWORD count, PALETTEENTRY_QIN* entries) override
    {
        return mImp.GetEntries(start, count, entries);
    }
    // Answers "already initialized" whatever it is given. It never reaches the implementation's
    // own Initialize.
    HRESULT WINAPI Initialize(IUnknownQIN*, DWORD, PALETTEENTRY_QIN*) override { return DDERR_ALREADYINITIALIZED; }
    HRESULT WINAPI SetEntries(DWORD, DWORD start, DWORD count, PALETTEENTRY_QIN* entries) override
    {
        return mImp.SetEntries(start, count, entries);
    }
};

// Whether the object is one of our palettes.
bool DirectDrawPalette_Is(IUnknownQIN* object);
// The palette's entries as 0x00RRGGBB; entries past its table are black.
void DirectDrawPalette_Colours(IUnknownQIN* palette, std::uint32_t colours[256]);

// The clipper's COM interface. Only the window reaches the implementation; the wrapper answers the
// clip-list methods itself.
class IDirectDrawClipperQIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI GetClipList(RECT* rect, void* list, DWORD* size) = 0;
    virtual HRESULT WINAPI GetHWnd(HWND* window) = 0;
    virtual HRESULT WINAPI Initialize(IUnknownQIN* directDraw, DWORD flags) = 0;
    virtual HRESULT WINAPI IsClipListChanged(BOOL* changed) = 0;
    virtual HRESULT WINAPI SetClipList(void* list, DWORD flags) = 0;
    virtual HRESULT WINAPI SetHWnd(DWORD flags, HWND window) = 0;

protected:
    ~IDirectDrawClipperQIN() = default;
};

class DirectDrawClipperImp : public ComImp {
public:
    explicit DirectDrawClipperImp(void* wrapper) : ComImp("DirectDrawClipperImp", wrapper) {}
    HRESULT QueryInterface(const IID* riid, void** object);
    HRESULT GetHWnd(HWND* window);
    HRESULT SetHWnd(HWND window);

private:
    // Stored as given, with no check that it names a window.
    HWND mWindow = nullptr;
};

class DirectDrawClipper final : public ComWrapper<IDirectDrawClipperQIN, DirectDrawClipperImp> {
public:
    // No clip list is ever kept: the size reads 0 and the call reports that there is no list.
    HRESULT WINAPI GetClipList(RECT*, void*, DWORD* size) override
    {
        if (size)
            *size = 0;
        return DDERR_NOCLIPLIST;
    }
    HRESULT WINAPI GetHWnd(HWND* window) override { return mImp.GetHWnd(window); }
    HRESULT WINAPI Initialize(IUnknownQIN*, DWORD) override { return DDERR_ALREADYINITIALIZED; }
    // Always reports the list as unchanged, because there is never a list to change.
    HRESULT WINAPI IsClipListChanged(BOOL* changed) override
    {
        if (!changed)
            return DDERR_INVALIDPARAMS;
        *changed = 0;
        return DD_OK;
    }
    // The list is accepted and discarded.
    HRESULT WINAPI SetClipList(void*, DWORD) override { return DD_OK; }
    // The flags are dropped; only the window is kept.
    HRESULT WINAPI SetHWnd(DWORD, HWND window) override { return mImp.SetHWnd(window); }
};
