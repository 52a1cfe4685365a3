/*
 * Keeps DirectDraw surfaces as pixel blocks in memory. Initialize accepts either description
 * layout and, for a primary, takes the display's size and format, builds the ring of back buffers
 * and starts a presenter. Blt, BltFast, Unlock, ReleaseDC and palette changes mark a primary
 * changed, so its presenter shows it at the next refresh. Flip swaps pixel blocks with its partner
 * and then waits for the picture to be shown. Every surface is listed under both of its
 * interfaces, so a pointer the game passes in is resolved to one of ours before it is used.
 */
#include "ddraw/surface.h"

#include "common/guids.h"
#include "common/logging.h"
#include "ddraw/ddrawDisplay.h"
#include "ddraw/palette.h"
#include "ddraw/presenter.h"
#include "gdi32/bitmaps.h"
#include "gdi32/deviceContexts.h"
#include "gdi32/gdiObjects.h"
#include "user32/windows/windowState.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

// The surfaces alive by each of their interfaces, so that a surface the
// game passes in is known to be one of ours before its implementation is
// reached.
std::mutex sLiveLock;
// Made on first use and never freed. Each surface has two keys, its wrapper and its Old()
// interface, and both map to the wrapper.
std::unordered_map<const void*, DirectDrawSurface7*>& LiveSurfaces()
{
    static auto* live = new std::unordered_map<const void*, DirectDrawSurface7*>;
    return *live;
}

// The surface behind any of its interfaces, else null.
DirectDrawSurface7* LiveSurface(const void* surface)
{
    std::lock_guard<std::mutex> lock(sLiveLock);
    // A null pointer is looked up as not found and gives null.
    auto found = surface ? LiveSurfaces().find(surface) : LiveSurfaces().end();
    return found == LiveSurfaces().end() ? nullptr : found->second;
}

// Each surface once, however many interfaces name it.
template <class Visit>
void ForEachLiveSurface(Visit visit)
{
    std::lock_guard<std::mutex> lock(sLiveLock);
    // Only the entry keyed by the wrapper itself has key == surface, so each surface is visited
    // once. The visitor runs while sLiveLock is held.
    for (const auto& [key, surface] : LiveSurfaces())
        if (key == surface)
            visit(*surface);
}

// The key slots in the order of their flags.
int KeySlot(DWORD which)
{
    // Only a single exact flag has a slot. A combination of flags gives -1, which callers turn
    // into an error.
    switch (which) {
    case DDCKEY_DESTBLT: return 0;
    case DDCKEY_DESTOVERLAY: return 1;
    case DDCKEY_SRCBLT: return 2;
    case DDCKEY_SRCOVERLAY: return 3;
    default: return -1;
    }
}

int PixelSize(const DDPIXELFORMAT& format)
{
    // Paletted 8-bit is tested before the RGB checks. For RGB, the bit counts 8, 16, 24 and 32
    // give 1 to 4 bytes. Any other count, such as 15, gives 0, and Initialize refuses it.
    if (format.dwFlags & DDPF_PALETTEINDEXED8)
        return 1;
    if (!(format.dwFlags & DDPF_RGB) || format.dwRGBBitCount % 8 || format.dwRGBBitCount == 0
        || format.dwRGBBitCount > 32)
        return 0;
    return int(format.dwRGBBitCount / 8);
}

// The description the caller's record size asks for: the whole 124 bytes,
// or the first 104 and the caps word of the older layout.
void CopyDescOut(const DDSURFACEDESC2& desc, DDSURFACEDESC2* out)
{
    // Chosen by the record size the caller set. The older record gets the shared bytes, its own
    // size, and the caps word placed right after the shared bytes.
    if (out->dwSize == kSurfaceDesc2Size) {
        *out = desc;
        return;
    }
    std::memcpy(out, &desc, kSurfaceDescSharedBytes);
    out->dwSize = kSurfaceDescSize;
    std::memcpy(reinterpret_cast<std::uint8_t*>(out) + kSurfaceDescSharedBytes, &desc.ddsCaps.dwCaps, 4);
}

} // namespace

DDPIXELFORMAT DirectDraw_PixelFormatFromBpp(int bpp)
{
    DDPIXELFORMAT format{};
    format.dwSize = sizeof format;
    format.dwRGBBitCount = DWORD(bpp);
    // Any depth other than 8, 16 or 24 becomes 32-bit with an alpha mask. A bpp of 15, for
    // example, is reported as 32.
    switch (bpp) {
    case 8: format.dwFlags = DDPF_PALETTEINDEXED8 | DDPF_RGB; break;
    case 16:
        format.dwFlags = DDPF_RGB;
        format.dwRBitMask = 0xF800;
        format.dwGBitMask = 0x07E0;
        format.dwBBitMask = 0x001F;
        break;
    case 24:
        format.dwFlags = DDPF_RGB;
        format.dwRBitMask = 0xFF0000;
        format.dwGBitMask = 0xFF00;
        format.dwBBitMask = 0xFF;
        break;
    default:
        format.dwRGBBitCount = 32;
        format.dwFlags = DDPF_RGB | DDPF_ALPHAPIXELS;
        format.dwRBitMask = 0xFF0000;
        format.dwGBitMask = 0xFF00;
        format.dwBBitMask = 0xFF;
        format.dwRGBAlphaBitMask = 0xFF000000;
        break;
    }
    return format;
}

