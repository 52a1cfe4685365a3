/*
 * Registers the progress bar window class at most once per process, either on InitCommonControls
 * or on InitCommonControlsEx when its flags ask for the progress class, and logs the requested
 * class flags as text. DllGetVersion fills in a constant version. The image list and flat scroll
 * bar entries written out here log their arguments and report success with set values, and the
 * remaining entries come from the fixed-result table in the header.
 */
#include "comctl32/commonControls.h"

#include "common/logging.h"
#include "common/winerror.h"
#include "common/winuser.h"
#include "user32/controls/procedures.h"
#include "user32/windows/windowClasses.h"

#include <atomic>
#include <cstdint>

namespace {

constexpr UINT CS_GLOBALCLASS = 0x4000;
// The longest flag text the log is given.
constexpr size_t kMaxFlagsText = 1024;

// The progress bar's class, registered once in the process.
std::atomic<bool> sProgressBarRegistered{false};

void RegisterProgressBarControl()
{
    // exchange sets the flag before registering, so concurrent callers register only once. A
    // failed registration is logged and is not tried again.
    if (sProgressBarRegistered.exchange(true))
        return;
    // A global class with 4 extra bytes per window, whose messages go to
    // Qin_ProgressBar_WindowProcA.
    WNDCLASSEXA wc{sizeof(WNDCLASSEXA), CS_GLOBALCLASS, Qin_ProgressBar_WindowProcA, 0, 4, nullptr, nullptr,
                   nullptr, nullptr, nullptr, "msctls_progress32", nullptr};
    if (!Qin_RegisterClassExA(&wc))
        Qin_Log(QIN_LOG_ERROR, "The progress bar's class could not be registered");
}

unsigned Value(const void* pointer)
{
    // The address as an unsigned, for the %x fields of the log lines.
    return unsigned(reinterpret_cast<std::uintptr_t>(pointer));
}

} // namespace

std::string CommonControls_FlagsText(DWORD flags)
{
    struct Flag {
        DWORD bit;
        const char* name;
    };
    static const Flag kLowFlags[] = {{0x1, " ICC_LISTVIEW_CLASSES"}, {0x2, " ICC_TREEVIEW_CLASSES"},
                                     {0x4, " ICC_BAR_CLASSES"},      {0x8, " ICC_TAB_CLASSES"},
                                     {0x10, " ICC_UPDOWN_CLASS"},    {0x20, " ICC_PROGRESS_CLASS"},
                                     {0x40, " ICC_HOTKEY_CLASS"},    {0x80, " ICC_ANIMATE_CLASS"}};
    static const Flag kHighFlags[] = {{0x100, " ICC_DATE_CLASSES"},       {0x200, " ICC_USEREX_CLASSES"},
                                      {0x400, " ICC_COOL_CLASSES"},       {0x800, " ICC_INTERNET_CLASSES"},
                                      {0x1000, " ICC_PAGESCROLLER_CLASS"}, {0x2000, " ICC_NATIVEFNTCTL_CLASS"},
                                      {0x4000, " ICC_STANDARD_CLASSES"},  {0x8000, " ICC_LINK_CLASS"}};
    std::string text = "Flags:";
    // Example: flags 0x21 give "Flags: ICC_LISTVIEW_CLASSES ICC_PROGRESS_CLASS ICC_WIN95_CLASSES",
    // because the low names come first, then the Windows 95 name, then the high names.
    for (const Flag& flag : kLowFlags)
        if (flags & flag.bit)
            text += flag.name;
    // The Windows 95 classes are the eight lowest together.
    if (flags & 0xFF)
        text += " ICC_WIN95_CLASSES";
    for (const Flag& flag : kHighFlags)
        if (flags & flag.bit)
            text += flag.name;
    if (text.size() > kMaxFlagsText)
        text.resize(kMaxFlagsText);
    return text;
}

void WINAPI Qin_InitCommonControls()
{
    RegisterProgressBarControl();
}

BOOL WINAPI Qin_InitCommonControlsEx(const INITCOMMONCONTROLSEX* init)
{
    Qin_Log(QIN_LOG_DEBUG, "InitCommonControlsEx( lpInitCtrls = 0x%x )", Value(init));
    // A null pointer, or a size other than the 8-byte structure, fails before the flags are logged
    // or anything is registered.
    if (!init || init->dwSize != sizeof(INITCOMMONCONTROLSEX))
        return FALSE_;
    Qin_Log(QIN_LOG_DEBUG, "%s", CommonControls_FlagsText(init->dwICC).c_str());
    if (init->dwICC & ICC_PROGRESS_CLASS)
        RegisterProgressBarControl();
    return TRUE_;
}

// Version 5.82, build 2900: the common controls of Windows XP.
HRESULT WINAPI Qin_DllGetVersion(DLLVERSIONINFO* version)
{
    // A smaller cbSize means the caller's structure lacks room for the fields written below.
    if (!version || version->cbSize < sizeof(DLLVERSIONINFO)) {
        Qin_Log(QIN_LOG_WARNING, "DllGetVersion( pdvi = 0x%x ) without room for the version", Value(version));
        return E_INVALIDARG;
    }
    constexpr DWORD DLLVER_PLATFORM_WINDOWS = 1;
    version->dwMajorVersion = 5;
    version->dwMinorVersion = 82;
    version->dwBuildNumber = 2900;
    version->dwPlatformID = DLLVER_PLATFORM_WINDOWS;
    return S_OK;
}

BOOL WINAPI Qin_ImageList_GetIconSize(void* imageList, int* cx, int* cy)
{
    Qin_Log(QIN_LOG_WARNING, "ImageList_GetIconSize( himl = %p, cx = %p, cy = %p ) - returning fake sizes!", imageList,
            static_cast<void*>(cx), static_cast<void*>(cy));
    // Each non-null pointer gets 16, and the call succeeds whatever list it is given.
    if (cx)
        *cx = 16;
    if (cy)
        *cy = 16;
    return TRUE_;
}

void* WINAPI Qin_ImageList_Read(void* stream)
{
    Qin_Log(QIN_LOG_WARNING,
            "ImageList_Read( pstm = %p ) - returning fake handle, as caling COM object created by game is not "
            "implemented yet.",
            stream);
    // A constant non-null value, so callers that test the handle against null go on.
    return reinterpret_cast<void*>(std::uintptr_t(0xFEEBFEEB));
}

void WINAPI Qin_ImageList_EndDrag()
{
}

BOOL WINAPI Qin_FlatSB_SetScrollProp(HWND window, UINT index, DWORD_PTR value, BOOL redraw)
{
    Qin_Log(QIN_LOG_DEBUG, "FlatSB_SetScrollProp( hwnd = %p, index = %u, newValue = %p, fRedraw = %s )",
            static_cast<void*>(window), index, reinterpret_cast<void*>(value), redraw ? "true" : "false");
    return TRUE_;
}

int WINAPI Qin_FlatSB_SetScrollInfo(HWND window, int bar, void* info, BOOL redraw)
{
    Qin_Log(QIN_LOG_DEBUG, "FlatSB_SetScrollInfo( hwnd = %p, fnBar = %d, lpsi = %p, fRedraw = %s )",
            static_cast<void*>(window), bar, info, redraw ? "true" : "false");
    // Logs the call and reports TRUE_ without touching the window.
    return TRUE_;
}

// Expands the header's table one row (name, result, argument count) at a time through
// QIN_USER32_DEFINE_FIXED_RESULT.
QIN_COMCTL32_FIXED_RESULTS(QIN_USER32_DEFINE_FIXED_RESULT)
