// The golden DirectPlay datagrams (tests/dplay/golden_datagrams.py) as
// test cases, and the hostile variants made from them: every prefix, every
// byte and every 32-bit word set to its edge values, hand-made breakages,
// and seeded mutations. Pure C++ over dpnet/datagram.h: the build machine's
// sanitized tests use it too.
#pragma once

#include "dpnet/datagram.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct GoldenRecord {
    dpwire::Record record;
    std::vector<std::uint8_t> data;
};

struct GoldenCase {
    std::string name;
    std::string kind;
    std::vector<std::uint8_t> bytes;
    std::map<std::string, std::string> fields;
    std::vector<GoldenRecord> records;

    bool Has(const std::string& key) const { return fields.count(key) != 0; }
    std::uint64_t Number(const std::string& key) const;
    // h:HEX, u:UNITS (as little-endian bytes), b:BITS (one byte each).
    std::vector<std::uint8_t> Bytes(const std::string& key) const;
    dpwire::Endpoint Endpoint(const std::string& key) const;
};

// The cases of the generated file (QIN_DPLAY_GOLDEN_FILE); empty when it
// cannot be read.
std::vector<GoldenCase> LoadGoldenCases();

// A whole datagram, as the network side would see one: the golden cases
// that are datagrams (frames, enumeration datagrams, the disconnect notice),
// and frames made around the golden records and system messages.
std::vector<std::vector<std::uint8_t>> GoldenDatagrams(const std::vector<GoldenCase>& cases);

// Calls `use` with every hostile variant of the datagrams: each prefix,
// each byte at 0, 1, 0x7F and 0xFF, each 32-bit word at 0, 1, 0x7FFFFFFF
// and 0xFFFFFFFF, the hand-made breakages, and `mutations` seeded random
// mutations (flips, insertions, deletions, splices).
void ForEachHostileDatagram(const std::vector<std::vector<std::uint8_t>>& datagrams, std::uint32_t mutations,
                            std::uint32_t seed, const std::function<void(const std::vector<std::uint8_t>&)>& use);

// Reads a datagram the way the network side does, every field of every
// record and system message included; false at the first thing refused.
bool WalkDatagram(const std::uint8_t* bytes, std::size_t size);
