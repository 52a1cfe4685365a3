/*
 * Answers advapi32's account calls for a machine without Windows accounts. The user name comes
 * from the host's login name, converted to UTF-16 or the ANSI code page, and both forms share
 * AnswerUserName's size protocol. IsTextUnicode is answered from TextTests, which runs every byte
 * test and returns the passing flags; the caller's mask then picks which of them count. The SID,
 * service, token and event-log entries fail with null, FALSE_ or 0, some logging through Refused.
 * The access-control entries report success, null out-pointers and full rights.
 */
#include "advapi32/account.h"

#include "common/fail.h"
#include "common/logging.h"
#include "host/process.h"
#include "kernel32/strings/strings.h"

#include <cstring>
#include <string>

namespace {

// The name of an account the host has no entry for (a uid mapped into a
// container).
// The login name: never the account's full personal name, which a game
// might send on to its servers.
std::u16string UserName()
{
    // host::UserName's bytes are taken as UTF-8.
    return CodePage_ToWide(CP_UTF8, host::UserName());
}

// The size protocol of both forms: too small a size (or no buffer) gets
// ERROR_INSUFFICIENT_BUFFER and the size the name needs, terminator counted.
template <typename Char>
BOOL AnswerUserName(const std::basic_string<Char>& name, Char* buffer, DWORD* size, const char* function)
{
    // Without a size there is nowhere to report what the name needs, so the call fails with
    // ERROR_INVALID_PARAMETER.
    if (!size)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "%s without a size", function);
    // The terminator is counted: for the name "kim", needed is 4, and a *size of 3 gets 4 back
    // with ERROR_INSUFFICIENT_BUFFER.
    DWORD needed = static_cast<DWORD>(name.size() + 1);
    if (!buffer || *size < needed) {
        *size = needed;
        return Qin_Fail(FALSE_, ERROR_INSUFFICIENT_BUFFER, QIN_LOG_DEBUG, "%s: the name needs %u characters",
                        function, needed);
    }
    // c_str's terminator is copied along with the name, which is why needed units are copied.
    std::memcpy(buffer, name.c_str(), needed * sizeof(Char));
    *size = needed;
    return TRUE_;
}

BOOL Refused(const char* function)
{
    // Logs at debug level and returns FALSE_; unlike Qin_Fail in AnswerUserName, it is handed no
    // error code.
    Qin_Log(QIN_LOG_DEBUG, "%s: this machine has no accounts, tokens, services or event log to offer", function);
    return FALSE_;
}

// Byte-swapped forms of the control characters; U+3000 is left out, as
// swapped it reads as the digit zero.
bool IsControl(WCHAR unit)
{
    return unit == 0x000D || unit == 0x000A || unit == 0x0009 || unit == 0x0020 || unit == 0x3000;
}

bool IsSwappedControl(WCHAR unit)
{
    return unit == 0x0D00 || unit == 0x0A00 || unit == 0x0900 || unit == 0x2000;
}

