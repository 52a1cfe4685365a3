#include "user32/clipboard.h"

#include "common/fail.h"
#include "common/logging.h"
#include "host/app.h"
#include "host/pasteboard.h"
#include "kernel32/memory/heapImplementation.h"
#include "kernel32/memory/memoryHeap.h"
#include "kernel32/memory/winmemory.h"
#include "kernel32/strings/strings.h"
#include "kernel32/threads/threads.h"
#include "user32/messages/messageQueue.h"
#include "user32/windows/windowMessaging.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace {

// The owner of a clipboard filled from the host's.
const HWND kHostOwner = HwndFromValue(static_cast<std::intptr_t>(0xFFFFEFFF));
constexpr UINT kFirstClipboardFormat = 0xC000;
constexpr UINT kLastClipboardFormat = 0xFFFF;

std::recursive_mutex gClipboardMutex;
std::atomic<bool> sClipboardInitialized{false};
std::atomic<bool> sTakeHostTextOnce{false};

// Everything below is guarded by gClipboardMutex.
struct ClipboardState {
    // The clipboard is open while either is set.
    HWND lockOwnerWindow = nullptr;
    DWORD lockOwnerThread = 0;
    HWND owner = nullptr;
    // Held by the clipboard, which frees it when the text is replaced or
    // emptied.
    HGLOBAL unicodeText = nullptr;
    // The host's change count last brought in or caused here.
    std::uint64_t currentChangeCount = 0;
    // The text the game last put on the host: the host holding it is no
    // news for the game.
    std::optional<std::u16string> gameTextOnHost;
    HWND firstViewer = nullptr;
    std::map<std::string, UINT> registeredFormats;
    UINT nextFormat = kFirstClipboardFormat;

    bool IsOpen() const { return lockOwnerWindow || lockOwnerThread; }
};

ClipboardState gState;

DWORD CurrentThread()
{
    return Qin_Safe_GetCurrentThreadId();
}

// The text of a global handle, read no further than its block: up to the
// first zero unit, or the whole block when it has none. Nothing for a
// value that is no live global handle.
std::optional<std::u16string> TextOfHandle(HGLOBAL handle)
{
    SIZE_T size = Qin_GlobalSize(handle);
    if (size == 0)
        return std::nullopt;
    const auto* units = static_cast<const WCHAR*>(Qin_GlobalLock(handle));
    if (!units)
        return std::nullopt;
    size_t count = size / sizeof(WCHAR);
    size_t length = 0;
    while (length < count && units[length])
        ++length;
    std::u16string text(units, length);
    Qin_GlobalUnlock(handle);
    return text;
}

// A new movable block holding the text and its terminator; null when there
// is no memory.
HGLOBAL NewTextHandle(const std::u16string& text)
{
    SIZE_T bytes = (text.size() + 1) * sizeof(WCHAR);
    HGLOBAL handle = Qin_GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (!handle)
        return nullptr;
    auto* units = static_cast<WCHAR*>(Qin_GlobalLock(handle));
    if (!units) {
        Qin_GlobalFree(handle);
        return nullptr;
    }
    std::memcpy(units, text.c_str(), bytes);
    Qin_GlobalUnlock(handle);
    return handle;
}

void FreeHeldText()
{
    if (gState.unicodeText)
        Qin_GlobalFree(gState.unicodeText);
    gState.unicodeText = nullptr;
}

// With the mutex held: empties the clipboard for the lock window. The
// previous owner window, which is to be told once the mutex is released;
// null when there is none to tell.
HWND EmptyLocked()
{
    HWND previous = gState.owner;
    FreeHeldText();
    gState.owner = gState.lockOwnerWindow;
    return previous && previous != kHostOwner ? previous : nullptr;
}

void TellDestroyed(HWND previousOwner)
{
    // From the main thread this send does not wait for the owner's thread.
    if (previousOwner)
        Qin_SendMessageW(previousOwner, WM_DESTROYCLIPBOARD, 0, 0);
}

// The host's text becomes the game's, unless the game holds the clipboard
// open: the count then stays, and a later turn tries again. Main thread.
void BringHostTextIn(std::uint64_t count, const std::u16string& text)
{
    HWND viewer = nullptr;
    {
        // A game thread holds the lock only for moments, but the main
        // thread never waits for one: the next turn tries again.
        std::unique_lock<std::recursive_mutex> lock(gClipboardMutex, std::try_to_lock);
        if (!lock.owns_lock() || gState.IsOpen())
            return;
        gState.currentChangeCount = count;
        if (gState.gameTextOnHost && *gState.gameTextOnHost == text)
            return;
        gState.gameTextOnHost.reset();
        Qin_Log(QIN_LOG_DEBUG, "The host's clipboard text comes in: %u characters", unsigned(text.size()));
        gState.lockOwnerWindow = kHostOwner;
        gState.lockOwnerThread = CurrentThread();
        // Told before any game thread can read the new text, as a game's
        // EmptyClipboard tells the owner before it returns. The main
        // thread's send only queues, so holding the lock here is brief.
        TellDestroyed(EmptyLocked());
        if (!text.empty()) {
            gState.unicodeText = NewTextHandle(text);
            if (!gState.unicodeText)
                Qin_Log(QIN_LOG_ERROR, "No memory for the %u characters of the host's clipboard",
                        unsigned(text.size()));
        }
        gState.lockOwnerWindow = nullptr;
        gState.lockOwnerThread = 0;
        if (gState.unicodeText)
            viewer = gState.firstViewer;
    }
    if (viewer)
        Qin_PostMessageW(viewer, WM_DRAWCLIPBOARD, reinterpret_cast<WPARAM>(kHostOwner), 0);
}

} // namespace

