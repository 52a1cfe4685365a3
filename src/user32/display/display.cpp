/*
 * Answers user32's questions about the screen from the host's main display: system metrics,
 * SystemParametersInfo, display modes and devices, and monitors. One display device is reported at
 * index 0 under one device name. Every MonitorFrom call gives the main display's host id cast to
 * an HMONITOR, and GetMonitorInfo casts that handle back. Host frames become Windows rectangles
 * through WindowsRect, which flips y against the main screen's height. Many answers are fixed
 * figures, and the W forms mostly check or narrow their input and defer to the A forms, so a
 * change to an A answer shows in both.
 */
#include "user32/display/display.h"

#include "common/fail.h"
#include "common/logging.h"
#include "gdi32/systemColours.h"
#include "host/display.h"
#include "host/window.h"
#include "kernel32/strings/localeTypes.h"
#include "kernel32/strings/strings.h"
#include "user32/display/metrics.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// The only display name EnumDisplaySettings accepts, compared byte for byte; EnumDisplayDevices
// also reports it as the device name.
const char gDeviceName[] = "\\\\.\\DISPLAY1";
const char gDriverName[] = "Qin Display Driver";
const char gPNPDeviceID[] = "PCI\\VEN_1AB8&DEV_4005&SUBSYS_04001AB8&REV_00\\4&14523280&0&0008";

namespace {

constexpr char kDeviceKey[] = "\\Registry\\Machine\\System\\CurrentControlSet\\Control\\Video\\"
                              "{B3716315-5352-4892-9842-2EDA542072C5}\\0000";

// COLOR_* order, as 0x00BBGGRR.
constexpr int kScrollerWidth = 16;
// The double-click time that GetDoubleClickTime always answers.
constexpr UINT kDoubleClickMilliseconds = 500;

// The main display's frame in Windows coordinates (origin top left, y
// down); empty without a display.
RECT WindowsRect(const host::Rect& frame)
{
    // An example: with a screen height of 1080 and a frame whose Bottom() is 40, height 1000, left
    // 0 and width 1920, the result is {0, 40, 1920, 1040}.
    LONG screenHeight = LONG(host::MainScreenFrame().Height());
    LONG left = LONG(frame.Left());
    LONG bottom = screenHeight - LONG(frame.Bottom());
    return {left, bottom - LONG(frame.Height()), left + LONG(frame.Width()), bottom};
}

// Both sizes are read from the main screen's frame at every call, so they follow the host's main
// screen as it changes.
LONG ScreenWidth()
{
    return LONG(host::MainScreenFrame().Width());
}

LONG ScreenHeight()
{
    return LONG(host::MainScreenFrame().Height());
}

template <typename Record>
bool HasSize(const void* pointer, UINT expected)
{
    // True only for a non-null record whose cbSize is exactly `expected`; a larger or smaller
    // record is refused.
    return pointer && static_cast<const Record*>(pointer)->cbSize == expected;
}

void FillFont(LOGFONTA& font, LONG weight)
{
    // Sets only the height, weight, character set and face, so the caller zeroes the rest first. A
    // negative lfHeight asks for a character height rather than a cell height.
    font.lfHeight = -11;
    font.lfWeight = weight;
    font.lfCharSet = 1;
    std::strcpy(font.lfFaceName, "Tahoma");
}

void FillFont(LOGFONTW& font, LONG weight)
{
    font.lfHeight = -11;
    font.lfWeight = weight;
    font.lfCharSet = 1;
    // Widens the face one character at a time and writes no terminator, so the bytes after the six
    // characters must already be zero.
    const char* face = "Tahoma";
    for (int i = 0; face[i]; ++i)
        font.lfFaceName[i] = WCHAR(face[i]);
}

template <typename Metrics>
void FillNonClientMetrics(Metrics& metrics, size_t cleared)
{
    // Zeroes the first `cleared` bytes and then sets the sizes and the five fonts: bold (700) for
    // both captions and normal (400) for the rest.
    std::memset(&metrics, 0, cleared);
    metrics.iBorderWidth = 1;
    metrics.iScrollWidth = 16;
    metrics.iScrollHeight = 16;
    metrics.iCaptionWidth = 18;
    metrics.iCaptionHeight = 18;
    metrics.iSmCaptionWidth = 15;
    metrics.iSmCaptionHeight = 15;
    metrics.iMenuWidth = 18;
    metrics.iMenuHeight = 18;
    FillFont(metrics.lfCaptionFont, 700);
    FillFont(metrics.lfSmCaptionFont, 700);
    FillFont(metrics.lfMenuFont, 400);
    FillFont(metrics.lfStatusFont, 400);
    FillFont(metrics.lfMessageFont, 400);
}

BOOL Unhandled(UINT action)
{
    // ERROR_INVALID_PARAMETER marks an action that is not served.
    return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_DEBUG, "uiAction %d (0x%x)", int(action), action);
}

