// Profile (.ini) files: read whole through the game's own file functions
// (so the archive and the write redirection apply), parsed line by line,
// and rewritten whole into a new file moved over the old one, so a failed
// write never leaves a cut profile behind.
#include "kernel32/files/profile.h"

#include "common/logging.h"
#include "common/winerror.h"
#include "kernel32/files/filesystem.h"
#include "kernel32/strings/strings.h"
#include "kernel32/threads/handles.h"
#include "kernel32/threads/threads.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

// Larger profiles are taken for damaged files, not settings.
constexpr DWORD kLargestProfile = 16 * 1024 * 1024;
constexpr DWORD kIntegerTextSize = 256;
constexpr char kNewFileSuffix[] = ".qin-new";

bool IsSpace(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

bool SameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool IsHeader(std::string_view text)
{
    return text.size() >= 2 && text.front() == '[' && text.back() == ']';
}

// Where a section and a key of it lie in a profile's text.
struct ProfilePlace {
    bool sectionFound = false;
    size_t sectionStart = 0; // its header line
    size_t sectionEnd = 0;   // the next header, or the end of the text
    size_t contentEnd = 0;   // past its last line that is not empty
    bool keyFound = false;
    size_t keyLineStart = 0;
    size_t keyLineEnd = 0;
    size_t valueStart = 0;
    size_t valueEnd = 0;
};

// The first section of the name and, in it, the first line "key = value".
ProfilePlace FindPlace(std::string_view file, std::string_view section, const char* key)
{
    ProfilePlace place;
    size_t position = 0;
    ProfileLine line;
    while (Qin_Profile_ReadNextLine(file, &position, &line)) {
        if (line.text.empty())
            continue;
        bool header = IsHeader(line.text);
        if (!place.sectionFound) {
            if (header && SameName(line.text.substr(1, line.text.size() - 2), section)) {
                place.sectionFound = true;
                place.sectionStart = line.start;
                place.contentEnd = line.end;
            }
            continue;
        }
        if (header) {
            place.sectionEnd = line.start;
            return place;
        }
        place.contentEnd = line.end;
        size_t equals = line.text.find('=');
        if (!key || place.keyFound || equals == std::string_view::npos ||
            !SameName(Trim(line.text.substr(0, equals)), key))
            continue;
        size_t textEnd = line.textStart + line.text.size();
        size_t valueStart = line.textStart + equals + 1;
        while (valueStart < textEnd && IsSpace(file[valueStart]))
            ++valueStart;
        place.keyFound = true;
        place.keyLineStart = line.start;
        place.keyLineEnd = line.end;
        place.valueStart = valueStart;
        place.valueEnd = textEnd;
    }
    place.sectionEnd = file.size();
    return place;
}

// Text into a caller's buffer of `size` characters, cut to fit with
// `terminators` zero characters after it; the characters stored.
template <typename Char>
DWORD Store(std::basic_string_view<Char> text, Char* buffer, DWORD size, DWORD terminators)
{
    if (!buffer || size == 0)
        return 0;
    if (size < terminators) {
        buffer[0] = 0;
        return 0;
    }
    DWORD count = DWORD(std::min<size_t>(text.size(), size - terminators));
    std::copy_n(text.data(), count, buffer);
    std::fill_n(buffer + count, terminators, Char(0));
    return count;
}

enum class ProfileText { Read, Missing, Failed };

// A profile's whole text through the game's file functions.
ProfileText ReadProfile(LPCSTR name, std::string* text)
{
    HANDLE file = Qin_CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return Qin_GetLastError() == ERROR_FILE_NOT_FOUND ? ProfileText::Missing : ProfileText::Failed;
    DWORD high = 0;
    DWORD size = Qin_GetFileSize(file, &high);
    bool read = size != INVALID_FILE_SIZE && high == 0 && size <= kLargestProfile;
    if (read) {
        text->resize(size);
        DWORD done = 0;
        read = size == 0 || (Qin_ReadFile(file, text->data(), size, &done, nullptr) && done == size);
    }
    Qin_CloseHandle(file);
    if (!read) {
        Qin_Log(QIN_LOG_WARNING, "Profile '%s' could not be read whole", name);
        Qin_SetLastError(ERROR_READ_FAULT);
        return ProfileText::Failed;
    }
    return ProfileText::Read;
}

// Writes the text into a new file beside the profile and moves it over the
// profile: the old text stays whole until the new one is.
BOOL RewriteProfile(LPCSTR name, const std::string& text)
{
    std::string newName = std::string(name) + kNewFileSuffix;
    HANDLE file = Qin_CreateFileA(newName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        Qin_Log(QIN_LOG_WARNING, "WritePrivateProfileStringA: cannot create '%s'", newName.c_str());
        return FALSE_;
    }
    DWORD done = 0;
    bool written = text.empty() || (Qin_WriteFile(file, text.data(), DWORD(text.size()), &done, nullptr) &&
                                    done == text.size());
    written = Qin_FlushFileBuffers(file) && written;
    Qin_CloseHandle(file);
    if (written && Qin_Int_ReplaceFileA(newName.c_str(), name))
        return TRUE_;
    DWORD error = Qin_GetLastError();
    Qin_Log(QIN_LOG_WARNING, "WritePrivateProfileStringA: '%s' left as it was (error %u)", name, error);
    Qin_Int_DiscardFileA(newName.c_str());
    Qin_SetLastError(error ? error : ERROR_WRITE_FAULT);
    return FALSE_;
}

// A new line placed at `at` must not join the last line of a text without
// a final line break.
std::string LineBreakBefore(std::string_view file, size_t at)
{
    return at > 0 && file[at - 1] != '\n' && file[at - 1] != '\r' ? "\r\n" : "";
}

// The profile's text after the change; false when nothing changes.
bool EditProfile(std::string_view file, const char* section, const char* key, const char* value,
                 std::string* edited)
{
    ProfilePlace place = FindPlace(file, section, key);
    std::string_view before, after;
    std::string inserted;
    if (!key) {
        // No key: the whole section goes, header included.
        if (!place.sectionFound)
            return false;
        before = file.substr(0, place.sectionStart);
        after = file.substr(place.sectionEnd);
    } else if (place.keyFound && !value) {
        before = file.substr(0, place.keyLineStart);
        after = file.substr(place.keyLineEnd);
    } else if (place.keyFound) {
        // Only the value changes: white space and a comment after it stay.
        before = file.substr(0, place.valueStart);
        inserted = value;
        after = file.substr(place.valueEnd);
    } else if (!value) {
        return false;
    } else if (place.sectionFound) {
        before = file.substr(0, place.contentEnd);
        inserted = LineBreakBefore(file, place.contentEnd) + key + "=" + value + "\r\n";
        after = file.substr(place.contentEnd);
    } else {
        before = file;
        inserted = LineBreakBefore(file, file.size()) + "[" + section + "]\r\n" + key + "=" + value + "\r\n";
    }
    edited->assign(before);
    edited->append(inserted);
    edited->append(after);
    return true;
}

// The default GetPrivateProfileString answers, without its trailing white
// space.
std::string_view Fallback(LPCSTR defaultValue)
{
    std::string_view fallback = defaultValue ? defaultValue : "";
    while (!fallback.empty() && IsSpace(fallback.back()))
        fallback.remove_suffix(1);
    return fallback;
}

// The key's value in the profile, whole, lying in `text` (the profile's
// text read for it); none when the profile or the key is missing.
std::optional<std::string_view> ProfileValue(LPCSTR section, LPCSTR key, LPCSTR file, std::string* text)
{
    if (!section || !key || !file || ReadProfile(file, text) != ProfileText::Read)
        return std::nullopt;
    ProfilePlace place = FindPlace(*text, section, key);
    if (!place.keyFound)
        return std::nullopt;
    return std::string_view(text->data() + place.valueStart, place.valueEnd - place.valueStart);
}

// Optional wide text as the ANSI code page's bytes; null stays null.
struct AnsiArgument {
    explicit AnsiArgument(LPCWSTR text) : present(text != nullptr), bytes(CodePage_WideToAnsi(text)) {}
    LPCSTR get() const { return present ? bytes.c_str() : nullptr; }
    bool present;
    std::string bytes;
};

} // namespace