// Every test the bytes pass, as IsTextUnicode's flags.
int TextTests(const BYTE* bytes, int size)
{
    int passed = 0;
    // An odd byte count is flagged, and the unit tests below ignore the last byte.
    if (size & 1)
        passed |= IS_TEXT_UNICODE_ODD_LENGTH;
    // Any zero byte, a terminator included, sets IS_TEXT_UNICODE_NULL_BYTES.
    for (int i = 0; i < size; ++i) {
        if (!bytes[i]) {
            passed |= IS_TEXT_UNICODE_NULL_BYTES;
            break;
        }
    }
    int units = size / 2;
    if (units == 0)
        return passed;
    // Units are read little-endian: low byte first.
    auto unitAt = [&](int i) { return static_cast<WCHAR>(bytes[2 * i] | bytes[2 * i + 1] << 8); };
    if (unitAt(0) == 0xFEFF)
        passed |= IS_TEXT_UNICODE_SIGNATURE;
    if (unitAt(0) == 0xFFFE)
        passed |= IS_TEXT_UNICODE_REVERSE_SIGNATURE;

    int zeroHigh = 0, zeroLow = 0;
    bool ascii = true, swappedAscii = true;
    // A terminator at the end is no part of the text.
    int textUnits = unitAt(units - 1) == 0 ? units - 1 : units;
    for (int i = 0; i < units; ++i) {
        WCHAR unit = unitAt(i);
        BYTE low = static_cast<BYTE>(unit), high = static_cast<BYTE>(unit >> 8);
        zeroHigh += high == 0;
        zeroLow += low == 0;
        if (i < textUnits) {
            // ASCII16 needs every text unit to have a zero high byte and a low byte from 1 to
            // 0x7F; a single other unit clears it.
            ascii = ascii && high == 0 && low != 0 && low < 0x80;
            swappedAscii = swappedAscii && low == 0 && high != 0 && high < 0x80;
        }
        if (IsControl(unit))
            passed |= IS_TEXT_UNICODE_CONTROLS;
        if (IsSwappedControl(unit))
            passed |= IS_TEXT_UNICODE_REVERSE_CONTROLS;
        bool embeddedZero = unit == 0 && i < textUnits;
        // 0x0A0D is the bytes CR and LF of byte text falling on one unit; 0xFFFE counts as illegal
        // after the first unit only, where it would be a reversed signature.
        if (unit == 0xFFFF || (unit == 0xFFFE && i > 0) || embeddedZero || unit == 0x0A0D)
            passed |= IS_TEXT_UNICODE_ILLEGAL_CHARS;
    }
    if (textUnits > 0 && ascii)
        passed |= IS_TEXT_UNICODE_ASCII16;
    if (textUnits > 0 && swappedAscii)
        passed |= IS_TEXT_UNICODE_REVERSE_ASCII16;
    // Most units of little-endian text in Latin scripts have a zero high
    // byte and a nonzero low one; byte-swapped text the other way round.
    if (zeroHigh * 2 > units && zeroLow * 4 < zeroHigh)
        passed |= IS_TEXT_UNICODE_STATISTICS;
    if (zeroLow * 2 > units && zeroHigh * 4 < zeroLow)
        passed |= IS_TEXT_UNICODE_REVERSE_STATISTICS;
    return passed;
}

} // namespace

BOOL WINAPI Qin_GetUserNameW(LPWSTR buffer, DWORD* size)
{
    return AnswerUserName(UserName(), buffer, size, "GetUserNameW");
}

BOOL WINAPI Qin_GetUserNameA(LPSTR buffer, DWORD* size)
{
    // The A form is measured after conversion, so its size counts ANSI bytes, which can differ
    // from the wide form's count for names outside ASCII.
    return AnswerUserName(CodePage_ToBytes(CP_ACP, UserName()), buffer, size, "GetUserNameA");
}

// Decides from the bytes, with the tests the caller asks for (all of them
// without a flag word), and reports which of those passed.
BOOL WINAPI Qin_IsTextUnicode(const void* text, int size, int* tests)
{
    // A null flag pointer asks for all tests, 0xFFFF.
    int asked = tests ? *tests : 0xFFFF;
    // Only the asked tests count: a failing test the caller did not ask for, such as ODD_LENGTH,
    // cannot reject the text.
    int passed = text && size > 0 ? TextTests(static_cast<const BYTE*>(text), size) & asked : 0;
    if (tests)
        *tests = passed;
    // A signature decides on its own, before any rejecting flag is looked at.
    if (passed & IS_TEXT_UNICODE_SIGNATURE)
        return TRUE_;
    if (passed & (IS_TEXT_UNICODE_REVERSE_SIGNATURE | IS_TEXT_UNICODE_ODD_LENGTH | IS_TEXT_UNICODE_ILLEGAL_CHARS))
        return FALSE_;
    const int forward = IS_TEXT_UNICODE_ASCII16 | IS_TEXT_UNICODE_STATISTICS | IS_TEXT_UNICODE_CONTROLS;
    // Only reverse evidence, with no forward test passed, means byte-swapped text, so the answer
    // is no.
    if ((passed & IS_TEXT_UNICODE_REVERSE_MASK) && !(passed & forward))
        return FALSE_;
    // Otherwise any passing forward test, ASCII16, STATISTICS or CONTROLS, is enough for TRUE_.
    return (passed & forward) ? TRUE_ : FALSE_;
}

// --- Security identifiers ----------------------------------------------------------

void* WINAPI Qin_GetSidSubAuthorityCount(PSID) { return nullptr; }
// The SID queries return null, FALSE_ or 0 without logging; only the calls that go through Refused
// leave a debug line.
void* WINAPI Qin_GetSidSubAuthority(PSID, DWORD) { return nullptr; }
void* WINAPI Qin_GetSidIdentifierAuthority(PSID) { return nullptr; }
BOOL WINAPI Qin_IsValidSid(PSID) { return FALSE_; }
BOOL WINAPI Qin_EqualSid(PSID, PSID) { return FALSE_; }
DWORD WINAPI Qin_GetLengthSid(PSID) { return 0; }
BOOL WINAPI Qin_CopySid(DWORD, PSID, PSID) { return Refused("CopySid"); }

