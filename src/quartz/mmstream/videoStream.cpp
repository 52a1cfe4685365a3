/*
 * Video half of the multimedia stream. The stream reports the open movie's frame format and makes
 * samples that pair a DirectDraw surface with a rectangle in it. It creates a system-memory
 * surface when none is given, and creates a DirectDraw object first if it holds none. A sample's
 * Update locks its surface, turns the lock's description into a frame target, and asks the owning
 * multimedia stream's WriteFrame for the frame. The helpers check a surface's pixel format against
 * the three layouts frames are written in, and a rectangle against the surface's size.
 */
#include "quartz/mmstream/videoStream.h"

#include "common/guids.h"
#include "common/logging.h"
#include "ddraw/directDraw.h"
#include "quartz/mmstream/multiMediaStream.h"

namespace {

// Lock flag Update passes so the lock waits instead of failing while the surface is busy.
constexpr DWORD DDLOCK_WAIT = 0x1;
// The description GetFormat reports and MakeSurface requests: an offscreen plain surface in system
// memory.
constexpr DWORD kMovieSurfaceFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
constexpr DWORD kMovieSurfaceCaps = DDSCAPS_SYSTEMMEMORY | DDSCAPS_OFFSCREENPLAIN;

// The layouts frames are written in; false for any other surface format.
bool LayoutOf(const DDPIXELFORMAT& format, host::Movie::PixelLayout* layout)
{
    // Only RGB formats can take frames.
    if (!(format.dwFlags & DDPF_RGB))
        return false;
    // Masks left 0 mean the usual ones.
    auto masks = [&](DWORD red, DWORD green, DWORD blue) {
        return (format.dwRBitMask == red && format.dwGBitMask == green && format.dwBBitMask == blue) ||
               (format.dwRBitMask == 0 && format.dwGBitMask == 0 && format.dwBBitMask == 0);
    };
    // The layout is written even when false is returned; callers use it only on true.
    switch (format.dwRGBBitCount) {
    case 32:
        *layout = host::Movie::PixelLayout::Bgra32;
        // 32-bit needs masks 0xFF0000, 0xFF00, 0xFF for Bgra32; 24-bit needs the same masks for
        // Bgr24; 16-bit needs 0xF800, 0x7E0, 0x1F for Rgb565.
        return masks(0xFF0000, 0xFF00, 0xFF);
    case 24:
        *layout = host::Movie::PixelLayout::Bgr24;
        return masks(0xFF0000, 0xFF00, 0xFF);
    case 16:
        *layout = host::Movie::PixelLayout::Rgb565;
        return masks(0xF800, 0x7E0, 0x1F);
    default:
        return false;
    }
}

// The surface's description; the older record for a surface that takes
// only that (the first 104 bytes agree).
bool Describe(IDirectDrawSurface7QIN* surface, DDSURFACEDESC2* desc)
{
    *desc = {};
    // The newer record is tried first; a surface that rejects it is asked again with the older
    // size.
    desc->dwSize = kSurfaceDesc2Size;
    if (surface->GetSurfaceDesc(desc) >= 0)
        return true;
    *desc = {};
    desc->dwSize = kSurfaceDescSize;
    return surface->GetSurfaceDesc(desc) >= 0;
}

bool Inside(const RECT& rect, const DDSURFACEDESC2& desc)
{
    // Right and bottom are exclusive and must be inside the surface: on a 640x480 surface,
    // {0,0,640,480} passes and {0,0,641,480} fails; an empty rectangle fails.
    return rect.left >= 0 && rect.top >= 0 && rect.left < rect.right && rect.top < rect.bottom &&
           static_cast<DWORD>(rect.right) <= desc.dwWidth && static_cast<DWORD>(rect.bottom) <= desc.dwHeight;
}

RECT Whole(const DDSURFACEDESC2& desc)
{
    return {0, 0, static_cast<LONG>(desc.dwWidth), static_cast<LONG>(desc.dwHeight)};
}

int BytesPerPixel(host::Movie::PixelLayout layout)
{
    // Any other layout gives 2, which matches Rgb565.
    return layout == host::Movie::PixelLayout::Bgra32 ? 4 : layout == host::Movie::PixelLayout::Bgr24 ? 3 : 2;
}

} // namespace

