// Movies whose headers claim other lengths than they hold: the lengths are
// multiplied in place, the frames and sound left untouched.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace movie_claims {

inline std::uint32_t Scaled(std::uint32_t value, double factor)
{
    return std::uint32_t(std::min(double(value) * factor, 4294967295.0));
}

// An AVI's main header total frames and each stream header's length.
inline void ScaleAvi(std::vector<std::uint8_t>& bytes, double factor, std::size_t offset = 0,
                     std::size_t end = std::string::npos)
{
    end = std::min(end, bytes.size());
    auto scale = [&](std::size_t at) {
        std::uint32_t value = 0;
        std::memcpy(&value, bytes.data() + at, 4);
        value = Scaled(value, factor);
        std::memcpy(bytes.data() + at, &value, 4);
    };
    while (offset + 8 <= end) {
        std::string kind(reinterpret_cast<const char*>(bytes.data() + offset), 4);
        std::uint32_t size = 0;
        std::memcpy(&size, bytes.data() + offset + 4, 4);
        std::size_t body = offset + 8;
        if (kind == "RIFF" || kind == "LIST")
            ScaleAvi(bytes, factor, body + 4, std::min(body + size, end));
        else if (kind == "avih" && body + 20 <= end)
            scale(body + 16);
        else if (kind == "strh" && body + 36 <= end)
            scale(body + 32);
        offset = body + size + (size & 1);
    }
}

// The frame count of an MP3's Xing or Info header; false without one.
inline bool ScaleMp3(std::vector<std::uint8_t>& bytes, double factor)
{
    for (const char* tag : {"Xing", "Info"}) {
        auto at = std::search(bytes.begin(), bytes.end(), tag, tag + 4);
        if (at == bytes.end() || bytes.end() - at < 12 || !(at[7] & 1))
            continue;
        std::uint8_t* frames = &*at + 8; // big-endian, after the flags
        std::uint32_t value = Scaled(std::uint32_t(frames[0]) << 24 | std::uint32_t(frames[1]) << 16 |
                                         std::uint32_t(frames[2]) << 8 | frames[3],
                                     factor);
        for (int i = 0; i < 4; ++i)
            frames[i] = std::uint8_t(value >> (24 - 8 * i));
        return true;
    }
    return false;
}

} // namespace movie_claims