BOOL WINAPI Qin_AllocateAndInitializeSid(void*, BYTE, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD,
                                         PSID*)
{
    return Refused("AllocateAndInitializeSid");
}

void* WINAPI Qin_FreeSid(PSID) { return nullptr; }
BOOL WINAPI Qin_ConvertSidToStringSidA(PSID, LPSTR*) { return Refused("ConvertSidToStringSidA"); }
BOOL WINAPI Qin_ConvertSidToStringSidW(PSID, LPWSTR*) { return Refused("ConvertSidToStringSidW"); }

BOOL WINAPI Qin_LookupAccountSidW(LPCWSTR, PSID, LPWSTR, DWORD*, LPWSTR, DWORD*, DWORD*)
{
    return Refused("LookupAccountSidW");
}

BOOL WINAPI Qin_LookupAccountNameA(LPCSTR, LPCSTR, PSID, DWORD*, LPSTR, DWORD*, DWORD*)
{
    return Refused("LookupAccountNameA");
}

BOOL WINAPI Qin_LookupAccountNameW(LPCWSTR, LPCWSTR, PSID, DWORD*, LPWSTR, DWORD*, DWORD*)
{
    return Refused("LookupAccountNameW");
}

// --- Services -------------------------------------------------------------------------

SC_HANDLE WINAPI Qin_OpenSCManagerA(LPCSTR, LPCSTR, DWORD)
{
    // Logs through Refused but returns a null handle, which is what callers of this call test for.
    Refused("OpenSCManagerA");
    return nullptr;
}

SC_HANDLE WINAPI Qin_OpenSCManagerW(LPCWSTR, LPCWSTR, DWORD)
{
    Refused("OpenSCManagerW");
    return nullptr;
}

// Without a manager handle to give, the service calls return null or FALSE_ silently.
SC_HANDLE WINAPI Qin_OpenServiceA(SC_HANDLE, LPCSTR, DWORD) { return nullptr; }
SC_HANDLE WINAPI Qin_OpenServiceW(SC_HANDLE, LPCWSTR, DWORD) { return nullptr; }

SC_HANDLE WINAPI Qin_CreateServiceA(SC_HANDLE, LPCSTR, LPCSTR, DWORD, DWORD, DWORD, DWORD, LPCSTR, LPCSTR, DWORD*,
                                    LPCSTR, LPCSTR, LPCSTR)
{
    return nullptr;
}

SC_HANDLE WINAPI Qin_CreateServiceW(SC_HANDLE, LPCWSTR, LPCWSTR, DWORD, DWORD, DWORD, DWORD, LPCWSTR, LPCWSTR, DWORD*,
                                    LPCWSTR, LPCWSTR, LPCWSTR)
{
    return nullptr;
}

BOOL WINAPI Qin_StartServiceA(SC_HANDLE, DWORD, LPCSTR*) { return FALSE_; }
BOOL WINAPI Qin_StartServiceW(SC_HANDLE, DWORD, LPCWSTR*) { return FALSE_; }
BOOL WINAPI Qin_ControlService(SC_HANDLE, DWORD, void*) { return FALSE_; }
BOOL WINAPI Qin_DeleteService(SC_HANDLE) { return FALSE_; }
BOOL WINAPI Qin_CloseServiceHandle(SC_HANDLE) { return FALSE_; }
BOOL WINAPI Qin_QueryServiceStatus(SC_HANDLE, void*) { return FALSE_; }

// --- Tokens and privileges ---------------------------------------------------------------
// There is no token: the out-values stay as the caller left them.

BOOL WINAPI Qin_OpenProcessToken(HANDLE, DWORD, HANDLE*) { return Refused("OpenProcessToken"); }
BOOL WINAPI Qin_OpenThreadToken(HANDLE, DWORD, BOOL, HANDLE*) { return Refused("OpenThreadToken"); }
BOOL WINAPI Qin_GetTokenInformation(HANDLE, DWORD, void*, DWORD, DWORD*) { return Refused("GetTokenInformation"); }
BOOL WINAPI Qin_DuplicateToken(HANDLE, DWORD, HANDLE*) { return Refused("DuplicateToken"); }
BOOL WINAPI Qin_SetThreadToken(HANDLE*, HANDLE) { return Refused("SetThreadToken"); }
BOOL WINAPI Qin_ImpersonateLoggedOnUser(HANDLE) { return Refused("ImpersonateLoggedOnUser"); }
// Fails silently: there is no impersonation to revert.
BOOL WINAPI Qin_RevertToSelf() { return FALSE_; }
BOOL WINAPI Qin_LookupPrivilegeValueA(LPCSTR, LPCSTR, void*) { return Refused("LookupPrivilegeValueA"); }
BOOL WINAPI Qin_LookupPrivilegeValueW(LPCWSTR, LPCWSTR, void*) { return Refused("LookupPrivilegeValueW"); }