// --- The stream ---------------------------------------------------------------------------------------------------

DirectDrawMediaStreamImp::DirectDrawMediaStreamImp(void* wrapper, AMMultiMediaStreamImp* owner,
                                                   IUnknownQIN* directDraw)
    : MediaStreamImp("DirectDrawMediaStreamImp", wrapper, owner, MSPID_PrimaryVideo), mDirectDraw(directDraw)
{
    // The stream holds its own reference, released in the destructor or replaced by SetDirectDraw.
    if (mDirectDraw)
        mDirectDraw->AddRef();
}

DirectDrawMediaStreamImp::~DirectDrawMediaStreamImp()
{
    if (mDirectDraw)
        mDirectDraw->Release();
}

HRESULT DirectDrawMediaStreamImp::QueryInterface(const IID* riid, void** object)
{
    if (AnswerAmong(riid, object, {&IID_IUnknown, &IID_IMediaStream, &IID_IDirectDrawMediaStream}))
        return S_OK;
    return object ? E_NOINTERFACE : E_POINTER;
}

HRESULT DirectDrawMediaStreamImp::GetFormat(DDSURFACEDESC2* current, IUnknownQIN** palette, DDSURFACEDESC2* desired,
                                            DWORD* flags)
{
    if (palette)
        *palette = nullptr;
    if (flags)
        *flags = 0;
    GraphMovie* movie = Owner() ? Owner()->Movie() : nullptr;
    if (!movie) {
        Qin_Log(QIN_LOG_WARNING, "IDirectDrawMediaStream::GetFormat before OpenFile");
        return E_UNEXPECTED;
    }
    if (!movie->HasVideo())
        return MS_E_NOSTREAM;
    // The record's size is the caller's: only the members below are ours.
    for (DDSURFACEDESC2* desc : {current, desired}) {
        if (!desc)
            continue;
        desc->dwFlags = kMovieSurfaceFlags;
        desc->dwHeight = static_cast<DWORD>(movie->Height());
        desc->dwWidth = static_cast<DWORD>(movie->Width());
        // Always 32-bit RGB with the masks LayoutOf maps to Bgra32, so a surface made from this
        // description passes CreateSample's format check.
        desc->ddpfPixelFormat = {sizeof(DDPIXELFORMAT), DDPF_RGB, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0};
        desc->ddsCaps.dwCaps = kMovieSurfaceCaps;
    }
    return S_OK;
}

HRESULT DirectDrawMediaStreamImp::GetDirectDraw(IUnknownQIN** directDraw)
{
    if (!directDraw)
        return E_POINTER;
    *directDraw = mDirectDraw;
    if (mDirectDraw)
        mDirectDraw->AddRef();
    return S_OK;
}

HRESULT DirectDrawMediaStreamImp::SetDirectDraw(IUnknownQIN* directDraw)
{
    if (directDraw == mDirectDraw)
        return S_OK;
    if (directDraw)
        directDraw->AddRef();
    if (mDirectDraw)
        mDirectDraw->Release();
    mDirectDraw = directDraw;
    return S_OK;
}

HRESULT DirectDrawMediaStreamImp::GetTimePerFrame(STREAM_TIME* time)
{
    if (!time)
        return E_POINTER;
    *time = 0;
    GraphMovie* movie = Owner() ? Owner()->Movie() : nullptr;
    if (!movie)
        return E_UNEXPECTED;
    *time = movie->TimePerFrame();
    return S_OK;
}

