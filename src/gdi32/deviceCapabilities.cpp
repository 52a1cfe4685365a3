/*
 * Answers GetDeviceCaps from the main display's current mode, replacing missing values with fixed
 * ones, and turns pixel sizes into millimetres through the host's pixel density. The gamma ramp
 * functions copy a whole host::GammaRamp between the game's buffer and the host display. Every
 * entry point first checks that the handle names a DC in use, and fails otherwise.
 */
#include "gdi32/deviceCapabilities.h"

#include "common/fail.h"
#include "gdi32/deviceContexts.h"
#include "host/display.h"
#include "host/window.h"

#include <cstring>
#include <mutex>

namespace {

// Used both when the host reports no mode at all and when its mode has a refresh rate of 0.
constexpr int kDefaultRefreshRate = 75;
// What Windows assumes of a display that does not say.
constexpr float kDefaultDotsPerInch = 96;
constexpr float kMillimetresPerInch = 25.4f;
constexpr int kRasterCapabilities = 0x3A89;

// The host's current mode, with 1024×768, 32 bits and 75 Hz standing in when the host has none,
// and each zero rate or depth replaced.
host::DisplayMode CurrentMode()
{
    host::DisplayMode mode;
    if (!host::Display::Main().CurrentMode(&mode))
        mode = {1024, 768, 32, kDefaultRefreshRate};
    if (mode.refreshRate == 0)
        mode.refreshRate = kDefaultRefreshRate;
    // Layouts without a number of their own count as 32 bits.
    if (mode.bitsPerPixel == 0)
        mode.bitsPerPixel = 32;
    return mode;
}

struct PhysicalSize {
    float width;
    float height;
};

// The display's size in millimetres, read once.
PhysicalSize SizeInMillimetres(const host::DisplayMode& mode)
{
    // Computed on the first call from that call's mode; later calls return the same size even
    // after the mode changes.
    static std::once_flag once;
    static PhysicalSize size;
    std::call_once(once, [&] {
        float across = kDefaultDotsPerInch, down = kDefaultDotsPerInch;
        if (!host::Display::Main().PixelDensity(&across, &down))
            across = down = kDefaultDotsPerInch;
        // For example, 1024 pixels across at 96 dots per inch gives 1024 / 96 × 25.4 ≈ 270.9 mm.
        size = {mode.width / across * kMillimetresPerInch, mode.height / down * kMillimetresPerInch};
    });
    return size;
}

// HORZSIZE and VERTSIZE: the whole screen for the screen DC, the view's
// share of it for a window's DC, 0 for a DC without a view.
int PhysicalExtent(HDC hdc, bool across, const host::DisplayMode& mode)
{
    PhysicalSize size = SizeInMillimetres(mode);
    float screen = across ? size.width : size.height;
    if (hdc == HDC_GetScreenDC())
        return int(screen);
    host::View* view = HDC_GetNSViewFromHDC(hdc);
    int pixels = across ? mode.width : mode.height;
    // A mode of zero width or height would divide by zero below, so it answers 0 like a DC without
    // a view.
    if (!view || pixels <= 0)
        return 0;
    host::Size frame = view->GetSize();
    // Scales the screen's millimetres by the view's share of its pixels: a 512-pixel-wide view on
    // that 1024-pixel, 270.9 mm screen gives 135.
    return int((across ? frame.width : frame.height) * screen / pixels);
}

} // namespace

int WINAPI Qin_GetDeviceCaps(HDC hdc, int index)
{
    if (!HDC_InUse(hdc))
        return Qin_Fail(0, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "GetDeviceCaps(%p, %d): no such DC", hdc, index);
    host::DisplayMode mode = CurrentMode();
    switch (index) {
    case HORZSIZE: return PhysicalExtent(hdc, true, mode);
    case VERTSIZE: return PhysicalExtent(hdc, false, mode);
    case HORZRES: return mode.width;
    case VERTRES: return mode.height;
    case BITSPIXEL: return mode.bitsPerPixel;
    case PLANES: return 1;
    case NUMCOLORS: return 1;
    case RASTERCAPS: return kRasterCapabilities;
    case LOGPIXELSX:
    case LOGPIXELSY: return int(kDefaultDotsPerInch);
    case SIZEPALETTE: return 0;
    case VREFRESH: return mode.refreshRate;
    default:
        // Any index not listed answers 0 after the log line, with no error set.
        Qin_Log(QIN_LOG_WARNING, "Asked for %d (2)", index);
        return 0;
    }
}

BOOL WINAPI Qin_SetDeviceGammaRamp(HDC hdc, const void* ramp)
{
    if (!HDC_InUse(hdc) || !ramp)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "SetDeviceGammaRamp(%p): no such DC or no ramp", hdc);
    host::GammaRamp table;
    // Reads sizeof(host::GammaRamp) bytes, so the game's buffer must hold at least that many.
    std::memcpy(table, ramp, sizeof(table));
    if (!host::Display::SetGammaRamp(table))
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_DEBUG, "SetDeviceGammaRamp: the host refused the ramp");
    return TRUE_;
}

BOOL WINAPI Qin_GetDeviceGammaRamp(HDC hdc, void* ramp)
{
    if (!HDC_InUse(hdc) || !ramp)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "GetDeviceGammaRamp(%p): no such DC or no ramp", hdc);
    host::GammaRamp table;
    if (!host::Display::GetGammaRamp(&table))
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_DEBUG, "GetDeviceGammaRamp: the host has no ramp");
    // Writes the game's buffer only once the host has supplied a ramp; on failure it is left
    // untouched.
    std::memcpy(ramp, table, sizeof(table));
    return TRUE_;
}