// Takes either interface. A pointer that is not a live surface gives null.
DirectDrawSurface7Imp* DirectDrawSurface_Imp(IDirectDrawSurface7QIN* surface)
{
    DirectDrawSurface7* live = LiveSurface(surface);
    return live ? &live->GetImplementation() : nullptr;
}

void DirectDrawSurface_PaletteChanged(IUnknownQIN* palette)
{
    ForEachLiveSurface([&](DirectDrawSurface7& wrapper) {
        DirectDrawSurface7Imp& surface = wrapper.GetImplementation();
        // Surfaces that are not primaries, and primaries with another palette, are left as they
        // are.
        if (surface.IsPrimary() && surface.HasPalette(palette))
            surface.PrimaryChanged();
    });
}

DirectDrawSurface7* DirectDrawSurface_FindPrimary(IUnknownQIN* owner)
{
    DirectDrawSurface7* primary = nullptr;
    ForEachLiveSurface([&](DirectDrawSurface7& wrapper) {
        DirectDrawSurface7Imp& surface = wrapper.GetImplementation();
        // Takes the first match in the map's order. The AddRef happens under the lock, so the
        // caller gets a reference it must release.
        if (!primary && surface.IsPrimary() && surface.Owner() == owner) {
            wrapper.AddRef();
            primary = &wrapper;
        }
    });
    return primary;
}

DirectDrawSurface7::DirectDrawSurface7()
{
    std::lock_guard<std::mutex> lock(sLiveLock);
    // Both interfaces are registered, so either one resolves through LiveSurface.
    LiveSurfaces()[this] = this;
    LiveSurfaces()[Old()] = this;
}

// The surface is unknown before anything of it goes.
DirectDrawSurface7::~DirectDrawSurface7()
{
    std::lock_guard<std::mutex> lock(sLiveLock);
    LiveSurfaces().erase(this);
    LiveSurfaces().erase(Old());
}

DirectDrawSurface7Imp::DirectDrawSurface7Imp(void* wrapper) : ComImp("DirectDrawSurface7Imp", wrapper) {}

DirectDrawSurface7Imp::~DirectDrawSurface7Imp()
{
    // Reset first: this joins the presenting thread, which reads mPixels and the palette. The
    // thread must stop before the buffer and the palette are released below.
    mPresenter.reset();
    if (mPrimary && mFlipTarget) {
        // Each back buffer of the ring once, the ring cut first.
        DirectDrawSurface7* first = mFlipTarget;
        // Follows the links from the first back buffer until it returns to it, reaches null (a
        // chain left open by a failed Initialize), or has collected 1024 entries.
        DirectDrawSurface7* next = first;
        std::vector<DirectDrawSurface7*> ring;
        do {
            ring.push_back(next);
            next = next->GetImplementation().mFlipTarget;
        } while (next && next != first && ring.size() < 1024);
        // Every link is cleared before any Release, so no release follows a link to a back buffer
        // that is already gone.
        for (DirectDrawSurface7* back : ring)
            back->GetImplementation().mFlipTarget = nullptr;
        for (DirectDrawSurface7* back : ring)
            back->Release();
    }
    if (mAttached)
        mAttached->Release();
    if (mPalette)
        mPalette->Release();
    if (mDCBitmap)
        Qin_DeleteObject(mDCBitmap);
    Com_Free(mBuffer);
    // The owner is released last, after everything else the surface holds.
    if (mOwner)
        mOwner->Release();
}

HRESULT DirectDrawSurface7Imp::QueryInterface(const IID* riid, void** object)
{
    // The older interfaces get the Old() face, with one AddRef taken for it.
    if (riid && object
        && (*riid == IID_IDirectDrawSurface || *riid == IID_IDirectDrawSurface2 || *riid == IID_IDirectDrawSurface3)) {
        AddRef();
        *object = static_cast<DirectDrawSurface7*>(Wrapper())->Old();
        return S_OK;
    }
    if (AnswerAmong(riid, object, {&IID_IDirectDrawSurface7, &IID_IDirectDrawSurface4}))
        return S_OK;
    return ComImp::QueryInterface(riid, object);
}

