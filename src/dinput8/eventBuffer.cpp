#include "dinput8/eventBuffer.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kFirstRingSize = 64;

} // namespace

bool DirectInputEventBuffer::Append(DWORD offset, DWORD data, DWORD timeStamp, DWORD sequence)
{
    if (mCount >= mCapacity) {
        mOverflowed = true;
        return false;
    }
    if (mCount == mRing.size())
        Grow();
    size_t at = mFirst + mCount;
    if (at >= mRing.size())
        at -= mRing.size();
    mRing[at] = {offset, data, timeStamp, sequence, 0};
    ++mCount;
    return true;
}

// Doubles the ring, at most to the bound, the oldest item first again.
void DirectInputEventBuffer::Grow()
{
    size_t size = std::max(kFirstRingSize, std::min<size_t>(mRing.size() * 2, mCapacity));
    std::vector<DIDEVICEOBJECTDATA> ring(size);
    for (size_t k = 0, at = mFirst; k < mCount; ++k, at = at + 1 == mRing.size() ? 0 : at + 1)
        ring[k] = mRing[at];
    mRing.swap(ring);
    mFirst = 0;
}

void DirectInputEventBuffer::SetCapacity(DWORD items)
{
    mCapacity = std::min(items, kMaximumCapacity);
}

HRESULT DirectInputEventBuffer::Drain(DWORD itemSize, DIDEVICEOBJECTDATA* items, DWORD* inOutCount, DWORD flags)
{
    DWORD count = DWORD(std::min<size_t>(mCount, *inOutCount));
    *inOutCount = count;
    if (items) {
        auto* out = reinterpret_cast<unsigned char*>(items);
        // Whole records in the common case: a copy the compiler does
        // inline, where a shorter item takes a call per record.
        DWORD copied = std::min<DWORD>(itemSize, sizeof(DIDEVICEOBJECTDATA));
        size_t at = mFirst;
        for (DWORD k = 0; k < count; ++k, out += itemSize) {
            if (copied == sizeof(DIDEVICEOBJECTDATA))
                std::memcpy(out, &mRing[at], sizeof(DIDEVICEOBJECTDATA));
            else
                std::memcpy(out, &mRing[at], copied);
            if (++at == mRing.size())
                at = 0;
        }
    }
    HRESULT result = mOverflowed ? DI_BUFFEROVERFLOW : DI_OK;
    if (!(flags & DIGDD_PEEK)) {
        mCount -= count;
        mFirst = mCount == 0 ? 0 : (mFirst + count) % mRing.size();
        mOverflowed = false;
    }
    return result;
}
