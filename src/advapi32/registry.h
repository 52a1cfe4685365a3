// The registry functions of advapi32 over the runtime's one registry tree,
// kept in the property-list store in the game data folder and written
// through after every change. They answer with Windows error codes and
// never set the thread's last error.
#pragma once

#include "common/winsync.h"
#include "common/wintypes.h"

using HKEY = HANDLE;
using PHKEY = HKEY*;
using REGSAM = DWORD;
using LSTATUS = LONG;

// The predefined keys, answered as themselves.
#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(0x80000000u))
// These and HKEY_CLASSES_ROOT are fixed handle values with the high bit set, one apart, from
// 0x80000000 up to 0x80000006.
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(0x80000001u))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(0x80000002u))
#define HKEY_USERS (reinterpret_cast<HKEY>(0x80000003u))
#define HKEY_PERFORMANCE_DATA (reinterpret_cast<HKEY>(0x80000004u))
#define HKEY_CURRENT_CONFIG (reinterpret_cast<HKEY>(0x80000005u))
#define HKEY_DYN_DATA (reinterpret_cast<HKEY>(0x80000006u))

// The value type codes carry the numbers the Windows SDK gives them, so type arguments a game
// passes compare equal to these.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;

// What the create functions may write through `disposition`: whether the key at the path was made
// by the call or was already there.
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// The A and W forms of each function take the same arguments; their string arguments are ANSI text
// in the A form and UTF-16 text in the W form.
LSTATUS WINAPI Qin_RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options,
                                   REGSAM access, LPSECURITY_ATTRIBUTES security, PHKEY result, DWORD* disposition);
LSTATUS WINAPI Qin_RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                                   REGSAM access, LPSECURITY_ATTRIBUTES security, PHKEY result, DWORD* disposition);
// The short create and open forms keep Windows' older argument lists, with no reserved, options,
// access or disposition arguments.
LSTATUS WINAPI Qin_RegCreateKeyA(HKEY key, LPCSTR subKey, PHKEY result);
LSTATUS WINAPI Qin_RegCreateKeyW(HKEY key, LPCWSTR subKey, PHKEY result);
LSTATUS WINAPI Qin_RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result);
LSTATUS WINAPI Qin_RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result);
LSTATUS WINAPI Qin_RegOpenKeyA(HKEY key, LPCSTR subKey, PHKEY result);
LSTATUS WINAPI Qin_RegOpenKeyW(HKEY key, LPCWSTR subKey, PHKEY result);
LSTATUS WINAPI Qin_RegCloseKey(HKEY key);

// The query and set forms measure `data` in bytes whatever the value's type, so a UTF-16 string
// counts two bytes per unit.
LSTATUS WINAPI Qin_RegQueryValueExA(HKEY key, LPCSTR name, DWORD* reserved, DWORD* type, BYTE* data,
                                    DWORD* dataSize);
LSTATUS WINAPI Qin_RegQueryValueExW(HKEY key, LPCWSTR name, DWORD* reserved, DWORD* type, BYTE* data,
                                    DWORD* dataSize);
LSTATUS WINAPI Qin_RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data,
                                  DWORD dataSize);
LSTATUS WINAPI Qin_RegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data,
                                  DWORD dataSize);
// RegSetValue has an ANSI form alone here, and it takes its data as a string with a byte count
// rather than as a typed buffer.
LSTATUS WINAPI Qin_RegSetValueA(HKEY key, LPCSTR subKey, DWORD type, LPCSTR data, DWORD dataSize);
// The old query forms take `dataSize` as a LONG pointer where the Ex forms take a DWORD one, and
// the W form's buffer is UTF-16 text rather than bytes.
LSTATUS WINAPI Qin_RegQueryValueA(HKEY key, LPCSTR subKey, LPSTR data, LONG* dataSize);
LSTATUS WINAPI Qin_RegQueryValueW(HKEY key, LPCWSTR subKey, LPWSTR data, LONG* dataSize);
LSTATUS WINAPI Qin_RegDeleteValueA(HKEY key, LPCSTR name);
LSTATUS WINAPI Qin_RegDeleteValueW(HKEY key, LPCWSTR name);

