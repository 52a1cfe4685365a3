// The game's environment block. Entries are byte strings in the ANSI code
// page, kept sorted by name without regard to case as Windows keeps them.
#include "kernel32/process/environment.h"

#include "common/commonWindowsFunctions.h"
#include "common/fail.h"
#include "common/logging.h"
#include "common/winerror.h"
#include "host/process.h"
#include "kernel32/memory/memoryHeap.h"
#include "kernel32/strings/strings.h"
#include "kernel32/threads/threads.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

const char* const kDefaultEntries[] = {
    "ALLUSERSPROFILE=C:\\ProgramData",
    "CommonProgramFiles=C:\\Program Files\\Common Files",
    "OS=Windows_NT",
    "Path=C:\\Windows\\system32;C:\\Windows",
    "PATHEXT=.COM;.EXE;.BAT;.CMD",
    "PROCESSOR_ARCHITECTURE=x86",
    "ProgramData=C:\\ProgramData",
    "ProgramFiles=C:\\Program Files",
    "SystemDrive=C:",
    "SystemRoot=C:\\Windows",
    "windir=C:\\Windows",
};

// The user's own variables: their folders are in the game data folder,
// where the game may write, never the host user's.
std::vector<std::string> UserEntries()
{
    const std::string profile = GetSystemFolderForUserProfile();
    const std::string temp = GetSystemTempFolder();
    // The account name as ASCII: other characters are spelled \uXXXX.
    std::string user;
    for (char16_t unit : CodePage_ToWide(CP_UTF8, host::UserName())) {
        char escaped[8];
        if (unit < 0x80) {
            user += static_cast<char>(unit);
        } else {
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(unit));
            user += escaped;
        }
    }
    return {
        std::string("APPDATA=") + GetSystemFolderForApplicationData(),
        "HOMEDRIVE=" + profile.substr(0, 2),
        "HOMEPATH=" + profile.substr(2),
        "TEMP=" + temp,
        "TMP=" + temp,
        "USERNAME=" + user,
        "USERPROFILE=" + profile,
    };
}

struct EnvironmentBlock {
    std::mutex guard;
    bool built = false;
    std::vector<std::string> entries; // "name=value"
};

EnvironmentBlock& Block()
{
    static EnvironmentBlock block;
    return block;
}

std::string UpperName(std::string_view name)
{
    std::string upper(name);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

std::string_view NameOf(const std::string& entry)
{
    // A name may itself begin with '=' (as the per-drive folders do).
    const size_t equals = entry.find('=', 1);
    return std::string_view(entry).substr(0, equals);
}

// The block's entries, built with the defaults when nothing built them yet.
// Called with the guard held.
std::vector<std::string>& Entries(EnvironmentBlock& block)
{
    if (!block.built) {
        block.entries.assign(std::begin(kDefaultEntries), std::end(kDefaultEntries));
        for (std::string& entry : UserEntries())
            block.entries.push_back(std::move(entry));
        std::sort(block.entries.begin(), block.entries.end(), [](const std::string& a, const std::string& b) {
            return UpperName(NameOf(a)) < UpperName(NameOf(b));
        });
        block.built = true;
    }
    return block.entries;
}

// The first entry whose name is not below `name`, and whether it is `name`.
std::vector<std::string>::iterator Find(std::vector<std::string>& entries, std::string_view name, bool& found)
{
    const std::string key = UpperName(name);
    auto it = std::lower_bound(entries.begin(), entries.end(), key,
                               [](const std::string& entry, const std::string& wanted) {
                                   return UpperName(NameOf(entry)) < wanted;
                               });
    found = it != entries.end() && UpperName(NameOf(*it)) == key;
    return it;
}

// A value with its terminator when both fit; otherwise the size they need.
template <typename Char>
DWORD HandOutValue(const std::basic_string<Char>& value, Char* buffer, DWORD size)
{
    if (value.size() >= size)
        return static_cast<DWORD>(value.size()) + 1;
    std::memcpy(buffer, value.c_str(), (value.size() + 1) * sizeof(Char));
    return static_cast<DWORD>(value.size());
}

} // namespace

