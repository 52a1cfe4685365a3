// shlwapi's path helpers on Windows-style paths, written once for both
// character types: the A and W exports are the same template on bytes and
// on UTF-16 units. Results that would reach MAX_PATH characters fail and
// write nothing past the caller's MAX_PATH buffer.
#include "shlwapi/shlwapi.h"

#include "common/fail.h"
#include "common/logging.h"
#include "common/winerror.h"
#include "common/winfile.h"
#include "kernel32/files/fileInfo.h"

#include <string>
#include <vector>

namespace {

template <typename C>
size_t Length(const C* text)
{
    // Counts units up to the terminator. The string must not be null.
    size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

template <typename C>
bool IsSlash(C c)
{
    return c == '\\';
}

template <typename C>
bool HasDrive(const C* path)
{
    return path[0] && path[1] == ':';
}

template <typename C>
BOOL IsUNCServerShare(const C* path)
{
    if (!path || path[0] != '\\' || path[1] != '\\')
        return FALSE_;
    // The part after the leading pair must hold exactly one backslash. "\\srv\share" is true,
    // while "\\srv", "\\srv\share\" and "\\srv\share\dir" are false.
    int slashes = 0;
    for (const C* p = path + 2; *p; ++p)
        slashes += *p == '\\';
    return slashes == 1 ? TRUE_ : FALSE_;
}

template <typename C>
BOOL IsRoot(const C* path)
{
    if (!path || !*path)
        return FALSE_;
    // A lone backslash is the root of the current drive.
    if (path[0] == '\\' && !path[1])
        return TRUE_;
    if (path[0] == '\\' && path[1] == '\\') {
        int slashes = 0;
        for (const C* p = path + 2; *p; ++p)
            slashes += *p == '\\';
        // "\\srv" and "\\srv\share" count as roots. A bare "\\" does not, nor does anything with a
        // second backslash after the server.
        return path[2] && slashes <= 1 ? TRUE_ : FALSE_;
    }
    // A drive root needs its backslash: "C:\" is true, while "C:" and "C:\dir" are false.
    return HasDrive(path) && path[2] == '\\' && !path[3] ? TRUE_ : FALSE_;
}

template <typename C>
C* FindExtension(C* path)
{
    if (!path)
        return nullptr;
    // The last dot wins, but a later space, slash or backslash cancels it. "a.tar.gz" gives ".gz",
    // while "a.b\c" and "a. b" give the terminator.
    C* dot = nullptr;
    C* p = path;
    for (; *p; ++p) {
        if (*p == '.')
            dot = p;
        else if (*p == ' ' || *p == '/' || *p == '\\')
            dot = nullptr;
    }
    // With no extension the result points at the terminator, never null for a non-null path, so
    // callers can write through it.
    return dot ? dot : p;
}

template <typename C>
C* FindFileName(C* path)
{
    if (!path)
        return nullptr;
    C* name = path;
    // The name begins after the last slash, backslash or colon that has a name character after it,
    // so a trailing separator does not count. "C:\dir\file" gives "file", "C:\dir\" gives "dir\",
    // and "C:" gives the whole path.
    for (C* p = path; *p; ++p)
        if ((*p == '\\' || *p == '/' || *p == ':') && p[1] && p[1] != '\\' && p[1] != '/')
            name = p + 1;
    return name;
}

template <typename C>
BOOL RemoveFileSpec(C* path)
{
    if (!path)
        return FALSE_;
    C* p = path;
    // Up to two leading backslashes are stepped over, so the root of "\dir" or the pair of a UNC
    // path is never cut off.
    if (*p == '\\')
        ++p;
    if (*p == '\\')
        ++p;
    C* cut = p;
    for (; *p; ++p) {
        if (*p == '\\')
            cut = p;
        else if (*p == ':') {
            // A colon keeps the drive: the cut falls after "X:", or after "X:\" when the backslash
            // follows. So "C:\file" becomes "C:\".
            cut = p + 1;
            if (p[1] == '\\')
                ++p, cut = p + 1;
        }
    }
    // When nothing is left to cut, "C:\" and "\" stay as they are and give false. A bare name such
    // as "file" is cut to an empty string and gives true.
    if (!*cut)
        return FALSE_;
    *cut = 0;
    return TRUE_;
}

template <typename C>
BOOL StripToRoot(C* path)
{
    if (!path)
        return FALSE_;
    // Each pass drops one component, so "C:\a\b" goes to "C:\a" and then "C:\". A path with no
    // root is cut to an empty string, where nothing more comes off, and gives false with the
    // buffer emptied.
    while (!IsRoot(path))
        if (!RemoveFileSpec(path))
            return FALSE_;
    return TRUE_;
}

// "." and ".." taken out: ".." never climbs above the root. False when the
// result would reach MAX_PATH.
template <typename C>
bool Canonical(const C* path, std::basic_string<C>* out)
{
    std::basic_string<C> root;
    const C* p = path;
    // The root is copied as is, and ".." never changes it: "\\", "\", "X:\" or "X:".
    if (p[0] == '\\' && p[1] == '\\') {
        root.assign(p, 2);
        p += 2;
    } else if (p[0] == '\\') {
        root.assign(p, 1);
        p += 1;
    } else if (HasDrive(p)) {
        root.assign(p, p[2] == '\\' ? 3 : 2);
        p += root.size();
    }
    std::basic_string<C> rest;
    // kept[i] is the length rest had before component i was added, plus one for its separator when
    // rest was non-empty. This lets ".." cut rest back in one step.
    size_t kept[MAX_PATH];
    size_t depth = 0;
    bool trailing = false;
    while (*p) {
        const C* end = p;
        while (*end && *end != '\\')
            ++end;
        std::basic_string<C> part(p, end);
        // Remembers whether the last component ended with a backslash, so "a\b\" keeps its
        // trailing one.
        trailing = *end == '\\';
        if (part.size() == 1 && part[0] == '.') {
        } else if (part.size() == 2 && part[0] == '.' && part[1] == '.') {
            if (depth) {
                // For "a\b" then "..", kept[1] is 2: rest becomes "a\" and then "a". At depth 0 a
                // ".." is dropped, so "C:\..\a" gives "C:\a".
                rest.resize(kept[--depth]);
                if (!rest.empty() && rest.back() == '\\')
                    rest.pop_back();
            }
        } else if (!part.empty() || !*end) {
            // This keeps depth within kept's MAX_PATH entries.
            if (depth >= MAX_PATH)
                return false;
            kept[depth++] = rest.empty() ? 0 : rest.size() + 1;
            if (!rest.empty())
                rest += C('\\');
            rest += part;
        }
        // Steps over the backslash, or stays on the terminator so the loop ends.
        p = *end ? end + 1 : end;
    }
    std::basic_string<C> result = root + rest;
    // For example, "C:\a\.\b\..\c\" becomes "C:\a\c\".
    if (trailing && !rest.empty())
        result += C('\\');
    // A bare drive "X:" becomes "X:\", and an empty result, as from an empty path, becomes "\".
    if (result.size() == 2 && result[1] == ':')
        result += C('\\');
    if (result.empty())
        result = std::basic_string<C>(1, C('\\'));
    if (result.size() >= MAX_PATH)
        return false;
    *out = std::move(result);
    return true;
}

template <typename C>
void CopyOut(const std::basic_string<C>& text, C* out)
{
    // Writes size()+1 units. Every caller first checks that size() is below MAX_PATH.
    for (size_t i = 0; i < text.size(); ++i)
        out[i] = text[i];
    out[text.size()] = 0;
}

template <typename C>
BOOL Canonicalize(C* out, const C* path)
{
    // The output is emptied before any check, so every failure leaves an empty string.
    if (out)
        *out = 0;
    if (!out || !path)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "PathCanonicalize without a buffer or path");
    std::basic_string<C> result;
    if (!Canonical(path, &result))
        return Qin_Fail(FALSE_, ERROR_FILENAME_EXCED_RANGE, QIN_LOG_WARNING, "PathCanonicalize: the path is too long");
    CopyOut(result, out);
    return TRUE_;
}

template <typename C>
C* Combine(C* out, const C* dir, const C* file)
{
    if (!out)
        return nullptr;
    if (!dir && !file) {
        *out = 0;
        return nullptr;
    }
    std::basic_string<C> joined;
    // A null or empty file leaves dir alone, and the reverse; the result is still canonicalized
    // below.
    if (!file || !*file) {
        joined = dir;
    } else if (!dir || !*dir) {
        joined = file;
    } else if ((file[0] == '\\' && file[1] == '\\') || (HasDrive(file) && file[0] != '\\')) {
        // A UNC or drive-letter file is taken as absolute and replaces dir.
        joined = file;
    } else if (file[0] == '\\') {
        // A single leading backslash is the root of dir's drive.
        std::basic_string<C> root(dir);
        // dir must fit the MAX_PATH buffer. Working on a copy leaves dir untouched, even when it
        // is out itself.
        if (root.size() >= MAX_PATH) {
            *out = 0;
            return nullptr;
        }
        C buffer[MAX_PATH];
        CopyOut(root, buffer);
        // "C:\games" with "\data" gives "C:\data", because the root's own backslash makes the
        // file's one redundant. If dir has no root, the file is used alone.
        if (StripToRoot(buffer))
            joined = std::basic_string<C>(buffer) + (file + (buffer[Length(buffer) - 1] == '\\' ? 1 : 0));
        else
            joined = file;
    } else {
        // A plain join with exactly one backslash: "C:\a" and "b" give "C:\a\b". back() is safe
        // because dir is non-empty here.
        joined = dir;
        if (joined.back() != '\\')
            joined += C('\\');
        joined += file;
    }
    std::basic_string<C> result;
    // joined is a copy, so out may be dir itself (Append relies on this) and is written only at
    // the end. Canonicalizing resolves "." and ".." from both halves.
    if (joined.size() >= MAX_PATH || !Canonical(joined.c_str(), &result)) {
        *out = 0;
        return Qin_Fail<C*>(nullptr, ERROR_FILENAME_EXCED_RANGE, QIN_LOG_WARNING,
                            "PathCombine: the result would reach MAX_PATH");
    }
    CopyOut(result, out);
    return out;
}

template <typename C>
BOOL Append(C* path, const C* more)
{
    if (!path)
        return FALSE_;
    // path serves as both out and dir. On failure Combine leaves it empty.
    return Combine(path, path, more) ? TRUE_ : FALSE_;
}

template <typename C>
C* AddBackslash(C* path)
{
    if (!path)
        return nullptr;
    size_t n = Length(path);
    // An empty path is returned unchanged.
    if (n && path[n - 1] != '\\') {
        // The check counts the new backslash and the terminator, so 258 units can grow to 259, the
        // most that fits.
        if (n + 1 >= MAX_PATH)
            return Qin_Fail<C*>(nullptr, ERROR_FILENAME_EXCED_RANGE, QIN_LOG_WARNING,
                                "PathAddBackslash: the path would reach MAX_PATH");
        path[n] = '\\';
        path[n + 1] = 0;
    }
    return path;
}

template <typename C>
C Lower(C c)
{
    // ASCII letters only; other units compare exactly.
    return c >= 'A' && c <= 'Z' ? C(c - 'A' + 'a') : c;
}

// One mask (up to its end or a ';') against the whole path. A star first
// takes nothing; on a mismatch the last star takes one character more and
// the match goes on after it. Only the last star ever needs another try
// (what an earlier one would take, the last one can), so the work is
// bounded by the path's length times the mask's, whatever the stars.
template <typename C>
bool MatchOne(const C* path, const C* mask)
{
    const C* afterStar = nullptr;
    const C* starTakesUpTo = nullptr;
    for (;;) {
        bool maskEnded = !*mask || *mask == ';';
        if (!maskEnded && *mask == '*') {
            afterStar = ++mask;
            starTakesUpTo = path;
            continue;
        }
        // By now any star at this position has been taken, so "abc*" matches "abc". At the path's
        // end the mask must be at its end or at a ';'.
        if (!*path)
            return maskEnded;
        if (!maskEnded && (*mask == '?' || Lower(*mask) == Lower(*path))) {
            ++mask;
            ++path;
            continue;
        }
        if (!afterStar)
            return false;
        mask = afterStar;
        // For example, "*.txt" against "a.txt": the star first takes nothing and fails at 'a',
        // then takes "a", and ".txt" matches.
        path = ++starTakesUpTo;
    }
}

template <typename C>
BOOL MatchSpec(const C* path, const C* masks)
{
    if (!path || !masks)
        return FALSE_;
    static const char kAll[] = "*.*";
    const C* m = masks;
    size_t i = 0;
    // Compares the masks with "*.*" unit by unit, so the narrow literal serves both character
    // types.
    while (i < 3 && m[i] == C(kAll[i]))
        ++i;
    // Exactly "*.*" matches every path, even one without a dot. "*.*;*.x" goes through normal
    // matching.
    if (i == 3 && !m[3])
        return TRUE_;
    while (*m) {
        // Spaces before a mask are skipped, so "*.bmp; *.png" works. MatchOne stops at the ';', so
        // each mask is tried on its own.
        while (*m == ' ')
            ++m;
        if (MatchOne(path, m))
            return TRUE_;
        while (*m && *m != ';')
            ++m;
        if (*m == ';')
            ++m;
    }
    return FALSE_;
}

template <typename C>
void RemoveExtension(C* path)
{
    // When there is no extension, this writes a zero over the terminator and changes nothing.
    if (C* extension = FindExtension(path))
        *extension = 0;
}

template <typename C>
void StripPath(C* path)
{
    C* name = FindFileName(path);
    // Nothing moves when the name already starts the path.
    if (!name || name == path)
        return;
    size_t i = 0;
    // The copy runs forward in place. name lies after path, so each unit is read before it can be
    // overwritten.
    for (; name[i]; ++i)
        path[i] = name[i];
    path[i] = 0;
}

// A path as its root ("X:", "\\server\share", "\" or nothing) and its
// non-empty components.
template <typename C>
struct SplitPath {
    std::basic_string<C> root;
    std::vector<std::basic_string<C>> parts;
};

template <typename C>
SplitPath<C> Split(const C* path)
{
    SplitPath<C> split;
    const C* p = path;
    if (p[0] == '\\' && p[1] == '\\') {
        // The server and its share form the root: ".." never leaves a share.
        const C* end = p + 2;
        // The scan stops at the second backslash after the pair, or at the end. "\\srv\share\a"
        // gives the root "\\srv\share" and the part "a".
        for (int slashes = 0; *end && !(*end == '\\' && ++slashes == 2); ++end)
            ;
        split.root.assign(p, end);
        p = end;
    } else if (HasDrive(p)) {
        // A drive root is "X:" with or without its backslash, so "C:\a" and "C:a" share a root.
        split.root.assign(p, 2);
        p += 2;
    } else if (p[0] == '\\') {
        // p is not advanced: the leading backslash only yields an empty component, which is
        // dropped.
        split.root.assign(p, 1);
    }
    while (*p) {
        const C* end = p;
        while (*end && *end != '\\')
            ++end;
        // Empty components from doubled or trailing backslashes are dropped.
        if (end != p)
            split.parts.emplace_back(p, end);
        p = *end ? end + 1 : end;
    }
    return split;
}

template <typename C>
bool SameIgnoringCase(const std::basic_string<C>& a, const std::basic_string<C>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

// The way from the folder `from` (or the folder of the file `from`) to
// `to`: one ".." per level of `from` below what the two share, then the
// rest of `to`; "." when no level is climbed. The paths must share their
// root (or, both relative, their first folder).
template <typename C>
BOOL RelativePathTo(C* out, const C* from, DWORD fromAttributes, const C* to)
{
    if (out)
        *out = 0;
    if (!out || !from || !to)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "PathRelativePathTo without an output, a start or a destination");
    SplitPath<C> start = Split(from);
    SplitPath<C> destination = Split(to);
    // Without the directory bit, from names a file, so its last component is dropped.
    if (!(fromAttributes & FILE_ATTRIBUTE_DIRECTORY) && !start.parts.empty())
        start.parts.pop_back();
    size_t common = 0;
    while (common < start.parts.size() && common < destination.parts.size() &&
           SameIgnoringCase(start.parts[common], destination.parts[common]))
        ++common;
    // Roots compare case-insensitively, and two relative paths must share at least their first
    // component. This case only logs at debug level rather than going through Qin_Fail.
    if (!SameIgnoringCase(start.root, destination.root) || (start.root.empty() && common == 0)) {
        Qin_Log(QIN_LOG_DEBUG, "PathRelativePathTo: the two paths have nothing in common");
        return FALSE_;
    }
    std::basic_string<C> result;
    // A file "C:\a\b\f.txt" to "C:\a\c\d": the start parts are a and b and common is 1, so one
    // ".." then "\c\d" gives "..\c\d".
    for (size_t level = common; level < start.parts.size(); ++level) {
        if (!result.empty())
            result += C('\\');
        result += C('.');
        result += C('.');
    }
    // When no level is climbed the result is ".", so the folder "C:\a" to "C:\a\x" gives ".\x".
    if (result.empty())
        result += C('.');
    for (size_t i = common; i < destination.parts.size(); ++i) {
        result += C('\\');
        result += destination.parts[i];
    }
    if (result.size() >= MAX_PATH)
        return Qin_Fail(FALSE_, ERROR_FILENAME_EXCED_RANGE, QIN_LOG_WARNING,
                        "PathRelativePathTo: the relative path would reach MAX_PATH");
    CopyOut(result, out);
    return TRUE_;
}

template <typename C>
BOOL IsRelative(const C* path)
{
    // A null or empty path counts as relative.
    if (!path || !*path)
        return TRUE_;
    if (path[0] == '\\' && path[1] == '\\')
        return FALSE_;
    // Only a UNC pair or a drive colon makes a path absolute, so "\dir" gives TRUE.
    return path[1] == ':' ? FALSE_ : TRUE_;
}

} // namespace

