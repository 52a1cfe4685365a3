// Resources of loaded images: a resource handle (HRSRC) is the address of
// the resource's data entry in the image, a loaded resource the address of
// its data.
#pragma once

#include "common/wintypes.h"

#include <functional>

using HRSRC = void*;
using HGLOBAL = void*;
using ENUMRESNAMEPROCA = BOOL(WINAPI*)(HMODULE, LPCSTR, LPSTR, LONG_PTR);
using ENUMRESNAMEPROCW = BOOL(WINAPI*)(HMODULE, LPCWSTR, LPWSTR, LONG_PTR);
using ENUMRESLANGPROCA = BOOL(WINAPI*)(HMODULE, LPCSTR, LPCSTR, WORD, LONG_PTR);
using ENUMRESLANGPROCW = BOOL(WINAPI*)(HMODULE, LPCWSTR, LPCWSTR, WORD, LONG_PTR);

constexpr WORD RT_STRING = 6;

// The bytes of one image's resource directory: offsets inside it count from
// `root`, and nothing past `size` bytes is read.
struct ResourceDirectoryView {
    const BYTE* root = nullptr;
    DWORD size = 0;
};

// A name or type: a text, or an integer id (a "pointer" below 0x10000).
struct ResourceKey {
    LPCWSTR text = nullptr;
    WORD id = 0;
    static ResourceKey From(LPCWSTR nameOrId);
};

// The data entry of the first language of type/name; null when absent or
// when the directory is damaged. `typeFound` tells the two apart for logs.
const void* Resource_FindDataEntry(const ResourceDirectoryView& view, ResourceKey type, ResourceKey name,
                                   bool* typeFound);

// One name of a type directory: a text (counted UTF-16) or an id.
struct ResourceName {
    const WCHAR* text;
    WORD length;
    WORD id;
};
// Calls `visit` for each name of the type with integer id `type`, in
// directory order, until it returns false. False when there is no such type.
bool Resource_ForEachName(const ResourceDirectoryView& view, WORD type,
                          const std::function<bool(const ResourceName&)>& visit);

HRSRC WINAPI Qin_FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language);
HRSRC WINAPI Qin_FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
HRSRC WINAPI Qin_FindResourceExA(HMODULE module, LPCSTR type, LPCSTR name, WORD language);
HRSRC WINAPI Qin_FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
HGLOBAL WINAPI Qin_LoadResource(HMODULE module, HRSRC resource);
LPVOID WINAPI Qin_LockResource(HGLOBAL resource);
DWORD WINAPI Qin_SizeofResource(HMODULE module, HRSRC resource);
BOOL WINAPI Qin_FreeResource(HGLOBAL resource);
BOOL WINAPI Qin_EnumResourceNamesA(HMODULE module, LPCSTR type, ENUMRESNAMEPROCA callback, LONG_PTR param);
BOOL WINAPI Qin_EnumResourceNamesW(HMODULE module, LPCWSTR type, ENUMRESNAMEPROCW callback, LONG_PTR param);
BOOL WINAPI Qin_EnumResourceLanguagesA(HMODULE module, LPCSTR type, LPCSTR name, ENUMRESLANGPROCA callback,
                                       LONG_PTR param);
BOOL WINAPI Qin_EnumResourceLanguagesW(HMODULE module, LPCWSTR type, LPCWSTR name, ENUMRESLANGPROCW callback,
                                       LONG_PTR param);
