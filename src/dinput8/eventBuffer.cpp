/*
 * Grows, bounds and drains the ring of buffered device items declared in the header. Append calls
 * Grow only when the ring is full and still below the bound.
 */
#include "dinput8/eventBuffer.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kFirstRingSize = 64;

} // namespace

// Doubles the ring, at most to the bound, the oldest item first again.
void DirectInputEventBuffer::Grow()
{
    // For example, with a bound of 100 the empty ring becomes 64, then min(128, 100) = 100, and it
    // stays there while the bound is 100.
    size_t size = std::max(kFirstRingSize, std::min<size_t>(mRing.size() * 2, mCapacity));
    std::vector<DIDEVICEOBJECTDATA> ring(size);
    for (size_t k = 0, at = mFirst; k < mCount; ++k, at = at + 1 == mRing.size() ? 0 : at + 1)
        ring[k] = mRing[at];
    mRing.swap(ring);
    mFirst = 0;
}

void DirectInputEventBuffer::SetCapacity(DWORD items)
{
    // A request above 65536 is clamped, so 100000 becomes 65536; a bound of zero makes every
    // Append drop its item.
    mCapacity = std::min(items, kMaximumCapacity);
}

HRESULT DirectInputEventBuffer::Drain(DWORD itemSize, DIDEVICEOBJECTDATA* items, DWORD* inOutCount, DWORD flags)
{
    DWORD count = DWORD(std::min<size_t>(mCount, *inOutCount));
    *inOutCount = count;
    if (items) {
        auto* out = reinterpret_cast<unsigned char*>(items);
        // The ring holds the items in at most two runs; whole records copy
        // a run at once.
        size_t at = mFirst;
        for (DWORD left = count; left > 0;) {
            // For example, a ring of 8 with mFirst 6 and 4 items copies slots 6 to 7, then slots 0
            // to 1.
            DWORD run = DWORD(std::min<size_t>(left, mRing.size() - at));
            if (itemSize == sizeof(DIDEVICEOBJECTDATA)) {
                std::memcpy(out, &mRing[at], run * sizeof(DIDEVICEOBJECTDATA));
                out += run * sizeof(DIDEVICEOBJECTDATA);
            } else {
                DWORD copied = std::min<DWORD>(itemSize, sizeof(DIDEVICEOBJECTDATA));
                for (DWORD k = 0; k < run; ++k, out += itemSize)
                    std::memcpy(out, &mRing[at + k], copied);
            }
            left -= run;
            at = 0;
        }
    }
    // Overflow is reported on a peek too, but only a removing drain clears it.
    HRESULT result = mOverflowed ? DI_BUFFEROVERFLOW : DI_OK;
    if (!(flags & DIGDD_PEEK)) {
        mCount -= count;
        mFirst = mCount == 0 ? 0 : (mFirst + count) % mRing.size();
        mOverflowed = false;
    }
    return result;
}
