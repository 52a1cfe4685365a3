/*
 * Keeps opengl32's rendering contexts in a handle map guarded by one lock; each context owns a
 * host GL context, its resolved function table and a block of announced strings. wglCreateContext
 * builds the host context from the DC's window and the current pixel format, reads it while it is
 * briefly current without a surface, and then registers it under a fresh handle. wglMakeCurrent
 * and wglDeleteContext take the same lock and refuse a context another thread owns. They switch
 * tCurrentOpenGLContext and tOpenGLEntries together, so adapters call through the right table. The
 * rest read the current context, forward to other calls, or fail with ERROR_CALL_NOT_IMPLEMENTED.
 */
#include "opengl32/wgl.h"

#include "common/comobject.h"
#include "common/fail.h"
#include "gdi32/deviceCapabilities.h"
#include "gdi32/deviceContexts.h"
#include "gdi32/pixelFormats.h"
#include "host/glcontext.h"
#include "host/pixelformat.h"
#include "kernel32/loader/dll.h"
#include "opengl32/glContexts.h"
#include "user32/windows/window.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

// The thread's current context, read without the lock. wglMakeCurrent and LeaveCurrent set it
// together with tOpenGLEntries.
__thread OpenGLContext* tCurrentOpenGLContext = nullptr;

namespace {

// The bit wglSwapLayerBuffers tests to forward to SwapBuffers.
constexpr UINT WGL_SWAP_MAIN_PLANE = 1;
// Set when the DC has no window, no pixel format is set, or the host context cannot be made or
// read.
constexpr DWORD ERROR_INVALID_PIXEL_FORMAT = 2000;

// The live contexts by handle. Handles count up and are never used again,
// so a deleted context's handle stays refused.
std::mutex gContextsLock;
// The map owns each context, so erasing an entry destroys it.
std::map<DWORD, std::unique_ptr<OpenGLContext>> gContexts;
// Handles run 0x10000, 0x10004, 0x10008 and so on, and the DWORD itself becomes the HGLRC pointer
// value.
DWORD gNextHandle = 0x00010000;

// The thread's mark as a context's owner; leaving the thread gives up its
// context, which another thread may then make current or delete.
struct ThreadMark {
    // Runs at thread exit under the lock, so a context left current there loses its owner and
    // passes the owner checks of other threads.
    ~ThreadMark()
    {
        std::lock_guard<std::mutex> guard(gContextsLock);
        if (tCurrentOpenGLContext)
            tCurrentOpenGLContext->owner = nullptr;
        tCurrentOpenGLContext = nullptr;
    }
};
// Each thread has its own instance, so its destructor fires when that thread exits and its address
// tells threads apart.
thread_local ThreadMark tThreadMark;

// Live threads have distinct ThreadMark addresses, which is what OpenGLContext::owner compares.
const void* ThisThread()
{
    return &tThreadMark;
}

// The context behind a handle; the lock must be held.
OpenGLContext* Find(HGLRC handle)
{
    // Truncates the pointer back to the DWORD key, reversing the cast in wglCreateContext. A null
    // or unknown handle finds nothing.
    auto found = gContexts.find(DWORD(reinterpret_cast<std::uintptr_t>(handle)));
    return found == gContexts.end() ? nullptr : found->second.get();
}

// The calling thread ends up with no context; the lock must be held.
void LeaveCurrent()
{
    OpenGLContext* current = tCurrentOpenGLContext;
    if (!current)
        return;
    current->owner = nullptr;
    // Clears the host's current context only if it is this one, so a host context made current by
    // other means stays current.
    if (host::GLContext::Current() == current->host.get())
        host::GLContext::ClearCurrent();
    tCurrentOpenGLContext = nullptr;
    // Adapters then call the no-context table, whose functions answer 0.
    tOpenGLEntries = kOpenGLWithoutContext;
}

// A text below 2 GB, made once and kept for the run.
const char* LowText(const char* text)
{
    // The size includes the terminator, so the copy stays NUL-terminated.
    size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(Com_Allocate(size, false));
    // Null is returned as it is when allocation fails.
    if (copy)
        std::memcpy(copy, text, size);
    return copy;
}

// Reads what the new context offers and resolves its functions, with the
// context current on the calling thread without a surface.
bool ReadContext(OpenGLContext& context)
{
    using GetString = const char* (*)(std::uint32_t);
    // Looked up directly because the context's table is not resolved yet.
    auto getString = reinterpret_cast<GetString>(context.host->ProcAddress("glGetString"));
    if (!getString)
        return false;
    // Null from glGetString becomes an empty string.
    auto text = [&](std::uint32_t name) {
        const char* value = getString(name);
        return std::string(value ? value : "");
    };
    std::string version = text(GL_VERSION);
    // The parsed number decides which functions resolve; for example, host text "2.1 Metal" gives
    // 21.
    OpenGLHostOffer offer{OpenGL_ParseVersion(version), text(GL_EXTENSIONS)};
    // Must come before OpenGL_ServedExtensions, which reads table.served.
    OpenGL_Resolve(*context.host, offer, &context.functions);
    // context.strings keeps this order: vendor, renderer, version, shading language, extensions.
    std::string strings[5] = {text(GL_VENDOR), text(GL_RENDERER), OpenGL_ServedVersion(version),
                              OpenGL_ServedShadingLanguageVersion(text(GL_SHADING_LANGUAGE_VERSION)),
                              OpenGL_ServedExtensions(offer.extensions, context.functions)};
    // For example, strings of 5, 8, 3, 4 and 0 characters need 6+9+4+5+1 = 25 bytes.
    size_t total = 0;
    for (const std::string& string : strings)
        total += string.size() + 1;
    char* block = static_cast<char*>(Com_Allocate(total, false));
    if (!block)
        return false;
    // Stored before filling, so the destructor frees the block.
    context.stringBlock = block;
    for (int i = 0; i < 5; ++i) {
        std::memcpy(block, strings[i].c_str(), strings[i].size() + 1);
        context.strings[i] = block;
        block += strings[i].size() + 1;
    }
    return true;
}

} // namespace

