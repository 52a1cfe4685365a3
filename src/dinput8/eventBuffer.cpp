#include "dinput8/eventBuffer.h"

#include <algorithm>
#include <cstring>

bool DirectInputEventBuffer::Append(DWORD offset, DWORD data, DWORD timeStamp, DWORD sequence)
{
    if (mItems.size() >= mCapacity) {
        mOverflowed = true;
        return false;
    }
    mItems.push_back({offset, data, timeStamp, sequence, 0});
    return true;
}

void DirectInputEventBuffer::SetCapacity(DWORD items)
{
    mCapacity = std::min(items, kMaximumCapacity);
}

HRESULT DirectInputEventBuffer::Drain(DWORD itemSize, DIDEVICEOBJECTDATA* items, DWORD* inOutCount, DWORD flags)
{
    DWORD count = DWORD(std::min<size_t>(mItems.size(), *inOutCount));
    *inOutCount = count;
    if (items) {
        DWORD copied = std::min<DWORD>(itemSize, sizeof(DIDEVICEOBJECTDATA));
        auto* out = reinterpret_cast<unsigned char*>(items);
        for (DWORD k = 0; k < count; ++k)
            std::memcpy(out + size_t(k) * itemSize, &mItems[k], copied);
    }
    HRESULT result = mOverflowed ? DI_BUFFEROVERFLOW : DI_OK;
    if (!(flags & DIGDD_PEEK)) {
        mItems.erase(mItems.begin(), mItems.begin() + count);
        mOverflowed = false;
    }
    return result;
}
