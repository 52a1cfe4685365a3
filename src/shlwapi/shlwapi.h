// shlwapi.dll: path helpers (paths.cpp), string, URL and interlocked
// helpers (strings.cpp), registry helpers (registry.cpp).
#pragma once

#include "advapi32/registry.h"
#include "common/wintypes.h"

// Each path helper comes as a pair with the same parameters: the A form takes char strings and the
// W form takes WCHAR strings.
LPSTR WINAPI Qin_PathAddBackslashA(LPSTR path);
LPWSTR WINAPI Qin_PathAddBackslashW(LPWSTR path);
BOOL WINAPI Qin_PathFileExistsA(LPCSTR path);
BOOL WINAPI Qin_PathFileExistsW(LPCWSTR path);
BOOL WINAPI Qin_PathIsDirectoryA(LPCSTR path);
BOOL WINAPI Qin_PathIsDirectoryW(LPCWSTR path);
void WINAPI Qin_PathRemoveExtensionA(LPSTR path);
void WINAPI Qin_PathRemoveExtensionW(LPWSTR path);
void WINAPI Qin_PathStripPathA(LPSTR path);
void WINAPI Qin_PathStripPathW(LPWSTR path);
LPSTR WINAPI Qin_PathCombineA(LPSTR out, LPCSTR dir, LPCSTR file);
LPWSTR WINAPI Qin_PathCombineW(LPWSTR out, LPCWSTR dir, LPCWSTR file);
BOOL WINAPI Qin_PathRemoveFileSpecA(LPSTR path);
BOOL WINAPI Qin_PathRemoveFileSpecW(LPWSTR path);
BOOL WINAPI Qin_PathIsRelativeA(LPCSTR path);
BOOL WINAPI Qin_PathIsRelativeW(LPCWSTR path);
LPSTR WINAPI Qin_PathFindExtensionA(LPCSTR path);
LPWSTR WINAPI Qin_PathFindExtensionW(LPCWSTR path);
BOOL WINAPI Qin_PathStripToRootA(LPSTR path);
BOOL WINAPI Qin_PathStripToRootW(LPWSTR path);
BOOL WINAPI Qin_PathIsUNCA(LPCSTR path);
BOOL WINAPI Qin_PathIsUNCW(LPCWSTR path);
LPSTR WINAPI Qin_PathFindFileNameA(LPCSTR path);
LPWSTR WINAPI Qin_PathFindFileNameW(LPCWSTR path);
BOOL WINAPI Qin_PathAppendA(LPSTR path, LPCSTR more);
BOOL WINAPI Qin_PathAppendW(LPWSTR path, LPCWSTR more);
BOOL WINAPI Qin_PathRelativePathToA(LPSTR out, LPCSTR from, DWORD fromAttributes, LPCSTR to, DWORD toAttributes);
BOOL WINAPI Qin_PathRelativePathToW(LPWSTR out, LPCWSTR from, DWORD fromAttributes, LPCWSTR to, DWORD toAttributes);
BOOL WINAPI Qin_PathIsRootA(LPCSTR path);
BOOL WINAPI Qin_PathIsRootW(LPCWSTR path);
BOOL WINAPI Qin_PathCanonicalizeA(LPSTR out, LPCSTR path);
BOOL WINAPI Qin_PathCanonicalizeW(LPWSTR out, LPCWSTR path);
BOOL WINAPI Qin_PathIsUNCServerShareA(LPCSTR path);
BOOL WINAPI Qin_PathIsUNCServerShareW(LPCWSTR path);
BOOL WINAPI Qin_PathMatchSpecA(LPCSTR path, LPCSTR masks);
BOOL WINAPI Qin_PathMatchSpecW(LPCWSTR path, LPCWSTR masks);

