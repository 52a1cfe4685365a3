/*
 * Runs the find-file searches. The A and W entry points turn the pattern into UTF-8, and FindFirst
 * splits it into a folder and a mask. For a wildcard mask, FindFirst opens the folder through the
 * archive layer, keeps a reference to it in a FindSearch, closes the temporary handle and fills
 * the caller's record with the first matching entry. FindNext then walks further through the same
 * folder. A mask without wildcards is instead resolved by describing the one named entry, which
 * gives a search with no folder. Names are matched by decoding both sides into code points,
 * lower-casing them unless the search is case sensitive, and running a backtracking wildcard
 * match.
 */
#include "kernel32/files/findFile.h"

#include "common/fail.h"
#include "common/logging.h"
#include "common/winerror.h"
#include "kernel32/files/fileNames.h"
#include "kernel32/files/zafs.h"
#include "kernel32/files/zafsInternal.h"
#include "kernel32/files/zafsPaths.h"
#include "kernel32/strings/unicodeTables.h"
#include "kernel32/threads/threads.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// One game search: the folder it walks (none for a search for one name)
// and the mask its names must match.
class FindSearch final : public KernelObject {
public:
    static constexpr Qin_HandleType kHandleType = HandleFindFile;
    // The same tag is passed to the base here, so the object is created as a HandleFindFile.
    FindSearch() : KernelObject(HandleFindFile) {}

    // Empty for a search for one name; FindNext tests this and ends such a search at once.
    ObjectRef<ZafsFile> folder;
    std::string mask;
    bool caseSensitive = false;
    bool basic = false; // no alternate names
    // Passed to ZAFS_Int_NextSubelement as its second argument, and cleared only after that call
    // yields an entry.
    bool first = true;

protected:
    // Its folder reference goes back to the table.
    bool DeleteAfterUnlock() const override { return true; }
};

// Code points of UTF-8 text; false when it is not UTF-8.
bool Decode(const char* text, bool fold, std::vector<uint32_t>* out)
{
    out->clear();
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p;) {
        uint32_t c = *p;
        // The lead byte gives the count of continuation bytes. For example, 0xC3 gives one. A
        // stray continuation byte (0x80 to 0xBF) or 0xF8 and above gives -1.
        int more = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        if (more < 0)
            return false;
        // Keeps the payload bits of the lead byte. For "é" (C3 A9): 0xC3 & 0x1F = 0x03, then (0x03
        // << 6) | (0xA9 & 0x3F) = 0xE9.
        c &= more == 0 ? 0x7F : more == 1 ? 0x1F : more == 2 ? 0x0F : 0x07;
        ++p;
        for (int i = 0; i < more; ++i, ++p) {
            // A terminator in the middle of a sequence fails this test too (0 & 0xC0 is 0), so the
            // loop never reads past the end of the text.
            if ((*p & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (*p & 0x3F);
        }
        // Only code points below 0x10000 are folded, because the table takes a WCHAR; higher ones
        // are compared as they are.
        if (fold && c < 0x10000)
            c = UnicodeTables_ToLower(WCHAR(c));
        out->push_back(c);
    }
    return true;
}

bool Matches(const std::vector<uint32_t>& name, const std::vector<uint32_t>& mask)
{
    // Iterative: a '*' remembers where to resume when what follows it fails.
    size_t n = 0, m = 0, starMask = std::string::npos, starName = 0;
    // Trace of "ab.c" against "*.c": the '*' records m=0 and n=0. The '.' fails on 'a' and then on
    // 'b', and each failure resumes with the star taking one more character. The '.' and 'c' then
    // match, n reaches 4 and m reaches 3, which is the mask's size.
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || mask[m] == name[n])) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (starMask != std::string::npos) {
            m = starMask + 1;
            // Only the latest '*' is retried; this is enough, because an earlier star can already
            // take in anything a later one would.
            n = ++starName;
        } else {
            return false;
        }
    }
    // Trailing stars match an empty rest of the name, so "ab" matches "ab*".
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

// The 8.3 alternate name Windows shows beside a long one, into `out` (14
// units, terminator included): the first six characters of the part before
// the last '.', "~1", and up to three of the extension, upper-cased; empty
// for a name of at most 8 characters without a '.'.
template <typename Char>
void Alternate(const Char* name, size_t length, Char* out)
{
    // Only ASCII letters are upper-cased.
    auto upper = [](Char c) { return c >= 'a' && c <= 'z' ? Char(c - 'a' + 'A') : c; };
    size_t used = 0;
    length = std::min<size_t>(length, 255);
    size_t dot = length;
    // The loop leaves `dot` at the last '.', or at `length` when there is none.
    for (size_t i = 0; i < length; ++i)
        if (name[i] == '.')
            dot = i;
    // For example, "readme" gives an empty name, "readme.txt" gives "README~1.TXT", and ".profile"
    // gives "~1.PRO". The longest result is 12 units plus the terminator.
    if (dot == length && length <= 8) {
        out[0] = 0;
        return;
    }
    for (size_t i = 0; i < dot && i < 6; ++i)
        out[used++] = upper(name[i]);
    out[used++] = '~';
    out[used++] = '1';
    // A trailing '.' adds no extension.
    if (dot + 1 < length) {
        out[used++] = '.';
        for (size_t i = dot + 1; i < length && i < dot + 4; ++i)
            out[used++] = upper(name[i]);
    }
    out[used] = 0;
}