BOOL NoOutput(UINT action)
{
    // ERROR_NOACCESS marks a missing or refused output record.
    return Qin_Fail(FALSE_, ERROR_NOACCESS, QIN_LOG_WARNING, "SystemParametersInfo(%u): no output", action);
}

template <typename Char, size_t N>
void CopyText(Char (&target)[N], const char* text)
{
    // Copies at most N-1 characters and always writes the terminator; with N 32 and a 40-character
    // text, 31 are copied and target[31] is 0.
    size_t i = 0;
    for (; text[i] && i + 1 < N; ++i)
        target[i] = Char(static_cast<unsigned char>(text[i]));
    target[i] = 0;
}

HMONITOR MainMonitor()
{
    host::Display main = host::Display::Main();
    // The handle is the host display's id, which FillMonitorInfo turns back with Display::FromId;
    // it is null when there is no main display.
    return main.IsValid() ? reinterpret_cast<HMONITOR>(std::uintptr_t(main.Id())) : nullptr;
}

} // namespace

// --- System metrics and parameters -------------------------------------------------

int WINAPI Qin_GetSystemMetrics(int index)
{
    switch (index) {
    // The full-screen and virtual-screen widths all equal the main screen's width; the heights
    // below follow the same rule.
    case SM_CXSCREEN: case SM_CXFULLSCREEN: case SM_CXVIRTUALSCREEN: return ScreenWidth();
    case SM_CYSCREEN: case SM_CYFULLSCREEN: case SM_CYVIRTUALSCREEN: return ScreenHeight();
    case SM_CXVSCROLL: case SM_CYHSCROLL: return kScrollerWidth;
    case SM_CYCAPTION: return Metrics_CaptionHeight();
    // Borders, frames and edges answer 0, and so does the virtual screen's origin, because the one
    // screen is placed at 0,0.
    case SM_CXBORDER: case SM_CYBORDER: case SM_CXFIXEDFRAME: case SM_CYFIXEDFRAME: case SM_SWAPBUTTON:
    case SM_CXSIZEFRAME: case SM_CYSIZEFRAME: case SM_CXEDGE: case SM_CYEDGE: case SM_XVIRTUALSCREEN:
    case SM_YVIRTUALSCREEN: case SM_REMOTESESSION:
        return 0;
    case SM_CXICON: case SM_CYICON: case SM_CXCURSOR: case SM_CYCURSOR: return 32;
    case SM_MOUSEPRESENT: case SM_MOUSEWHEELPRESENT: return 1;
    case SM_CYVTHUMB: return 16;
    case SM_CXMIN: return Metrics_MinWidth();
    case SM_CXMINTRACK: return Metrics_MinTrackWidth();
    case SM_CYMIN: return Metrics_MinHeight();
    case SM_CYMINTRACK: return Metrics_MinTrackHeight();
    case SM_CXDOUBLECLK: case SM_CYDOUBLECLK: case SM_CXDRAG: case SM_CYDRAG: return 4;
    case SM_CXSMICON: case SM_CYSMICON: return 16;
    case SM_CXMAXTRACK: return Metrics_MaxTrackWidth();
    case SM_CYMAXTRACK: return Metrics_MaxTrackHeight();
    case SM_CYMENUCHECK: return 13;
    default:
        // Unknown indices are logged as errors and answer 0 rather than failing.
        Qin_Log(QIN_LOG_ERROR, "GetSystemMetrics called with unsupported parameter %d", index);
        return 0;
    }
}