HRESULT DirectDrawSurface7Imp::Initialize(IUnknownQIN* directDraw, DDSURFACEDESC2* given)
{
    // mOwner is set only after the buffer is allocated. A call that failed before that point may
    // be made again.
    if (mOwner)
        return DDERR_ALREADYINITIALIZED;
    // 124 bytes is the newer layout and 108 the older; any other size is refused.
    if (!given || (given->dwSize != kSurfaceDesc2Size && given->dwSize != kSurfaceDescSize)) {
        Qin_Log(QIN_LOG_WARNING, "DirectDraw CreateSurface: the description is neither 108 nor 124 bytes");
        return DDERR_INVALIDPARAMS;
    }
    DDSURFACEDESC2 desc{};
    if (given->dwSize == kSurfaceDesc2Size) {
        desc = *given;
    } else {
        std::memcpy(&desc, given, kSurfaceDescSharedBytes);
        // In the older layout the caps word sits right after the shared bytes. It is moved into
        // the newer record's caps field.
        std::memcpy(&desc.ddsCaps.dwCaps, reinterpret_cast<std::uint8_t*>(given) + kSurfaceDescSharedBytes, 4);
        desc.dwSize = kSurfaceDesc2Size;
    }
    // A primary needs both DDSD_CAPS and the primary-surface cap.
    mPrimary = (desc.dwFlags & DDSD_CAPS) && (desc.ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE);
    DWORD backBuffers = (desc.dwFlags & DDSD_BACKBUFFERCOUNT) ? desc.dwBackBufferCount : 0;
    bool flipping = mPrimary && (desc.ddsCaps.dwCaps & DDSCAPS_COMPLEX) && (desc.ddsCaps.dwCaps & DDSCAPS_FLIP);
    // A flipping primary must ask for 1 to 16 back buffers.
    if (flipping && (backBuffers == 0 || backBuffers > 16))
        return DDERR_INVALIDPARAMS;

    // For a primary, the game's width, height and pixel format are replaced by the display's. Only
    // its caps are kept.
    if (mPrimary) {
        // The primary is the display: its size and format are the mode's.
        int width = 0, height = 0;
        Qin_DirectDraw_GetDisplaySize(&width, &height);
        DDSURFACEDESC2 made{};
        made.dwSize = kSurfaceDesc2Size;
        made.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        made.dwWidth = DWORD(width);
        made.dwHeight = DWORD(height);
        made.ddpfPixelFormat = DirectDraw_PixelFormatFromBpp(Qin_DirectDraw_GetDisplayBpp());
        made.ddsCaps = desc.ddsCaps;
        if (flipping) {
            made.dwFlags |= DDSD_BACKBUFFERCOUNT;
            made.dwBackBufferCount = backBuffers;
        }
        desc = made;
    } else if (!(desc.dwFlags & DDSD_PIXELFORMAT)) {
        desc.dwFlags |= DDSD_PIXELFORMAT;
        desc.ddpfPixelFormat = DirectDraw_PixelFormatFromBpp(Qin_DirectDraw_GetDisplayBpp());
    }
    if (!(desc.dwFlags & DDSD_WIDTH) || !(desc.dwFlags & DDSD_HEIGHT)) {
        Qin_Log(QIN_LOG_WARNING, "DirectDraw CreateSurface: no width or height");
        return DDERR_INVALIDPARAMS;
    }
    mPixelSize = PixelSize(desc.ddpfPixelFormat);
    if (mPixelSize == 0) {
        Qin_Log(QIN_LOG_WARNING, "DirectDraw CreateSurface: unhandled pixel format (flags 0x%x, %u bits)",
                unsigned(desc.ddpfPixelFormat.dwFlags), unsigned(desc.ddpfPixelFormat.dwRGBBitCount));
        return DDERR_INVALIDPARAMS;
    }
    // Sizes in 64 bits: the game's width, height and pitch must make a
    // block under 2 GB.
    std::int64_t width = desc.dwWidth;
    std::int64_t height = desc.dwHeight;
    std::int64_t rowBytes = width * mPixelSize;
    // Rows are rounded up to 4 bytes: 101 pixels at 3 bytes is 303 bytes, so the pitch is 304.
    std::int64_t pitch = (rowBytes + 3) & ~std::int64_t(3);
    // The game's pitch is used only for a surface that is not a primary, only when it is nonzero,
    // and only when it is at least one row's bytes.
    if (!mPrimary && (desc.dwFlags & DDSD_PITCH) && desc.lPitch != 0) {
        if (desc.lPitch < rowBytes) {
            Qin_Log(QIN_LOG_WARNING, "DirectDraw CreateSurface: pitch %d below the row's %lld bytes", int(desc.lPitch),
                    static_cast<long long>(rowBytes));
            return DDERR_INVALIDPARAMS;
        }
        pitch = desc.lPitch;
    }
    // For example, 640 x 480 at a pitch of 1280 is 614400 bytes and passes.
    if (width <= 0 || height <= 0 || pitch * height >= (std::int64_t(1) << 31)) {
        Qin_Log(QIN_LOG_WARNING, "DirectDraw CreateSurface: %lld x %lld is no surface", static_cast<long long>(width),
                static_cast<long long>(height));
        return DDERR_INVALIDPARAMS;
    }
    desc.lPitch = LONG(pitch);
    desc.dwFlags |= DDSD_PITCH;
    // Any address the game gave is dropped: the pixels are always in the block allocated below.
    desc.dwFlags &= ~DDSD_LPSURFACE;
    desc.lpSurface = 0;

    // The 32 extra bytes let the start be rounded up to a 32-byte boundary without leaving the
    // block.
    mBuffer = Com_Allocate(SIZE_T(pitch * height + 32), true);
    if (!mBuffer)
        return DDERR_OUTOFMEMORY;
    // Adds 31, then clears the low 5 bits. A block at 0x1008 gives pixels at 0x1020.
    mPixels = reinterpret_cast<std::uint8_t*>((reinterpret_cast<std::uintptr_t>(mBuffer) + 31) & ~std::uintptr_t(31));
    mOwner = directDraw;
    if (mOwner)
        mOwner->AddRef();
    mDesc = desc;
    // Keys set in the description fill the same slots that SetColorKey fills.
    if (desc.dwFlags & DDSD_CKSRCBLT) {
        mKeys[KeySlot(DDCKEY_SRCBLT)] = desc.ddckCKSrcBlt;
        mHasKey[KeySlot(DDCKEY_SRCBLT)] = true;
    }
    if (desc.dwFlags & DDSD_CKDESTBLT) {
        mKeys[KeySlot(DDCKEY_DESTBLT)] = desc.ddckCKDestBlt;
        mHasKey[KeySlot(DDCKEY_DESTBLT)] = true;
    }

    if (mPrimary) {
        if (flipping) {
            DDSURFACEDESC2 back = mDesc;
            // Each back buffer loses the primary, front-buffer and complex caps and keeps flip.
            // Its pitch flag is cleared so it computes the same default pitch as the primary,
            // which Flip requires.
            back.ddsCaps.dwCaps = (back.ddsCaps.dwCaps & ~(DDSCAPS_PRIMARYSURFACE | DDSCAPS_FRONTBUFFER | DDSCAPS_FLIP
                                                          | DDSCAPS_COMPLEX))
                                  | DDSCAPS_BACKBUFFER | DDSCAPS_FLIP;
            back.dwFlags &= ~(DDSD_BACKBUFFERCOUNT | DDSD_PITCH);
            back.dwBackBufferCount = 0;
            DirectDrawSurface7* previous = nullptr;
            for (DWORD i = 0; i < backBuffers; ++i) {
                // Not a primary, so its Initialize makes no presenter and no back buffers.
                DirectDrawSurface7* made = new DirectDrawSurface7();
                if (!made)
                    return DDERR_OUTOFMEMORY;
                HRESULT result = made->GetImplementation().Initialize(directDraw, &back);
                // Back buffers made before this one stay in the open chain. The destructor's walk
                // ends at its null link.
                if (result != DD_OK) {
                    made->Release();
                    return result;
                }
                if (previous)
                    previous->GetImplementation().mFlipTarget = made;
                else
                    mFlipTarget = made;
                previous = made;
                // Only the first is the back buffer GetAttachedSurface
                // of the primary names.
                back.ddsCaps.dwCaps &= ~DDSCAPS_BACKBUFFER;
            }
            // Closes the ring. With two back buffers A and B: the primary points to A, A to B, and
            // B back to A.
            previous->GetImplementation().mFlipTarget = mFlipTarget;
            mDesc.ddsCaps.dwCaps |= DDSCAPS_FRONTBUFFER;
        }
        mDesc.ddsCaps.dwCaps |= DDSCAPS_PRIMARYSURFACE | DDSCAPS_VISIBLE;
        // The presenter's constructor waits until its thread has made its context and texture, so
        // Started is settled when it returns.
        mPresenter = std::make_unique<DirectDrawPresenter>(this);
        if (!mPresenter->Started())
            return DDERR_GENERIC;
        // The window that shows it: the registered one, else the game's
        // front-most window.
        if (!DDraw_Application().DirectDrawWindow())
            Qin_DirectDraw_SetDisplayWindow(Qin_GetTopWindow(nullptr));
    }
    return DD_OK;
}

