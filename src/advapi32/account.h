// The account, security, token, service and event-log functions of
// advapi32: the user name comes from the host account; everything else
// answers as a machine without security does.
#pragma once

#include "common/wintypes.h"

using PSID = void*;
using PACL = void*;
using PSECURITY_DESCRIPTOR = void*;
using ACCESS_MASK = DWORD;
using SECURITY_INFORMATION = DWORD;
using SC_HANDLE = HANDLE;

// Every right there is: what a machine without security grants anyone.
constexpr ACCESS_MASK kAllAccessRights = 0x001FFFFF;

// IsTextUnicode's tests, asked for and answered in one flag word.
constexpr int IS_TEXT_UNICODE_ASCII16 = 0x0001;
// Each test is one bit, so a caller ORs the tests it wants into the flag word passed to
// Qin_IsTextUnicode; the four forward tests fill bits 0x1 to 0x8.
constexpr int IS_TEXT_UNICODE_STATISTICS = 0x0002;
constexpr int IS_TEXT_UNICODE_CONTROLS = 0x0004;
constexpr int IS_TEXT_UNICODE_SIGNATURE = 0x0008;
// Each REVERSE_ test is its forward test shifted left by four: ASCII16 0x0001 becomes 0x0010, and
// SIGNATURE 0x0008 becomes 0x0080.
constexpr int IS_TEXT_UNICODE_REVERSE_ASCII16 = 0x0010;
constexpr int IS_TEXT_UNICODE_REVERSE_STATISTICS = 0x0020;
constexpr int IS_TEXT_UNICODE_REVERSE_CONTROLS = 0x0040;
constexpr int IS_TEXT_UNICODE_REVERSE_SIGNATURE = 0x0080;
// These three bits fall inside IS_TEXT_UNICODE_NOT_UNICODE_MASK, together with the unnamed bit
// 0x0800.
constexpr int IS_TEXT_UNICODE_ILLEGAL_CHARS = 0x0100;
constexpr int IS_TEXT_UNICODE_ODD_LENGTH = 0x0200;
constexpr int IS_TEXT_UNICODE_DBCS_LEADBYTE = 0x0400;
// NULL_BYTES is the only named bit inside IS_TEXT_UNICODE_NOT_ASCII_MASK.
constexpr int IS_TEXT_UNICODE_NULL_BYTES = 0x1000;
// The four masks split the word into nibbles, so testing a group takes one AND. For example, a
// result of 0x0022 ANDed with IS_TEXT_UNICODE_REVERSE_MASK gives 0x0020, and ANDed with
// IS_TEXT_UNICODE_UNICODE_MASK it gives 0x0002.
constexpr int IS_TEXT_UNICODE_UNICODE_MASK = 0x000F;
constexpr int IS_TEXT_UNICODE_REVERSE_MASK = 0x00F0;
constexpr int IS_TEXT_UNICODE_NOT_UNICODE_MASK = 0x0F00;
constexpr int IS_TEXT_UNICODE_NOT_ASCII_MASK = 0xF000;

// The A form fills an ANSI buffer and the W form a UTF-16 one. Both take `size` through a pointer,
// as the Win32 GetUserName signatures do.
BOOL WINAPI Qin_GetUserNameA(LPSTR buffer, DWORD* size);
BOOL WINAPI Qin_GetUserNameW(LPWSTR buffer, DWORD* size);
// `size` counts bytes and `text` is untyped, because the question being asked is which encoding
// those bytes hold.
BOOL WINAPI Qin_IsTextUnicode(const void* text, int size, int* tests);