BOOL WINAPI Qin_SystemParametersInfoA(UINT action, UINT uiParam, void* pvParam, UINT)
{
    DWORD* value = static_cast<DWORD*>(pvParam);
    switch (action) {
    case SPI_GETKEYBOARDSPEED: case SPI_GETSCREENSAVETIMEOUT: case SPI_GETSCREENSAVEACTIVE:
    case SPI_GETKEYBOARDDELAY: case SPI_GETWHEELSCROLLLINES: case SPI_GETMENUANIMATION: case SPI_GETKEYBOARDCUES:
    case SPI_GETFOREGROUNDLOCKTIMEOUT:
        if (!value)
            return NoOutput(action);
        *value = action == SPI_GETKEYBOARDSPEED         ? 31
                 : action == SPI_GETSCREENSAVETIMEOUT   ? 3600
                 : action == SPI_GETWHEELSCROLLLINES    ? 3
                 : action == SPI_GETSCREENSAVEACTIVE || action == SPI_GETKEYBOARDDELAY ? 1
                                                                                         : 0;
        return TRUE_;
    // The timeout is accepted and dropped.
    case SPI_SETSCREENSAVETIMEOUT: return TRUE_;
    case SPI_SETSCREENSAVEACTIVE:
        // Off keeps the display awake until the game turns it on again.
        host::Display::SetScreenSaverEnabled(uiParam != 0);
        return TRUE_;
    case SPI_GETICONTITLELOGFONT: {
        // uiParam must be exactly sizeof(LOGFONTA). The record is zeroed before filling because
        // FillFont sets only four fields.
        if (uiParam != sizeof(LOGFONTA) || !pvParam)
            return NoOutput(action);
        auto* font = static_cast<LOGFONTA*>(pvParam);
        *font = LOGFONTA{};
        FillFont(*font, 400);
        return TRUE_;
    }
    case SPI_GETNONCLIENTMETRICS: {
        // Records under 336 bytes are refused. A valid record is zeroed only up to the smaller of
        // its cbSize and this build's NONCLIENTMETRICSA size, so anything beyond is left as the
        // caller wrote it.
        constexpr UINT kSmallest = 336;
        auto* metrics = static_cast<NONCLIENTMETRICSA*>(pvParam);
        if (!metrics || metrics->cbSize < kSmallest)
            return NoOutput(action);
        FillNonClientMetrics(*metrics, std::min<size_t>(metrics->cbSize, sizeof *metrics));
        return TRUE_;
    }
    case SPI_GETWORKAREA: {
        if (!pvParam)
            return NoOutput(action);
        host::Display main = host::Display::Main();
        *static_cast<RECT*>(pvParam) = main.IsValid() ? WindowsRect(main.UsableBounds()) : RECT{};
        return TRUE_;
    }
    case SPI_GETFILTERKEYS: case SPI_SETFILTERKEYS:
        // Both uiParam and the record's cbSize must equal sizeof(FILTERKEYS). The SET action is
        // accepted and changes nothing.
        if (uiParam != sizeof(FILTERKEYS) || !HasSize<FILTERKEYS>(pvParam, sizeof(FILTERKEYS)))
            return NoOutput(action);
        if (action == SPI_GETFILTERKEYS)
            static_cast<FILTERKEYS*>(pvParam)->dwFlags = 0;
        return TRUE_;
    case SPI_GETTOGGLEKEYS: case SPI_SETTOGGLEKEYS: case SPI_GETSTICKYKEYS: case SPI_SETSTICKYKEYS:
        if (uiParam != sizeof(STICKYKEYS) || !HasSize<STICKYKEYS>(pvParam, sizeof(STICKYKEYS)))
            return NoOutput(action);
        // Only dwFlags is written, and it is cleared to 0; the SET actions are accepted and change
        // nothing.
        if (action == SPI_GETTOGGLEKEYS || action == SPI_GETSTICKYKEYS)
            static_cast<STICKYKEYS*>(pvParam)->dwFlags = 0;
        return TRUE_;
    default: return Unhandled(action);
    }
}

