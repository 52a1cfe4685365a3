// UTF-8 as SDL and the desktop hand text to the host.
#pragma once

#include <cstddef>
#include <string_view>

namespace host {

// What Utf8_Next answers for a byte that starts no valid sequence.
constexpr char32_t kNotUtf8 = 0xFFFFFFFF;

// One character of `text` at `at`, which moves past the bytes read; at
// least one byte is read, so a loop over the text always ends.
inline char32_t Utf8_Next(std::string_view text, std::size_t& at)
{
    unsigned char first = static_cast<unsigned char>(text[at++]);
    int extra = first < 0x80 ? 0 : (first & 0xE0) == 0xC0 ? 1 : (first & 0xF0) == 0xE0 ? 2 : (first & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0)
        return kNotUtf8;
    char32_t character = extra == 0 ? first : first & (0x3F >> extra);
    for (int i = 0; i < extra; ++i) {
        if (at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80)
            return kNotUtf8;
        character = character << 6 | (static_cast<unsigned char>(text[at++]) & 0x3F);
    }
    return character;
}

} // namespace host