BlitSurface DirectDrawSurface7Imp::Pixels() const
{
    // Read fresh on every call, because Flip swaps mPixels between surfaces.
    return {mPixels, mDesc.lPitch, int(mDesc.dwWidth), int(mDesc.dwHeight), mPixelSize};
}

std::uint8_t* DirectDrawSurface7Imp::PixelAt(int x, int y) const
{
    return mPixels + std::int64_t(y) * mDesc.lPitch + std::int64_t(x) * mPixelSize;
}

bool DirectDrawSurface7Imp::RectInside(const RECT& rect) const
{
    // right and bottom are exclusive. An empty rectangle, or one reaching past the surface, is
    // refused.
    return rect.left >= 0 && rect.top >= 0 && rect.left < rect.right && rect.top < rect.bottom
           && rect.right <= LONG(mDesc.dwWidth) && rect.bottom <= LONG(mDesc.dwHeight);
}

void DirectDrawSurface7Imp::CopyPicture(std::vector<std::uint32_t>& picture) const
{
    std::uint32_t colours[256] = {};
    // Flip and SetPalette take the same lock, so a copy never sees a half-swapped block or a
    // palette that is being replaced.
    std::lock_guard<std::mutex> lock(mPictureLock);
    // With no palette the colours stay zero, so an 8-bit primary shows black. For other depths the
    // colours are not used.
    if (mPalette)
        DirectDrawPalette_Colours(mPalette, colours);
    BlitSurface surface = Pixels();
    picture.resize(std::size_t(surface.width) * surface.height);
    DirectDraw_ExpandPixels(surface.pixels, surface.pitch, surface.width, surface.height, surface.bytesPerPixel,
                            colours, picture.data());
}