LPSTR WINAPI Qin_PathAddBackslashA(LPSTR path) { return AddBackslash(path); }
LPWSTR WINAPI Qin_PathAddBackslashW(LPWSTR path) { return AddBackslash(path); }

BOOL WINAPI Qin_PathFileExistsA(LPCSTR path)
{
    // Any attributes count, so folders exist too.
    return path && Qin_GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES ? TRUE_ : FALSE_;
}

BOOL WINAPI Qin_PathFileExistsW(LPCWSTR path)
{
    return path && Qin_GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES ? TRUE_ : FALSE_;
}

BOOL WINAPI Qin_PathIsDirectoryA(LPCSTR path)
{
    DWORD attributes = path ? Qin_GetFileAttributesA(path) : INVALID_FILE_ATTRIBUTES;
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) ? TRUE_ : FALSE_;
}

BOOL WINAPI Qin_PathIsDirectoryW(LPCWSTR path)
{
    DWORD attributes = path ? Qin_GetFileAttributesW(path) : INVALID_FILE_ATTRIBUTES;
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) ? TRUE_ : FALSE_;
}

void WINAPI Qin_PathRemoveExtensionA(LPSTR path) { RemoveExtension(path); }
void WINAPI Qin_PathRemoveExtensionW(LPWSTR path) { RemoveExtension(path); }
void WINAPI Qin_PathStripPathA(LPSTR path) { StripPath(path); }
void WINAPI Qin_PathStripPathW(LPWSTR path) { StripPath(path); }
LPSTR WINAPI Qin_PathCombineA(LPSTR out, LPCSTR dir, LPCSTR file) { return Combine(out, dir, file); }
LPWSTR WINAPI Qin_PathCombineW(LPWSTR out, LPCWSTR dir, LPCWSTR file) { return Combine(out, dir, file); }
BOOL WINAPI Qin_PathRemoveFileSpecA(LPSTR path) { return RemoveFileSpec(path); }
BOOL WINAPI Qin_PathRemoveFileSpecW(LPWSTR path) { return RemoveFileSpec(path); }
BOOL WINAPI Qin_PathIsRelativeA(LPCSTR path) { return IsRelative(path); }
BOOL WINAPI Qin_PathIsRelativeW(LPCWSTR path) { return IsRelative(path); }
// FindExtension writes nothing. The const is cast away only to return a pointer into the caller's
// string.
LPSTR WINAPI Qin_PathFindExtensionA(LPCSTR path) { return FindExtension(const_cast<LPSTR>(path)); }
LPWSTR WINAPI Qin_PathFindExtensionW(LPCWSTR path) { return FindExtension(const_cast<LPWSTR>(path)); }
BOOL WINAPI Qin_PathStripToRootA(LPSTR path) { return StripToRoot(path); }
BOOL WINAPI Qin_PathStripToRootW(LPWSTR path) { return StripToRoot(path); }
// Only the two leading backslashes are checked.
BOOL WINAPI Qin_PathIsUNCA(LPCSTR path) { return path && path[0] == '\\' && path[1] == '\\' ? TRUE_ : FALSE_; }
BOOL WINAPI Qin_PathIsUNCW(LPCWSTR path) { return path && path[0] == '\\' && path[1] == '\\' ? TRUE_ : FALSE_; }
LPSTR WINAPI Qin_PathFindFileNameA(LPCSTR path) { return FindFileName(const_cast<LPSTR>(path)); }
LPWSTR WINAPI Qin_PathFindFileNameW(LPCWSTR path) { return FindFileName(const_cast<LPWSTR>(path)); }
BOOL WINAPI Qin_PathAppendA(LPSTR path, LPCSTR more) { return Append(path, more); }
BOOL WINAPI Qin_PathAppendW(LPWSTR path, LPCWSTR more) { return Append(path, more); }
// The destination's attributes are not read; to is always split as written.
BOOL WINAPI Qin_PathRelativePathToA(LPSTR out, LPCSTR from, DWORD fromAttributes, LPCSTR to, DWORD)
{
    return RelativePathTo(out, from, fromAttributes, to);
}
BOOL WINAPI Qin_PathRelativePathToW(LPWSTR out, LPCWSTR from, DWORD fromAttributes, LPCWSTR to, DWORD)
{
    return RelativePathTo(out, from, fromAttributes, to);
}
BOOL WINAPI Qin_PathIsRootA(LPCSTR path) { return IsRoot(path); }
BOOL WINAPI Qin_PathIsRootW(LPCWSTR path) { return IsRoot(path); }
BOOL WINAPI Qin_PathCanonicalizeA(LPSTR out, LPCSTR path) { return Canonicalize(out, path); }
BOOL WINAPI Qin_PathCanonicalizeW(LPWSTR out, LPCWSTR path) { return Canonicalize(out, path); }
BOOL WINAPI Qin_PathIsUNCServerShareA(LPCSTR path) { return IsUNCServerShare(path); }
BOOL WINAPI Qin_PathIsUNCServerShareW(LPCWSTR path) { return IsUNCServerShare(path); }
BOOL WINAPI Qin_PathMatchSpecA(LPCSTR path, LPCSTR masks) { return MatchSpec(path, masks); }
BOOL WINAPI Qin_PathMatchSpecW(LPCWSTR path, LPCWSTR masks) { return MatchSpec(path, masks); }