// A found entry in the game's record: the name and its alternate name in
// the game's character set, the rest as the layer gives it.
template <typename Data>
void FillCommon(Data* data, const ZafsEntry& entry)
{
    data->dwFileAttributes = entry.attributes;
    data->ftCreationTime = ZAFS_Int_Filetime(entry.times.creation);
    data->ftLastAccessTime = ZAFS_Int_Filetime(entry.times.lastAccess);
    data->ftLastWriteTime = ZAFS_Int_Filetime(entry.times.lastWrite);
    // The 64-bit size is split into halves: 0x100000005 gives high 1 and low 5.
    data->nFileSizeHigh = DWORD(entry.size >> 32);
    data->nFileSizeLow = DWORD(entry.size);
    data->dwReserved0 = 0;
    data->dwReserved1 = 0;
}

// `length` is written only when the text is ASCII, so on failure the caller's own value is kept.
bool IsAscii(const char* text, size_t* length)
{
    size_t n = 0;
    for (; text[n]; ++n)
        if (static_cast<unsigned char>(text[n]) >= 0x80)
            return false;
    *length = n;
    return true;
}

void Fill(void* record, bool wide, bool basic, const char* name, const ZafsEntry& entry)
{
    size_t length = 0;
    // A short ASCII name is copied unit by unit. Any other name goes through the converters and is
    // cut to MAX_PATH-1 units, so the terminator still fits the record's array.
    bool ascii = IsAscii(name, &length) && length < MAX_PATH;
    if (wide) {
        auto* data = static_cast<WIN32_FIND_DATAW*>(record);
        FillCommon(data, entry);
        if (ascii) {
            // Going up to and including `length` copies the terminator as well.
            for (size_t i = 0; i <= length; ++i)
                data->cFileName[i] = WCHAR(static_cast<unsigned char>(name[i]));
        } else {
            std::u16string text = FileNames_WideOf(name).substr(0, MAX_PATH - 1);
            std::memcpy(data->cFileName, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
            // `length` follows the units actually stored, so the alternate name is built from the
            // possibly shortened name.
            length = text.size();
        }
        // A basic-level search leaves the alternate name empty. Otherwise the alternate name is
        // derived from the name as stored, in the record's own character type.
        if (basic)
            data->cAlternateFileName[0] = 0;
        else
            Alternate(data->cFileName, length, data->cAlternateFileName);
        return;
    }
    auto* data = static_cast<WIN32_FIND_DATAA*>(record);
    FillCommon(data, entry);
    if (ascii) {
        std::memcpy(data->cFileName, name, length + 1);
    } else {
        std::string text = FileNames_AnsiOf(name).substr(0, MAX_PATH - 1);
        std::memcpy(data->cFileName, text.c_str(), text.size() + 1);
        length = text.size();
    }
    if (basic)
        data->cAlternateFileName[0] = 0;
    else
        Alternate(data->cFileName, length, data->cAlternateFileName);
}

// The next entry of a search's folder whose name matches its mask.
bool NextMatch(FindSearch& search, void* record, bool wide)
{
    ZafsEntry entry;
    // Holds MAX_PATH characters at up to four UTF-8 bytes each.
    char entryName[MAX_PATH * 4];
    for (;;) {
        // On failure the last error is left for the callers, and they treat ERROR_NO_MORE_FILES as
        // the end of the listing.
        if (!ZAFS_Int_NextSubelement(*search.folder, search.first, &entry, entryName, sizeof entryName))
            return false;
        search.first = false;
        if (FileNameMatchesMask(entryName, search.mask.c_str(), search.caseSensitive)) {
            Fill(record, wide, search.basic, entryName, entry);
            return true;
        }
    }
}

HANDLE FindFirst(const char* pattern, bool wide, DWORD level, void* data, DWORD searchOp, DWORD flags)
{
    // Only the standard and basic levels, and name or folder searches, are accepted.
    if (!data || level > FindExInfoBasic || searchOp > FindExSearchLimitToDirectories)
        return Qin_Fail(INVALID_HANDLE_VALUE, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "FindFirstFileEx: level %u, search %u or the record is not served", level, searchOp);
    // Limiting to folders is advisory: callers test the folder bit.
    std::string text(pattern);
    if (text.size() >= kZafsPathSize)
        return Qin_Fail(INVALID_HANDLE_VALUE, ERROR_FILENAME_EXCED_RANGE, QIN_LOG_WARNING,
                        "FindFirstFile: the pattern is longer than %zu bytes", kZafsPathSize - 1);
    // Forward slashes count as separators.
    for (char& c : text)
        c = c == '/' ? '\\' : c;
    if (FileNames_IsInvalid(text.c_str()))
        return Qin_Fail(INVALID_HANDLE_VALUE, ERROR_INVALID_NAME, QIN_LOG_WARNING,
                        "FindFirstFile: the pattern '%s' is invalid", text.c_str());
    // Examples: "C:\g\*.sav" gives "C:\g" and "*.sav"; "C:\x" gives folder "C:\"; "C:*.txt" gives
    // "C:." and "*.txt"; "\x" gives "\"; "*.txt" gives ".".
    size_t separator = text.find_last_of('\\');
    std::string folder, mask;
    if (separator != std::string::npos) {
        folder = separator == 0 ? "\\" : text.substr(0, separator);
        if (folder.size() == 2 && folder[1] == ':')
            folder += '\\';
        mask = text.substr(separator + 1);
    } else if (text.size() >= 2 && text[1] == ':') {
        folder = text.substr(0, 2) + ".";
        mask = text.substr(2);
    } else {
        folder = ".";
        mask = text;
    }
    // A pattern ending in a separator names no entry.
    if (mask.empty())
        return Qin_Fail(INVALID_HANDLE_VALUE, ERROR_FILE_NOT_FOUND, QIN_LOG_DEBUG,
                        "FindFirstFile: the pattern '%s' names no entry", text.c_str());

    auto* search = new FindSearch;
    search->mask = mask;
    search->caseSensitive = (flags & FIND_FIRST_EX_CASE_SENSITIVE) != 0;
    search->basic = level == FindExInfoBasic;
    // The whole path is opened, and a failed open leaves `file` empty.
    if (mask.find_first_of("*?") == std::string::npos) {
        // One name: what it names, if anything.
        HANDLE opened = ZAFS_Open(text.c_str(), 0, FILE_GENERIC_READ);
        // The reference is taken before the temporary handle is closed, so the entry can still be
        // reached through `file` afterwards.
        ObjectRef<ZafsFile> file = Handle_Get<ZafsFile>(opened);
        if (opened)
            Handle_Close(opened);
        ZafsDescription description;
        if (!file || !ZAFS_Int_Describe(*file, &description)) {
            delete search;
            return Qin_Fail(INVALID_HANDLE_VALUE, ZAFS_NotFoundError(text.c_str()), QIN_LOG_DEBUG,
                            "FindFirstFile: '%s' does not exist", text.c_str());
        }
        ZafsEntry entry;
        entry.attributes = description.attributes;
        entry.times = description.times;
        entry.size = description.size;
        // The record takes the name as the caller spelled it, not as the layer stores it.
        Fill(data, wide, search->basic, mask.c_str(), entry);
        return Handle_Create(search);
    }
    HANDLE opened = ZAFS_Open(folder.c_str(), 0, FILE_GENERIC_READ);
    search->folder = Handle_Get<ZafsFile>(opened);
    if (opened)
        Handle_Close(opened);
    bool isFolder = false;
    if (search->folder) {
        // IsFolder is read while holding ZAFSMutex.
        std::lock_guard<std::recursive_mutex> lock(ZAFSMutex);
        isFolder = search->folder->IsFolder();
    }
    // A missing folder, or a file where the folder should be, both give ERROR_PATH_NOT_FOUND.
    if (!isFolder) {
        delete search;
        return Qin_Fail(INVALID_HANDLE_VALUE, ERROR_PATH_NOT_FOUND, QIN_LOG_DEBUG,
                        "FindFirstFile: the folder '%s' does not exist", folder.c_str());
    }
    if (!NextMatch(*search, data, wide)) {
        // An empty match reports ERROR_FILE_NOT_FOUND; any other error from the layer passes
        // through unchanged.
        DWORD error = Qin_GetLastError() == ERROR_NO_MORE_FILES ? ERROR_FILE_NOT_FOUND : Qin_GetLastError();
        delete search;
        return Qin_Fail(INVALID_HANDLE_VALUE, error, QIN_LOG_DEBUG, "FindFirstFile: nothing in '%s' matches '%s'",
                        folder.c_str(), mask.c_str());
    }
    return Handle_Create(search);
}

BOOL FindNext(HANDLE handle, void* data, bool wide)
{
    ObjectRef<FindSearch> search = Handle_Get<FindSearch>(handle);
    if (!search)
        return Qin_Fail(FALSE_, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "FindNextFile: %p is no search", handle);
    if (!data)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "FindNextFile without a record");
    // A search for one name has already handed out its only record from FindFirst.
    if (!search->folder)
        return Qin_Fail(FALSE_, ERROR_NO_MORE_FILES, QIN_LOG_DEBUG, "FindNextFile: a search for one name has ended");
    if (!NextMatch(*search, data, wide)) {
        // Any failure in the listing reaches the caller as ERROR_NO_MORE_FILES.
        if (Qin_GetLastError() != ERROR_NO_MORE_FILES)
            Qin_SetLastError(ERROR_NO_MORE_FILES);
        return FALSE_;
    }
    return TRUE_;
}

} // namespace