// PSID, PACL and PSECURITY_DESCRIPTOR are all plain void*. The compiler therefore accepts any of
// them, or any other object pointer, where another is expected, so callers must keep them apart
// themselves.
void* WINAPI Qin_GetSidSubAuthorityCount(PSID sid);
void* WINAPI Qin_GetSidSubAuthority(PSID sid, DWORD index);
void* WINAPI Qin_GetSidIdentifierAuthority(PSID sid);
BOOL WINAPI Qin_IsValidSid(PSID sid);
BOOL WINAPI Qin_EqualSid(PSID first, PSID second);
DWORD WINAPI Qin_GetLengthSid(PSID sid);
BOOL WINAPI Qin_CopySid(DWORD size, PSID destination, PSID source);
// `count` says how many of the eight values a0 to a7 belong in the SID. The parameter list carries
// all eight either way.
BOOL WINAPI Qin_AllocateAndInitializeSid(void* authority, BYTE count, DWORD a0, DWORD a1, DWORD a2, DWORD a3,
                                         DWORD a4, DWORD a5, DWORD a6, DWORD a7, PSID* sid);
void* WINAPI Qin_FreeSid(PSID sid);
BOOL WINAPI Qin_ConvertSidToStringSidA(PSID sid, LPSTR* text);
BOOL WINAPI Qin_ConvertSidToStringSidW(PSID sid, LPWSTR* text);
// A SID can be looked up only in the wide form, while a name has both forms.
BOOL WINAPI Qin_LookupAccountSidW(LPCWSTR system, PSID sid, LPWSTR name, DWORD* nameSize, LPWSTR domain,
                                  DWORD* domainSize, DWORD* use);
BOOL WINAPI Qin_LookupAccountNameA(LPCSTR system, LPCSTR name, PSID sid, DWORD* sidSize, LPSTR domain,
                                   DWORD* domainSize, DWORD* use);
BOOL WINAPI Qin_LookupAccountNameW(LPCWSTR system, LPCWSTR name, PSID sid, DWORD* sidSize, LPWSTR domain,
                                   DWORD* domainSize, DWORD* use);

// SC_HANDLE is only an alias of HANDLE. To the compiler, service-manager handles, service handles
// and ordinary handles are the same type, and Qin_CloseServiceHandle takes either service kind.
SC_HANDLE WINAPI Qin_OpenSCManagerA(LPCSTR machine, LPCSTR database, DWORD access);
SC_HANDLE WINAPI Qin_OpenSCManagerW(LPCWSTR machine, LPCWSTR database, DWORD access);
SC_HANDLE WINAPI Qin_OpenServiceA(SC_HANDLE manager, LPCSTR name, DWORD access);
SC_HANDLE WINAPI Qin_OpenServiceW(SC_HANDLE manager, LPCWSTR name, DWORD access);
SC_HANDLE WINAPI Qin_CreateServiceA(SC_HANDLE manager, LPCSTR name, LPCSTR displayName, DWORD access, DWORD type,
                                    DWORD start, DWORD errorControl, LPCSTR binary, LPCSTR group, DWORD* tag,
                                    LPCSTR dependencies, LPCSTR account, LPCSTR password);
SC_HANDLE WINAPI Qin_CreateServiceW(SC_HANDLE manager, LPCWSTR name, LPCWSTR displayName, DWORD access, DWORD type,
                                    DWORD start, DWORD errorControl, LPCWSTR binary, LPCWSTR group, DWORD* tag,
                                    LPCWSTR dependencies, LPCWSTR account, LPCWSTR password);
BOOL WINAPI Qin_StartServiceA(SC_HANDLE service, DWORD count, LPCSTR* arguments);
BOOL WINAPI Qin_StartServiceW(SC_HANDLE service, DWORD count, LPCWSTR* arguments);
BOOL WINAPI Qin_ControlService(SC_HANDLE service, DWORD control, void* status);
BOOL WINAPI Qin_DeleteService(SC_HANDLE service);
BOOL WINAPI Qin_CloseServiceHandle(SC_HANDLE handle);
BOOL WINAPI Qin_QueryServiceStatus(SC_HANDLE service, void* status);