void DirectDrawSurface7Imp::PrimaryChanged()
{
    if (mPresenter)
        mPresenter->MarkChanged();
}

HRESULT DirectDrawSurface7Imp::Lock(RECT* rect, DDSURFACEDESC2* desc, HANDLE event)
{
    if (event)
        Qin_Log(QIN_LOG_DEBUG, "DirectDraw Lock: the event is not signalled, the lock is immediate");
    if (!desc || (desc->dwSize != kSurfaceDesc2Size && desc->dwSize != kSurfaceDescSize))
        return DDERR_INVALIDPARAMS;
    std::uint8_t* address = mPixels;
    // A rectangle moves only the returned address to its top-left pixel. The pitch stays the whole
    // surface's.
    if (rect) {
        if (!RectInside(*rect))
            return DDERR_INVALIDRECT;
        address = PixelAt(rect->left, rect->top);
    }
    DDSURFACEDESC2 out = mDesc;
    out.dwFlags |= DDSD_LPSURFACE;
    out.lpSurface = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(address));
    CopyDescOut(out, desc);
    return DD_OK;
}

HRESULT DirectDrawSurface7Imp::Unlock()
{
    // Unlock is the only sign that the game wrote through the locked pointer, so a primary is
    // marked changed here.
    if (mPrimary)
        PrimaryChanged();
    return DD_OK;
}

HRESULT DirectDrawSurface7Imp::GetSurfaceDesc(DDSURFACEDESC2* desc)
{
    if (!desc || (desc->dwSize != kSurfaceDesc2Size && desc->dwSize != kSurfaceDescSize))
        return DDERR_INVALIDPARAMS;
    CopyDescOut(mDesc, desc);
    return DD_OK;
}

HRESULT DirectDrawSurface7Imp::GetPixelFormat(DDPIXELFORMAT* format)
{
    // Only a record of the exact size is filled.
    if (!format || format->dwSize != sizeof(DDPIXELFORMAT))
        return DDERR_INVALIDPARAMS;
    *format = mDesc.ddpfPixelFormat;
    return DD_OK;
}

HRESULT DirectDrawSurface7Imp::GetCaps(DDSCAPS2* caps, bool oldInterface)
{
    if (!caps)
        return DDERR_INVALIDPARAMS;
    // The older interfaces' caps record is one word.
    if (oldInterface)
        std::memcpy(caps, &mDesc.ddsCaps.dwCaps, sizeof(DWORD));
    else
        *caps = mDesc.ddsCaps;
    return DD_OK;
}

HRESULT DirectDrawSurface7Imp::Blt(RECT* to, IDirectDrawSurface7QIN* source, RECT* from, DWORD flags, DDBLTFX* fx)
{
    // A fill has no source, so the source is not even looked up. An unknown source gives null,
    // which BltFrom refuses.
    return BltFrom(to, (flags & DDBLT_COLORFILL) ? nullptr : DirectDrawSurface_Imp(source), from, flags, fx);
}

