/*
 * Gives the game copies below 2 GB of constant texts that lie above it, in char and WCHAR forms
 * sharing one template. Copies are cached by source address under a mutex and are never freed.
 */
#include "kernel32/memory/gameBlock.h"

#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

template <typename Char>
const Char* ConstantText(const Char* text)
{
    // Null and texts already below 2 GB come back as they are.
    if (!text || reinterpret_cast<std::uintptr_t>(text) < 0x80000000u)
        return text;
    // Constants live as long as the process: so do their copies.
    static std::mutex guard;
    static auto& copies = *new std::unordered_map<const Char*, Char*>;
    std::lock_guard<std::mutex> lock(guard);
    Char*& copy = copies[text];
    if (!copy) {
        std::size_t length = 0;
        while (text[length])
            ++length;
        copy = static_cast<Char*>(GameMemory_Allocate(length + 1, sizeof(Char)));
        if (!copy) {
            // Dropping the empty slot lets a later call try again.
            copies.erase(text);
            return text;
        }
        std::memcpy(copy, text, (length + 1) * sizeof(Char));
    }
    return copy;
}

} // namespace

const char* GameMemory_ConstantText(const char* text)
{
    return ConstantText(text);
}

const WCHAR* GameMemory_ConstantText(const WCHAR* text)
{
    return ConstantText(text);
}
