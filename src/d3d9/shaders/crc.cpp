/*
 * Computes the CRC-32 that the header describes, using a 256-entry table built once per process.
 * GetCRC then folds each input byte into the register through a single table lookup.
 */
#include "d3d9/shaders/crc.h"

#include <mutex>

namespace {

constexpr std::uint32_t kPolynomial = 0x04C11DB7;

} // namespace

std::uint32_t CRC::Reflect(std::uint32_t value, int bits)
{
    std::uint32_t result = 0;
    for (int i = 0; i < bits; ++i)
        if (value & (1u << i))
            result |= 1u << (bits - 1 - i);
    return result;
}

CRC::CRC()
{
    for (std::uint32_t i = 0; i < 256; ++i) {
        // Each entry is computed on the reflected index, shifting left from the most significant
        // bit, and is then reflected back. The result is the table that the right-shifting loop in
        // GetCRC needs.
        std::uint32_t value = Reflect(i, 8) << 24;
        for (int bit = 0; bit < 8; ++bit)
            value = (value << 1) ^ ((value & 0x80000000u) ? kPolynomial : 0);
        mTable[i] = Reflect(value, 32);
    }
}

const CRC* CRC::Instance()
{
    // Two devices may draw their first frames on two threads at once.
    static std::once_flag once;
    static const CRC* instance = nullptr;
    std::call_once(once, [] { instance = new CRC(); });
    return instance;
}

std::uint32_t CRC::GetCRC(const void* data, std::size_t length) const
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < length; ++i)
        crc = (crc >> 8) ^ mTable[(crc ^ bytes[i]) & 0xFF];
    return ~crc;
}