bool FileNameMatchesMask(const char* name, const char* mask, bool caseSensitive)
{
    // These masks are accepted before any decoding, so they list even names that are not UTF-8.
    // "*." also lists names that have an extension.
    if (std::strcmp(mask, "*") == 0 || std::strcmp(mask, "*.*") == 0 || std::strcmp(mask, "*.") == 0)
        return true;
    std::vector<uint32_t> n, m;
    // A name or mask that is not UTF-8 never matches a wildcard mask.
    return Decode(name, !caseSensitive, &n) && Decode(mask, !caseSensitive, &m) && Matches(n, m);
}

HANDLE WINAPI Qin_FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* data)
{
    // Uses the standard level, a name search and flags 0, so the match ignores case and alternate
    // names are filled.
    return Qin_FindFirstFileExA(pattern, FindExInfoStandard, data, FindExSearchNameMatch, nullptr, 0);
}

HANDLE WINAPI Qin_FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data)
{
    return Qin_FindFirstFileExW(pattern, FindExInfoStandard, data, FindExSearchNameMatch, nullptr, 0);
}

HANDLE WINAPI Qin_FindFirstFileExA(LPCSTR pattern, DWORD infoLevel, LPVOID data, DWORD searchOp, LPVOID,
                                   DWORD flags)
{
    char utf8[kFileNameSize];
    // A null or empty pattern gives ERROR_PATH_NOT_FOUND before any conversion.
    if (!pattern || !*pattern)
        return Qin_Fail(INVALID_HANDLE_VALUE, ERROR_PATH_NOT_FOUND, QIN_LOG_WARNING, "FindFirstFileA without a pattern");
    // The converter returns a nonzero error code when it refuses the pattern, and that code
    // becomes the last error.
    if (DWORD error = FileNames_FromAnsi(pattern, utf8))
        return Qin_Fail(INVALID_HANDLE_VALUE, error, QIN_LOG_WARNING, "FindFirstFileA: the pattern is refused (%u)",
                        error);
    return FindFirst(utf8, false, infoLevel, data, searchOp, flags);
}

