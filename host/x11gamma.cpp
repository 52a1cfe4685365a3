/*
 * Reads and sets the main display's gamma table through RandR on a connection of its own, loading
 * libXrandr only when first asked. Each public call takes gLock, gets the connection from
 * Connection, picks the CRTC with MainCrtc anew and checks its table size before ReadTable or
 * WriteTable. The first X11Gamma_Set that succeeds keeps the CRTC and its earlier table in gSaved,
 * gSavedCrtc and gSavedTable, which X11Gamma_Restore writes back once. Ramps hold 256 entries a
 * channel, and X11Gamma_Spread resamples them to and from the CRTC's own table size.
 */
#include "host/x11gamma.h"

#include "host/library.h"
#include "host/x11errors.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace host {
namespace {

// libXrandr, loaded on the first gamma call: most runs never set a ramp.
#define QIN_XRANDR_FUNCTIONS(F)     \
    F(XRRQueryExtension)            \
    F(XRRQueryVersion)              \
    F(XRRGetScreenResourcesCurrent) \
    F(XRRFreeScreenResources)       \
    F(XRRGetOutputPrimary)          \
    F(XRRGetOutputInfo)             \
    F(XRRFreeOutputInfo)            \
    F(XRRGetCrtcInfo)               \
    F(XRRFreeCrtcInfo)              \
    F(XRRGetCrtcGammaSize)          \
    F(XRRGetCrtcGamma)              \
    F(XRRAllocGamma)                \
    F(XRRSetCrtcGamma)              \
    F(XRRFreeGamma)

// One pointer per listed RandR function, each typed by decltype from the declaration in Xrandr.h,
// so a resolved symbol is called with the header's exact signature.
struct Xrandr {
#define QIN_DECLARE_XRANDR(name) decltype(&::name) name = nullptr;
    QIN_XRANDR_FUNCTIONS(QIN_DECLARE_XRANDR)
#undef QIN_DECLARE_XRANDR
    bool complete = false;
};

const Xrandr& Functions()
{
    // Built once, on the first call, by a function-local static; later calls get the same table
    // without loading again.
    static const Xrandr sLoaded = [] {
        Xrandr table;
        void* library = OpenLibrary(QIN_SONAME_XRANDR);
        bool complete = library != nullptr;
// ResolveFunction runs first, so every name is resolved even after one has failed; complete stays
// true only when the library opened and every name resolved.
#define QIN_LOAD_XRANDR(name) complete = ResolveFunction(library, #name, table.name) && complete;
        QIN_XRANDR_FUNCTIONS(QIN_LOAD_XRANDR)
#undef QIN_LOAD_XRANDR
        table.complete = complete;
        return table;
    }();
    return sLoaded;
}

// A connection of our own, used under the lock only: SDL's is served by
// its own threads. Opened on the first call, kept for the process.
std::mutex gLock;
::Display* gDisplay = nullptr;
// Set before any check, so a failed open is not retried: later calls get the null gDisplay.
bool gOpened = false;
// The table the CRTC had before our first change.
bool gSaved = false;
RRCrtc gSavedCrtc = 0;
// 3 × size entries for the size gSavedCrtc had when it was read; X11Gamma_Restore derives the size
// back as gSavedTable.size() / 3.
std::vector<unsigned short> gSavedTable; // red, then green, then blue

::Display* Connection()
{
    if (gOpened)
        return gDisplay;
    // Marked opened up front, so neither the missing library nor a refused connection is tried
    // again.
    gOpened = true;
    const Xrandr& xrr = Functions();
    int event = 0, error = 0, major = 0, minor = 0;
    if (!xrr.complete)
        return nullptr;
    ::Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    // Requests on this connection that the server refuses are the gamma
    // route's refusals, never the end of the process.
    X11_NoteErrorsOf(display);
    // RandR 1.3 is required: XRRGetScreenResourcesCurrent and XRRGetOutputPrimary come with that
    // version.
    if (!xrr.XRRQueryExtension(display, &event, &error) || !xrr.XRRQueryVersion(display, &major, &minor) ||
        major < 1 || (major == 1 && minor < 3)) {
        // Error noting is turned off before the connection closes, so nothing is noted for a
        // display that no longer exists.
        X11_NoteErrorsOf(nullptr);
        XCloseDisplay(display);
        return nullptr;
    }
    gDisplay = display;
    return gDisplay;
}

// The main display's CRTC: the primary output's, else the first one that
// shows a picture; 0 when there is none.
RRCrtc MainCrtc(::Display* display)
{
    const Xrandr& xrr = Functions();
    Window root = DefaultRootWindow(display);
    XRRScreenResources* resources = xrr.XRRGetScreenResourcesCurrent(display, root);
    if (!resources)
        return 0;
    RRCrtc crtc = 0;
    // The primary output can be set yet have no CRTC (crtc 0); then the loop below still runs.
    if (RROutput primary = xrr.XRRGetOutputPrimary(display, root)) {
        if (XRROutputInfo* output = xrr.XRRGetOutputInfo(display, resources, primary)) {
            crtc = output->crtc;
            xrr.XRRFreeOutputInfo(output);
        }
    }
    // Stops at the first CRTC whose mode is not None, that is, one that shows a picture.
    for (int i = 0; !crtc && i < resources->ncrtc; ++i) {
        if (XRRCrtcInfo* info = xrr.XRRGetCrtcInfo(display, resources, resources->crtcs[i])) {
            if (info->mode != None)
                crtc = resources->crtcs[i];
            xrr.XRRFreeCrtcInfo(info);
        }
    }
    xrr.XRRFreeScreenResources(resources);
    return crtc;
}

// The CRTC's table size; 0 without a table worth a ramp.
int TableSize(::Display* display, RRCrtc crtc)
{
    int size = crtc ? Functions().XRRGetCrtcGammaSize(display, crtc) : 0;
    // Tables of 0 or 1 entries count as none, which also keeps X11Gamma_Spread from dividing by
    // size - 1 = 0.
    return size >= 2 ? size : 0;
}

bool WriteTable(::Display* display, RRCrtc crtc, const unsigned short* table, int size)
{
    const Xrandr& xrr = Functions();
    XRRCrtcGamma* gamma = xrr.XRRAllocGamma(size);
    if (!gamma)
        return false;
    unsigned short* channels[3] = {gamma->red, gamma->green, gamma->blue};
    for (int channel = 0; channel < 3; ++channel)
        std::copy_n(table + channel * size, size, channels[channel]);
    // Clears any error noted earlier, so the check after XSync sees only this request's answer.
    X11_TakeNotedError(display);
    xrr.XRRSetCrtcGamma(display, crtc, gamma);
    // XSync waits for the server's reply, so a refusal of XRRSetCrtcGamma is noted before the
    // second X11_TakeNotedError.
    XSync(display, False);
    xrr.XRRFreeGamma(gamma);
    return !X11_TakeNotedError(display);
}

// The table as `size` entries a channel, red, then green, then blue.
bool ReadTable(::Display* display, RRCrtc crtc, int size, std::vector<unsigned short>* table)
{
    const Xrandr& xrr = Functions();
    XRRCrtcGamma* gamma = xrr.XRRGetCrtcGamma(display, crtc);
    if (!gamma)
        return false;
    // A table whose size differs from the one TableSize gave is rejected, and *table is left as it
    // was.
    bool whole = gamma->size == size;
    if (whole) {
        table->resize(std::size_t(size) * 3);
        const unsigned short* channels[3] = {gamma->red, gamma->green, gamma->blue};
        for (int channel = 0; channel < 3; ++channel)
            std::copy_n(channels[channel], size, table->data() + channel * size);
    }
    xrr.XRRFreeGamma(gamma);
    return whole;
}

} // namespace