// The executable is loaded as the clipboard starts, before the heap its
// text goes to exists: the host's text is taken on the first idle turn
// after it does.
void InitializeClipboard()
{
    sTakeHostTextOnce = true;
    sClipboardInitialized = true;
}

void CheckForNewClipboardText(int force)
{
    if (!sClipboardInitialized || !Heap_GetProcessHeap())
        return;
    if (sTakeHostTextOnce.exchange(false))
        force = 1;
    std::uint64_t count = host::Pasteboard::ChangeCount();
    {
        std::unique_lock<std::recursive_mutex> lock(gClipboardMutex, std::try_to_lock);
        if (!lock.owns_lock() || gState.IsOpen())
            return;
        if (!force && count == gState.currentChangeCount)
            return;
    }
    BringHostTextIn(count, host::Pasteboard::Text());
}

void Clipboard_Reset()
{
    std::lock_guard<std::recursive_mutex> guard(gClipboardMutex);
    FreeHeldText();
    gState = ClipboardState();
    sClipboardInitialized = false;
    sTakeHostTextOnce = false;
}

BOOL WINAPI Qin_OpenClipboard(HWND window)
{
    std::lock_guard<std::recursive_mutex> guard(gClipboardMutex);
    if (gState.IsOpen())
        return Qin_Fail(FALSE_, ERROR_ACCESS_DENIED, QIN_LOG_DEBUG, "OpenClipboard(%p): the clipboard is open already",
                        static_cast<void*>(window));
    gState.lockOwnerWindow = window;
    gState.lockOwnerThread = CurrentThread();
    return TRUE_;
}

BOOL WINAPI Qin_CloseClipboard()
{
    std::lock_guard<std::recursive_mutex> guard(gClipboardMutex);
    if (!gState.IsOpen() || gState.lockOwnerThread != CurrentThread())
        return Qin_Fail(FALSE_, ERROR_CLIPBOARD_NOT_OPEN, QIN_LOG_DEBUG,
                        "CloseClipboard(): the clipboard is not open on this thread");
    gState.lockOwnerWindow = nullptr;
    gState.lockOwnerThread = 0;
    return TRUE_;
}

BOOL WINAPI Qin_EmptyClipboard()
{
    HWND previousOwner;
    {
        std::lock_guard<std::recursive_mutex> guard(gClipboardMutex);
        if (!gState.IsOpen())
            return Qin_Fail(FALSE_, ERROR_CLIPBOARD_NOT_OPEN, QIN_LOG_DEBUG, "EmptyClipboard(): the clipboard is not open");
        previousOwner = EmptyLocked();
    }
    TellDestroyed(previousOwner);
    return TRUE_;
}

HANDLE WINAPI Qin_SetClipboardData(UINT format, HANDLE data)
{
    std::u16string text;
    HWND owner;
    HWND viewer;
    bool toHost;
    {
        std::lock_guard<std::recursive_mutex> guard(gClipboardMutex);
        if (!data)
            return Qin_Fail(HANDLE(nullptr), ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                            "SetClipboardData(0x%x, NULL): delayed rendering is not offered", format);
        if (!gState.IsOpen())
            return Qin_Fail(HANDLE(nullptr), ERROR_CLIPBOARD_NOT_OPEN, QIN_LOG_DEBUG,
                            "SetClipboardData(0x%x): the clipboard is not open", format);
        if (!gState.owner) {
            Qin_Log(QIN_LOG_DEBUG, "SetClipboardData(0x%x): the clipboard has no owner", format);
            return nullptr;
        }
        if (format != CF_UNICODETEXT) {
            Qin_Log(QIN_LOG_ERROR, "Game trying to set clipboard data in format other than unicode text ( 0x%x )",
                    format);
            return nullptr;
        }
        std::optional<std::u16string> held = TextOfHandle(data);
        if (!held)
            return Qin_Fail(HANDLE(nullptr), ERROR_INVALID_HANDLE, QIN_LOG_WARNING,
                            "SetClipboardData(CF_UNICODETEXT, %p): no global memory handle", data);
        if (gState.unicodeText != data)
            FreeHeldText();
        gState.unicodeText = data;
        owner = gState.owner;
        viewer = gState.firstViewer;
        toHost = owner != kHostOwner;
        if (toHost) {
            text = std::move(*held);
            gState.gameTextOnHost = text;
        }
    }
    if (toHost) {
        // Noted with the host's count in one step of the main thread, so
        // that no idle turn between them takes the game's own text for news.
        host::MainThread::RunWhileServed([&text] {
            std::uint64_t count = host::Pasteboard::SetText(text);
            std::lock_guard<std::recursive_mutex> guard(gClipboardMutex);
            gState.currentChangeCount = count;
        });
    }
    if (viewer)
        Qin_PostMessageW(viewer, WM_DRAWCLIPBOARD, reinterpret_cast<WPARAM>(owner), 0);
    return data;
}

