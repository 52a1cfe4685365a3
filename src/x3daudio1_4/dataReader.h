// A cursor over XACT data the game owns (global settings, sound banks):
// the position is an offset into the buffer, and every read, skip and move
// is checked against the length in 64-bit arithmetic before a byte is
// touched, so no offset from the file ever becomes a pointer outside the
// buffer (on a 32-bit process, start + 0xFFFFFFF0 wraps below the start).
// The first refusal sticks: every later read fails too and yields zeros,
// so a reader may read a record's fields and check once.
#pragma once

#include <cstdint>
#include <string>

class Qin_DataReader {
public:
    Qin_DataReader(const void* buffer, std::uint32_t length)
        : mBuffer(static_cast<const std::uint8_t*>(buffer)), mLength(buffer ? length : 0)
    {
    }

    bool Ok() const { return !mFailed; }
    // Marks the data refused (a check of the format failed); false.
    bool Fail()
    {
        mFailed = true;
        return false;
    }
    std::uint32_t Position() const { return mPosition; }
    std::uint32_t Length() const { return mLength; }
    // Bytes from the position to the end (0 once refused).
    std::uint32_t Left() const { return mFailed ? 0 : mLength - mPosition; }

    // A position inside the buffer: 0 <= offset < length (the end itself
    // is outside, as nothing can be read there).
    bool SetPosition(std::uint64_t offset);
    bool Skip(std::uint64_t bytes);

    std::uint8_t U8();
    std::uint16_t U16();
    std::uint32_t U32();
    std::int16_t I16() { return static_cast<std::int16_t>(U16()); }
    float F32();
    bool Bytes(void* out, std::uint32_t count);
    // The bytes from the position up to a NUL inside the buffer; the
    // position moves past the NUL.
    bool String(std::string* out);
    // A name in a fixed slot of `size` bytes, ending at its first NUL or at
    // the slot's end; the position moves past the slot.
    bool FixedString(std::string* out, std::uint32_t size);

private:
    bool Take(std::uint64_t count, const std::uint8_t** at);

    const std::uint8_t* mBuffer;
    std::uint32_t mLength;
    std::uint32_t mPosition = 0;
    bool mFailed = false;
};

// The bytes of `length` at `offset` lie inside a buffer of `size` bytes,
// in arithmetic that cannot wrap.
inline bool Xact_RegionInside(std::uint64_t offset, std::uint64_t length, std::uint64_t size)
{
    return offset <= size && length <= size - offset;
}
