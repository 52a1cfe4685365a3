// Names between the game and the file layer. The layer works in UTF-8: an
// A function's name comes from the ANSI code page, a W function's from
// UTF-16, each converted once here; names the layer gives back go out the
// same two ways.
#pragma once

#include "common/wintypes.h"

#include <cstddef>
#include <string>

constexpr size_t kFileNameSize = 4096;

// ERROR_SUCCESS, or the error the name earns: an A name of MAX_PATH
// characters or more ERROR_FILENAME_EXCED_RANGE (as Windows, before
// anything else is done with it), a name that cannot be converted or is
// too long for the layer the same, a "\\?\" name other than a drive path
// ERROR_INVALID_NAME. "\\?\C:\..." becomes the drive path. `utf8` holds
// kFileNameSize bytes.
DWORD FileNames_FromAnsi(LPCSTR name, char* utf8);
DWORD FileNames_FromWide(LPCWSTR name, char* utf8);

// ':' anywhere after an optional drive prefix.
bool FileNames_IsInvalid(const char* utf8);

// A name of the layer's in the game's character set.
std::string FileNames_AnsiOf(const char* utf8);
std::u16string FileNames_WideOf(const char* utf8);

// Hands a text to the game the Windows way: the length without the
// terminator when it fits `size` (terminator included), else the size
// needed (terminator included) with nothing written.
DWORD FileNames_CopyOut(const std::string& text, LPSTR buffer, DWORD size);
DWORD FileNames_CopyOut(const std::u16string& text, LPWSTR buffer, DWORD size);
