// SHFileOperation over the kernel32 file functions (folders handled
// recursively, "*" in a name's last part expanded), and
// SHCreateDirectoryEx. The window handle and security attributes are
// ignored: no progress is shown and folders get the default access.
#include "shell32/shell32.h"

#include "common/fail.h"
#include "common/logging.h"
#include "common/winerror.h"
#include "common/winfile.h"
#include "kernel32/files/copyMoveDelete.h"
#include "kernel32/files/directories.h"
#include "kernel32/files/fileInfo.h"
#include "kernel32/files/findFile.h"
#include "kernel32/strings/strings.h"
#include "kernel32/threads/threads.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// What a rename without a source or with a failed move answers.
constexpr int kNoSource = 31;

// A resolved absolute path with the attributes found when the list was built. fromWildcard marks
// entries that came from expanding "*".
struct Entry {
    std::u16string path;
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
    bool fromWildcard = false;
    // A path whose attributes could not be read counts neither as a folder nor as existing.
    bool IsFolder() const { return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY); }
    bool Exists() const { return attributes != INVALID_FILE_ATTRIBUTES; }
    // The text after the last backslash; with no backslash, rfind gives npos, npos + 1 wraps to 0
    // and the whole path is returned.
    std::u16string Name() const { return path.substr(path.rfind(u'\\') + 1); }
};

bool IsDots(const WCHAR* name)
{
    // "." and ".." are filtered out of wildcard results so that recursion never walks into the
    // same folder or its parent.
    return (name[0] == '.' && !name[1]) || (name[0] == '.' && name[1] == '.' && !name[2]);
}

// The current folder, however deep: GetCurrentDirectoryW answers the size
// it needs when the buffer is short, and the folder may change between
// the two calls.
std::u16string CurrentDirectory()
{
    std::u16string current(MAX_PATH, u'\0');
    for (;;) {
        DWORD length = Qin_GetCurrentDirectoryW(DWORD(current.size()), current.data());
        // On success the length excludes the terminator and so is below the buffer size; otherwise
        // it is the size needed, terminator included. For a 300-unit folder the first call answers
        // 301, the buffer is remade with 302 units, and the retry answers 300.
        if (length < current.size()) {
            current.resize(length);
            return current;
        }
        current.assign(length + 1, u'\0');
    }
}

// Every entry of a zero-separated list; an error number for a list that
// has none.
int BuildList(const WCHAR* list, std::vector<Entry>* entries)
{
    // A null list gives ERROR_INVALID_PARAMETER, and a list whose first unit is zero gives
    // ERROR_ACCESS_DENIED.
    if (!list)
        return ERROR_INVALID_PARAMETER;
    if (!*list)
        return ERROR_ACCESS_DENIED;
    std::u16string current = CurrentDirectory();
    // Each step skips the item and its terminator, and the walk stops at the empty item that
    // closes the list.
    for (const WCHAR* item = list; *item; item += std::char_traits<char16_t>::length(item) + 1) {
        std::u16string path = item;
        // Names without a leading backslash or a drive colon are joined to the current folder. For
        // example, save\a.dat in C:\game becomes C:\game\save\a.dat.
        if (path[0] != '\\' && !(path.size() > 1 && path[1] == ':'))
            path = current + u"\\" + path;
        size_t slash = path.rfind(u'\\');
        // "*" is looked for only after the last backslash, so a star in a folder part is left as
        // part of a plain path.
        if (path.find(u'*', slash + 1) == std::u16string::npos) {
            // A missing path is still listed, with invalid attributes, so callers can report it as
            // not found.
            entries->push_back({path, Qin_GetFileAttributesW(path.c_str()), false});
            continue;
        }
        WIN32_FIND_DATAW found;
        HANDLE search = Qin_FindFirstFileW(path.c_str(), &found);
        // A pattern that matches nothing adds no entries and is not an error.
        if (search == INVALID_HANDLE_VALUE)
            continue;
        do {
            if (!IsDots(found.cFileName))
                entries->push_back({path.substr(0, slash + 1) + found.cFileName, found.dwFileAttributes, true});
        } while (Qin_FindNextFileW(search, &found));
        Qin_FindClose(search);
    }
    // Succeeds even when some patterns matched nothing.
    return ERROR_SUCCESS;
}

BOOL DeleteTree(const std::u16string& folder)
{
    std::vector<Entry> children;
    // The explicit zero plus the one c_str appends make the double terminator that BuildList walks
    // to.
    BuildList((folder + u"\\*" + u'\0').c_str(), &children);
    // Children are removed depth first before their folder, and the first failure stops the walk
    // with everything already deleted left deleted.
    for (const Entry& child : children)
        if (!(child.IsFolder() ? DeleteTree(child.path) : Qin_DeleteFileW(child.path.c_str())))
            return FALSE_;
    return Qin_RemoveDirectoryW(folder.c_str());
}