// Frees each mapped buffer's shadow and the string block; the other members go with their own
// destructors.
OpenGLContext::~OpenGLContext()
{
    for (auto& [key, buffer] : mapped)
        Com_Free(buffer.shadow);
    Com_Free(stringBlock);
}

HGLRC WINAPI Qin_wglCreateContext(HDC hdc)
{
    // Checks run in this order: DC, window, pixel format, host context. Each failure returns null
    // with its own error.
    if (!HDC_InUse(hdc))
        return Qin_Fail<HGLRC>(nullptr, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "wglCreateContext(%p): no such DC", hdc);
    host::View* view = HDC_GetNSViewFromHDC(hdc);
    WindowRef window = view ? Window_FromView(view) : WindowRef();
    if (!window)
        return Qin_Fail<HGLRC>(nullptr, ERROR_INVALID_PIXEL_FORMAT, QIN_LOG_WARNING,
                               "wglCreateContext(%p): the DC draws for no window", hdc);
    WindowPixelFormat pixelFormat;
    if (!PixelFormats_Current(&pixelFormat))
        return Qin_Fail<HGLRC>(nullptr, ERROR_INVALID_PIXEL_FORMAT, QIN_LOG_WARNING,
                               "wglCreateContext(%p): no pixel format set", hdc);
    host::PixelFormat::Attributes wanted;
    // For example, 32 colour bits ask for 24, and a depth of -1 asks for 0.
    wanted.colorBits = std::min(pixelFormat.colourBits, 24);
    wanted.depthBits = std::max(pixelFormat.depthBits, 0);
    wanted.stencilBits = pixelFormat.stencilBits;
    wanted.profile = host::GLProfile::Legacy;
    std::unique_ptr<host::PixelFormat> format = host::PixelFormat::Create(wanted);
    std::string error;
    auto context = std::make_unique<OpenGLContext>();
    // A null format skips Create and fails the same way, with an empty error text.
    context->host = format ? host::GLContext::Create(*format, nullptr, &error) : nullptr;
    if (!context->host)
        return Qin_Fail<HGLRC>(nullptr, ERROR_INVALID_PIXEL_FORMAT, QIN_LOG_ERROR,
                               "wglCreateContext(%p): the host makes no context: %s", hdc, error.c_str());
    // Later calls look the window up again by this handle, so a destroyed window is noticed.
    context->window = window->Handle();

    // What the thread has current stays so.
    host::GLContext::Binding saved = host::GLContext::CurrentBinding();
    // ReadContext runs only if the context became current.
    bool read = context->host->MakeCurrentWithoutSurface() && ReadContext(*context);
    // Runs on success and failure alike, before either return.
    host::GLContext::Restore(saved);
    if (!read)
        return Qin_Fail<HGLRC>(nullptr, ERROR_INVALID_PIXEL_FORMAT, QIN_LOG_ERROR,
                               "wglCreateContext(%p): the new context cannot be read", hdc);

    // The lock is taken only to register; the costly work above ran outside it.
    std::lock_guard<std::mutex> guard(gContextsLock);
    DWORD handle = gNextHandle;
    gNextHandle += 4;
    context->handle = handle;
    // The map takes ownership, and `context` is empty from here on.
    gContexts.emplace(handle, std::move(context));
    Qin_Log(QIN_LOG_DEBUG, "wglCreateContext(%p) = %#x", hdc, unsigned(handle));
    return reinterpret_cast<HGLRC>(std::uintptr_t(handle));
}

