// The buffered items of a keyboard or mouse device, oldest first, filled
// by its event receiver on the main thread and drained by GetDeviceData.
// The device's mutex guards it: every operation expects it held.
//
// The buffer is bounded: DIPROP_BUFFERSIZE sets the bound, 1,024 items
// without it. Items past the bound are dropped, and the next drain answers
// DI_BUFFEROVERFLOW, so a game that only polls state never grows it.
//
// The items live in a ring that grows to the most ever held at once and
// is then reused: a mouse streaming into it allocates nothing per item.
#pragma once

#include "common/windinput.h"

#include <cstddef>
#include <vector>

class DirectInputEventBuffer {
public:
    static constexpr DWORD kDefaultCapacity = 1024;
    // The most a game may ask for.
    static constexpr DWORD kMaximumCapacity = 65536;

    // False when the item was dropped. Inline: a moving mouse appends two
    // items per host event.
    bool Append(DWORD offset, DWORD data, DWORD timeStamp, DWORD sequence)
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
    // Items beyond a smaller bound stay until they are read.
    void SetCapacity(DWORD items);
    DWORD Capacity() const { return mCapacity; }
    size_t Count() const { return mCount; }

    // GetDeviceData's copy: the smaller of the buffered count and
    // *inOutCount items, item k to items + k × itemSize with its first
    // min(itemSize, 20) bytes; removed unless `flags` has DIGDD_PEEK.
    // `items` may be null to count or drop them.
    HRESULT Drain(DWORD itemSize, DIDEVICEOBJECTDATA* items, DWORD* inOutCount, DWORD flags);

private:
    void Grow();

    std::vector<DIDEVICEOBJECTDATA> mRing;
    size_t mFirst = 0;
    size_t mCount = 0;
    DWORD mCapacity = kDefaultCapacity;
    bool mOverflowed = false;
};
