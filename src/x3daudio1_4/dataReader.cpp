/*
 * Every read goes through Take, which checks the region with Xact_RegionInside and sets the sticky
 * failure flag on a refusal. Integers are assembled little-endian one byte at a time, so neither
 * alignment nor the host's byte order matters.
 */
#include "x3daudio1_4/dataReader.h"

#include <cstring>

bool Qin_DataReader::Take(std::uint64_t count, const std::uint8_t** at)
{
    if (mFailed || !Xact_RegionInside(mPosition, count, mLength))
        return Fail();
    *at = mBuffer + mPosition;
    // The cast cannot lose bits because the region was checked against the 32-bit length.
    mPosition += static_cast<std::uint32_t>(count);
    return true;
}

bool Qin_DataReader::SetPosition(std::uint64_t offset)
{
    // An offset equal to the length is refused.
    if (mFailed || offset >= mLength)
        return Fail();
    mPosition = static_cast<std::uint32_t>(offset);
    return true;
}

bool Qin_DataReader::Skip(std::uint64_t bytes)
{
    const std::uint8_t* at = nullptr;
    return Take(bytes, &at);
}

std::uint8_t Qin_DataReader::U8()
{
    const std::uint8_t* at = nullptr;
    return Take(1, &at) ? at[0] : 0;
}

std::uint16_t Qin_DataReader::U16()
{
    const std::uint8_t* at = nullptr;
    // Little-endian: the bytes 0x34, 0x12 give 0x1234.
    return Take(2, &at) ? static_cast<std::uint16_t>(at[0] | at[1] << 8) : 0;
}

std::uint32_t Qin_DataReader::U32()
{
    const std::uint8_t* at = nullptr;
    if (!Take(4, &at))
        return 0;
    return std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16 | std::uint32_t{at[3]} << 24;
}

float Qin_DataReader::F32()
{
    // The bits are reinterpreted as a float; on failure they are all zero, giving 0.0f.
    std::uint32_t bits = U32();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bool Qin_DataReader::Bytes(void* out, std::uint32_t count)
{
    const std::uint8_t* at = nullptr;
    if (!Take(count, &at)) {
        // On failure all count bytes of out are zeroed.
        std::memset(out, 0, count);
        return false;
    }
    std::memcpy(out, at, count);
    return true;
}

bool Qin_DataReader::String(std::string* out)
{
    out->clear();
    if (mFailed || mPosition >= mLength)
        return Fail();
    const std::uint8_t* start = mBuffer + mPosition;
    // The search is bounded by the buffer's end: "ab\0" gives "ab" and moves the position by 3,
    // while a missing NUL fails without moving it.
    const void* nul = std::memchr(start, 0, mLength - mPosition);
    if (!nul)
        return Fail();
    std::size_t length = static_cast<const std::uint8_t*>(nul) - start;
    out->assign(reinterpret_cast<const char*>(start), length);
    mPosition += static_cast<std::uint32_t>(length + 1);
    return true;
}

bool Qin_DataReader::FixedString(std::string* out, std::uint32_t size)
{
    out->clear();
    const std::uint8_t* at = nullptr;
    if (!Take(size, &at))
        return false;
    const void* nul = std::memchr(at, 0, size);
    // In an 8-byte slot, "abc\0" gives "abc"; with no NUL, all 8 bytes are kept. Either way the
    // position moves by 8.
    std::size_t length = nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - at) : size;
    out->assign(reinterpret_cast<const char*>(at), length);
    return true;
}