BOOL WINAPI Qin_wglMakeCurrent(HDC hdc, HGLRC handle)
{
    std::lock_guard<std::mutex> guard(gContextsLock);
    // A null handle leaves any current context whatever hdc is, and succeeds even when nothing was
    // current.
    if (!handle) {
        LeaveCurrent();
        return TRUE_;
    }
    OpenGLContext* context = Find(handle);
    if (!context)
        return Qin_Fail(FALSE_, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "wglMakeCurrent(%p, %p): no such context",
                        hdc, handle);
    // A null owner means no thread has the context current; the owning thread may make it current
    // again.
    if (context->owner && context->owner != ThisThread())
        return Qin_Fail(FALSE_, ERROR_BUSY, QIN_LOG_WARNING,
                        "wglMakeCurrent(%p, %p): the context is current on another thread", hdc, handle);
    // The context is checked before the DC, so a bad context is reported first.
    if (!HDC_InUse(hdc))
        return Qin_Fail(FALSE_, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "wglMakeCurrent(%p, %p): no such DC", hdc,
                        handle);
    // Already current here and the host agrees, so nothing changes.
    if (context == tCurrentOpenGLContext && host::GLContext::Current() == context->host.get())
        return TRUE_;
    // The context draws for the window it was made for, whatever the DC.
    WindowRef window = Window_Get(context->window);
    host::View* view = window ? window->View() : nullptr;
    if (!view)
        return Qin_Fail(FALSE_, ERROR_INVALID_HANDLE, QIN_LOG_WARNING,
                        "wglMakeCurrent(%p, %p): the context's window is gone", hdc, handle);
    // The previous context is given up first. If the host then refuses both ways, the thread is
    // left with no context.
    LeaveCurrent();
    // The host lets a window's drawable be current on one thread at a
    // time; a second thread's context (a loading thread's, typically) is
    // current without it and draws into no window.
    if (!context->host->MakeCurrent(*view)) {
        Qin_Log(QIN_LOG_WARNING, "wglMakeCurrent(%p, %p): the window's drawable is current on another thread; "
                "the context draws into no window here", hdc, handle);
        if (!context->host->MakeCurrentWithoutSurface())
            return Qin_Fail(FALSE_, ERROR_BUSY, QIN_LOG_ERROR, "wglMakeCurrent(%p, %p): the host refuses the context",
                            hdc, handle);
    }
    // Set only after the host accepted, so tOpenGLEntries points at this context's table.
    context->owner = ThisThread();
    tCurrentOpenGLContext = context;
    tOpenGLEntries = context->functions.entries.data();
    return TRUE_;
}