HRESULT DirectDrawSurface7Imp::BltFrom(RECT* to, DirectDrawSurface7Imp* sourceImp, RECT* from, DWORD flags,
                                       DDBLTFX* fx)
{
    BlitRect target = to ? BlitRect{to->left, to->top, to->right, to->bottom}
                         : BlitRect{0, 0, LONG(mDesc.dwWidth), LONG(mDesc.dwHeight)};
    // An inverted rectangle is refused, but an empty one (left == right) passes.
    if (to && (to->left > to->right || to->top > to->bottom))
        return DDERR_INVALIDRECT;
    if (flags & DDBLT_COLORFILL) {
        if (!fx || fx->dwSize != sizeof(DDBLTFX))
            return DDERR_INVALIDPARAMS;
        if (!Blit_Fill(Pixels(), target, fx->dwFillColor)) {
            Qin_Log(QIN_LOG_ERROR, "DirectDraw Blt: no memory for a fill row of %d pixels", target.Width());
            return DDERR_OUTOFMEMORY;
        }
        if (mPrimary)
            PrimaryChanged();
        return DD_OK;
    }
    if (!sourceImp)
        return DDERR_INVALIDPARAMS;
    // No format conversion is done: both sides must have pixels of the same size.
    if (sourceImp->mPixelSize != mPixelSize) {
        Qin_Log(QIN_LOG_WARNING, "DirectDraw Blt between %d- and %d-byte pixels", sourceImp->mPixelSize, mPixelSize);
        return DDERR_INVALIDPARAMS;
    }
    if (from && (from->left > from->right || from->top > from->bottom))
        return DDERR_INVALIDRECT;
    BlitRect origin = from ? BlitRect{from->left, from->top, from->right, from->bottom}
                           : BlitRect{0, 0, LONG(sourceImp->mDesc.dwWidth), LONG(sourceImp->mDesc.dwHeight)};
    BlitKey sourceKey, destinationKey;
    // An override key in fx takes precedence over the surface's stored key. The stored-key flags
    // fail with DDERR_NOCOLORKEY when no key was set.
    if (flags & DDBLT_KEYSRCOVERRIDE) {
        if (!fx || fx->dwSize != sizeof(DDBLTFX))
            return DDERR_INVALIDPARAMS;
        sourceKey = {true, fx->ddckSrcColorkey.dwColorSpaceLowValue, fx->ddckSrcColorkey.dwColorSpaceHighValue};
    } else if (flags & DDBLT_KEYSRC) {
        int slot = KeySlot(DDCKEY_SRCBLT);
        if (!sourceImp->mHasKey[slot])
            return DDERR_NOCOLORKEY;
        sourceKey = {true, sourceImp->mKeys[slot].dwColorSpaceLowValue, sourceImp->mKeys[slot].dwColorSpaceHighValue};
    }
    if (flags & DDBLT_KEYDESTOVERRIDE) {
        if (!fx || fx->dwSize != sizeof(DDBLTFX))
            return DDERR_INVALIDPARAMS;
        destinationKey = {true, fx->ddckDestColorkey.dwColorSpaceLowValue, fx->ddckDestColorkey.dwColorSpaceHighValue};
    } else if (flags & DDBLT_KEYDEST) {
        int slot = KeySlot(DDCKEY_DESTBLT);
        if (!mHasKey[slot])
            return DDERR_NOCOLORKEY;
        destinationKey = {true, mKeys[slot].dwColorSpaceLowValue, mKeys[slot].dwColorSpaceHighValue};
    }
    if (!Blit_Draw(Pixels(), target, sourceImp->Pixels(), origin, sourceKey, destinationKey)) {
        Qin_Log(QIN_LOG_ERROR, "DirectDraw Blt of %dx%d pixels into %dx%d: no memory to draw them", origin.Width(),
                origin.Height(), target.Width(), target.Height());
        return DDERR_OUTOFMEMORY;
    }
    if (mPrimary)
        PrimaryChanged();
    return DD_OK;
}

HRESULT DirectDrawSurface7Imp::BltFast(DWORD x, DWORD y, IDirectDrawSurface7QIN* source, RECT* from, DWORD trans)
{
    DirectDrawSurface7Imp* sourceImp = DirectDrawSurface_Imp(source);
    if (!sourceImp)
        return DDERR_INVALIDPARAMS;
    RECT whole = {0, 0, LONG(sourceImp->mDesc.dwWidth), LONG(sourceImp->mDesc.dwHeight)};
    if (!from)
        from = &whole;
    LONG left = LONG(x), top = LONG(y);
    // The target keeps the source's size. From {10,20,42,52} at (100,50), the target is
    // {100,50,132,82}.
    RECT to = {left, top, left + (from->right - from->left), top + (from->bottom - from->top)};
    DWORD flags = 0;
    // If both key flags are set, the destination key wins. No fx is passed, so override keys
    // cannot be used here.
    if (trans & DDBLTFAST_DESTCOLORKEY)
        flags = DDBLT_KEYDEST;
    else if (trans & DDBLTFAST_SRCCOLORKEY)
        flags = DDBLT_KEYSRC;
    return BltFrom(&to, sourceImp, from, flags, nullptr);
}

