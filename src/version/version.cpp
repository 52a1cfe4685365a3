/*
 * Answers the game's version.dll calls. GetFileVersionInfoSize and GetFileVersionInfo read an
 * image file's version resource into the game's buffer, but a path naming one of the libraries
 * listed below gets an eight-byte marker instead. VerQueryValue then looks at whatever block the
 * game passes: a marker block is answered from the fixed records and texts here, and any other
 * block is walked in place as a version block. The calls run in that order, and the size call's
 * answer sizes the buffer. The ANSI query needs that full size because it writes narrow texts into
 * the buffer's second half.
 */
#include "version/version.h"

#include "common/fail.h"
#include "common/logging.h"
#include "common/winerror.h"
#include "kernel32/memory/memoryVirtual.h"
#include "kernel32/strings/strings.h"
#include "kernel32/threads/threads.h"
#include "version/versionInternal.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// The system libraries the runtime stands in for, found anywhere in a
// path (compared without case), in this order.
constexpr const char16_t* kSpecialLibraries[] = {u"ddraw.dll", u"dplayx.dll", u"dpnet.dll", u"dinput.dll",
                                                 u"d3d8.dll",  u"d3d9.dll",   u"mpg2splt.ax"};
// The index of u"mpg2splt.ax" in the list above, and the only library given the splitter's record
// and texts; reordering the list must keep the two in step.
constexpr DWORD kMpegSplitterLibrary = 6;

// What GetFileVersionInfo writes for them: this value, then the library
// number.
constexpr DWORD kMarkerValue = 0xFFFFAEAE;
// Two DWORDs, the marker value and the library number. InfoSize returns this for every listed
// library, so the game allocates just the marker.
constexpr DWORD kMarkerSize = 8;

// Fields follow VS_FIXEDFILEINFO's order in version.h, and the file and product versions hold the
// same pair.
constexpr VS_FIXEDFILEINFO kSystemVersion = {0xFEEF04BD, 0x00010000, 0x00050003, 0x0A281588, 0x00050003,
                                             0x0A281588, 0x3F,       0,          0x00040004, 2,
                                             0,          0,          0};
// Differs from kSystemVersion only in the high halves of both versions, the flags mask and the OS
// field.
constexpr VS_FIXEDFILEINFO kSplitterVersion = {0xFEEF04BD, 0x00010000, 0x00060005, 0x0A281588, 0x00060005,
                                               0x0A281588, 0x30003F,   0,          0x00000004, 2,
                                               0,          0,          0};
// English (United States) in Unicode: the one translation they have.
constexpr DWORD kSystemTranslation = 0x04B00409;
constexpr char16_t kSystemVersionText[] = u"5.3.2600.5512";
constexpr char16_t kSplitterVersionText[] = u"6.5.2600.5512";
constexpr char kSystemVersionTextA[] = "5.3.2600.5512";
constexpr char kSplitterVersionTextA[] = "6.5.2600.5512";

// Lower-cases ASCII letters only and matches a name anywhere in the path, taking the first hit in
// list order; u"C:\\Windows\\D3D9.DLL" gives 5, and no hit gives -1.
int SpecialLibrary(const WCHAR* path)
{
    std::u16string lower(path);
    for (char16_t& unit : lower)
        if (unit >= 'A' && unit <= 'Z')
            unit = static_cast<char16_t>(unit - 'A' + 'a');
    for (size_t i = 0; i < std::size(kSpecialLibraries); ++i)
        if (lower.find(kSpecialLibraries[i]) != std::u16string::npos)
            return static_cast<int>(i);
    return -1;
}

// Returns the library number stored in a marker block, or ~0u when the block is not one.
DWORD MarkerLibrary(const BYTE* block)
{
    DWORD marker[2];
    // A version block may be shorter than a marker block.
    if (!VirtualMemory_GameMemory().Readable(block, sizeof marker))
        return ~0u;
    std::memcpy(marker, block, sizeof marker);
    // The number must be below 7, so QueryMarker is never handed an index outside the list.
    return marker[0] == kMarkerValue && marker[1] < std::size(kSpecialLibraries) ? marker[1] : ~0u;
}