BOOL WINAPI Qin_wglDeleteContext(HGLRC handle)
{
    // Holds the context past the lock, so its destructor runs after unlocking, at return.
    std::unique_ptr<OpenGLContext> deleted;
    {
        std::lock_guard<std::mutex> guard(gContextsLock);
        OpenGLContext* context = Find(handle);
        if (!context)
            return Qin_Fail(FALSE_, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "wglDeleteContext(%p): no such context",
                            handle);
        if (context->owner && context->owner != ThisThread())
            return Qin_Fail(FALSE_, ERROR_BUSY, QIN_LOG_WARNING,
                            "wglDeleteContext(%p): the context is current on another thread", handle);
        // Deleting the thread's own current context leaves it first.
        if (context == tCurrentOpenGLContext)
            LeaveCurrent();
        // Looked up again to move the owning pointer out before the entry is erased.
        auto found = gContexts.find(context->handle);
        deleted = std::move(found->second);
        gContexts.erase(found);
    }
    Qin_Log(QIN_LOG_DEBUG, "wglDeleteContext(%p)", handle);
    return TRUE_;
}

HGLRC WINAPI Qin_wglGetCurrentContext()
{
    // No lock is needed, since only this thread writes its thread-local.
    OpenGLContext* context = tCurrentOpenGLContext;
    return context ? reinterpret_cast<HGLRC>(std::uintptr_t(context->handle)) : nullptr;
}

HDC WINAPI Qin_wglGetCurrentDC()
{
    OpenGLContext* context = tCurrentOpenGLContext;
    // The DC comes from the context's window, not the DC given to wglMakeCurrent. The result is
    // null with no context, a gone window or no view.
    WindowRef window = context ? Window_Get(context->window) : WindowRef();
    host::View* view = window ? window->View() : nullptr;
    return view ? HDC_GetHDCFromNSView(view) : nullptr;
}

void* WINAPI Qin_wglGetProcAddress(LPCSTR name)
{
    if (!name || !*name)
        return Qin_Fail<void*>(nullptr, ERROR_PROC_NOT_FOUND, QIN_LOG_WARNING, "wglGetProcAddress: no name");
    // Logs and returns null without setting an error.
    if (!gOpenGLDLLHandle) {
        Qin_Log(QIN_LOG_ERROR, "Qin_wglGetProcAddress( '%s' ) returns NULL!", name);
        return nullptr;
    }
    void* function = Qin_GetProcAddress(gOpenGLDLLHandle, name);
    // A function the current context's host lacks is answered as absent,
    // as the strings leave out what it belongs to.
    int index = function ? OpenGL_FunctionIndex(name) : -1;
    // With no current context, the export is returned even if a later context will not serve it.
    OpenGLContext* context = tCurrentOpenGLContext;
    // Names that are not exported OpenGL functions (index -1), such as wgl functions, pass
    // through.
    if (index >= 0 && context && !context->functions.served[index])
        return Qin_Fail<void*>(nullptr, ERROR_PROC_NOT_FOUND, QIN_LOG_WARNING,
                               "wglGetProcAddress('%s'): the host does not offer it", name);
    return function;
}

const char* WINAPI Qin_wglGetExtensionsStringEXT()
{
    // Made once on first call and kept; every call returns the same pointer.
    static const char* const served = LowText("WGL_ARB_extensions_string WGL_EXT_extensions_string WGL_EXT_swap_control");
    return served;
}

const char* WINAPI Qin_wglGetExtensionsStringARB(HDC)
{
    // The DC is ignored.
    return Qin_wglGetExtensionsStringEXT();
}

BOOL WINAPI Qin_wglSwapIntervalEXT(int interval)
{
    OpenGLContext* context = tCurrentOpenGLContext;
    // Tested before the context, so a negative interval without a context reports
    // ERROR_INVALID_DATA.
    if (interval < 0)
        return Qin_Fail(FALSE_, ERROR_INVALID_DATA, QIN_LOG_WARNING, "wglSwapIntervalEXT(%d): negative", interval);
    if (!context)
        return Qin_Fail(FALSE_, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "wglSwapIntervalEXT(%d): no current context",
                        interval);
    if (!context->host->SetSwapInterval(interval))
        return Qin_Fail(FALSE_, ERROR_INVALID_DATA, QIN_LOG_WARNING, "wglSwapIntervalEXT(%d): the host refuses",
                        interval);
    // Stored only after the host accepts, so wglGetSwapIntervalEXT reports the last accepted
    // value.
    context->swapInterval = interval;
    return TRUE_;
}