bool Qin_Profile_ReadNextLine(std::string_view file, size_t* position, ProfileLine* line)
{
    size_t start = *position;
    if (start >= file.size())
        return false;
    size_t stop = std::min(file.find_first_of("\r\n", start), file.size());
    size_t end = stop;
    if (end < file.size())
        end += file[end] == '\r' && end + 1 < file.size() && file[end + 1] == '\n' ? 2 : 1;
    size_t limit = std::min(stop, start + kProfileLineLimit);
    size_t textEnd = start;
    bool quoted = false;
    for (; textEnd < limit; ++textEnd) {
        if (file[textEnd] == '"')
            quoted = !quoted;
        else if (file[textEnd] == ';' && !quoted)
            break;
    }
    std::string_view text = Trim(file.substr(start, textEnd - start));
    line->start = start;
    line->end = end;
    line->textStart = text.empty() ? start : size_t(text.data() - file.data());
    line->text = text;
    *position = end;
    return true;
}

DWORD WINAPI Qin_GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                                          DWORD size, LPCSTR file)
{
    // Section and key listings are not offered: they get the default, ended
    // as a list is.
    DWORD terminators = section && key ? 1 : 2;
    DWORD stored = Store(Fallback(defaultValue), buffer, size, terminators);
    std::string text;
    std::optional<std::string_view> value = ProfileValue(section, key, file, &text);
    return value ? Store(*value, buffer, size, 1) : stored;
}

