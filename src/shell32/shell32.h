// shell32.dll: special folders and their item-ID lists (folders.cpp), file
// operations and folder creation (fileOperations.cpp), command lines and
// opening links (execute.cpp), key deletion (registry.cpp).
#pragma once

#include "common/winsync.h"
#include "common/wintypes.h"

#include <cstddef>
#include <string>

struct ITEMIDLIST; // an item-ID list: 16-bit counted items, a zero count last
using LPITEMIDLIST = ITEMIDLIST*;
using LPCITEMIDLIST = const ITEMIDLIST*;

constexpr UINT FO_MOVE = 1;
constexpr UINT FO_COPY = 2;
constexpr UINT FO_DELETE = 3;
constexpr UINT FO_RENAME = 4;
constexpr WORD FOF_MULTIDESTFILES = 0x1;
constexpr WORD FOF_WANTMAPPINGHANDLE = 0x20;
constexpr WORD FOF_FILESONLY = 0x80;
constexpr WORD FOF_SIMPLEPROGRESS = 0x100;

#pragma pack(push, 2)
template <typename Char>
struct SHFILEOPSTRUCT_T {
    HWND hwnd;
    UINT wFunc;
    const Char* pFrom;
    const Char* pTo;
    WORD fFlags;
    BOOL fAnyOperationsAborted;
    LPVOID hNameMappings;
    const Char* lpszProgressTitle;
};
#pragma pack(pop)
using SHFILEOPSTRUCTA = SHFILEOPSTRUCT_T<char>;
using SHFILEOPSTRUCTW = SHFILEOPSTRUCT_T<WCHAR>;
static_assert(sizeof(SHFILEOPSTRUCTW) == 30);
static_assert(offsetof(SHFILEOPSTRUCTW, fFlags) == 16);
static_assert(offsetof(SHFILEOPSTRUCTW, fAnyOperationsAborted) == 18);
static_assert(offsetof(SHFILEOPSTRUCTW, lpszProgressTitle) == 26);

// --- Special folders ---------------------------------------------------------
HRESULT WINAPI Qin_SHGetFolderPathA(HWND window, int csidl, HANDLE token, DWORD flags, LPSTR path);
HRESULT WINAPI Qin_SHGetFolderPathW(HWND window, int csidl, HANDLE token, DWORD flags, LPWSTR path);
BOOL WINAPI Qin_SHGetSpecialFolderPathA(HWND window, LPSTR path, int csidl, BOOL create);
BOOL WINAPI Qin_SHGetSpecialFolderPathW(HWND window, LPWSTR path, int csidl, BOOL create);
HRESULT WINAPI Qin_SHGetSpecialFolderLocation(HWND window, int csidl, LPITEMIDLIST* list);
HRESULT WINAPI Qin_SHILCreateFromPath(LPCWSTR path, LPITEMIDLIST* list, DWORD* attributes);
BOOL WINAPI Qin_SHGetPathFromIDListA(LPCITEMIDLIST list, LPSTR path);
BOOL WINAPI Qin_SHGetPathFromIDListW(LPCITEMIDLIST list, LPWSTR path);
void WINAPI Qin_ILFree(LPITEMIDLIST list);
HRESULT WINAPI Qin_SHGetMalloc(LPVOID* malloc);

// --- Files and folders ---------------------------------------------------------
int WINAPI Qin_SHFileOperationA(SHFILEOPSTRUCTA* operation);
int WINAPI Qin_SHFileOperationW(SHFILEOPSTRUCTW* operation);
int WINAPI Qin_SHCreateDirectoryExA(HWND window, LPCSTR path, LPSECURITY_ATTRIBUTES security);
int WINAPI Qin_SHCreateDirectoryExW(HWND window, LPCWSTR path, LPSECURITY_ATTRIBUTES security);

// --- Registry ------------------------------------------------------------------
// shlwapi's SHDeleteKeyW on the converted name.
LONG WINAPI Qin_SHDeleteKeyA(HANDLE key, LPCSTR subKey);

// --- Command lines and opening -------------------------------------------------

// The game's manual among the bundle's resources, and its opening with the
// desktop's opener (the road of ShellExecute's "manual.pdf"): true when
// the opener was started.
std::string Shell_ManualPath();
bool Shell_OpenManual();
LPWSTR* WINAPI Qin_CommandLineToArgvW(LPCWSTR line, int* count);
HINSTANCE WINAPI Qin_ShellExecuteA(HWND window, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                                   int show);

// Exports that do nothing, or answer 0.
HINSTANCE WINAPI Qin_ShellExecuteW(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, int);
BOOL WINAPI Qin_ShellExecuteExA(LPVOID);
BOOL WINAPI Qin_ShellExecuteExW(LPVOID);
LPITEMIDLIST WINAPI Qin_SHBrowseForFolderA(LPVOID);
LPITEMIDLIST WINAPI Qin_SHBrowseForFolderW(LPVOID);
UINT WINAPI Qin_DragQueryFileA(HANDLE, UINT, LPSTR, UINT);
UINT WINAPI Qin_DragQueryFileW(HANDLE, UINT, LPWSTR, UINT);
BOOL WINAPI Qin_DragQueryPoint(HANDLE, LPVOID);
void WINAPI Qin_DragFinish(HANDLE);
void WINAPI Qin_DragAcceptFiles(HWND, BOOL);
void WINAPI Qin_SHChangeNotify(LONG, UINT, LPCVOID, LPCVOID);
HANDLE WINAPI Qin_ExtractIconA(HINSTANCE, LPCSTR, UINT);
HANDLE WINAPI Qin_ExtractIconW(HINSTANCE, LPCWSTR, UINT);
UINT WINAPI Qin_ExtractIconExA(LPCSTR, int, HANDLE*, HANDLE*, UINT);
UINT WINAPI Qin_ExtractIconExW(LPCWSTR, int, HANDLE*, HANDLE*, UINT);