BOOL WINAPI Qin_SystemParametersInfoW(UINT action, UINT uiParam, void* pvParam, UINT winIni)
{
    switch (action) {
    case SPI_GETSCREENSAVETIMEOUT: case SPI_SETSCREENSAVETIMEOUT: case SPI_GETSCREENSAVEACTIVE:
    case SPI_SETSCREENSAVEACTIVE: case SPI_GETWORKAREA: case SPI_GETFILTERKEYS: case SPI_SETFILTERKEYS:
    case SPI_GETTOGGLEKEYS: case SPI_SETTOGGLEKEYS: case SPI_GETSTICKYKEYS: case SPI_SETSTICKYKEYS:
    case SPI_GETWHEELSCROLLLINES: case SPI_GETMENUANIMATION: case SPI_GETKEYBOARDCUES:
    case SPI_GETFOREGROUNDLOCKTIMEOUT:
        // These actions go to the A form. The ones not listed, among them keyboard speed and delay
        // and the icon title font, fail in the W form.
        return Qin_SystemParametersInfoA(action, uiParam, pvParam, winIni);
    case SPI_GETNONCLIENTMETRICS: {
        // A record under 496 bytes is refused, and exactly 496 bytes are zeroed whatever cbSize
        // says.
        constexpr UINT kSmallest = 496;
        auto* metrics = static_cast<NONCLIENTMETRICSW*>(pvParam);
        if (!metrics || metrics->cbSize < kSmallest)
            return NoOutput(action);
        FillNonClientMetrics(*metrics, kSmallest);
        return TRUE_;
    }
    default: return Unhandled(action);
    }
}

DWORD WINAPI Qin_GetSysColor(int index)
{
    return Gdi_SystemColour(index);
}

UINT WINAPI Qin_GetDoubleClickTime()
{
    // SDL cannot tell the user's setting.
    return kDoubleClickMilliseconds;
}

BOOL WINAPI Qin_GetUserObjectInformationA(HANDLE, int index, void* info, DWORD length, DWORD* needed)
{
    // Only UOI_FLAGS is served, and the handle is never looked at.
    if (index != UOI_FLAGS)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_DEBUG, "GetUserObjectInformationA: index %d", index);
    if (!info || length < sizeof(USEROBJECTFLAGS))
        return Qin_Fail(FALSE_, ERROR_INSUFFICIENT_BUFFER, QIN_LOG_WARNING,
                        "GetUserObjectInformationA: %u bytes for the flags", unsigned(length));
    *static_cast<USEROBJECTFLAGS*>(info) = USEROBJECTFLAGS{0, 0, 1};
    if (needed)
        *needed = sizeof(USEROBJECTFLAGS);
    return TRUE_;
}

BOOL WINAPI Qin_GetUserObjectInformationW(HANDLE, int, void*, DWORD, DWORD*)
{
    // Serves nothing: every call answers FALSE and sets no error.
    return FALSE_;
}

HANDLE WINAPI Qin_GetProcessWindowStation()
{
    // A fixed, non-null handle; the functions here that take a handle ignore it.
    return reinterpret_cast<HANDLE>(0xDEAFBABE);
}

// --- Display modes and devices ----------------------------------------------------