void Environment_Initialize()
{
    EnvironmentBlock& block = Block();
    std::lock_guard<std::mutex> lock(block.guard);
    block.built = false;
    Entries(block);
}

LPSTR WINAPI Qin_GetEnvironmentStringsA()
{
    EnvironmentBlock& block = Block();
    std::string all;
    {
        std::lock_guard<std::mutex> lock(block.guard);
        for (const std::string& entry : Entries(block)) {
            all += entry;
            all.push_back('\0');
        }
    }
    all.push_back('\0');
    if (all.size() == 1)
        all.push_back('\0'); // an empty block still ends with two terminators
    // The game reads the block: low memory, freed by FreeEnvironmentStrings.
    auto* copy = static_cast<char*>(Qin_HeapAlloc(Qin_GetProcessHeap(), 0, all.size()));
    if (!copy) {
        Qin_SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::memcpy(copy, all.data(), all.size());
    return copy;
}

LPSTR WINAPI Qin_GetEnvironmentStrings()
{
    return Qin_GetEnvironmentStringsA();
}

LPWSTR WINAPI Qin_GetEnvironmentStringsW()
{
    char* bytes = Qin_GetEnvironmentStringsA();
    if (!bytes)
        return nullptr;
    size_t length = 0;
    while (bytes[length] != 0 || bytes[length + 1] != 0)
        ++length;
    const std::u16string wide = CodePage_ToWide(CP_ACP, std::string_view(bytes, length + 2));
    Qin_FreeEnvironmentStringsA(bytes);
    auto* copy = static_cast<WCHAR*>(Qin_HeapAlloc(Qin_GetProcessHeap(), 0, wide.size() * sizeof(WCHAR)));
    if (!copy) {
        Qin_SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::memcpy(copy, wide.data(), wide.size() * sizeof(WCHAR));
    return copy;
}

BOOL WINAPI Qin_FreeEnvironmentStringsA(LPSTR block)
{
    return Qin_HeapFree(Qin_GetProcessHeap(), 0, block);
}

BOOL WINAPI Qin_FreeEnvironmentStringsW(LPWSTR block)
{
    return Qin_HeapFree(Qin_GetProcessHeap(), 0, block);
}

DWORD WINAPI Qin_GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size)
{
    if (!name || (!buffer && size > 0)) {
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string value;
    {
        EnvironmentBlock& block = Block();
        std::lock_guard<std::mutex> lock(block.guard);
        std::vector<std::string>& entries = Entries(block);
        bool found = false;
        auto it = Find(entries, name, found);
        if (!found) {
            if (size > 0)
                buffer[0] = 0;
            Qin_SetLastError(ERROR_ENVVAR_NOT_FOUND);
            return 0;
        }
        value = it->substr(NameOf(*it).size() + 1);
    }
    return HandOutValue(value, buffer, size);
}

BOOL WINAPI Qin_SetEnvironmentVariableA(LPCSTR name, LPCSTR value)
{
    if (!name || name[0] == 0 || std::strchr(name + 1, '=')) {
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE_;
    }
    EnvironmentBlock& block = Block();
    std::lock_guard<std::mutex> lock(block.guard);
    std::vector<std::string>& entries = Entries(block);
    bool found = false;
    auto it = Find(entries, name, found);
    if (!value) {
        if (found)
            entries.erase(it);
        return TRUE_;
    }
    std::string entry = std::string(name) + "=" + value;
    if (found)
        *it = std::move(entry);
    else
        entries.insert(it, std::move(entry));
    return TRUE_;
}

DWORD WINAPI Qin_GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size)
{
    if (!name || (!buffer && size > 0)) {
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::string nameA = CodePage_WideToAnsi(name);
    std::string value(64, '\0');
    DWORD length;
    // An empty value and a missing one both answer 0; the last error tells
    // them apart, and is left as it was for a value that exists.
    const DWORD previousError = Qin_GetLastError();
    Qin_SetLastError(ERROR_SUCCESS);
    // The value may change between the calls: ask again until it fits.
    while ((length = Qin_GetEnvironmentVariableA(nameA.c_str(), value.data(), value.size())) >= value.size())
        value.resize(length);
    if (length == 0 && Qin_GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
        if (size > 0)
            buffer[0] = 0;
        return 0;
    }
    Qin_SetLastError(previousError);
    return HandOutValue(CodePage_ToWide(CP_ACP, std::string_view(value.data(), length)), buffer, size);
}

namespace {

// The value of a variable as the caller's units; false when it is not set.
bool ValueOf(std::vector<std::string>& entries, std::string_view name, std::string* value)
{
    bool found = false;
    auto it = Find(entries, name, found);
    if (found)
        *value = it->substr(NameOf(*it).size() + 1);
    return found;
}

std::basic_string<char> InUnits(const std::string& bytes, char)
{
    return bytes;
}

std::u16string InUnits(const std::string& bytes, WCHAR)
{
    return CodePage_ToWide(CP_ACP, bytes);
}

std::string NameBytes(std::basic_string_view<char> name)
{
    return std::string(name);
}

std::string NameBytes(std::u16string_view name)
{
    return CodePage_ToBytes(CP_ACP, name);
}

// Each %NAME% of a set variable becomes its value. An unknown name (an
// empty one too) and a '%' without a closing one stay as written.
template <typename Char>
std::basic_string<Char> Expand(const Char* source)
{
    std::basic_string<Char> expanded;
    EnvironmentBlock& block = Block();
    std::lock_guard<std::mutex> lock(block.guard);
    std::vector<std::string>& entries = Entries(block);
    const Char* at = source;
    while (*at) {
        const Char* open = at;
        while (*open && *open != '%')
            ++open;
        expanded.append(at, open);
        if (!*open)
            break;
        const Char* close = open + 1;
        while (*close && *close != '%')
            ++close;
        if (!*close) {
            expanded.append(open);
            break;
        }
        std::string value;
        if (close > open + 1 && ValueOf(entries, NameBytes(std::basic_string_view<Char>(open + 1, close - open - 1)), &value))
            expanded += InUnits(value, Char{});
        else
            expanded.append(open, close + 1);
        at = close + 1;
    }
    return expanded;
}

// Windows' size protocol: the units stored with the terminator, or, when
// they do not fit, the size needed (nothing is written).
template <typename Char>
DWORD ExpandInto(const char* function, const Char* source, Char* destination, DWORD size)
{
    if (!source || (!destination && size > 0))
        return Qin_Fail(DWORD{0}, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "%s() without a %s", function,
                        source ? "destination" : "source");
    const std::basic_string<Char> expanded = Expand(source);
    const DWORD needed = static_cast<DWORD>(expanded.size()) + 1;
    if (needed > size)
        return Qin_Fail(needed, ERROR_INSUFFICIENT_BUFFER, QIN_LOG_DEBUG, "%s() needs %u units, given %u", function,
                        needed, size);
    std::copy(expanded.c_str(), expanded.c_str() + needed, destination);
    return needed;
}

} // namespace

DWORD WINAPI Qin_ExpandEnvironmentStringsA(LPCSTR source, LPSTR destination, DWORD size)
{
    return ExpandInto("ExpandEnvironmentStringsA", source, destination, size);
}

DWORD WINAPI Qin_ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD size)
{
    return ExpandInto("ExpandEnvironmentStringsW", source, destination, size);
}

BOOL WINAPI Qin_SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value)
{
    if (!name) {
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE_;
    }
    const std::string nameA = CodePage_WideToAnsi(name);
    const std::string valueA = CodePage_WideToAnsi(value);
    return Qin_SetEnvironmentVariableA(nameA.c_str(), value ? valueA.c_str() : nullptr);
}
