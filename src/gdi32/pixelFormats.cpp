#include "gdi32/pixelFormats.h"

#include "common/fail.h"
#include "gdi32/deviceContexts.h"
#include "host/glcontext.h"
#include "host/pixelformat.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>

namespace {

std::mutex gCurrentPixelFormatLock;
std::optional<WindowPixelFormat> gCurrentPixelFormat;

// The host format a descriptor asks for, when the host can make it.
std::optional<WindowPixelFormat> CreatePixelFormat(const PIXELFORMATDESCRIPTOR& descriptor)
{
    if (descriptor.iPixelType != PFD_TYPE_RGBA)
        Qin_Log(QIN_LOG_WARNING, "CreatePixelFormat - specified PFD_TYPE_COLORINDEX as type!");
    if (descriptor.dwFlags & (PFD_NEED_PALETTE | PFD_NEED_SYSTEM_PALETTE))
        Qin_Log(QIN_LOG_WARNING, "CreatePixelFormat - needs palette - that's not handled atm!");
    DWORD flags = descriptor.dwFlags;
    // The host's drawables are the same in a window and full screen: the
    // display's state plays no part in the format.
    WindowPixelFormat format;
    format.stereo = (flags & PFD_STEREO) && !(flags & PFD_STEREO_DONTCARE);
    format.doubleBuffer = (flags & PFD_DOUBLEBUFFER) && !(flags & PFD_DOUBLEBUFFER_DONTCARE);
    format.colourBits = descriptor.cColorBits;
    if (!(flags & PFD_DEPTH_DONTCARE))
        format.depthBits = descriptor.cDepthBits == 15 ? 16 : descriptor.cDepthBits;
    format.stencilBits = descriptor.cStencilBits;
    // Alpha, accumulation and auxiliary buffers are not asked for. Contexts
    // draw into the view's own buffers, so double buffering is always there;
    // the host has no stereo drawables.
    if (format.stereo)
        return std::nullopt;
    host::PixelFormat::Attributes wanted;
    // Games put 32 here for 8-bit channels with alpha.
    wanted.colorBits = std::min(format.colourBits, 24);
    wanted.depthBits = std::max(format.depthBits, 0);
    wanted.stencilBits = format.stencilBits;
    wanted.profile = host::GLProfile::Legacy;
    if (!host::PixelFormat::Create(wanted))
        return std::nullopt;
    return format;
}

// The one format there is.
constexpr PIXELFORMATDESCRIPTOR kOnlyFormat = {
    sizeof(PIXELFORMATDESCRIPTOR),
    1,
    PFD_DOUBLEBUFFER | PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_SWAP_EXCHANGE | PFD_GENERIC_ACCELERATED,
    PFD_TYPE_RGBA,
    24,
    8, 16, 8, 8, 8, 0, 8, 24,
    64, 16, 16, 16, 16,
    24, 8, 4,
    0, 0, 0, 0, 0,
};

} // namespace

bool PixelFormats_Current(WindowPixelFormat* format)
{
    std::lock_guard<std::mutex> guard(gCurrentPixelFormatLock);
    if (!gCurrentPixelFormat)
        return false;
    *format = *gCurrentPixelFormat;
    return true;
}

int WINAPI Qin_ChoosePixelFormat(HDC hdc, const PIXELFORMATDESCRIPTOR* descriptor)
{
    if (!HDC_InUse(hdc) || !descriptor)
        return Qin_Fail(0, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "ChoosePixelFormat(%p): no such DC or no descriptor", hdc);
    if (!CreatePixelFormat(*descriptor))
        return Qin_Fail(0, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "ChoosePixelFormat: the host has no such pixel format");
    return 1;
}

BOOL WINAPI Qin_SetPixelFormat(HDC hdc, int format, const PIXELFORMATDESCRIPTOR* descriptor)
{
    if (!HDC_InUse(hdc) || !descriptor)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "SetPixelFormat(%p, %d): no such DC or no descriptor", hdc, format);
    std::optional<WindowPixelFormat> made = CreatePixelFormat(*descriptor);
    std::lock_guard<std::mutex> guard(gCurrentPixelFormatLock);
    gCurrentPixelFormat = made;
    if (!made)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "SetPixelFormat: the host has no such pixel format");
    return TRUE_;
}

int WINAPI Qin_GetPixelFormat(HDC hdc)
{
    if (!HDC_InUse(hdc))
        return Qin_Fail(0, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "GetPixelFormat(%p): no such DC", hdc);
    return 1;
}

int WINAPI Qin_DescribePixelFormat(HDC hdc, int format, UINT size, PIXELFORMATDESCRIPTOR* descriptor)
{
    if (hdc != HDC_GetScreenDC())
        return Qin_Fail(0, ERROR_INVALID_HANDLE, QIN_LOG_WARNING,
                        "DescribePixelFormat(%p): only the screen DC describes its format", hdc);
    if (format == 1 && descriptor)
        std::memcpy(descriptor, &kOnlyFormat, std::min<size_t>(size, sizeof(kOnlyFormat)));
    return 1;
}

BOOL WINAPI Qin_SwapBuffers(HDC hdc)
{
    if (!HDC_InUse(hdc))
        return Qin_Fail(FALSE_, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "SwapBuffers(%p): no such DC", hdc);
    // The frame is the DC's own: that of the context the calling thread
    // draws into the DC's view with.
    host::View* view = HDC_GetNSViewFromHDC(hdc);
    host::GLContext* context = host::GLContext::Current();
    if (!view || !context || context->AttachedView() != view)
        return Qin_Fail(FALSE_, ERROR_INVALID_HANDLE, QIN_LOG_WARNING,
                        "SwapBuffers(%p): no context of the calling thread draws for this DC", hdc);
    context->Present();
    return TRUE_;
}