// Null and empty paths fail as Windows fails them.
bool CheckPath(const WCHAR* path)
{
    if (!path) {
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (!path[0]) {
        Qin_SetLastError(ERROR_BAD_PATHNAME);
        return false;
    }
    return true;
}

DWORD InfoSize(const WCHAR* path, DWORD* handle)
{
    if (!CheckPath(path))
        return 0;
    // Returns early for listed libraries, without zeroing *handle or setting the last error.
    if (SpecialLibrary(path) >= 0)
        return kMarkerSize;
    if (handle)
        *handle = 0;
    std::vector<BYTE> resource;
    if (!VersionFile_ReadResource(path, &resource)) {
        Qin_Log(QIN_LOG_DEBUG, "GetFileVersionInfoSize() no version resource in %s",
                CodePage_WideToUtf8(path).c_str());
        Qin_SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return 0;
    }
    Qin_SetLastError(ERROR_SUCCESS);
    // The copy goes in the first half, then the 4-byte signature, then room for narrow texts at
    // half their offsets; a 0x300-byte resource asks for 0x604 bytes.
    return 2 * static_cast<DWORD>(resource.size()) + 4;
}

BOOL Info(const WCHAR* path, DWORD length, void* data)
{
    // Checked before the path, so a call lacking both gets ERROR_INVALID_DATA.
    if (!data)
        return Qin_Fail(FALSE_, ERROR_INVALID_DATA, QIN_LOG_WARNING, "Info: no place for the data");
    if (!CheckPath(path))
        return FALSE_;
    int library = SpecialLibrary(path);
    if (library >= 0) {
        Qin_Log(QIN_LOG_DEBUG, "Qin_GetFileVersionInfoA file:'%s' special case Qin's lib Qinlib:%d",
                CodePage_WideToUtf8(path).c_str(), library);
        // A larger buffer is accepted, but only its first eight bytes are written.
        if (length < kMarkerSize)
            return Qin_Fail(FALSE_, ERROR_INSUFFICIENT_BUFFER, QIN_LOG_WARNING, "Info: the buffer is too small");
        if (!VirtualMemory_GameMemory().Writable(data, kMarkerSize))
            return Qin_Fail(FALSE_, ERROR_NOACCESS, QIN_LOG_WARNING, "Info: the buffer at %p is not writable", data);
        DWORD marker[2] = {kMarkerValue, static_cast<DWORD>(library)};
        std::memcpy(data, marker, sizeof marker);
        return TRUE_;
    }
    std::vector<BYTE> resource;
    if (!VersionFile_ReadResource(path, &resource))
        return Qin_Fail(FALSE_, ERROR_RESOURCE_DATA_NOT_FOUND, QIN_LOG_DEBUG,
                        "GetFileVersionInfo() no version resource in %s", CodePage_WideToUtf8(path).c_str());
    // A buffer shorter than the resource is not an error: the copy is cut and its root shortened.
    // Only an unwritable buffer fails.
    if (!VersionBlock_Copy(resource.data(), static_cast<DWORD>(resource.size()), data, length,
                           VirtualMemory_GameMemory()))
        return Qin_Fail(FALSE_, ERROR_NOACCESS, QIN_LOG_WARNING, "Info: %u bytes at %p are not writable", length,
                        data);
    Qin_SetLastError(ERROR_SUCCESS);
    return TRUE_;
}

// True for an empty path and for one made only of backslashes, such as u"\\\\".
bool IsRoot(std::u16string_view path)
{
    return path.find_first_not_of(u'\\') == std::u16string_view::npos;
}

// The path's non-empty components, lower-cased, joined by one backslash.
std::u16string Normalised(std::u16string_view path)
{
    std::u16string result;
    bool separator = true;
    for (char16_t unit : path) {
        if (unit == u'\\') {
            separator = true;
            continue;
        }
        // A separator is added only between components, so leading, trailing and doubled
        // backslashes vanish: u"\\VarFileInfo\\\\Translation\\" gives u"varfileinfo\\translation".
        if (separator && !result.empty())
            result += u'\\';
        separator = false;
        result += unit >= 'A' && unit <= 'Z' ? static_cast<char16_t>(unit - 'A' + 'a') : unit;
    }
    return result;
}

// The answers for a marker block: the fixed record, the translation and
// the two version texts. `narrow` picks the texts' form.
BOOL QueryMarker(DWORD library, std::u16string_view path, bool narrow, LPVOID* buffer, UINT* length)
{
    Qin_Log(QIN_LOG_DEBUG, "Qin_VerQueryValueW detected system library:%u", library);
    bool splitter = library == kMpegSplitterLibrary;
    std::u16string key = Normalised(path);
    const void* value = nullptr;
    UINT size = 0;
    if (IsRoot(path)) {
        value = splitter ? &kSplitterVersion : &kSystemVersion;
        size = sizeof(VS_FIXEDFILEINFO);
    } else if (key == u"varfileinfo\\translation") {
        value = &kSystemTranslation;
        size = sizeof kSystemTranslation;
    } else if (key == u"stringfileinfo\\040904b0\\fileversion" || key == u"stringfileinfo\\040904b0\\productversion") {
        if (narrow)
            value = splitter ? kSplitterVersionTextA : kSystemVersionTextA;
        else
            value = splitter ? kSplitterVersionText : kSystemVersionText;
        // Counts characters including the terminator, 13 + 1 = 14, which is the same for all four
        // texts, so one size serves both forms.
        size = std::size(kSystemVersionText);
    } else {
        // On failure *buffer is left as it was.
        if (length)
            *length = 0;
        return Qin_Fail(FALSE_, ERROR_RESOURCE_TYPE_NOT_FOUND, QIN_LOG_WARNING,
                        "QueryMarker: no such value in the block");
    }
    *buffer = const_cast<void*>(value);
    if (length)
        *length = size;
    return TRUE_;
}

// Finds the node for `path` in a version block; the answer is the node's
// value as it lies in the block.
BOOL QueryBlock(const BYTE* block, std::u16string_view path, VersionNode* node, UINT* length)
{
    VersionLookup result = VersionBlock_Find(block, VirtualMemory_GameMemory(), path, node);
    if (result == VersionLookup::Found)
        return TRUE_;
    // A damaged block only adds a warning and fails with the same error as a missing value.
    if (result == VersionLookup::Damaged)
        Qin_Log(QIN_LOG_WARNING, "VerQueryValue() the version block at %p is damaged", block);
    if (length)
        *length = 0;
    return Qin_Fail(FALSE_, ERROR_RESOURCE_TYPE_NOT_FOUND, QIN_LOG_WARNING, "QueryBlock: no such value in the block");
}

} // namespace

