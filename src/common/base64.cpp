/*
 * Converts between bytes and standard base64 text that uses + and / with = padding. Encoding
 * appends to the caller's string. Decoding replaces the caller's vector, skips spaces, tabs and
 * line breaks anywhere, and accepts a final group with or without padding. It returns false on any
 * other character or on misplaced padding, and the vector may already hold bytes decoded before
 * the fault.
 */
#include "common/base64.h"

#include <array>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t kNotBase64 = 0xFF;
constexpr uint8_t kSpace = 0xFE;
constexpr uint8_t kPadding = 0xFD;

// Built at compile time: every byte maps either to its sextet value or to one of the three
// markers.
constexpr std::array<uint8_t, 256> MakeDecodeTable()
{
    std::array<uint8_t, 256> table{};
    for (auto& entry : table)
        entry = kNotBase64;
    for (int i = 0; i < 64; ++i)
        table[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
    for (char c : {' ', '\t', '\n', '\r'})
        table[static_cast<uint8_t>(c)] = kSpace;
    table['='] = kPadding;
    return table;
}

constexpr std::array<uint8_t, 256> kDecode = MakeDecodeTable();

} // namespace

void Base64_Encode(const uint8_t* data, size_t size, std::string* out)
{
    // Each started group of three bytes becomes four characters.
    out->reserve(out->size() + (size + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        uint32_t group = uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8 | data[i + 2];
        char piece[4] = {kAlphabet[group >> 18], kAlphabet[(group >> 12) & 63], kAlphabet[(group >> 6) & 63],
                         kAlphabet[group & 63]};
        out->append(piece, 4);
    }
    // Example: the two bytes M and a give the sextets 19, 22 and 4 plus one pad, which is TWE=.
    if (size - i == 1) {
        uint32_t group = uint32_t(data[i]) << 16;
        char piece[4] = {kAlphabet[group >> 18], kAlphabet[(group >> 12) & 63], '=', '='};
        out->append(piece, 4);
    } else if (size - i == 2) {
        uint32_t group = uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8;
        char piece[4] = {kAlphabet[group >> 18], kAlphabet[(group >> 12) & 63], kAlphabet[(group >> 6) & 63], '='};
        out->append(piece, 4);
    }
}

bool Base64_Decode(std::string_view text, std::vector<uint8_t>* out)
{
    out->clear();
    out->reserve(text.size() / 4 * 3);
    uint32_t group = 0;
    int count = 0;   // sextets in the group
    int padding = 0; // "=" seen
    for (char c : text) {
        uint8_t value = kDecode[static_cast<uint8_t>(c)];
        if (value == kSpace)
            continue;
        if (value == kNotBase64)
            return false;
        if (value == kPadding) {
            // Padding ends the text: it fills the group's last one or two places.
            if (count < 2 || count + padding >= 4)
                return false;
            ++padding;
            continue;
        }
        // No sextet may follow padding.
        if (padding)
            return false;
        group = group << 6 | value;
        if (++count == 4) {
            out->push_back(static_cast<uint8_t>(group >> 16));
            out->push_back(static_cast<uint8_t>(group >> 8));
            out->push_back(static_cast<uint8_t>(group));
            group = 0;
            count = 0;
        }
    }
    if (padding && count + padding != 4)
        return false;
    // One leftover sextet holds only six bits, too few for a byte.
    if (count == 1)
        return false;
    // A last group of two or three sextets, padded or not.
    if (count == 2) {
        out->push_back(static_cast<uint8_t>(group >> 4));
    } else if (count == 3) {
        // Three sextets are 18 bits: the top 16 make two bytes and the last two bits are dropped.
        // For TWE this gives 0x4D and 0x61.
        out->push_back(static_cast<uint8_t>(group >> 10));
        out->push_back(static_cast<uint8_t>(group >> 2));
    }
    return true;
}