DWORD WINAPI Qin_GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer,
                                          DWORD size, LPCWSTR file)
{
    AnsiArgument sectionA(section), keyA(key), defaultA(defaultValue), fileA(file);
    DWORD terminators = section && key ? 1 : 2;
    std::string text;
    std::string_view answer =
        ProfileValue(sectionA.get(), keyA.get(), fileA.get(), &text).value_or(Fallback(defaultA.get()));
    // Only the bytes the ANSI answer had room for are turned to wide
    // characters: games pass sizes far beyond what they need as "enough",
    // and the work is sized by the answer, not by that.
    answer = answer.substr(0, std::max<DWORD>(size, 2) - terminators);
    std::u16string wide = CodePage_ToWide(CodePage_Ansi(), answer);
    return Store(std::u16string_view(wide), buffer, size, terminators);
}

UINT WINAPI Qin_GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR file)
{
    char text[kIntegerTextSize];
    if (Qin_GetPrivateProfileStringA(section, key, "", text, sizeof text, file) == 0)
        return UINT(defaultValue);
    return UINT(std::strtoul(text, nullptr, 10));
}

UINT WINAPI Qin_GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR file)
{
    AnsiArgument sectionA(section), keyA(key), fileA(file);
    return Qin_GetPrivateProfileIntA(sectionA.get(), keyA.get(), defaultValue, fileA.get());
}

BOOL WINAPI Qin_WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file)
{
    if (!section || !file || !*file) {
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE_;
    }
    std::string text;
    // A missing profile is made; one that cannot be read is left alone.
    if (ReadProfile(file, &text) == ProfileText::Failed)
        return FALSE_;
    std::string edited;
    if (!EditProfile(text, section, key, value, &edited))
        return TRUE_;
    return RewriteProfile(file, edited);
}

BOOL WINAPI Qin_WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file)
{
    AnsiArgument sectionA(section), keyA(key), valueA(value), fileA(file);
    return Qin_WritePrivateProfileStringA(sectionA.get(), keyA.get(), valueA.get(), fileA.get());
}

DWORD WINAPI Qin_GetPrivateProfileSectionA(LPCSTR, LPSTR buffer, DWORD size, LPCSTR)
{
    Store(std::string_view(), buffer, size, 2);
    return 0;
}

DWORD WINAPI Qin_GetPrivateProfileSectionW(LPCWSTR, LPWSTR buffer, DWORD size, LPCWSTR)
{
    Store(std::u16string_view(), buffer, size, 2);
    return 0;
}

// The system profile (win.ini) holds nothing: every request gets its default.
DWORD WINAPI Qin_GetProfileStringA(LPCSTR, LPCSTR, LPCSTR defaultValue, LPSTR buffer, DWORD size)
{
    return Store(std::string_view(defaultValue ? defaultValue : ""), buffer, size, 1);
}

DWORD WINAPI Qin_GetProfileStringW(LPCWSTR, LPCWSTR, LPCWSTR defaultValue, LPWSTR buffer, DWORD size)
{
    std::u16string_view fallback = defaultValue ? std::u16string_view(defaultValue) : std::u16string_view();
    return Store(fallback, buffer, size, 1);
}

UINT WINAPI Qin_GetProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue)
{
    Qin_Log(QIN_LOG_DEBUG, "GetProfilerIntA( lpAppName = '%s', lpKeyName = '%s', nDefault = %d )",
            section ? section : "(null)", key ? key : "(null)", defaultValue);
    return UINT(defaultValue);
}

UINT WINAPI Qin_GetProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue)
{
    AnsiArgument sectionA(section), keyA(key);
    return Qin_GetProfileIntA(sectionA.get(), keyA.get(), defaultValue);
}

BOOL WINAPI Qin_WriteProfileStringA(LPCSTR, LPCSTR, LPCSTR)
{
    return FALSE_;
}

BOOL WINAPI Qin_WriteProfileStringW(LPCWSTR, LPCWSTR, LPCWSTR)
{
    return FALSE_;
}