HANDLE WINAPI Qin_GetClipboardData(UINT format)
{
    std::lock_guard<std::recursive_mutex> guard(gClipboardMutex);
    if (!gState.IsOpen())
        return Qin_Fail(HANDLE(nullptr), ERROR_CLIPBOARD_NOT_OPEN, QIN_LOG_DEBUG,
                        "GetClipboardData(0x%x): the clipboard is not open", format);
    return format == CF_UNICODETEXT ? gState.unicodeText : nullptr;
}

BOOL WINAPI Qin_IsClipboardFormatAvailable(UINT format)
{
    if (format != CF_UNICODETEXT) {
        Qin_Log(QIN_LOG_ERROR, "Game asking if clipboard format 0x%x is available.", format);
        return FALSE_;
    }
    std::lock_guard<std::recursive_mutex> guard(gClipboardMutex);
    return gState.unicodeText ? TRUE_ : FALSE_;
}

HWND WINAPI Qin_GetOpenClipboardWindow()
{
    std::lock_guard<std::recursive_mutex> guard(gClipboardMutex);
    return gState.lockOwnerWindow;
}

HWND WINAPI Qin_SetClipboardViewer(HWND window)
{
    if (!window)
        Qin_Log(QIN_LOG_ERROR, "CLIPBOARD: SetClipboardViewer(NULL) - probably invalid. Test this and GetLastError() on "
                               "Windows and add code here.");
    HWND previous;
    HWND owner;
    {
        std::lock_guard<std::recursive_mutex> guard(gClipboardMutex);
        previous = gState.firstViewer;
        gState.firstViewer = window;
        owner = gState.owner;
    }
    if (window)
        Qin_SendMessageW(window, WM_DRAWCLIPBOARD, reinterpret_cast<WPARAM>(owner), 0);
    Qin_SetLastError(ERROR_SUCCESS);
    return previous;
}

BOOL WINAPI Qin_ChangeClipboardChain(HWND remove, HWND next)
{
    HWND head;
    {
        std::lock_guard<std::recursive_mutex> guard(gClipboardMutex);
        head = gState.firstViewer;
        if (!head) {
            Qin_Log(QIN_LOG_WARNING, "CLIPBOARD: Trying to change clipboard chain when there are no windows in it!");
            return TRUE_;
        }
        if (remove == head) {
            gState.firstViewer = next;
            return TRUE_;
        }
    }
    LRESULT answer =
        Qin_SendMessageW(head, WM_CHANGECBCHAIN, reinterpret_cast<WPARAM>(remove), reinterpret_cast<LPARAM>(next));
    return answer == 0 ? TRUE_ : FALSE_;
}

// Names differing only in letter case share a number.
UINT WINAPI Qin_RegisterClipboardFormatA(LPCSTR name)
{
    if (!name)
        return Qin_Fail(UINT(0), ERROR_INVALID_PARAMETER, QIN_LOG_DEBUG, "RegisterClipboardFormatA(NULL)");
    std::string lower(name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    std::lock_guard<std::recursive_mutex> guard(gClipboardMutex);
    auto found = gState.registeredFormats.find(lower);
    if (found != gState.registeredFormats.end())
        return found->second;
    if (gState.nextFormat > kLastClipboardFormat)
        return Qin_Fail(UINT(0), ERROR_NOT_ENOUGH_MEMORY, QIN_LOG_WARNING,
                        "RegisterClipboardFormat: no format number left for '%s'", name);
    UINT number = gState.nextFormat++;
    gState.registeredFormats.emplace(lower, number);
    return number;
}

UINT WINAPI Qin_RegisterClipboardFormatW(LPCWSTR name)
{
    if (!name)
        return Qin_Fail(UINT(0), ERROR_INVALID_PARAMETER, QIN_LOG_DEBUG, "RegisterClipboardFormatW(NULL)");
    return Qin_RegisterClipboardFormatA(CodePage_WideToAnsi(name).c_str());
}

QIN_USER32_CLIPBOARD_FIXED_RESULTS(QIN_USER32_DEFINE_FIXED_RESULT)