bool X11Gamma_Available()
{
    std::lock_guard<std::mutex> guard(gLock);
    ::Display* display = Connection();
    return display && TableSize(display, MainCrtc(display)) > 0;
}

bool X11Gamma_Set(const GammaRamp& ramp)
{
    std::lock_guard<std::mutex> guard(gLock);
    ::Display* display = Connection();
    RRCrtc crtc = display ? MainCrtc(display) : 0;
    int size = display ? TableSize(display, crtc) : 0;
    if (!size)
        return false;
    std::vector<unsigned short> before;
    // Only the first change reads the earlier table; once gSaved is set, later ramps leave the
    // saved table alone.
    if (!gSaved && !ReadTable(display, crtc, size, &before))
        return false;
    std::vector<unsigned short> table(std::size_t(size) * 3);
    for (int channel = 0; channel < 3; ++channel)
        X11Gamma_Spread(ramp[channel], 256, table.data() + channel * size, size);
    if (!WriteTable(display, crtc, table.data(), size))
        return false;
    // The earlier table is kept only after a write that succeeded, so a refused first change
    // leaves nothing saved, and the next Set reads the table again.
    if (!gSaved) {
        gSaved = true;
        gSavedCrtc = crtc;
        gSavedTable = std::move(before);
    }
    return true;
}

bool X11Gamma_Get(GammaRamp* ramp)
{
    std::lock_guard<std::mutex> guard(gLock);
    ::Display* display = Connection();
    RRCrtc crtc = display ? MainCrtc(display) : 0;
    int size = display ? TableSize(display, crtc) : 0;
    std::vector<unsigned short> table;
    if (!size || !ReadTable(display, crtc, size, &table))
        return false;
    for (int channel = 0; channel < 3; ++channel)
        X11Gamma_Spread(table.data() + channel * size, size, (*ramp)[channel], 256);
    return true;
}

void X11Gamma_Spread(const unsigned short* from, int count, unsigned short* to, int size)
{
    for (int i = 0; i < size; ++i) {
        // Position in `from` for entry i; the last entry lands on count - 1 exactly. With count
        // 256 and size 1024, i = 1 gives at ≈ 0.249, a quarter of the way from from[0] to from[1].
        double at = double(i) * (count - 1) / (size - 1);
        int below = int(at);
        // At the last position `below` is count - 1, so `above` stays there and never reads past
        // the end.
        int above = below + 1 < count ? below + 1 : below;
        double value = from[below] + (at - below) * (from[above] - from[below]);
        // When count equals size, `at` is i exactly and each entry comes through unchanged.
        to[i] = static_cast<unsigned short>(std::lround(value));
    }
}

void X11Gamma_Restore()
{
    // The process is ending, perhaps while another thread sets a ramp.
    std::unique_lock<std::mutex> guard(gLock, std::try_to_lock);
    // When another thread holds the lock, or nothing was saved, nothing is restored.
    if (!guard.owns_lock() || !gSaved || !gDisplay)
        return;
    WriteTable(gDisplay, gSavedCrtc, gSavedTable.data(), int(gSavedTable.size() / 3));
    // Cleared whatever WriteTable returned, so the saved table is written at most once.
    gSaved = false;
}

} // namespace host
