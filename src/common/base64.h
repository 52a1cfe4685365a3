// Base64 as RFC 4648 writes it (the standard alphabet, "=" padding), as the
// registry store and XML documents carry binary data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Appends the encoding of the bytes to `out`, on one line.
void Base64_Encode(const uint8_t* data, size_t size, std::string* out);

// Decodes text that may hold white space and line breaks anywhere, as
// property-list writers wrap long data. False for any other character,
// misplaced padding or a length that no encoding has.
bool Base64_Decode(std::string_view text, std::vector<uint8_t>* out);