// StrCatBuff appends source within size units in all, terminator included, and returns
// destination. With "abc" in a buffer of 8, at most 4 units of source are added. A null pointer or
// a size of 0 or less changes nothing.
LPSTR WINAPI Qin_StrCatBuffA(LPSTR destination, LPCSTR source, int size);
LPWSTR WINAPI Qin_StrCatBuffW(LPWSTR destination, LPCWSTR source, int size);
// The StrStr forms return the first match of search inside text, or null for no match or a null
// argument. StrStrIA folds only ASCII letters. An empty search matches at the start of text,
// unless text is empty.
LPWSTR WINAPI Qin_StrStrW(LPCWSTR text, LPCWSTR search);
LPSTR WINAPI Qin_StrStrA(LPCSTR text, LPCSTR search);
LPSTR WINAPI Qin_StrStrIA(LPCSTR text, LPCSTR search);
LPSTR WINAPI Qin_StrChrA(LPCSTR text, WORD character);
LPSTR WINAPI Qin_StrRChrA(LPCSTR text, LPCSTR end, WORD character);
// StrCmpW and StrCmpIW are lstrcmpW and lstrcmpiW. The NIW and NIA forms compare at most count
// units by the user's default locale, while the NC and NIC forms compare raw bytes.
int WINAPI Qin_StrCmpW(LPCWSTR first, LPCWSTR second);
int WINAPI Qin_StrCmpIW(LPCWSTR first, LPCWSTR second);
int WINAPI Qin_StrCmpNIW(LPCWSTR first, LPCWSTR second, int count);
int WINAPI Qin_StrCmpNIA(LPCSTR first, LPCSTR second, int count);
int WINAPI Qin_StrCmpNC(LPCSTR first, LPCSTR second, int count);
int WINAPI Qin_StrCmpNIC(LPCSTR first, LPCSTR second, int count);
// StrCpyNW copies at most count - 1 units and then terminates, whenever destination is non-null
// and count is positive.
LPWSTR WINAPI Qin_StrCpyNW(LPWSTR destination, LPCWSTR source, int count);
LPSTR WINAPI Qin_StrNCatA(LPSTR front, LPCSTR back, int count);
int WINAPI Qin_StrToIntA(LPCSTR text);
HRESULT WINAPI Qin_UrlCombineA(LPCSTR base, LPCSTR relative, LPSTR out, DWORD* size, DWORD flags);
HRESULT WINAPI Qin_UrlCanonicalizeA(LPCSTR url, LPSTR out, DWORD* size, DWORD flags);
// The UrlUnescape forms decode %XX escapes. With URL_UNESCAPE_INPLACE the result goes over url,
// and out and size are not used.
HRESULT WINAPI Qin_UrlUnescapeA(LPSTR url, LPSTR out, DWORD* size, DWORD flags);
HRESULT WINAPI Qin_UrlUnescapeW(LPWSTR url, LPWSTR out, DWORD* size, DWORD flags);
HRESULT WINAPI Qin_UrlEscapeW(LPCWSTR url, LPWSTR out, DWORD* size, DWORD flags);
// SHRegGetUSValueA tries HKEY_CURRENT_USER unless told not to, then HKEY_LOCAL_MACHINE. It copies
// defaultData only when both fail with an error other than ERROR_MORE_DATA and defaultData fits
// the size first given.
LONG WINAPI Qin_SHRegGetUSValueA(LPCSTR subKey, LPCSTR value, DWORD* type, void* data, DWORD* size,
                                 BOOL ignoreCurrentUser, void* defaultData, DWORD defaultSize);
LONG WINAPI Qin_SHGetValueA(HKEY key, LPCSTR subKey, LPCSTR value, DWORD* type, void* data, DWORD* size);
LONG WINAPI Qin_SHDeleteKeyW(HKEY key, LPCWSTR subKey);
// Returns what destination held before; the value was replaced only if it equalled comparand.
LPVOID WINAPI Qin_SHInterlockedCompareExchange(LPVOID* destination, LPVOID exchange, LPVOID comparand);
