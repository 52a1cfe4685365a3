// UTF-8 as SDL and the desktop hand text to the host.
#pragma once

#include <cstddef>
#include <string>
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

// Text for the runtime, which keeps it as UTF-16: a byte that starts no
// valid sequence becomes U+FFFD.
inline std::u16string Utf8_ToUtf16(std::string_view text)
{
    std::u16string wide;
    for (std::size_t at = 0; at < text.size();) {
        char32_t code = Utf8_Next(text, at);
        if (code == kNotUtf8 || code > 0x10FFFF)
            code = 0xFFFD;
        if (code >= 0x10000) {
            code -= 0x10000;
            wide += char16_t(0xD800 + (code >> 10));
            wide += char16_t(0xDC00 + (code & 0x3FF));
        } else {
            wide += char16_t(code);
        }
    }
    return wide;
}

// UTF-16 from the runtime for the host; a lone surrogate becomes U+FFFD.
inline std::string Utf8_FromUtf16(std::u16string_view text)
{
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t code = text[i];
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
        else if (code >= 0xD800 && code < 0xE000)
            code = 0xFFFD;
        if (code < 0x80) {
            bytes += char(code);
        } else if (code < 0x800) {
            bytes += char(0xC0 | (code >> 6));
            bytes += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            bytes += char(0xE0 | (code >> 12));
            bytes += char(0x80 | ((code >> 6) & 0x3F));
            bytes += char(0x80 | (code & 0x3F));
        } else {
            bytes += char(0xF0 | (code >> 18));
            bytes += char(0x80 | ((code >> 12) & 0x3F));
            bytes += char(0x80 | ((code >> 6) & 0x3F));
            bytes += char(0x80 | (code & 0x3F));
        }
    }
    return bytes;
}

} // namespace host