HRESULT DirectDrawMediaStreamImp::MakeSurface(IDirectDrawSurface7QIN** surface)
{
    // Called only from CreateSample, which has already checked that the owner and its movie exist.
    GraphMovie* movie = Owner()->Movie();
    if (!movie->HasVideo())
        return MS_E_NOSTREAM;
    if (!mDirectDraw) {
        void* made = nullptr;
        HRESULT created = Qin_DirectDrawCreate(nullptr, &made, nullptr);
        if (created < 0)
            return created;
        // The new object becomes the stream's own DirectDraw: kept for later samples, returned by
        // GetDirectDraw and released in the destructor.
        mDirectDraw = static_cast<IUnknownQIN*>(made);
    }
    void* answered = nullptr;
    HRESULT queried = Com_QueryInterface(mDirectDraw, &IID_IDirectDraw7, &answered);
    if (queried < 0 || !answered)
        return queried < 0 ? queried : E_NOINTERFACE;
    auto* directDraw = static_cast<IDirectDraw7QIN*>(answered);
    DDSURFACEDESC2 desc{};
    desc.dwSize = kSurfaceDesc2Size;
    // dwSize is set beforehand, because GetFormat fills only flags, size, pixel format and caps.
    GetFormat(&desc, nullptr, nullptr, nullptr);
    HRESULT result = directDraw->CreateSurface(&desc, surface, nullptr);
    directDraw->Release();
    return result;
}

HRESULT DirectDrawMediaStreamImp::CreateSample(IDirectDrawSurface7QIN* surface, const RECT* rect, DWORD flags,
                                               IDirectDrawStreamSampleQIN** sample)
{
    Qin_Log(QIN_LOG_DEBUG, "DirectDrawMediaStreamImp::CreateSample( pSurface = %p, pRect = %p, dwFlags = %s, "
                           "ppSample = %p )",
            static_cast<void*>(surface), static_cast<const void*>(rect), flags ? "DDSFF_PROGRESSIVERENDER" : "0",
            static_cast<void*>(sample));
    if (!sample)
        return E_POINTER;
    *sample = nullptr;
    if (!Owner() || !Owner()->Movie()) {
        Qin_Log(QIN_LOG_WARNING, "IDirectDrawMediaStream::CreateSample before OpenFile");
        return E_UNEXPECTED;
    }
    // A surface made here keeps only the sample's reference once the creation reference is
    // released at the end; if the sample is not made, the surface goes.
    IDirectDrawSurface7QIN* made = nullptr;
    if (!surface) {
        HRESULT result = MakeSurface(&made);
        if (result < 0)
            return result;
        surface = made;
    }
    DDSURFACEDESC2 desc;
    host::Movie::PixelLayout layout;
    HRESULT result = S_OK;
    if (!Describe(surface, &desc) || !LayoutOf(desc.ddpfPixelFormat, &layout)) {
        Qin_Log(QIN_LOG_WARNING, "IDirectDrawMediaStream::CreateSample: frames are written in 32-, 24- or 16-bit "
                                 "(5-6-5) RGB only");
        result = DDERR_INVALIDPIXELFORMAT;
    } else if (rect && !Inside(*rect, desc)) {
        Qin_Log(QIN_LOG_WARNING, "IDirectDrawMediaStream::CreateSample: the rectangle is not inside the surface");
        result = E_INVALIDARG;
    } else {
        // Without a rectangle, the sample takes the whole surface at its size now.
        auto* made = new DirectDrawStreamSample(this, surface, rect ? *rect : Whole(desc));
        if (made)
            *sample = made;
        else
            result = E_OUTOFMEMORY;
    }
    // This is the outer surface pointer, not the new sample.
    if (made)
        made->Release();
    return result;
}

HRESULT DirectDrawMediaStreamImp::AllocateSample(DWORD, IStreamSampleQIN** sample)
{
    if (!sample)
        return E_POINTER;
    IDirectDrawStreamSampleQIN* made = nullptr;
    // The flags are ignored; this is CreateSample with no surface and no rectangle, and its result
    // is passed through.
    HRESULT result = CreateSample(nullptr, nullptr, 0, &made);
    *sample = made;
    return result;
}

// --- The sample ---------------------------------------------------------------------------------------------------

DirectDrawStreamSampleImp::DirectDrawStreamSampleImp(void* wrapper, MediaStreamImp* stream,
                                                     IDirectDrawSurface7QIN* surface, const RECT& rect)
    : StreamSampleImp("DirectDrawStreamSampleImp", wrapper, stream), mSurface(surface), mRect(rect)
{
    // The sample holds the surface for as long as it lives.
    mSurface->AddRef();
}

DirectDrawStreamSampleImp::~DirectDrawStreamSampleImp()
{
    mSurface->Release();
}