BOOL WINAPI Qin_EnumDisplaySettingsA(LPCSTR device, DWORD mode, DEVMODEA* devmode)
{
    // A null device means the default display.
    if (device && std::strcmp(device, gDeviceName) != 0)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_DEBUG, "EnumDisplaySettings: no display '%s'",
                        device);
    if (!devmode)
        return Qin_Fail(FALSE_, ERROR_NOACCESS, QIN_LOG_WARNING, "EnumDisplaySettings: no DEVMODE");
    *devmode = DEVMODEA{};
    CopyText(devmode->dmDeviceName, "Qin Graphics Driver");
    devmode->dmSpecVersion = 0x320;
    devmode->dmDriverVersion = 1;
    devmode->dmSize = sizeof(DEVMODEA);
    devmode->dmFields = DM_POSITION | DM_DISPLAYORIENTATION | DM_LOGPIXELS | DM_DISPLAYFIXEDOUTPUT;
    devmode->dmLogPixels = 96;
    // For registry settings the fixed fields above are still written, but the call answers FALSE.
    if (mode == ENUM_REGISTRY_SETTINGS)
        return FALSE_;
    host::Display main = host::Display::Main();
    host::DisplayMode found;
    if (mode == ENUM_CURRENT_SETTINGS) {
        if (!main.CurrentMode(&found))
            return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "EnumDisplaySettings: no current mode");
    } else {
        std::vector<host::DisplayMode> modes = main.Modes();
        // A host that lists no modes (a virtual screen) still has the one
        // it shows: games pick their mode from this list.
        if (modes.empty() && main.CurrentMode(&found))
            modes.push_back(found);
        // Callers enumerate from 0 upward and stop at the first FALSE, which comes just past the
        // list's end.
        if (mode >= modes.size())
            return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_DEBUG, "EnumDisplaySettings: no mode %u",
                            unsigned(mode));
        found = modes[mode];
    }
    devmode->dmFields |= DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFLAGS | DM_DISPLAYFREQUENCY;
    devmode->dmPelsWidth = DWORD(found.width);
    devmode->dmPelsHeight = DWORD(found.height);
    // A host rate of 0 is reported as 75.
    devmode->dmDisplayFrequency = found.refreshRate ? DWORD(found.refreshRate) : 75;
    devmode->dmBitsPerPel = DWORD(found.bitsPerPixel);
    if (!found.bitsPerPixel) {
        Qin_Log(QIN_LOG_INFO, "EnumDisplaySettings: a mode of %dx%d has a pixel format of no known depth", found.width,
                found.height);
        // The bits-per-pixel flag is cleared from dmFields so that callers do not read the 0 as a
        // real depth.
        devmode->dmFields &= ~DM_BITSPERPEL;
    }
    return TRUE_;
}

BOOL WINAPI Qin_EnumDisplaySettingsExA(LPCSTR device, DWORD mode, DEVMODEA* devmode, DWORD)
{
    return Qin_EnumDisplaySettingsA(device, mode, devmode);
}

BOOL WINAPI Qin_EnumDisplaySettingsW(LPCWSTR device, DWORD mode, DEVMODEW* devmode)
{
    char narrow[33] = {};
    if (device) {
        // Units at or above 0x80 become '?', so such a name never matches. At most 32 units are
        // read, and narrow[32] stays the terminator.
        for (int i = 0; i < 32 && device[i]; ++i)
            narrow[i] = device[i] < 0x80 ? char(device[i]) : '?';
        if (std::strcmp(narrow, gDeviceName) != 0)
            return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_DEBUG, "EnumDisplaySettingsW: no display '%s'",
                            narrow);
    }
    if (!devmode)
        return Qin_Fail(FALSE_, ERROR_NOACCESS, QIN_LOG_WARNING, "EnumDisplaySettingsW: no DEVMODE");
    DEVMODEA found;
    // Filled by the A form for the default display and then copied field by field, because
    // DEVMODEW has a wide device name and a different layout.
    if (!Qin_EnumDisplaySettingsA(nullptr, mode, &found))
        return FALSE_;
    CopyText(devmode->dmDeviceName, found.dmDeviceName);
    devmode->dmSpecVersion = found.dmSpecVersion;
    devmode->dmDriverVersion = found.dmDriverVersion;
    devmode->dmSize = sizeof(DEVMODEW);
    devmode->dmDriverExtra = found.dmDriverExtra;
    devmode->dmFields = found.dmFields;
    devmode->dmPosition = found.dmPosition;
    devmode->dmDisplayOrientation = found.dmDisplayOrientation;
    devmode->dmDisplayFixedOutput = found.dmDisplayFixedOutput;
    devmode->dmLogPixels = found.dmLogPixels;
    devmode->dmBitsPerPel = found.dmBitsPerPel;
    devmode->dmPelsWidth = found.dmPelsWidth;
    devmode->dmPelsHeight = found.dmPelsHeight;
    devmode->dmDisplayFlags = found.dmDisplayFlags;
    devmode->dmDisplayFrequency = found.dmDisplayFrequency;
    return TRUE_;
}

BOOL WINAPI Qin_EnumDisplaySettingsExW(LPCWSTR device, DWORD mode, DEVMODEW* devmode, DWORD)
{
    return Qin_EnumDisplaySettingsW(device, mode, devmode);
}

