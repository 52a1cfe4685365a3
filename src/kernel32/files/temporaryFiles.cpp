// Temporary file names "<path>\<prefix><XXXX>.tmp". Asked to choose the
// number, the function creates the empty file, as Windows does: a name
// handed out is taken, so two callers within one tick never share it.
#include "kernel32/files/temporaryFiles.h"

#include "common/fail.h"
#include "common/logging.h"
#include "common/winerror.h"
#include "common/winfile.h"
#include "kernel32/files/fileInfo.h"
#include "kernel32/files/filesystem.h"
#include "kernel32/strings/strings.h"
#include "kernel32/threads/handles.h"
#include "kernel32/threads/threads.h"
#include "kernel32/threads/time.h"

#include <string>

namespace {

// Folder paths this long or longer are refused before the separator, up to three prefix
// characters, four digits and ".tmp" are added.
constexpr size_t kLongestFolder = 247;

// Appends the number as four uppercase hex digits, high nibble first, then ".tmp". For example,
// stem "C:\T\abc" with 0x1A2 gives "C:\T\abc01A2.tmp"; bits above the low 16 never show.
std::u16string NameFor(const std::u16string& stem, UINT number)
{
    std::u16string name = stem;
    for (int shift = 12; shift >= 0; shift -= 4)
        name += u"0123456789ABCDEF"[(number >> shift) & 0xF];
    return name + u".tmp";
}

// Copies the name and its terminator into buffer and returns number. A name of MAX_PATH characters
// or more gives 0 with ERROR_BUFFER_OVERFLOW and leaves buffer untouched, so buffer must hold
// MAX_PATH characters.
UINT Copied(const std::u16string& name, UINT number, LPWSTR buffer)
{
    if (name.size() >= MAX_PATH)
        return Qin_Fail(0u, ERROR_BUFFER_OVERFLOW, QIN_LOG_WARNING, "GetTempFileName: the name does not fit MAX_PATH");
    std::copy(name.begin(), name.end(), buffer);
    buffer[name.size()] = 0;
    return number;
}

} // namespace

UINT WINAPI Qin_GetTempFileNameW(LPCWSTR path, LPCWSTR prefix, UINT unique, LPWSTR buffer)
{
    if (!path || !buffer)
        return Qin_Fail(0u, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "GetTempFileName without a path or buffer");
    // An empty path stands for the current folder.
    std::u16string stem = *path ? std::u16string(path) : std::u16string(u".\\");
    if (stem.size() >= kLongestFolder)
        return Qin_Fail(0u, ERROR_BUFFER_OVERFLOW, QIN_LOG_WARNING, "GetTempFileName: the folder path is too long");
    DWORD attributes = Qin_GetFileAttributesW(stem.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return Qin_Fail(0u, ERROR_DIRECTORY, QIN_LOG_WARNING, "GetTempFileName: '%s' is no folder",
                        CodePage_WideToUtf8(stem).c_str());
    if (stem.back() != u'\\')
        stem += u'\\';
    // At most the first three prefix characters are used.
    for (int i = 0; prefix && prefix[i] && i < 3; ++i)
        stem += prefix[i];

    // A caller-chosen number (nonzero low 16 bits) only builds the name: nothing is created or
    // checked, and only those 16 bits are returned.
    if (unique & 0xFFFF)
        return Copied(NameFor(stem, unique & 0xFFFF), unique & 0xFFFF, buffer);

    // The tick count modulo 0xFFFF gives 0 to 0xFFFE, and 0 becomes 1, so the search starts
    // somewhere in 1 to 0xFFFF and 0 is never a chosen number.
    UINT first = Qin_GetTickCount() % 0xFFFF;
    if (!first)
        first = 1;
    UINT number = first;
    do {
        std::u16string name = NameFor(stem, number);
        // CREATE_NEW fails when the name exists, so the creation itself claims the number.
        HANDLE file = Qin_CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                      nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            Qin_CloseHandle(file);
            return Copied(name, number, buffer);
        }
        DWORD error = Qin_GetLastError();
        // A taken number moves on; any other failure would fail for every number.
        if (Qin_GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES)
            return Qin_Fail(0u, error, QIN_LOG_WARNING, "GetTempFileName: '%s' cannot be created (%u)",
                            CodePage_WideToUtf8(name).c_str(), error);
        // 0xFFFF wraps to 1, skipping 0; the loop ends after all 65535 numbers have been tried
        // once.
        number = number == 0xFFFF ? 1 : number + 1;
    } while (number != first);
    return Qin_Fail(0u, ERROR_FILE_EXISTS, QIN_LOG_ERROR,
                    "Temporary folder contains all possible temp files that could be generated from "
                    "Qin_GetTempFileNameW() with given prefix string.");
}

UINT WINAPI Qin_GetTempFileNameA(LPCSTR path, LPCSTR prefix, UINT unique, LPSTR buffer)
{
    if (!path || !buffer)
        return Qin_Fail(0u, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "GetTempFileNameA without a path or buffer");
    std::u16string widePath = CodePage_AnsiToWide(path);
    std::u16string widePrefix = CodePage_AnsiToWide(prefix);
    // Sized MAX_PATH to match the limit Copied enforces on the wide name.
    WCHAR name[MAX_PATH];
    UINT number = Qin_GetTempFileNameW(widePath.c_str(), prefix ? widePrefix.c_str() : nullptr, unique, name);
    if (!number)
        return 0;
    std::string narrow = CodePage_WideToAnsi(name);
    // Checked again because the ANSI form is a separate conversion of the wide name.
    if (narrow.size() >= MAX_PATH)
        return Qin_Fail(0u, ERROR_BUFFER_OVERFLOW, QIN_LOG_WARNING, "GetTempFileNameA: the name does not fit MAX_PATH");
    std::copy(narrow.begin(), narrow.end(), buffer);
    buffer[narrow.size()] = 0;
    return number;
}
