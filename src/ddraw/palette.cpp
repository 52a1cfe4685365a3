/*
 * Keeps DirectDraw palettes and clippers. A palette's table is filled once by Initialize, read and
 * written by GetEntries and SetEntries, and flattened by Colours for the presenter. An initialized
 * palette is listed in a process-wide set keyed by its wrapper, so a pointer the game passes in
 * can be checked before it is cast. Each SetEntries tells every primary that uses the palette to
 * show itself again.
 */
#include "ddraw/palette.h"

#include "common/guids.h"
#include "common/logging.h"
#include "ddraw/surface.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_set>

namespace {

std::mutex sLiveLock;
// The set is made on first use and never freed. Its keys are wrapper pointers, added by a
// successful Initialize and removed by the implementation's destructor.
std::unordered_set<const void*>& LivePalettes()
{
    static auto* live = new std::unordered_set<const void*>;
    return *live;
}

// The table size the creation flags name.
DWORD EntriesFor(DWORD caps)
{
    // The smallest size is tested first, so if several size flags are set the smallest wins. No
    // size flag gives the full 256.
    if (caps & DDPCAPS_1BIT)
        return 2;
    if (caps & DDPCAPS_2BIT)
        return 4;
    if (caps & DDPCAPS_4BIT)
        return 16;
    return 256;
}

} // namespace

bool DirectDrawPalette_Is(IUnknownQIN* object)
{
    std::lock_guard<std::mutex> lock(sLiveLock);
    // A palette that was never initialized is not in the set, so it does not count here.
    return object && LivePalettes().count(object);
}

void DirectDrawPalette_Colours(IUnknownQIN* palette, std::uint32_t colours[256])
{
    // Zero-filled first because Colours writes only the palette's own entries: on a 16-entry
    // table, 16 through 255 stay black, and they all stay black when the object is not a palette.
    std::fill(colours, colours + 256, 0u);
    if (DirectDrawPalette_Is(palette))
        static_cast<DirectDrawPalette*>(palette)->GetImplementation().Colours(colours);
}

DirectDrawPaletteImp::~DirectDrawPaletteImp()
{
    std::lock_guard<std::mutex> lock(sLiveLock);
    // Removed under the same lock that DirectDrawPalette_Is reads under, so a lookup never finds a
    // palette that is being destroyed.
    LivePalettes().erase(Wrapper());
}

HRESULT DirectDrawPaletteImp::QueryInterface(const IID* riid, void** object)
{
    if (AnswerAmong(riid, object, {&IID_IDirectDrawPalette}))
        return S_OK;
    return ComImp::QueryInterface(riid, object);
}

HRESULT DirectDrawPaletteImp::Initialize(DWORD flags, const PALETTEENTRY_QIN* entries)
{
    if (mInitialized)
        return DDERR_ALREADYINITIALIZED;
    mCaps = flags;
    // With no entries given, the table keeps its zero initial value, so every entry is black.
    mCount = EntriesFor(flags);
    if (entries) {
        // 8-bit entries of a small table are indices, one byte each.
        if ((flags & DDPCAPS_8BITENTRIES) && mCount < 256) {
            const BYTE* indices = reinterpret_cast<const BYTE*>(entries);
            for (DWORD i = 0; i < mCount; ++i)
                mEntries[i] = {indices[i], 0, 0, 0};
        } else {
            std::memcpy(mEntries, entries, mCount * sizeof(PALETTEENTRY_QIN));
        }
    }
    mInitialized = true;
    std::lock_guard<std::mutex> lock(sLiveLock);
    LivePalettes().insert(Wrapper());
    return DD_OK;
}

HRESULT DirectDrawPaletteImp::GetCaps(DWORD* caps)
{
    if (!caps)
        return DDERR_INVALIDPARAMS;
    *caps = mCaps;
    return DD_OK;
}

HRESULT DirectDrawPaletteImp::GetEntries(DWORD start, DWORD count, PALETTEENTRY_QIN* entries)
{
    // start is checked first, so mCount - start cannot underflow. With mCount 16 and start 10, a
    // count of 6 passes and 7 fails. A count of 0 passes and copies nothing.
    if (!entries || start >= mCount || count > mCount - start)
        return DDERR_INVALIDPARAMS;
    std::memcpy(entries, mEntries + start, count * sizeof(PALETTEENTRY_QIN));
    return DD_OK;
}

HRESULT DirectDrawPaletteImp::SetEntries(DWORD start, DWORD count, const PALETTEENTRY_QIN* entries)
{
    if (!entries || start >= mCount || count > mCount - start)
        return DDERR_INVALIDPARAMS;
    std::memcpy(mEntries + start, entries, count * sizeof(PALETTEENTRY_QIN));
    // Every live primary that holds this palette is marked changed, so the new colours are shown
    // at the next refresh.
    DirectDrawSurface_PaletteChanged(static_cast<IUnknownQIN*>(Wrapper()));
    return DD_OK;
}

void DirectDrawPaletteImp::Colours(std::uint32_t colours[256]) const
{
    // For example, red 0x12, green 0x34 and blue 0x56 give 0x00123456.
    for (DWORD i = 0; i < mCount; ++i)
        colours[i] = (std::uint32_t(mEntries[i].peRed) << 16) | (std::uint32_t(mEntries[i].peGreen) << 8)
                     | mEntries[i].peBlue;
}

HRESULT DirectDrawClipperImp::QueryInterface(const IID* riid, void** object)
{
    if (AnswerAmong(riid, object, {&IID_IDirectDrawClipper}))
        return S_OK;
    return ComImp::QueryInterface(riid, object);
}

HRESULT DirectDrawClipperImp::GetHWnd(HWND* window)
{
    if (!window)
        return DDERR_INVALIDPARAMS;
    *window = mWindow;
    return DD_OK;
}

HRESULT DirectDrawClipperImp::SetHWnd(HWND window)
{
    mWindow = window;
    return DD_OK;
}