LONG WINAPI Qin_ChangeDisplaySettingsA(DEVMODEA*, DWORD)
{
    // Changes nothing and answers success whatever mode is asked for.
    return DISP_CHANGE_SUCCESSFUL;
}

LONG WINAPI Qin_ChangeDisplaySettingsExA(LPCSTR device, DEVMODEA* devmode, HWND window, DWORD flags, void* lParam)
{
    Qin_Log(QIN_LOG_DEBUG,
            "ChangeDisplaySettingsExA( lpszDeviceName = '%s', lpDevMode = 0x%x, hwnd = 0x%x, dwflags = 0x%x, "
            "lParam = 0x%x )",
            device ? device : "(null)", unsigned(reinterpret_cast<std::uintptr_t>(devmode)),
            unsigned(reinterpret_cast<std::uintptr_t>(window)), unsigned(flags),
            unsigned(reinterpret_cast<std::uintptr_t>(lParam)));
    if (devmode)
        Qin_Log(QIN_LOG_DEBUG,
                "dmBitsPerPel = %u, dmPelsWidth = %u, dmPelsHeight = %u, dmDisplayFlags = %u, dmDisplayFrequency = "
                "%u, dmPosition = (%d,%d)",
                unsigned(devmode->dmBitsPerPel), unsigned(devmode->dmPelsWidth), unsigned(devmode->dmPelsHeight),
                unsigned(devmode->dmDisplayFlags), unsigned(devmode->dmDisplayFrequency),
                int(devmode->dmPosition.x), int(devmode->dmPosition.y));
    // Like the A form without Ex, this only logs and answers success.
    return DISP_CHANGE_SUCCESSFUL;
}

namespace {

template <typename Device>
BOOL FillDisplayDevice(const char* function, DWORD index, Device* info)
{
    // Only index 0 exists, so a caller enumerating devices gets FALSE at index 1. cb must equal
    // the record's own size, whether the A or the W form.
    if (index != 0 || !info || info->cb != sizeof(Device))
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_DEBUG, "%s: no device %u", function,
                        unsigned(index));
    info->StateFlags = DISPLAY_DEVICE_ATTACHED_TO_DESKTOP | DISPLAY_DEVICE_PRIMARY_DEVICE;
    // Each text is cut to its field's size and terminated by CopyText.
    CopyText(info->DeviceName, gDeviceName);
    CopyText(info->DeviceString, gDriverName);
    CopyText(info->DeviceID, gPNPDeviceID);
    CopyText(info->DeviceKey, kDeviceKey);
    return TRUE_;
}

} // namespace

BOOL WINAPI Qin_EnumDisplayDevicesA(LPCSTR, DWORD index, DISPLAY_DEVICEA* info, DWORD)
{
    return FillDisplayDevice("EnumDisplayDevicesA", index, info);
}

BOOL WINAPI Qin_EnumDisplayDevicesW(LPCWSTR, DWORD index, DISPLAY_DEVICEW* info, DWORD)
{
    return FillDisplayDevice("EnumDisplayDevicesW", index, info);
}

// --- Monitors -----------------------------------------------------------------------

HMONITOR WINAPI Qin_MonitorFromPoint(POINT point, DWORD flags)
{
    Qin_Log(QIN_LOG_DEBUG, "MonitorFromPoint( pt x = %d y = %d, dwFlags = %u )", int(point.x), int(point.y),
            unsigned(flags));
    // The point is not looked at; the answer is always the main display's handle.
    return MainMonitor();
}

HMONITOR WINAPI Qin_MonitorFromWindow(HWND window, DWORD flags)
{
    static const char* const kNames[] = {"MONITOR_DEFAULTTONULL", "MONITOR_DEFAULTTOPRIMARY",
                                         "MONITOR_DEFAULTTONEAREST"};
    // Flags above 2 are only logged, and every flag, MONITOR_DEFAULTTONULL included, answers the
    // main display's handle.
    if (flags > 2)
        Qin_Log(QIN_LOG_WARNING, "Unrecognized flag in MonitorFromWindow(): %d", int(flags));
    Qin_Log(QIN_LOG_DEBUG, "MonitorFromWindow( hwnd = 0x%x, dwFlags = %s )",
            unsigned(reinterpret_cast<std::uintptr_t>(window)), flags > 2 ? "?" : kNames[flags]);
    return MainMonitor();
}