HRESULT DirectDrawStreamSampleImp::QueryInterface(const IID* riid, void** object)
{
    if (AnswerAmong(riid, object, {&IID_IUnknown, &IID_IStreamSample, &IID_IDirectDrawStreamSample}))
        return S_OK;
    return object ? E_NOINTERFACE : E_POINTER;
}

HRESULT DirectDrawStreamSampleImp::Update(DWORD flags, HANDLE event, void* apc)
{
    // Only single, synchronous updates are done.
    if (event || apc || (flags & SSUPDATE_CONTINUOUS)) {
        Qin_Log(QIN_LOG_WARNING, "IDirectDrawStreamSample::Update: events, APCs and continuous updates are not "
                                 "offered");
        return E_INVALIDARG;
    }
    AMMultiMediaStreamImp* owner = Owner();
    if (!owner || !owner->Movie()) {
        Qin_Log(QIN_LOG_WARNING, "IDirectDrawStreamSample::Update without an open movie");
        return E_UNEXPECTED;
    }
    // The surface's memory is where Lock says it is now: it may have moved
    // since the last frame (a Flip).
    DDSURFACEDESC2 desc{};
    desc.dwSize = kSurfaceDesc2Size;
    HRESULT result = mSurface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr);
    if (result < 0) {
        Qin_Log(QIN_LOG_WARNING, "IDirectDrawStreamSample::Update: the surface cannot be locked (0x%08x)",
                static_cast<unsigned>(result));
        return result;
    }
    host::Movie::FrameTarget target;
    // The format and size are checked again against the lock, since the surface seen now may
    // differ from the one at creation.
    if (!LayoutOf(desc.ddpfPixelFormat, &target.layout) || !desc.lpSurface) {
        result = DDERR_INVALIDPIXELFORMAT;
    } else if (!Inside(mRect, desc)) {
        result = DDERR_INVALIDRECT;
    } else {
        target.rowBytes = desc.lPitch;
        target.width = mRect.right - mRect.left;
        target.height = mRect.bottom - mRect.top;
        // Points at the rectangle's top-left pixel: with pitch 2560 and the rectangle at left 10,
        // top 20 in Bgra32, that is 2560*20 + 10*4 = 51,240 bytes from the base.
        target.pixels = reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(desc.lpSurface)) +
                        std::ptrdiff_t(desc.lPitch) * mRect.top + mRect.left * BytesPerPixel(target.layout);
        LONGLONG start = 0;
        LONGLONG end = 0;
        // The last frame's start goes in as `previous`, so a clocked Update waits for a newer
        // frame; the times change only on S_OK.
        result = owner->WriteFrame(target, mFrameTime, &start, &end);
        if (result == S_OK) {
            mFrameTime = mStart = start;
            mEnd = end;
        }
    }
    // Every path after a successful Lock unlocks, error paths included.
    mSurface->Unlock(nullptr);
    // CompletionStatus reports what this records.
    mEnded = result == MS_S_ENDOFSTREAM;
    // The frame is in the surface already.
    return result == S_OK && (flags & SSUPDATE_ASYNC) ? MS_S_PENDING : result;
}

HRESULT DirectDrawStreamSampleImp::CompletionStatus(DWORD)
{
    // Updates finish before they return.
    return mEnded ? MS_S_ENDOFSTREAM : S_OK;
}

HRESULT DirectDrawStreamSampleImp::GetSurface(IDirectDrawSurface7QIN** surface, RECT* rect)
{
    if (surface) {
        mSurface->AddRef();
        *surface = mSurface;
    }
    if (rect)
        *rect = mRect;
    return S_OK;
}

HRESULT DirectDrawStreamSampleImp::SetRect(const RECT* rect)
{
    DDSURFACEDESC2 desc;
    // A surface that gives no description fails; a null rectangle selects the whole surface at its
    // current size.
    if (!Describe(mSurface, &desc))
        return DDERR_INVALIDOBJECT;
    if (!rect) {
        mRect = Whole(desc);
        return S_OK;
    }
    if (!Inside(*rect, desc))
        return E_INVALIDARG;
    mRect = *rect;
    return S_OK;
}
