// The CRC-32 that keys shader texts: ISO-HDLC's (zlib's), reflected
// polynomial 0x04C11DB7, register starting at all ones, complemented at
// the end.
#pragma once

#include <cstddef>
#include <cstdint>

class CRC {
public:
    // The process-wide object; its table is built once, whichever thread
    // asks first.
    static const CRC* Instance();
    std::uint32_t GetCRC(const void* data, std::size_t length) const;
    // The low `bits` bits of `value` in reverse order.
    static std::uint32_t Reflect(std::uint32_t value, int bits);

private:
    CRC();
    std::uint32_t mTable[256];
};