HMONITOR WINAPI Qin_MonitorFromRect(const RECT*, DWORD)
{
    return MainMonitor();
}

namespace {

template <typename Char, size_t N>
bool FillMonitorInfo(HMONITOR monitor, MONITORINFO* info, UINT extendedSize, Char (&device)[N])
{
    // Turns the handle back into the host id, the reverse of MainMonitor's cast.
    host::Display display = host::Display::FromId(DWORD(reinterpret_cast<std::uintptr_t>(monitor)));
    if (!display.IsValid())
        return Qin_Fail(false, ERROR_INVALID_MONITOR_HANDLE, QIN_LOG_WARNING, "GetMonitorInfo(%p): no such monitor",
                        monitor);
    info->rcMonitor = WindowsRect(display.Bounds());
    // The work area is the whole monitor here, unlike SPI_GETWORKAREA, which uses the usable
    // bounds.
    info->rcWork = info->rcMonitor;
    info->dwFlags = display.IsMain() ? MONITORINFOF_PRIMARY : 0;
    // The device name is written only for the extended record; both callers have already checked
    // that cbSize is one of the two sizes.
    if (info->cbSize == extendedSize) {
        std::memset(device, 0, sizeof device);
        std::string name = display.Name();
        // At most 31 characters; what the narrow form cannot show is '?'.
        if constexpr (sizeof(Char) == 1) {
            // The narrow form goes through UTF-16 first and keeps each unit below 0x80 as it is,
            // so "Écran" becomes "?cran".
            std::vector<WCHAR> wide(name.size() + 1);
            int count = Qin_MultiByteToWideChar(CP_UTF8, 0, name.c_str(), int(name.size()), wide.data(),
                                                int(wide.size()));
            for (int i = 0, out = 0; i < count && out < int(N) - 1; ++i)
                device[out++] = wide[i] < 0x80 ? char(wide[i]) : '?';
        } else {
            // The name is converted straight into `device`, limited to N-1 units, so the last unit
            // keeps the zero the memset wrote.
            Qin_MultiByteToWideChar(CP_UTF8, 0, name.c_str(), int(name.size()), device, int(N) - 1);
        }
    }
    return true;
}

} // namespace

BOOL WINAPI Qin_GetMonitorInfoA(HMONITOR monitor, MONITORINFO* info)
{
    if (!info || (info->cbSize != sizeof(MONITORINFO) && info->cbSize != sizeof(MONITORINFOEXA)))
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "GetMonitorInfoA: no record or wrong size");
    // The cast only takes the address of szDevice; that field is written only when cbSize is the
    // extended size.
    return FillMonitorInfo(monitor, info, sizeof(MONITORINFOEXA), reinterpret_cast<MONITORINFOEXA*>(info)->szDevice)
               ? TRUE_
               : FALSE_;
}

BOOL WINAPI Qin_GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info)
{
    if (!info || (info->cbSize != sizeof(MONITORINFO) && info->cbSize != sizeof(MONITORINFOEXW)))
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "GetMonitorInfoW: no record or wrong size");
    return FillMonitorInfo(monitor, info, sizeof(MONITORINFOEXW), reinterpret_cast<MONITORINFOEXW*>(info)->szDevice)
               ? TRUE_
               : FALSE_;
}

BOOL WINAPI Qin_EnumDisplayMonitors(HDC dc, const RECT* clip, MONITORENUMPROC callback, LPARAM data)
{
    // Device contexts and clip rectangles are refused rather than ignored.
    if (dc || clip)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_DEBUG,
                        "EnumDisplayMonitors: device contexts and clipping are not served");
    host::Display main = host::Display::Main();
    if (!main.IsValid() || !callback)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "EnumDisplayMonitors: %s",
                        callback ? "no display" : "no callback");
    RECT bounds = WindowsRect(main.Bounds());
    // The callback runs once, for the main monitor, with no device context; its answer is not
    // looked at because no monitor follows.
    callback(MainMonitor(), nullptr, &bounds, data);
    return TRUE_;
}
