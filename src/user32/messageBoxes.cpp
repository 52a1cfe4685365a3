/*
 * Maps MessageBox calls onto a host choice panel. The type's low bits pick a button set from
 * kTypes, the default-button bits move that button to the front, and the index the host returns is
 * turned back into an ID. The Ex and Indirect forms and MessageBeep only log or answer a fixed
 * value. RegisterWindowMessage gives each distinct name a number from 0xC000 upward, in order of
 * first request, under a lock.
 */
#include "user32/messageBoxes.h"

#include "common/logging.h"
#include "host/app.h"
#include "host/process.h"
#include "kernel32/strings/strings.h"

#include <map>
#include <mutex>
#include <string>

namespace {

// In the order Windows shows them.
const MessageBoxButtons kTypes[] = {
    {{"OK"}, {IDOK}, 1},
    {{"OK", "Cancel"}, {IDOK, IDCANCEL}, 2},
    {{"Abort", "Retry", "Ignore"}, {IDABORT, IDRETRY, IDIGNORE}, 3},
    {{"Yes", "No", "Cancel"}, {IDYES, IDNO, IDCANCEL}, 3},
    {{"Yes", "No"}, {IDYES, IDNO}, 2},
    {{"Retry", "Cancel"}, {IDRETRY, IDCANCEL}, 2},
    {{"Cancel", "Try Again", "Continue"}, {IDCANCEL, IDTRYAGAIN, IDCONTINUE}, 3},
};

// Shows the box and answers the button pressed; the default when nobody
// can answer (no display, or the main loop has ended), the title and text
// then kept on standard error as well as in the log.
int ShowMessageBox(const std::string& caption, const std::string& text, UINT type)
{
    Qin_Log(QIN_LOG_DEBUG, "Message box - caption: '%s', text: '%s'", caption.c_str(), text.c_str());
    MessageBoxButtons buttons = MessageBox_ButtonsFor(type);
    // The host gets the labels with the default first. A result outside 0 to count-1 means nobody
    // answered.
    int chosen = host::Choose(caption.c_str(), text.c_str(), buttons.labels, buttons.count);
    if (chosen < 0 || chosen >= buttons.count) {
        Qin_Log(QIN_LOG_INFO, "Message box answered with its default button, nobody to show it to: '%s': '%s'",
                caption.c_str(), text.c_str());
        host::Process::Console((caption + "\n" + text).c_str());
        // After MessageBox_ButtonsFor's reordering, index 0 is the default button.
        chosen = 0;
    }
    return buttons.answers[chosen];
}

std::mutex sMessagesLock;
// Maps each name to its number. Entries are never removed, so the map's size is also the offset of
// the next number.
std::map<std::string, UINT> sMessages;
constexpr UINT kFirstRegisteredMessage = 0xC000;
constexpr UINT kLastRegisteredMessage = 0xFFFF;

} // namespace

MessageBoxButtons MessageBox_ButtonsFor(UINT type)
{
    UINT kind = type & MB_TYPEMASK;
    // Type values past the table, such as 7 and up, fall back to the single OK button.
    MessageBoxButtons buttons = kind < std::size(kTypes) ? kTypes[kind] : kTypes[MB_OK];
    // A default bit of 0x100 gives index 1 and 0x200 gives index 2. For example, MB_YESNOCANCEL
    // with 0x200 shows Cancel, Yes, No. An index past the box's buttons leaves the order
    // unchanged.
    int defaultIndex = int((type & MB_DEFMASK) >> 8);
    if (defaultIndex > 0 && defaultIndex < buttons.count) {
        // The panel takes its default first; the others keep their order.
        MessageBoxButtons reordered = buttons;
        reordered.labels[0] = buttons.labels[defaultIndex];
        reordered.answers[0] = buttons.answers[defaultIndex];
        for (int from = 0, to = 1; from < buttons.count; ++from) {
            if (from == defaultIndex)
                continue;
            reordered.labels[to] = buttons.labels[from];
            reordered.answers[to++] = buttons.answers[from];
        }
        buttons = reordered;
    }
    return buttons;
}

int WINAPI Qin_MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type)
{
    // The ANSI strings are widened and then converted to UTF-8 for the host panel.
    return ShowMessageBox(CodePage_WideToUtf8(CodePage_AnsiToWide(caption)),
                          CodePage_WideToUtf8(CodePage_AnsiToWide(text)), type);
}

int WINAPI Qin_MessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT type)
{
    return ShowMessageBox(CodePage_WideToUtf8(caption ? caption : u""), CodePage_WideToUtf8(text ? text : u""),
                          type);
}

int WINAPI Qin_MessageBoxExA(HWND, LPCSTR text, LPCSTR caption, UINT, WORD)
{
    Qin_Log(QIN_LOG_ERROR, "Qin_MessageBoxExA caption:%s message:%s", caption ? caption : "", text ? text : "");
    return IDOK;
}

int WINAPI Qin_MessageBoxExW(HWND, LPCWSTR text, LPCWSTR caption, UINT, WORD)
{
    Qin_Log(QIN_LOG_ERROR, "Qin_MessageBoxExW caption:%s message:%s",
            CodePage_WideToUtf8(caption ? caption : u"").c_str(), CodePage_WideToUtf8(text ? text : u"").c_str());
    return IDOK;
}

int WINAPI Qin_MessageBoxIndirectA(const void*)
{
    return IDOK;
}

int WINAPI Qin_MessageBoxIndirectW(const void*)
{
    return IDOK;
}

BOOL WINAPI Qin_MessageBeep(UINT)
{
    return FALSE_;
}

UINT WINAPI Qin_RegisterWindowMessageA(LPCSTR name)
{
    if (!name)
        return 0;
    std::lock_guard<std::mutex> guard(sMessagesLock);
    auto found = sMessages.find(name);
    if (found != sMessages.end())
        return found->second;
    // For example, the third distinct name gets 0xC002. Once 0x4000 names have been given numbers,
    // every new name answers 0.
    UINT number = kFirstRegisteredMessage + UINT(sMessages.size());
    if (number > kLastRegisteredMessage) {
        Qin_Log(QIN_LOG_WARNING, "RegisterWindowMessage: no message number left for '%s'", name);
        return 0;
    }
    sMessages.emplace(name, number);
    return number;
}

UINT WINAPI Qin_RegisterWindowMessageW(LPCWSTR name)
{
    if (!name)
        return 0;
    // The wide name is converted to the ANSI code page and looked up in the same table, so two
    // names that convert to the same string share a number.
    return Qin_RegisterWindowMessageA(CodePage_WideToAnsi(name).c_str());
}