HRESULT DirectDrawSurface7Imp::Flip(IDirectDrawSurface7QIN* target)
{
    // A primary flips with the next surface in its ring; any other surface flips with its attached
    // surface.
    DirectDrawSurface7* partner = mPrimary ? mFlipTarget : mAttached;
    if (target) {
        partner = LiveSurface(target);
        if (!partner)
            return DDERR_INVALIDPARAMS;
    }
    if (!partner)
        return mPrimary ? DDERR_NOTFLIPPABLE : DDERR_INVALIDOBJECT;
    DirectDrawSurface7Imp& other = partner->GetImplementation();
    // Only the blocks are swapped, so both surfaces must share size, pitch and pixel size.
    if (other.mPixelSize != mPixelSize || other.mDesc.dwWidth != mDesc.dwWidth
        || other.mDesc.dwHeight != mDesc.dwHeight || other.mDesc.lPitch != mDesc.lPitch)
        return DDERR_INVALIDPARAMS;
    if (&other != this) {
        // scoped_lock takes both locks without deadlock against a flip in the other direction.
        std::scoped_lock lock(mPictureLock, other.mPictureLock);
        std::swap(mBuffer, other.mBuffer);
        std::swap(mPixels, other.mPixels);
    }
    if (mPrimary) {
        if (!target)
            mFlipTarget = other.mFlipTarget;
        if (mPresenter)
            mPresenter->PresentAndWait();
    }
    return DD_OK;
}

HRESULT DirectDrawSurface7Imp::GetAttachedSurface(DDSCAPS2* caps, IDirectDrawSurface7QIN** surface,
                                                  bool oldInterface)
{
    if (!caps || !surface)
        return DDERR_INVALIDPARAMS;
    // The caps the caller asks for are not examined. The one partner, if any, is returned with a
    // reference added.
    DirectDrawSurface7* found = mPrimary ? mFlipTarget : (mAttached ? mAttached : mFlipTarget);
    if (!found) {
        *surface = nullptr;
        return DDERR_NOTFOUND;
    }
    found->AddRef();
    *surface = oldInterface ? found->Old() : found;
    return DD_OK;
}

HRESULT DirectDrawSurface7Imp::AddAttachedSurface(IDirectDrawSurface7QIN* surface)
{
    DirectDrawSurface7* added = LiveSurface(surface);
    if (!added || added == Wrapper())
        return DDERR_INVALIDPARAMS;
    // Only one surface can be attached, and a surface cannot be attached to itself.
    if (mAttached)
        return DDERR_INVALIDPARAMS;
    added->AddRef();
    mAttached = added;
    return DD_OK;
}

HRESULT DirectDrawSurface7Imp::DeleteAttachedSurface(IDirectDrawSurface7QIN* surface)
{
    if (!mAttached)
        return DDERR_SURFACENOTATTACHED;
    // A null surface detaches whatever is attached.
    if (surface && LiveSurface(surface) != mAttached)
        return DDERR_CANNOTDETACHSURFACE;
    mAttached->Release();
    mAttached = nullptr;
    return DD_OK;
}

HRESULT DirectDrawSurface7Imp::EnumAttachedSurfaces(void* context, void* callback, bool oldInterface)
{
    if (!callback)
        return DDERR_INVALIDPARAMS;
    // The callback is called at most once, for the one partner, and its return value is not used.
    DirectDrawSurface7* partner = mPrimary ? mFlipTarget : mAttached;
    if (!partner)
        return DD_OK;
    // The callback owns the reference it is given, as on Windows.
    using Callback = HRESULT(WINAPI*)(void* surface, DDSURFACEDESC2* desc, void* context);
    partner->AddRef();
    // On this (the game's) stack, in the record the interface takes.
    DDSURFACEDESC2 desc{};
    desc.dwSize = oldInterface ? kSurfaceDescSize : kSurfaceDesc2Size;
    CopyDescOut(partner->GetImplementation().mDesc, &desc);
    reinterpret_cast<Callback>(callback)(oldInterface ? partner->Old() : partner, &desc, context);
    return DD_OK;
}

HRESULT DirectDrawSurface7Imp::SetColorKey(DWORD which, DDCOLORKEY* key)
{
    // The colour-space flag is stripped to find the slot. A null key clears the slot.
    int slot = KeySlot(which & ~DDCKEY_COLORSPACE);
    if (slot < 0)
        return DDERR_INVALIDPARAMS;
    if (key) {
        mKeys[slot] = *key;
        // A single value unless the game names a range.
        if (!(which & DDCKEY_COLORSPACE))
            mKeys[slot].dwColorSpaceHighValue = key->dwColorSpaceLowValue;
        mHasKey[slot] = true;
    } else {
        mHasKey[slot] = false;
    }
    return DD_OK;
}

