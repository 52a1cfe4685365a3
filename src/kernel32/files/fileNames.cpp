/*
 * Converts the game's ANSI and UTF-16 file names to the UTF-8 the file layer uses, and converts
 * the layer's names back to either form. Pure ASCII skips the code-page conversion: it is a byte
 * copy or a byte-for-byte widening. Both input paths end in StripLongForm, so an accepted name
 * never keeps a drive path's "\\?\" prefix. The two CopyOut overloads hand text back with the
 * Windows buffer-size rule.
 */
#include "kernel32/files/fileNames.h"

#include "common/winerror.h"
#include "kernel32/files/zafsPaths.h"
#include "kernel32/strings/strings.h"

#include <cctype>
#include <cstring>

namespace {

bool IsAscii(const char* text)
{
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        if (*p >= 0x80)
            return false;
    return true;
}

// "\\?\" paths: a drive path loses the prefix; anything else (volumes,
// UNC) is a name the layer cannot resolve.
DWORD StripLongForm(char* utf8)
{
    // "\\?\C:\a" becomes "C:\a" and "\\?\C:" becomes "C:"; the memmove length includes the
    // terminator.
    if (std::strncmp(utf8, "\\\\?\\", 4) != 0)
        return ERROR_SUCCESS;
    const char* rest = utf8 + 4;
    if (!std::isalpha(static_cast<unsigned char>(rest[0])) || rest[1] != ':' || (rest[2] != '\\' && rest[2] != '\0'))
        return ERROR_INVALID_NAME;
    std::memmove(utf8, rest, std::strlen(rest) + 1);
    return ERROR_SUCCESS;
}

} // namespace

DWORD FileNames_FromAnsi(LPCSTR name, char* utf8)
{
    if (!name)
        return ERROR_PATH_NOT_FOUND;
    if (std::strlen(name) >= MAX_PATH)
        return ERROR_FILENAME_EXCED_RANGE;
    if (IsAscii(name)) {
        std::memcpy(utf8, name, std::strlen(name) + 1);
    } else if (ZAFS_NameFromAnsi(name, utf8, kZafsPathSize) < 0) {
        return ERROR_FILENAME_EXCED_RANGE;
    }
    return StripLongForm(utf8);
}

DWORD FileNames_FromWide(LPCWSTR name, char* utf8)
{
    if (!name)
        return ERROR_PATH_NOT_FOUND;
    size_t length = 0;
    // Counting stops at kFileNameSize, so an unterminated or very long name is never scanned past
    // that many UTF-16 units.
    while (name[length] && length < kFileNameSize)
        ++length;
    if (length >= kFileNameSize)
        return ERROR_FILENAME_EXCED_RANGE;
    if (ZAFS_NameFromWide(name, utf8, kZafsPathSize) < 0) {
        // Too long for the layer, or a lone surrogate no host name can carry.
        std::string probe(length * 3 + 1, '\0');
        return ZAFS_NameFromWide(name, probe.data(), probe.size()) < 0 ? ERROR_INVALID_NAME
                                                                       : ERROR_FILENAME_EXCED_RANGE;
    }
    return StripLongForm(utf8);
}

bool FileNames_IsInvalid(const char* utf8)
{
    // "C:\a" passes, while "C:a:b" and "a:b" are refused.
    const char* rest = std::isalpha(static_cast<unsigned char>(utf8[0])) && utf8[1] == ':' ? utf8 + 2 : utf8;
    return std::strchr(rest, ':') != nullptr;
}

std::string FileNames_AnsiOf(const char* utf8)
{
    if (IsAscii(utf8))
        return utf8;
    std::u16string wide = CodePage_ToWide(CP_UTF8, utf8);
    return CodePage_ToBytes(CodePage_Ansi(), wide);
}

std::u16string FileNames_WideOf(const char* utf8)
{
    if (IsAscii(utf8))
        return std::u16string(utf8, utf8 + std::strlen(utf8));
    return CodePage_ToWide(CP_UTF8, utf8);
}

DWORD FileNames_CopyOut(const std::string& text, LPSTR buffer, DWORD size)
{
    // For "abc", a size of 4 copies four bytes and returns 3; a size of 3 writes nothing and
    // returns 4.
    if (!buffer || text.size() + 1 > size)
        return DWORD(text.size() + 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return DWORD(text.size());
}

DWORD FileNames_CopyOut(const std::u16string& text, LPWSTR buffer, DWORD size)
{
    if (!buffer || text.size() + 1 > size)
        return DWORD(text.size() + 1);
    std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
    return DWORD(text.size());
}
