// Special folders, all inside the game data folder (made on first use),
// and the item-ID lists handed out for them: each item one path component
// in narrow characters with its terminator, after a 16-bit count.
#include "shell32/shell32.h"

#include "common/commonWindowsFunctions.h"
#include "common/fail.h"
#include "common/logging.h"
#include "common/winerror.h"
#include "kernel32/strings/strings.h"
#include "ole32/taskMemory.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The folder of a CSIDL (its low byte), or null.
const char* FolderOf(int csidl)
{
    // Only the low byte picks the folder, so flag bits above it are ignored: 0x8005 answers like
    // 0x05. Unknown values give null, and each caller turns that into a failure.
    switch (csidl & 0xFF) {
    case 0x05: // CSIDL_PERSONAL
    case 0x0C: // CSIDL_MYDOCUMENTS
        return GetSystemFolderForGameDocuments();
    case 0x1A: return GetSystemFolderForApplicationData();      // CSIDL_APPDATA
    case 0x1C: return GetSystemFolderForLocalApplicationData(); // CSIDL_LOCAL_APPDATA
    case 0x23: return GetSystemFolderForCommonApplicationData(); // CSIDL_COMMON_APPDATA
    case 0x25: return GetSystemFolderForSystem32Files();         // CSIDL_SYSTEM
    default: return nullptr;
    }
}

// The folder as the game's A functions see it.
std::string AnsiOf(const char* utf8)
{
    // The folder names are UTF-8. They pass through UTF-16 and then into the ANSI code page that
    // the A exports hand back.
    return CodePage_WideToAnsi(CodePage_ToWide(CP_UTF8, utf8).c_str());
}

// Copies into a MAX_PATH buffer; false, with nothing written, when it does
// not fit.
template <typename C>
bool FitsAndCopy(const std::basic_string<C>& text, C* out)
{
    // The limit counts the terminator: 259 units fit and 260 do not. On failure out is left
    // untouched.
    if (text.size() >= MAX_PATH)
        return false;
    std::copy(text.begin(), text.end(), out);
    out[text.size()] = 0;
    return true;
}

LPITEMIDLIST ListOf(const std::string& path)
{
    // Each item is a little-endian 16-bit count, then the component's bytes and a zero. The count
    // covers the text and its zero but not itself. "C:\Games" gives 03 00 'C' ':' 00, then 06 00
    // 'G' 'a' 'm' 'e' 's' 00, then 00 00.
    std::vector<BYTE> bytes;
    size_t start = 0;
    // The <= lets the text after the last backslash, or a path with none, form the final item,
    // with end set to path.size().
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos)
            end = path.size();
        // Empty components from a leading, trailing or doubled backslash add no item. An empty
        // path therefore yields a list holding only the zero count.
        if (end > start) {
            WORD count = WORD(end - start + 1);
            bytes.push_back(BYTE(count));
            bytes.push_back(BYTE(count >> 8));
            bytes.insert(bytes.end(), path.begin() + long(start), path.begin() + long(end));
            bytes.push_back(0);
        }
        start = end + 1;
    }
    // These two zero bytes are the zero count that ends the list.
    bytes.push_back(0);
    bytes.push_back(0);
    // The list is task memory, so callers release it with Qin_ILFree. A failed allocation returns
    // null.
    void* list = Qin_CoTaskMemAlloc(bytes.size());
    if (list)
        std::memcpy(list, bytes.data(), bytes.size());
    return static_cast<LPITEMIDLIST>(list);
}

std::string PathOfList(LPCITEMIDLIST list)
{
    std::string path;
    const BYTE* item = reinterpret_cast<const BYTE*>(list);
    // Each step skips the 2-byte count and the count bytes it covers. The loop stops at the zero
    // count, so the list must end with one.
    for (WORD count; (count = WORD(item[0] | item[1] << 8)) != 0; item += 2 + count) {
        if (!path.empty())
            path += '\\';
        // strnlen stops at the item's zero, or after count bytes if there is none. Components are
        // joined with single backslashes, so the list shown in ListOf reads back as "C:\Games".
        path.append(reinterpret_cast<const char*>(item + 2), strnlen(reinterpret_cast<const char*>(item + 2), count));
    }
    return path;
}

// Any token and either SHGFP_TYPE answer the same folder; an unknown CSIDL
// gives an empty string.
template <typename C, typename Convert>
HRESULT FolderPath(int csidl, C* path, Convert convert)
{
    if (!path)
        return Qin_Fail(E_INVALIDARG, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "SHGetFolderPath without a buffer");
    const char* folder = FolderOf(csidl);
    if (!folder) {
        *path = 0;
        return Qin_Fail(E_INVALIDARG, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "SHGetFolderPath: CSIDL 0x%x is not offered", unsigned(csidl));
    }
    // convert picks the character type: AnsiOf for the A export, UTF-16 for the W one. A folder
    // that is too long leaves the buffer as it was.
    if (!FitsAndCopy(convert(folder), path))
        return Qin_Fail(E_FAIL, ERROR_FILENAME_EXCED_RANGE, QIN_LOG_ERROR, "SHGetFolderPath: '%s' does not fit MAX_PATH",
                        folder);
    return S_OK;
}

} // namespace

