// shell32's one registry export: the narrow form of shlwapi's recursive
// key deletion.
#include "shell32/shell32.h"

#include "kernel32/strings/strings.h"
#include "shlwapi/shlwapi.h"

#include <string>

LONG WINAPI Qin_SHDeleteKeyA(HANDLE key, LPCSTR subKey)
{
    if (!subKey)
        return Qin_SHDeleteKeyW(key, nullptr);
    std::u16string wide = CodePage_AnsiToWide(subKey);
    return Qin_SHDeleteKeyW(key, wide.c_str());
}