DWORD WINAPI Qin_GetFileVersionInfoSizeA(LPCSTR path, DWORD* handle)
{
    // A null path stays null so CheckPath reports it; a converted path's temporary lives until
    // InfoSize returns.
    if (!path)
        return InfoSize(nullptr, handle);
    return InfoSize(CodePage_AnsiToWide(path).c_str(), handle);
}

DWORD WINAPI Qin_GetFileVersionInfoSizeW(LPCWSTR path, DWORD* handle)
{
    return InfoSize(path, handle);
}

// The handle argument is ignored.
BOOL WINAPI Qin_GetFileVersionInfoA(LPCSTR path, DWORD, DWORD length, LPVOID data)
{
    if (!path)
        return Info(nullptr, length, data);
    return Info(CodePage_AnsiToWide(path).c_str(), length, data);
}

BOOL WINAPI Qin_GetFileVersionInfoW(LPCWSTR path, DWORD, DWORD length, LPVOID data)
{
    return Info(path, length, data);
}

BOOL WINAPI Qin_VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length)
{
    // length is optional, but block and buffer are required.
    if (!block || !buffer)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "VerQueryValueW: a missing or invalid argument");
    const BYTE* bytes = static_cast<const BYTE*>(block);
    // A null subBlock is read as the empty path, which is the root.
    std::u16string_view path = subBlock ? std::u16string_view(subBlock) : std::u16string_view();
    // Marker blocks are checked first, since their eight bytes cannot be walked as a version
    // block.
    DWORD library = MarkerLibrary(bytes);
    if (library != ~0u)
        return QueryMarker(library, path, false, buffer, length);
    VersionNode node;
    if (!QueryBlock(bytes, path, &node, length))
        return FALSE_;
    *buffer = const_cast<BYTE*>(bytes) + node.valueOffset;
    if (length)
        *length = node.valueLength;
    return TRUE_;
}

BOOL WINAPI Qin_VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, UINT* length)
{
    if (!block || !buffer)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "VerQueryValueA: a missing or invalid argument");
    BYTE* bytes = static_cast<BYTE*>(const_cast<void*>(block));
    std::u16string path = CodePage_AnsiToWide(subBlock);
    DWORD library = MarkerLibrary(bytes);
    if (library != ~0u)
        return QueryMarker(library, path, true, buffer, length);
    VersionNode node;
    if (!QueryBlock(bytes, path, &node, length))
        return FALSE_;
    // Binary values and empty texts are answered in place, as in the wide form; this also ensures
    // roomSize below is never zero.
    if (node.type != 1 || node.valueLength == 0) {
        *buffer = bytes + node.valueOffset;
        if (length)
            *length = node.valueLength;
        return TRUE_;
    }
    // A text is answered in the narrow form, written into the second half
    // of the buffer GetFileVersionInfo filled.
    BYTE* room = VersionBlock_NarrowRoom(bytes, node, VirtualMemory_GameMemory());
    if (!room) {
        Qin_Log(QIN_LOG_WARNING, "VerQueryValueA() the block at %p has no room for narrow texts", block);
        if (length)
            *length = 0;
        return Qin_Fail(FALSE_, ERROR_INSUFFICIENT_BUFFER, QIN_LOG_WARNING, "VerQueryValueA: the buffer is too small");
    }
    // valueLength units hold exactly valueBytes bytes, because a text node's valueBytes is twice
    // its valueLength.
    std::u16string text(node.valueLength, u'\0');
    std::memcpy(text.data(), bytes + node.valueOffset, node.valueBytes);
    // Cuts at the first NUL, or keeps every unit when there is none, since npos is larger than any
    // size.
    text.resize(std::min(text.size(), text.find(u'\0')));
    DWORD roomSize = node.valueLength;
    std::string narrow = CodePage_WideToAnsi(text.c_str());
    // Keeps room for the terminator: a 6-byte conversion into a 4-byte room keeps 3 bytes and the
    // NUL.
    if (narrow.size() >= roomSize)
        narrow.resize(roomSize - 1);
    std::memcpy(room, narrow.c_str(), narrow.size() + 1);
    *buffer = room;
    // The terminator is counted only when the stored text had one: "1.0\0" with valueLength 4
    // gives 4, and "1.0" with valueLength 3 gives 3.
    if (length)
        *length = static_cast<UINT>(narrow.size() + (text.size() < node.valueLength ? 1 : 0));
    return TRUE_;
}

// Returns 0 for every language and never writes the buffer.
DWORD WINAPI Qin_VerLanguageNameW(DWORD, LPWSTR, DWORD)
{
    return 0;
}
