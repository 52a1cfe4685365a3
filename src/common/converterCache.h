// Host converters kept for reuse, one cache for the whole process: ACM
// streams, XAudio2 source voices and XACT waves take a converter for a pair
// of formats and give it back when they are done, so a game that plays the
// same kind of sound again and again makes its converters once.
#pragma once

#include "host/audio.h"

#include <cstdint>
#include <memory>
#include <vector>

// What a converter was made for: the whole source description (with the
// MS-ADPCM cookie that carries the coefficient table) and the destination.
struct ConverterKey {
    host::AudioFormat source{};
    host::AudioFormat destination{};
    std::vector<std::uint8_t> cookie;
};

// A converter for `key`: a kept one when there is one, else a new one (its
// cookie set). Null, with a log line naming `user`, when the host refuses.
// Any thread may call it.
std::unique_ptr<host::Converter> ConverterCache_Take(const ConverterKey& key, const char* user);
// Keeps `converter` (reset) for the next taker of `key`. The cache holds at
// most a fixed number; beyond it the oldest is let go.
void ConverterCache_GiveBack(const ConverterKey& key, std::unique_ptr<host::Converter> converter);
// Converters kept now (tests).
std::size_t ConverterCache_Size();
