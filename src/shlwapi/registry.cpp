// shlwapi's registry helpers, over advapi32's registry functions: they
// answer with Windows error codes, as those do.
#include "shlwapi/shlwapi.h"

#include "common/fail.h"
#include "common/logging.h"
#include "common/winerror.h"

#include <algorithm>
#include <vector>

namespace {

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM DELETE = 0x00010000;
// A key's name is at most a whole registry path.
constexpr DWORD kKeyNameUnits = 1024;

} // namespace

LONG WINAPI Qin_SHGetValueA(HKEY key, LPCSTR subKey, LPCSTR value, DWORD* type, void* data, DWORD* size)
{
    HKEY opened = nullptr;
    LONG status = Qin_RegOpenKeyExA(key, subKey, 0, KEY_QUERY_VALUE, &opened);
    if (status != ERROR_SUCCESS)
        return status;
    status = Qin_RegQueryValueExA(opened, value, nullptr, type, static_cast<BYTE*>(data), size);
    Qin_RegCloseKey(opened);
    return status;
}

LONG WINAPI Qin_SHRegGetUSValueA(LPCSTR subKey, LPCSTR value, DWORD* type, void* data, DWORD* size,
                                 BOOL ignoreCurrentUser, void* defaultData, DWORD defaultSize)
{
    DWORD given = size ? *size : 0;
    LONG status = ERROR_FILE_NOT_FOUND;
    if (!ignoreCurrentUser)
        status = Qin_SHGetValueA(HKEY_CURRENT_USER, subKey, value, type, data, size);
    if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA) {
        if (size)
            *size = given;
        status = Qin_SHGetValueA(HKEY_LOCAL_MACHINE, subKey, value, type, data, size);
    }
    if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA && defaultData && data && size && defaultSize <= given) {
        std::copy(static_cast<BYTE*>(defaultData), static_cast<BYTE*>(defaultData) + defaultSize,
                  static_cast<BYTE*>(data));
        *size = defaultSize;
        return ERROR_SUCCESS;
    }
    return status;
}

// The key goes with every key below it, the deepest first; the first
// failure stops the deletion and is the answer. Without a subkey name the
// call would empty the key it was given, a predefined root included: it is
// refused.
LONG WINAPI Qin_SHDeleteKeyW(HKEY key, LPCWSTR subKey)
{
    if (!subKey || !*subKey) {
        Qin_Log(QIN_LOG_WARNING, "SHDeleteKeyW: no subkey named; the key itself is never emptied");
        return ERROR_INVALID_PARAMETER;
    }
    HKEY opened = nullptr;
    LONG status = Qin_RegOpenKeyExW(key, subKey, 0, KEY_ENUMERATE_SUB_KEYS | DELETE, &opened);
    if (status != ERROR_SUCCESS)
        return status;
    std::vector<WCHAR> name(kKeyNameUnits);
    for (;;) {
        // Each deleted subkey moves the next one to the first place.
        DWORD length = kKeyNameUnits;
        status = Qin_RegEnumKeyExW(opened, 0, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) {
            status = ERROR_SUCCESS;
            break;
        }
        if (status == ERROR_SUCCESS)
            status = Qin_SHDeleteKeyW(opened, name.data());
        if (status != ERROR_SUCCESS)
            break;
    }
    Qin_RegCloseKey(opened);
    if (status != ERROR_SUCCESS)
        return status;
    return Qin_RegDeleteKeyW(key, subKey);
}