// The token functions hand their handles back through out-pointers such as `token` and
// `duplicate`, in the Win32 shape.
BOOL WINAPI Qin_OpenProcessToken(HANDLE process, DWORD access, HANDLE* token);
BOOL WINAPI Qin_OpenThreadToken(HANDLE thread, DWORD access, BOOL openAsSelf, HANDLE* token);
BOOL WINAPI Qin_GetTokenInformation(HANDLE token, DWORD infoClass, void* info, DWORD size, DWORD* returned);
BOOL WINAPI Qin_DuplicateToken(HANDLE token, DWORD level, HANDLE* duplicate);
BOOL WINAPI Qin_SetThreadToken(HANDLE* thread, HANDLE token);
BOOL WINAPI Qin_ImpersonateLoggedOnUser(HANDLE token);
BOOL WINAPI Qin_RevertToSelf();
BOOL WINAPI Qin_LookupPrivilegeValueA(LPCSTR system, LPCSTR name, void* luid);
BOOL WINAPI Qin_LookupPrivilegeValueW(LPCWSTR system, LPCWSTR name, void* luid);
// The privilege structures and the LUID are passed as void*, because this header declares no types
// for them.
BOOL WINAPI Qin_AdjustTokenPrivileges(HANDLE token, BOOL disableAll, void* newState, DWORD size, void* previous,
                                      DWORD* returned);
// Only a wide form exists, as in Win32. `startup` and `information` are untyped pointers to the
// startup and process-information structures.
BOOL WINAPI Qin_CreateProcessWithLogonW(LPCWSTR user, LPCWSTR domain, LPCWSTR password, DWORD logonFlags,
                                        LPCWSTR application, LPWSTR commandLine, DWORD creationFlags,
                                        void* environment, LPCWSTR folder, void* startup, void* information);

// The HANDLE from either Register form becomes the `log` argument of the Report functions and of
// Qin_DeregisterEventSource.
HANDLE WINAPI Qin_RegisterEventSourceA(LPCSTR server, LPCSTR source);
HANDLE WINAPI Qin_RegisterEventSourceW(LPCWSTR server, LPCWSTR source);
// `count` gives how many entries `strings` holds, and `dataSize` how many bytes `data` holds.
BOOL WINAPI Qin_ReportEventA(HANDLE log, WORD type, WORD category, DWORD event, PSID user, WORD count,
                             DWORD dataSize, LPCSTR* strings, void* data);
BOOL WINAPI Qin_ReportEventW(HANDLE log, WORD type, WORD category, DWORD event, PSID user, WORD count,
                             DWORD dataSize, LPCWSTR* strings, void* data);
BOOL WINAPI Qin_DeregisterEventSource(HANDLE log);

// These ACL functions return a DWORD error code rather than a BOOL, which is the Win32 convention
// for this family.
DWORD WINAPI Qin_SetEntriesInAclA(ULONG count, void* entries, PACL oldAcl, PACL* newAcl);
DWORD WINAPI Qin_SetEntriesInAclW(ULONG count, void* entries, PACL oldAcl, PACL* newAcl);
DWORD WINAPI Qin_GetEffectiveRightsFromAclW(PACL acl, void* trustee, ACCESS_MASK* rights);
DWORD WINAPI Qin_GetNamedSecurityInfoW(LPCWSTR name, DWORD objectType, SECURITY_INFORMATION info, PSID* owner,
                                       PSID* group, PACL* dacl, PACL* sacl, PSECURITY_DESCRIPTOR* descriptor);
DWORD WINAPI Qin_SetNamedSecurityInfoW(LPWSTR name, DWORD objectType, SECURITY_INFORMATION info, PSID owner,
                                       PSID group, PACL dacl, PACL sacl);
BOOL WINAPI Qin_InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, DWORD revision);
BOOL WINAPI Qin_SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, BOOL present, PACL dacl,
                                          BOOL defaulted);
BOOL WINAPI Qin_SetFileSecurityA(LPCSTR file, SECURITY_INFORMATION info, PSECURITY_DESCRIPTOR descriptor);
BOOL WINAPI Qin_SetFileSecurityW(LPCWSTR file, SECURITY_INFORMATION info, PSECURITY_DESCRIPTOR descriptor);
// It returns nothing, so it has no way to report a failure.
void WINAPI Qin_BuildTrusteeWithSidW(void* trustee, PSID sid);