HRESULT WINAPI Qin_SHGetFolderPathA(HWND, int csidl, HANDLE, DWORD, LPSTR path)
{
    // The window, token and flags are not read.
    return FolderPath(csidl, path, [](const char* folder) { return AnsiOf(folder); });
}

HRESULT WINAPI Qin_SHGetFolderPathW(HWND, int csidl, HANDLE, DWORD, LPWSTR path)
{
    return FolderPath(csidl, path, [](const char* folder) { return CodePage_ToWide(CP_UTF8, folder); });
}

BOOL WINAPI Qin_SHGetSpecialFolderPathA(HWND window, LPSTR path, int csidl, BOOL)
{
    // Only the documents folder (CSIDL low byte 0x05) is offered, and only when no window is
    // given. The create flag is not read.
    if (!path || window || (csidl & 0xFF) != 0x05)
        return FALSE_;
    return FitsAndCopy(AnsiOf(GetSystemFolderForGameDocuments()), path) ? TRUE_ : FALSE_;
}

BOOL WINAPI Qin_SHGetSpecialFolderPathW(HWND window, LPWSTR path, int csidl, BOOL)
{
    if (!path || window || (csidl & 0xFF) != 0x05)
        return FALSE_;
    return FitsAndCopy(CodePage_ToWide(CP_UTF8, GetSystemFolderForGameDocuments()), path) ? TRUE_ : FALSE_;
}

HRESULT WINAPI Qin_SHGetSpecialFolderLocation(HWND, int csidl, LPITEMIDLIST* list)
{
    if (!list)
        return ERROR_INVALID_PARAMETER;
    const char* folder = FolderOf(csidl);
    if (!folder)
        return Qin_Fail(HRESULT(ERROR_FILE_NOT_FOUND), ERROR_FILE_NOT_FOUND, QIN_LOG_WARNING,
                        "SHGetSpecialFolderLocation: CSIDL 0x%x is not offered", unsigned(csidl));
    *list = ListOf(AnsiOf(folder));
    // ListOf returns null only when its allocation fails.
    return *list ? S_OK : HRESULT(ERROR_FILE_NOT_FOUND);
}

HRESULT WINAPI Qin_SHILCreateFromPath(LPCWSTR path, LPITEMIDLIST* list, DWORD* attributes)
{
    if (!path || !list)
        return E_INVALIDARG;
    // The attributes are cleared, not looked up.
    if (attributes)
        *attributes = 0;
    *list = ListOf(CodePage_WideToAnsi(path));
    // The wide path is narrowed to ANSI before it is split, so PathOfList gives back ANSI text.
    return *list ? S_OK : E_OUTOFMEMORY;
}

BOOL WINAPI Qin_SHGetPathFromIDListA(LPCITEMIDLIST list, LPSTR path)
{
    if (!list || !path)
        return FALSE_;
    // On failure the caller's buffer gets an empty string.
    if (!FitsAndCopy(PathOfList(list), path)) {
        *path = 0;
        return Qin_Fail(FALSE_, ERROR_FILENAME_EXCED_RANGE, QIN_LOG_WARNING,
                        "SHGetPathFromIDListA: the path does not fit MAX_PATH");
    }
    return TRUE_;
}

BOOL WINAPI Qin_SHGetPathFromIDListW(LPCITEMIDLIST list, LPWSTR path)
{
    if (!list || !path)
        return FALSE_;
    // The list's bytes are read as ANSI and widened, matching how ListOf was fed.
    if (!FitsAndCopy(CodePage_AnsiToWide(PathOfList(list).c_str()), path)) {
        *path = 0;
        return Qin_Fail(FALSE_, ERROR_FILENAME_EXCED_RANGE, QIN_LOG_WARNING,
                        "SHGetPathFromIDListW: the path does not fit MAX_PATH");
    }
    return TRUE_;
}

void WINAPI Qin_ILFree(LPITEMIDLIST list)
{
    // This pairs with the Qin_CoTaskMemAlloc in ListOf.
    Qin_CoTaskMemFree(list);
}

HRESULT WINAPI Qin_SHGetMalloc(LPVOID* malloc)
{
    // The 1 is the memory-context value CoGetMalloc requires.
    return Qin_CoGetMalloc(1, reinterpret_cast<IMallocQIN**>(malloc));
}