BOOL CopyTree(const Entry& source, const std::u16string& target, bool move)
{
    // A file is copied over an existing target, or moved with replacement.
    if (!source.IsFolder())
        return move ? Qin_MoveFileExW(source.path.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)
                    : Qin_CopyFileW(source.path.c_str(), target.c_str(), FALSE_);
    // A folder moved to a target that does not exist is one rename, with no recursion.
    if (move && Qin_GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES)
        return Qin_MoveFileW(source.path.c_str(), target.c_str());
    // An existing target folder is merged into rather than treated as a failure.
    if (!Qin_CreateDirectoryW(target.c_str(), nullptr) && Qin_GetLastError() != ERROR_ALREADY_EXISTS)
        return FALSE_;
    std::vector<Entry> children;
    BuildList((source.path + u"\\*" + u'\0').c_str(), &children);
    for (const Entry& child : children)
        if (!CopyTree(child, target + u"\\" + child.Name(), move))
            return FALSE_;
    // A moved folder is removed only after all of its children have moved out of it.
    return move ? Qin_RemoveDirectoryW(source.path.c_str()) : TRUE_;
}

int Aborted(SHFILEOPSTRUCTW* operation, int result)
{
    // Sets the caller's aborted flag and passes the result through unchanged.
    operation->fAnyOperationsAborted = TRUE_;
    return result;
}

// Copies or moves every source: into the destination folder when there
// are several sources or the destination is a folder, else to its name.
int CopyOrMove(SHFILEOPSTRUCTW* operation, const std::vector<Entry>& sources, const std::vector<Entry>& targets,
               bool move)
{
    // An empty source or destination list cancels the operation as aborted.
    if (sources.empty() || targets.empty())
        return Aborted(operation, ERROR_CANCELLED);
    // Each source gets its own destination only under FOF_MULTIDESTFILES with equal counts;
    // otherwise every source goes to the first destination.
    bool multiple = (operation->fFlags & FOF_MULTIDESTFILES) && targets.size() == sources.size();
    for (size_t i = 0; i < sources.size(); ++i) {
        const Entry& source = sources[i];
        if (!source.Exists())
            return Aborted(operation, ERROR_FILE_NOT_FOUND);
        std::u16string target = multiple ? targets[i].path : targets[0].path;
        // Copying C:\a\x.txt and C:\a\y.txt to C:\b makes C:\b (a failure here, for example
        // because it exists, is ignored) and gives C:\b\x.txt and C:\b\y.txt. One plain file sent
        // to a missing C:\b\z.txt is copied to that name.
        if (!multiple && (sources.size() > 1 || targets[0].IsFolder() || source.fromWildcard)) {
            Qin_CreateDirectoryW(target.c_str(), nullptr);
            target += u"\\" + source.Name();
        }
        // The first failure stops the operation with the last error code; items already done stay
        // done.
        if (!CopyTree(source, target, move))
            return Aborted(operation, int(Qin_GetLastError()));
    }
    return 0;
}

std::u16string Widened(const char* text)
{
    return CodePage_AnsiToWide(text);
}

// A zero-separated list of ANSI names as one of UTF-16 names.
std::u16string WidenedList(const char* list)
{
    std::u16string wide;
    // Each item is widened and followed by a zero, and one more zero closes the list; a null or
    // empty list gives a single zero unit.
    for (const char* item = list; item && *item; item += std::strlen(item) + 1)
        wide += Widened(item) + u'\0';
    return wide + u'\0';
}

} // namespace

int WINAPI Qin_SHFileOperationW(SHFILEOPSTRUCTW* operation)
{
    if (!operation)
        return ERROR_INVALID_PARAMETER;
    // The flag is cleared first, so a rejected list still leaves it FALSE.
    operation->fAnyOperationsAborted = FALSE_;
    std::vector<Entry> sources, targets;
    // List errors are returned directly, without marking the operation as aborted.
    if (int error = BuildList(operation->pFrom, &sources))
        return error;
    // A delete has no destination, so pTo is never read for it.
    if (operation->wFunc != FO_DELETE)
        if (int error = BuildList(operation->pTo, &targets))
            return error;
    switch (operation->wFunc) {
    case FO_MOVE: return CopyOrMove(operation, sources, targets, true);
    case FO_COPY: return CopyOrMove(operation, sources, targets, false);
    case FO_RENAME:
        // Only the first source and the first destination are used; any further names are ignored.
        if (sources.empty())
            return kNoSource;
        if (targets.empty())
            return Aborted(operation, ERROR_CANCELLED);
        if (!sources[0].Exists())
            return ERROR_FILE_NOT_FOUND;
        // An existing destination is never overwritten by a rename.
        if (targets[0].Exists())
            return ERROR_ALREADY_EXISTS;
        return Qin_MoveFileW(sources[0].path.c_str(), targets[0].path.c_str()) ? 0
                                                                                : Aborted(operation, kNoSource);
    case FO_DELETE:
        for (const Entry& entry : sources) {
            // FOF_FILESONLY skips only folders that came from a wildcard; a folder named outright
            // is still deleted.
            if (entry.IsFolder() && entry.fromWildcard && (operation->fFlags & FOF_FILESONLY))
                continue;
            // Any failed deletion is reported as ERROR_PATH_NOT_FOUND whatever its cause, and
            // earlier deletions stay done.
            if (!(entry.IsFolder() ? DeleteTree(entry.path) : Qin_DeleteFileW(entry.path.c_str())))
                return Aborted(operation, ERROR_PATH_NOT_FOUND);
        }
        return 0;
    default:
        Qin_Log(QIN_LOG_WARNING, "SHFileOperation: operation %u is unknown", operation->wFunc);
        // An unknown operation is logged and answered with -1.
        return -1;
    }
}