int WINAPI Qin_wglGetSwapIntervalEXT()
{
    OpenGLContext* context = tCurrentOpenGLContext;
    // Answers 0 with ERROR_INVALID_HANDLE when no context is current.
    if (!context)
        return Qin_Fail(0, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "wglGetSwapIntervalEXT: no current context");
    return context->swapInterval;
}

BOOL WINAPI Qin_wglSetDeviceGammaRamp3DFX(HDC hdc, const void* ramp)
{
    // Forwards the ramp unchanged.
    return Qin_SetDeviceGammaRamp(hdc, ramp);
}

BOOL WINAPI Qin_wglGetDeviceGammaRamp3DFX(HDC hdc, void* ramp)
{
    return Qin_GetDeviceGammaRamp(hdc, ramp);
}

BOOL WINAPI Qin_wglCopyContext(HGLRC source, HGLRC destination, UINT mask)
{
    std::lock_guard<std::mutex> guard(gContextsLock);
    // Both handles are checked under the lock, so a bad handle reports ERROR_INVALID_HANDLE rather
    // than ERROR_CALL_NOT_IMPLEMENTED.
    if (!Find(source) || !Find(destination))
        return Qin_Fail(FALSE_, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "wglCopyContext(%p, %p): no such context",
                        source, destination);
    // Even two valid contexts fail.
    return Qin_Fail(FALSE_, ERROR_CALL_NOT_IMPLEMENTED, QIN_LOG_WARNING,
                    "wglCopyContext(%p, %p, %#x): contexts copy no state", source, destination, mask);
}

BOOL WINAPI Qin_wglShareLists(HGLRC first, HGLRC second)
{
    std::lock_guard<std::mutex> guard(gContextsLock);
    // Both handles are checked first, as in wglCopyContext.
    if (!Find(first) || !Find(second))
        return Qin_Fail(FALSE_, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "wglShareLists(%p, %p): no such context", first,
                        second);
    return Qin_Fail(FALSE_, ERROR_CALL_NOT_IMPLEMENTED, QIN_LOG_WARNING,
                    "wglShareLists(%p, %p): contexts share no objects", first, second);
}

BOOL WINAPI Qin_wglUseFontOutlinesA(HDC hdc, DWORD first, DWORD count, DWORD listBase, float, float, int, void*)
{
    // The arguments are used only for the log.
    return Qin_Fail(FALSE_, ERROR_CALL_NOT_IMPLEMENTED, QIN_LOG_WARNING,
                    "wglUseFontOutlinesA(%p, %u, %u, %u): no outline lists are made", hdc, first, count, listBase);
}

HGLRC WINAPI Qin_wglCreateLayerContext(HDC hdc, int plane)
{
    return Qin_Fail<HGLRC>(nullptr, ERROR_CALL_NOT_IMPLEMENTED, QIN_LOG_WARNING,
                           "wglCreateLayerContext(%p, %d): there are no layer planes", hdc, plane);
}

BOOL WINAPI Qin_wglDescribeLayerPlane(HDC hdc, int, int plane, UINT, void*)
{
    return Qin_Fail(FALSE_, ERROR_CALL_NOT_IMPLEMENTED, QIN_LOG_WARNING,
                    "wglDescribeLayerPlane(%p, plane %d): there are no layer planes", hdc, plane);
}

int WINAPI Qin_wglGetLayerPaletteEntries(HDC, int, int, int, COLORREF*)
{
    // Answers 0 entries and sets no error.
    return 0;
}

int WINAPI Qin_wglSetLayerPaletteEntries(HDC, int, int, int, const COLORREF*)
{
    return 0;
}

BOOL WINAPI Qin_wglRealizeLayerPalette(HDC, int, BOOL)
{
    // Answers FALSE and sets no error.
    return FALSE_;
}

BOOL WINAPI Qin_wglSwapLayerBuffers(HDC hdc, UINT planes)
{
    // The main plane is the window's own: this is SwapBuffers.
    if (planes & WGL_SWAP_MAIN_PLANE)
        return Qin_SwapBuffers(hdc);
    // Plane masks without the main-plane bit, such as 2, fail.
    return Qin_Fail(FALSE_, ERROR_CALL_NOT_IMPLEMENTED, QIN_LOG_WARNING,
                    "wglSwapLayerBuffers(%p, %#x): there are no layer planes", hdc, planes);
}