HANDLE WINAPI Qin_FindFirstFileExW(LPCWSTR pattern, DWORD infoLevel, LPVOID data, DWORD searchOp, LPVOID,
                                   DWORD flags)
{
    char utf8[kFileNameSize];
    if (!pattern || !*pattern)
        return Qin_Fail(INVALID_HANDLE_VALUE, ERROR_PATH_NOT_FOUND, QIN_LOG_WARNING, "FindFirstFileW without a pattern");
    if (DWORD error = FileNames_FromWide(pattern, utf8))
        return Qin_Fail(INVALID_HANDLE_VALUE, error, QIN_LOG_WARNING, "FindFirstFileW: the pattern is refused (%u)",
                        error);
    return FindFirst(utf8, true, infoLevel, data, searchOp, flags);
}

BOOL WINAPI Qin_FindNextFileA(HANDLE search, WIN32_FIND_DATAA* data)
{
    return FindNext(search, data, false);
}

BOOL WINAPI Qin_FindNextFileW(HANDLE search, WIN32_FIND_DATAW* data)
{
    return FindNext(search, data, true);
}

BOOL WINAPI Qin_FindClose(HANDLE search)
{
    // The type check makes a handle of any other kind fail here without being closed.
    if (!Handle_Get<FindSearch>(search))
        return Qin_Fail(FALSE_, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "FindClose: %p is no search", search);
    // If another thread closed the search after the check, Handle_Close fails and the call reports
    // ERROR_INVALID_HANDLE.
    return Handle_Close(search) ? TRUE_ : Qin_Fail(FALSE_, ERROR_INVALID_HANDLE, QIN_LOG_WARNING,
                                                   "FindClose: %p was closed meanwhile", search);
}