int WINAPI Qin_SHFileOperationA(SHFILEOPSTRUCTA* operation)
{
    if (!operation)
        return ERROR_INVALID_PARAMETER;
    // The widened buffers are locals, so they outlive the call to the wide form below.
    std::u16string from = WidenedList(operation->pFrom), to, title;
    // Without FOF_MULTIDESTFILES only the first destination name is widened, then
    // double-terminated to make a one-item list.
    if (operation->wFunc != FO_DELETE && operation->pTo)
        to = (operation->fFlags & FOF_MULTIDESTFILES) ? WidenedList(operation->pTo)
                                                      : Widened(operation->pTo) + u'\0' + u'\0';
    // The title is widened only when FOF_SIMPLEPROGRESS asks for it.
    if ((operation->fFlags & FOF_SIMPLEPROGRESS) && operation->lpszProgressTitle)
        title = Widened(operation->lpszProgressTitle);
    // A null pFrom or pTo stays null, so the wide form still reports its parameter error. The
    // aborted flag and name mappings start cleared.
    SHFILEOPSTRUCTW wide{operation->hwnd,
                         operation->wFunc,
                         operation->pFrom ? from.c_str() : nullptr,
                         operation->pTo ? to.c_str() : nullptr,
                         operation->fFlags,
                         FALSE_,
                         nullptr,
                         title.empty() ? nullptr : title.c_str()};
    int result = Qin_SHFileOperationW(&wide);
    // The aborted flag is always copied back, while the mappings are copied only when
    // FOF_WANTMAPPINGHANDLE asks for them.
    operation->fAnyOperationsAborted = wide.fAnyOperationsAborted;
    if (operation->fFlags & FOF_WANTMAPPINGHANDLE)
        operation->hNameMappings = wide.hNameMappings;
    return result;
}

int WINAPI Qin_SHCreateDirectoryExW(HWND window, LPCWSTR path, LPSECURITY_ATTRIBUTES security)
{
    // The path is converted for logging before the null check, so the log line always has text.
    std::string logged = path ? CodePage_WideToUtf8(path) : std::string("(null)");
    Qin_Log(QIN_LOG_DEBUG, "SHCreateDirectoryExW( hwnd = %p, pszPath = '%s', psa = %p )", static_cast<void*>(window),
            logged.c_str(), static_cast<void*>(security));
    if (!path)
        return ERROR_BAD_PATHNAME;
    std::u16string folder = path;
    // Paths of 248 units or more are refused before any lookup.
    if (folder.size() >= 248)
        return ERROR_FILENAME_EXCED_RANGE;
    if (folder.compare(0, 3, u"C:\\") != 0)
        return ERROR_BAD_PATHNAME;
    // Any existing file or folder at the full path gives ERROR_ALREADY_EXISTS.
    if (Qin_GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES)
        return ERROR_ALREADY_EXISTS;
    while (folder.size() > 3 && folder.back() == '\\')
        folder.pop_back();
    // Walks up to the deepest folder that exists; the drive root is the
    // last one tried, so the walk ends even where the root reports nothing.
    std::vector<std::u16string> missing;
    std::u16string existing = folder;
    while (Qin_GetFileAttributesW(existing.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (existing.size() <= 3)
            return Qin_Fail(ERROR_PATH_NOT_FOUND, ERROR_PATH_NOT_FOUND, QIN_LOG_WARNING,
                            "SHCreateDirectoryExW('%s'): no folder of the path exists, the drive root included",
                            logged.c_str());
        missing.push_back(existing);
        size_t slash = existing.rfind(u'\\');
        existing.resize(slash <= 2 ? 3 : slash);
    }
    // Folders are created from the shallowest to the deepest, so each parent exists before its
    // child. The first failure answers ERROR_PATH_NOT_FOUND, and the levels already made stay in
    // place.
    for (auto level = missing.rbegin(); level != missing.rend(); ++level)
        if (!Qin_CreateDirectoryW(level->c_str(), nullptr))
            return Qin_Fail(ERROR_PATH_NOT_FOUND, Qin_GetLastError(), QIN_LOG_WARNING,
                            "SHCreateDirectoryExW: '%s' cannot be created", CodePage_WideToUtf8(*level).c_str());
    return ERROR_SUCCESS;
}

int WINAPI Qin_SHCreateDirectoryExA(HWND window, LPCSTR path, LPSECURITY_ATTRIBUTES security)
{
    // A null path is refused before widening.
    if (!path)
        return ERROR_BAD_PATHNAME;
    // The widened temporary lives until the wide call returns.
    return Qin_SHCreateDirectoryExW(window, Widened(path).c_str(), security);
}