// Enumeration takes an `index` counted over the key's subkeys or over its values. `nameLength` is
// a pointer here because the name's length comes back through it.
LSTATUS WINAPI Qin_RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, DWORD* nameLength, DWORD* reserved,
                                 LPSTR keyClass, DWORD* classLength, FILETIME* lastWrite);
LSTATUS WINAPI Qin_RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD* nameLength, DWORD* reserved,
                                 LPWSTR keyClass, DWORD* classLength, FILETIME* lastWrite);
// RegEnumKey takes `nameLength` by value: the buffer's size goes in, and no length can come back
// through it.
LSTATUS WINAPI Qin_RegEnumKeyA(HKEY key, DWORD index, LPSTR name, DWORD nameLength);
LSTATUS WINAPI Qin_RegEnumKeyW(HKEY key, DWORD index, LPWSTR name, DWORD nameLength);
LSTATUS WINAPI Qin_RegEnumValueA(HKEY key, DWORD index, LPSTR name, DWORD* nameLength, DWORD* reserved,
                                 DWORD* type, BYTE* data, DWORD* dataSize);
LSTATUS WINAPI Qin_RegEnumValueW(HKEY key, DWORD index, LPWSTR name, DWORD* nameLength, DWORD* reserved,
                                 DWORD* type, BYTE* data, DWORD* dataSize);
// The Ex delete forms add an access mask and a reserved word to RegDeleteKey's two arguments.
LSTATUS WINAPI Qin_RegDeleteKeyExA(HKEY key, LPCSTR subKey, REGSAM access, DWORD reserved);
LSTATUS WINAPI Qin_RegDeleteKeyExW(HKEY key, LPCWSTR subKey, REGSAM access, DWORD reserved);
LSTATUS WINAPI Qin_RegDeleteKeyA(HKEY key, LPCSTR subKey);
LSTATUS WINAPI Qin_RegDeleteKeyW(HKEY key, LPCWSTR subKey);

// Each out pointer of the info query is a separate answer about the key: its class, the counts of
// subkeys and values, the longest names and data, and the last write time.
LSTATUS WINAPI Qin_RegQueryInfoKeyA(HKEY key, LPSTR keyClass, DWORD* classLength, DWORD* reserved,
                                    DWORD* subKeys, DWORD* maxSubKeyLength, DWORD* maxClassLength, DWORD* values,
                                    DWORD* maxValueNameLength, DWORD* maxValueLength,
                                    DWORD* securityDescriptorSize, FILETIME* lastWrite);
LSTATUS WINAPI Qin_RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, DWORD* classLength, DWORD* reserved,
                                    DWORD* subKeys, DWORD* maxSubKeyLength, DWORD* maxClassLength, DWORD* values,
                                    DWORD* maxValueNameLength, DWORD* maxValueLength,
                                    DWORD* securityDescriptorSize, FILETIME* lastWrite);

// Saving and loading name a file, and RegConnectRegistry names a machine before the key, as their
// Windows counterparts do.
LSTATUS WINAPI Qin_RegSaveKeyA(HKEY key, LPCSTR file, LPSECURITY_ATTRIBUTES security);
LSTATUS WINAPI Qin_RegSaveKeyW(HKEY key, LPCWSTR file, LPSECURITY_ATTRIBUTES security);
LSTATUS WINAPI Qin_RegLoadKeyA(HKEY key, LPCSTR subKey, LPCSTR file);
LSTATUS WINAPI Qin_RegLoadKeyW(HKEY key, LPCWSTR subKey, LPCWSTR file);
LSTATUS WINAPI Qin_RegConnectRegistryA(LPCSTR machine, HKEY key, PHKEY result);
LSTATUS WINAPI Qin_RegConnectRegistryW(LPCWSTR machine, HKEY key, PHKEY result);
LSTATUS WINAPI Qin_RegFlushKey(HKEY key);
LSTATUS WINAPI Qin_RegNotifyChangeKeyValue(HKEY key, BOOL watchSubtree, DWORD filter, HANDLE event,
                                           BOOL asynchronous);

// Forgets the tree and every open key, so that the next registry call loads
// the store again: lets a test or benchmark move the data folder.
void Registry_ResetForTest();
// Calls `fault` as each store write begins, with the change it writes
// already in the tree: lets a test throw there what the runtime never
// expects. Null takes it away.
void Registry_SetStoreWriteFaultForTest(void (*fault)());
