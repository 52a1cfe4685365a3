#include "userenv/userenv.h"

#include "common/commonWindowsFunctions.h"
#include "common/winerror.h"
#include "kernel32/strings/strings.h"
#include "kernel32/threads/threads.h"

#include <cstring>
#include <string>

namespace {

// The user's real home folder is outside what the file layer lets a game
// write, so the profile is a folder of the game data folder.
std::string ProfileFolder()
{
    return GetSystemFolderForUserProfile();
}

// Copies `text` with its terminator when `size` units hold it; otherwise
// tells the size needed.
template <typename Unit>
BOOL Answer(const std::basic_string<Unit>& text, Unit* buffer, DWORD* size)
{
    if (!size) {
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE_;
    }
    DWORD needed = static_cast<DWORD>(text.size()) + 1;
    if (!buffer || *size < needed) {
        *size = needed;
        Qin_SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE_;
    }
    std::memcpy(buffer, text.c_str(), needed * sizeof(Unit));
    return TRUE_;
}

} // namespace

BOOL WINAPI Qin_GetUserProfileDirectoryA(HANDLE, LPSTR profileDir, DWORD* size)
{
    return Answer(ProfileFolder(), profileDir, size);
}

BOOL WINAPI Qin_GetUserProfileDirectoryW(HANDLE, LPWSTR profileDir, DWORD* size)
{
    return Answer(CodePage_AnsiToWide(ProfileFolder().c_str()), profileDir, size);
}
