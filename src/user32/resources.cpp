/*
 * Loads string resources and formats resource names for log lines. FindString walks an RT_STRING
 * block of the image to the asked slot. LoadStringW copies that text into the caller's buffer or,
 * with size 0, hands back a pointer into the image. LoadStringA reads through LoadStringW and
 * turns the text into bytes of code page 0.
 */
#include "user32/resources.h"

#include "common/fail.h"
#include "common/logging.h"
#include "kernel32/loader/resources.h"
#include "kernel32/strings/strings.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

std::string ResourceName_ForLog(LPCSTR name)
{
    if (!name)
        return "(null)";
    // An integer name prints as '#' and its number: name 5 gives "#5".
    if (ResourceName_IsInteger(name))
        return "#" + std::to_string(reinterpret_cast<std::uintptr_t>(name));
    return name;
}

namespace {

constexpr UINT kStringsPerBlock = 16;

// The string's units inside the image, or null when the slot is empty or
// the block is missing or cut short.
const WCHAR* FindString(HINSTANCE instance, UINT id, WORD* length)
{
    // Strings sit sixteen to a block and block ids start at 1: id 37 is in block 3 (37 >> 4 is 2,
    // plus 1), slot 5 (37 & 15).
    auto block = reinterpret_cast<LPCWSTR>(static_cast<std::uintptr_t>((id >> 4) + 1));
    HRSRC resource = Qin_FindResourceW(instance, block, reinterpret_cast<LPCWSTR>(static_cast<std::uintptr_t>(RT_STRING)));
    if (!resource)
        return nullptr;
    const BYTE* data = static_cast<const BYTE*>(Qin_LockResource(Qin_LoadResource(instance, resource)));
    DWORD size = Qin_SizeofResource(instance, resource);
    if (!data)
        return nullptr;
    DWORD at = 0;
    for (UINT slot = 0; slot < kStringsPerBlock; ++slot) {
        WORD units;
        // Each slot starts with a two-byte unit count; these checks keep a block that is cut short
        // from being read past its size.
        if (size < 2 || at > size - 2)
            return nullptr;
        std::memcpy(&units, data + at, 2);
        if ((size - at - 2) / 2 < units)
            return nullptr;
        if (slot == (id & (kStringsPerBlock - 1))) {
            Qin_FreeResource(const_cast<BYTE*>(data));
            *length = units;
            // An empty slot has 0 units and answers null, so LoadString reports 0 for it.
            return units ? reinterpret_cast<const WCHAR*>(data + at + 2) : nullptr;
        }
        at += 2 + 2 * units;
    }
    return nullptr;
}

} // namespace

int WINAPI Qin_LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int size)
{
    if (!instance || !buffer)
        return Qin_Fail(0, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "LoadStringW(%p, %u): no %s", instance, id,
                        instance ? "buffer" : "module");
    WORD length = 0;
    const WCHAR* text = FindString(instance, id, &length);
    if (!text)
        return 0;
    // With size 0 the buffer receives a pointer to the text inside the image, not a copy, and the
    // answer is its unit count.
    if (size == 0) {
        const WCHAR* pointer = text;
        std::memcpy(buffer, &pointer, sizeof pointer);
        return length;
    }
    if (size < 0)
        return 0;
    // One place is kept for the terminator: size 5 with a 7-unit string copies 4 units and answers
    // 4.
    int count = std::min<int>(size - 1, length);
    std::memcpy(buffer, text, count * sizeof(WCHAR));
    buffer[count] = 0;
    return count;
}

int WINAPI Qin_LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size)
{
    Qin_Log(QIN_LOG_DEBUG, "LoadStringA( hInstance = 0x%x, uID = %u, lpBuffer = 0x%x, nBufferMax = %u )",
            static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(instance)), id,
            static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(buffer)), static_cast<unsigned>(size));
    // Size 0 passes straight to LoadStringW, so the caller's buffer gets the pointer to the wide
    // text.
    if (size == 0)
        return Qin_LoadStringW(instance, id, reinterpret_cast<LPWSTR>(buffer), 0);
    if (size < 0 || !buffer)
        return 0;
    // A string resource holds at most 65,535 units: a larger size, as games
    // pass for "big enough", needs no more room than that.
    int room = std::min(size, 0x10000);
    std::vector<WCHAR> wide(room);
    int length = Qin_LoadStringW(instance, id, wide.data(), room);
    if (length <= 0) {
        buffer[0] = '\0';
        return 0;
    }
    // Character by character, so that a multi-byte code page never writes
    // past `size` bytes nor cuts a character in two; always terminated.
    int written = 0;
    for (int at = 0; at < length;) {
        // A high surrogate with a unit after it is converted together with that unit, so the pair
        // becomes one character.
        int units = (wide[at] >= 0xD800 && wide[at] < 0xDC00 && at + 1 < length) ? 2 : 1;
        std::string bytes = CodePage_ToBytes(0, std::u16string_view(wide.data() + at, units));
        // Stops before a character that would leave no room for the terminator.
        if (written + int(bytes.size()) > size - 1)
            break;
        std::memcpy(buffer + written, bytes.data(), bytes.size());
        written += int(bytes.size());
        at += units;
    }
    buffer[written] = '\0';
    Qin_Log(QIN_LOG_DEBUG, "    returned '%s'", buffer);
    return written;
}