HRESULT DirectDrawSurface7Imp::GetColorKey(DWORD which, DDCOLORKEY* key)
{
    if (!key)
        return DDERR_INVALIDPARAMS;
    // Here the flag is not stripped, so asking with DDCKEY_COLORSPACE set finds no slot.
    int slot = KeySlot(which);
    if (slot < 0 || !mHasKey[slot])
        return DDERR_NOCOLORKEY;
    *key = mKeys[slot];
    return DD_OK;
}

HRESULT DirectDrawSurface7Imp::GetDC(HDC* out)
{
    if (!out)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (!mDCBitmap) {
        // Made once, at the surface's size and depth, with no pixels of its own.
        mDCBitmap = Qin_CreateBitmap(int(mDesc.dwWidth), int(mDesc.dwHeight), 1, UINT(mPixelSize * 8), nullptr);
        if (!mDCBitmap)
            return DDERR_OUTOFMEMORY;
    }
    {
        GdiLock lock;
        GdiBitmap* bitmap = Gdi_Get<GdiBitmap>(mDCBitmap);
        if (!bitmap)
            return DDERR_GENERIC;
        // GDI steps rows by the surface's pitch, not by a pitch the bitmap computes itself.
        bitmap->bitmap.bmWidthBytes = mDesc.lPitch;
    }
    GdiBitmap* bitmap;
    {
        GdiLock lock;
        bitmap = Gdi_Get<GdiBitmap>(mDCBitmap);
    }
    // Flips move the pixels: the bitmap follows them at every GetDC.
    Bitmap_UseExternalPixels(bitmap, mPixels);
    // A new DC is made on every call. ReleaseDC frees it.
    HDC dc = HDC_CreateHDC();
    if (!dc)
        return DDERR_NODC;
    {
        // GDI draws into the surface as into a memory DC's bitmap: text
        // included.
        GdiLock lock;
        if (Qin_DrawingContext* context = DC_Get(dc))
            context->type = OBJ_MEMDC;
    }
    HDC_AddRef(dc);
    HDC_SetBitmap(dc, mDCBitmap);
    *out = dc;
    return DD_OK;
}

HRESULT DirectDrawSurface7Imp::ReleaseDC(HDC dc)
{
    if (!dc || !HDC_InUse(dc))
        return DDERR_INVALIDPARAMS;
    HDC_Release(dc);
    HDC_FreeDC(dc);
    // GDI may have drawn into a primary, so it is marked changed.
    if (mPrimary)
        PrimaryChanged();
    return DD_OK;
}

HRESULT DirectDrawSurface7Imp::SetPalette(IUnknownQIN* palette)
{
    if (palette && !DirectDrawPalette_Is(palette))
        return DDERR_INVALIDPARAMS;
    // The new palette gets its reference before the old one is released, so setting the same
    // palette again does not drop it to zero.
    if (palette)
        palette->AddRef();
    IUnknownQIN* previous;
    {
        std::lock_guard<std::mutex> lock(mPictureLock);
        previous = mPalette;
        mPalette = palette;
    }
    // Released after the lock is dropped. The presenter holds the lock while it reads colours, so
    // it never reads the old palette after this swap.
    if (previous)
        previous->Release();
    if (mPrimary)
        PrimaryChanged();
    return DD_OK;
}

HRESULT DirectDrawSurface7Imp::GetPalette(IUnknownQIN** palette)
{
    if (!palette)
        return DDERR_INVALIDPARAMS;
    *palette = mPalette;
    // null is written first, so a surface with no palette hands back null along with the error.
    if (!mPalette)
        return DDERR_NOPALETTEATTACHED;
    mPalette->AddRef();
    return DD_OK;
}

HRESULT DirectDrawSurface7Imp::GetDDInterface(void** directDraw)
{
    if (!directDraw)
        return DDERR_INVALIDPARAMS;
    *directDraw = mOwner;
    // With no owner, the result is null and the call still succeeds.
    if (mOwner)
        mOwner->AddRef();
    return DD_OK;
}

void DirectDrawSurface7Imp::LogCenterBytesInSurface() const
{
    char text[16 * 4 + 1] = {};
    const std::uint8_t* centre = PixelAt(int(mDesc.dwWidth / 2), int(mDesc.dwHeight / 2));
    // Bytes from the centre pixel to the end of the block. At most 16 of them are logged, so the
    // read never passes the end.
    std::int64_t left = mPixels + std::int64_t(mDesc.lPitch) * mDesc.dwHeight - centre;
    int count = left < 16 ? int(left) : 16;
    int at = 0;
    for (int i = 0; i < count; ++i)
        at += std::snprintf(text + at, sizeof text - std::size_t(at), " %u", centre[i]);
    Qin_Log(QIN_LOG_DEBUG, "GTRACE - direct draw surface 0x%x - center %d bytes in DD surface:%s",
            static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(Wrapper())), count, text);
}
