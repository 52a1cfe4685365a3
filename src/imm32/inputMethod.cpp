/*
 * Logs each imm32 call with its arguments at debug level and answers it without any input method
 * behind it. ImmGetContext hands out the single context kInputContext, and the other logged
 * functions return FALSE_ with their out pointers unwritten. InputMethod_ActionName turns
 * ImmNotifyIME's action code into a name for that log line.
 */
#include "imm32/inputMethod.h"

#include "common/logging.h"

#include <cstdint>
#include <iterator>

namespace {

// Narrows a pointer to unsigned so that it matches %x; where pointers are wider than unsigned, the
// high bits are lost from the log.
unsigned Value(const void* pointer)
{
    return unsigned(reinterpret_cast<std::uintptr_t>(pointer));
}

} // namespace

const char* InputMethod_ActionName(DWORD action)
{
    static const char* const kNames[] = {"NI_OPENCANDIDATE",       "NI_CLOSECANDIDATE",
                                         "NI_SELECTCANDIDATESTR",  "NI_CHANGECANDIDATELIST",
                                         "NI_FINALIZECONVERSIONRESULT", "NI_COMPOSITIONSTR",
                                         "NI_SETCANDIDATE_PAGESTART",   "NI_SETCANDIDATE_PAGESIZE",
                                         "NI_IMEMENUSELECTED"};
    // Codes start at 0x10, so 0x12 indexes kNames[2], NI_SELECTCANDIDATESTR, and the nine names
    // cover 0x10 through 0x18.
    constexpr DWORD kFirstAction = 0x10;
    // Testing action < kFirstAction first keeps the unsigned subtraction from wrapping; 0x05 and
    // anything from 0x19 upward give "unknown".
    if (action < kFirstAction || action - kFirstAction >= std::size(kNames))
        return "unknown";
    return kNames[action - kFirstAction];
}

HIMC WINAPI Qin_ImmGetContext(HWND window)
{
    Qin_Log(QIN_LOG_DEBUG, "ImmGetContext( hWnd = 0x%x )", Value(window));
    // Every window, null included, receives this same handle.
    return kInputContext;
}

BOOL WINAPI Qin_ImmReleaseContext(HWND window, HIMC context)
{
    Qin_Log(QIN_LOG_DEBUG, "ImmReleaseContext( hWnd = 0x%x, himc = 0x%x )", Value(window), context);
    // FALSE_ is returned even for kInputContext.
    return FALSE_;
}

BOOL WINAPI Qin_ImmSetOpenStatus(HIMC context, BOOL open)
{
    Qin_Log(QIN_LOG_DEBUG, "ImmSetOpenStatus( hIMC = 0x%x, fOpen = %s )", context, open ? "TRUE" : "FALSE");
    return FALSE_;
}

BOOL WINAPI Qin_ImmSetConversionStatus(HIMC context, DWORD conversion, DWORD sentence)
{
    Qin_Log(QIN_LOG_DEBUG, "ImmSetConversionStatus( hIMC = 0x%x, fdwConversion = 0x%x, fdwSentence = 0x%x )", context,
            conversion, sentence);
    return FALSE_;
}

BOOL WINAPI Qin_ImmGetConversionStatus(HIMC context, DWORD* conversion, DWORD* sentence)
{
    // Only the two addresses are logged; *conversion and *sentence are neither read nor written.
    Qin_Log(QIN_LOG_DEBUG, "ImmGetConversionStatus( hIMC = 0x%x, lpfdwConversion = 0x%x, lpfdwSentence = 0x%x )",
            context, Value(conversion), Value(sentence));
    return FALSE_;
}

BOOL WINAPI Qin_ImmNotifyIME(HIMC context, DWORD action, DWORD index, DWORD value)
{
    Qin_Log(QIN_LOG_DEBUG, "ImmNotifyIME( hIMC = 0x%x, dwAction = %u (%s), dwIndex = %u, dwValue = %u )", context,
            action, InputMethod_ActionName(action), index, value);
    return FALSE_;
}

BOOL WINAPI Qin_ImmAssociateContextEx(HWND window, HIMC context, DWORD flags)
{
    Qin_Log(QIN_LOG_DEBUG, "ImmAssociateContextEx( hWnd = 0x%x, hIMC = 0x%x, dwFlags = 0x%x )", Value(window),
            context, flags);
    return FALSE_;
}

QIN_IMM32_FIXED_RESULTS(QIN_USER32_DEFINE_FIXED_RESULT)