BOOL WINAPI Qin_AdjustTokenPrivileges(HANDLE, BOOL, void*, DWORD, void*, DWORD*)
{
    return Refused("AdjustTokenPrivileges");
}

BOOL WINAPI Qin_CreateProcessWithLogonW(LPCWSTR, LPCWSTR, LPCWSTR, DWORD, LPCWSTR, LPWSTR, DWORD, void*, LPCWSTR,
                                        void*, void*)
{
    return Refused("CreateProcessWithLogonW");
}

// --- Event log ----------------------------------------------------------------------------

HANDLE WINAPI Qin_RegisterEventSourceA(LPCSTR, LPCSTR) { return nullptr; }
HANDLE WINAPI Qin_RegisterEventSourceW(LPCWSTR, LPCWSTR) { return nullptr; }
BOOL WINAPI Qin_ReportEventA(HANDLE, WORD, WORD, DWORD, PSID, WORD, DWORD, LPCSTR*, void*) { return FALSE_; }
BOOL WINAPI Qin_ReportEventW(HANDLE, WORD, WORD, DWORD, PSID, WORD, DWORD, LPCWSTR*, void*) { return FALSE_; }
BOOL WINAPI Qin_DeregisterEventSource(HANDLE) { return FALSE_; }

// --- Access control -------------------------------------------------------------------------
// Every object is open to everyone. The answers write each out-pointer
// given (null lists and descriptors, which games may LocalFree), so no
// caller reads what it left there.

DWORD WINAPI Qin_SetEntriesInAclA(ULONG, void*, PACL, PACL* newAcl)
{
    // Success with a null new list, which callers may pass to LocalFree.
    if (newAcl)
        *newAcl = nullptr;
    return ERROR_SUCCESS;
}

DWORD WINAPI Qin_SetEntriesInAclW(ULONG, void*, PACL, PACL* newAcl)
{
    if (newAcl)
        *newAcl = nullptr;
    return ERROR_SUCCESS;
}

// Only a missing out-pointer fails; every asker gets kAllAccessRights.
DWORD WINAPI Qin_GetEffectiveRightsFromAclW(PACL, void*, ACCESS_MASK* rights)
{
    if (!rights)
        return ERROR_INVALID_PARAMETER;
    *rights = kAllAccessRights;
    return ERROR_SUCCESS;
}

DWORD WINAPI Qin_GetNamedSecurityInfoW(LPCWSTR, DWORD, SECURITY_INFORMATION, PSID* owner, PSID* group, PACL* dacl,
                                       PACL* sacl, PSECURITY_DESCRIPTOR* descriptor)
{
    // Each out-pointer given is set to null, so the caller never reads what it left there.
    for (void** out : {owner, group, dacl, sacl, descriptor})
        if (out)
            *out = nullptr;
    return ERROR_SUCCESS;
}

// Reports success without changing anything, matching the rule that every object is open to
// everyone.
DWORD WINAPI Qin_SetNamedSecurityInfoW(LPWSTR, DWORD, SECURITY_INFORMATION, PSID, PSID, PACL, PACL)
{
    return ERROR_SUCCESS;
}

// The descriptor calls fail, so no caller goes on to build a descriptor from them.
BOOL WINAPI Qin_InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR, DWORD) { return FALSE_; }
BOOL WINAPI Qin_SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR, BOOL, PACL, BOOL) { return FALSE_; }
// File security changes report success without changing anything.
BOOL WINAPI Qin_SetFileSecurityA(LPCSTR, SECURITY_INFORMATION, PSECURITY_DESCRIPTOR) { return TRUE_; }
BOOL WINAPI Qin_SetFileSecurityW(LPCWSTR, SECURITY_INFORMATION, PSECURITY_DESCRIPTOR) { return TRUE_; }
// Leaves the trustee unwritten.
void WINAPI Qin_BuildTrusteeWithSidW(void*, PSID) {}
