/*
 * Keeps the memory files behind mmio handles in one mutex-guarded list of records. Each record
 * holds a block pointer, its size, a read position and the index its handle was built from. Open
 * hands out kHandleMark plus the next index, and every other method masks the handle back to that
 * index and finds the record by a linear search under the lock. Read and Peek copy from the block
 * at the position, and only Read and Seek move it. Close drops the record without freeing the
 * block, so a caller that frees owned blocks reads the owner flag through GetHandleData first.
 */
#include "winmm/memoryReader.h"

#include "common/logging.h"

#include <algorithm>
#include <cstring>

// Never destroyed: game threads may still read while the process exits.
QinMemoryReader& gMemoryReader = *new QinMemoryReader;

namespace {
// Indices fill the low 16 bits of a handle, 0 through 0xFFFF, so the 65,536th Open is the last to
// succeed.
constexpr DWORD kIndexCount = 0x10000;
}

DWORD QinMemoryReader::Open(BYTE* data, DWORD size, bool ownsData)
{
    std::lock_guard<std::mutex> guard(mLock);
    if (mNextIndex >= kIndexCount) {
        Qin_Log(QIN_LOG_ERROR, "No mmio handle is left: 65,536 files were opened");
        return 0;
    }
    // Indices only count up, so a closed handle's value never names a later file.
    DWORD index = mNextIndex++;
    mReaders.push_back({data, ownsData, size, 0, index});
    return kHandleMark + index;
}

bool QinMemoryReader::IsMemoryHandle(DWORD handle) const
{
    std::lock_guard<std::mutex> guard(mLock);
    // True also for a handle already closed, since only the mark and the index range are checked;
    // FindLocked is what tells an open handle from a closed one.
    return (handle & 0xFFFF0000) == kHandleMark && (handle & 0xFFFF) < mNextIndex;
}

QinMemoryReader::Record* QinMemoryReader::FindLocked(DWORD handle)
{
    if ((handle & 0xFFFF0000) != kHandleMark)
        return nullptr;
    DWORD index = handle & 0xFFFF;
    // Searches by the stored index, not by vector slot, because erasing in Close shifts every
    // later record down.
    auto found = std::find_if(mReaders.begin(), mReaders.end(), [index](const Record& r) { return r.index == index; });
    return found == mReaders.end() ? nullptr : &*found;
}

const QinMemoryReader::Record* QinMemoryReader::FindLocked(DWORD handle) const
{
    return const_cast<QinMemoryReader*>(this)->FindLocked(handle);
}

bool QinMemoryReader::GetHandleData(DWORD handle, BYTE** data, DWORD* size, DWORD* position, bool* ownsData) const
{
    std::lock_guard<std::mutex> guard(mLock);
    const Record* record = FindLocked(handle);
    if (!record)
        return false;
    *data = record->data;
    *size = record->size;
    *position = record->position;
    *ownsData = record->ownsData;
    return true;
}

bool QinMemoryReader::Close(DWORD handle)
{
    std::lock_guard<std::mutex> guard(mLock);
    Record* record = FindLocked(handle);
    if (!record)
        return false;
    // Erasing moves later records, so a pointer from FindLocked is only good while the lock is
    // held.
    mReaders.erase(mReaders.begin() + (record - mReaders.data()));
    return true;
}

bool QinMemoryReader::Read(DWORD handle, void* destination, DWORD count, DWORD* read)
{
    if (!destination || !count || !read) {
        Qin_Log(QIN_LOG_WARNING, "Invalid parameters to QinMemoryReader::Read. Check it!");
        return false;
    }
    std::lock_guard<std::mutex> guard(mLock);
    Record* record = FindLocked(handle);
    if (!record) {
        *read = 0;
        return false;
    }
    // Seek and Read keep the position within 0..size, so the subtraction cannot wrap; at the end
    // `available` is 0 and the call still succeeds with *read set to 0.
    DWORD available = std::min(count, record->size - record->position);
    std::memcpy(destination, record->data + record->position, available);
    record->position += available;
    *read = available;
    return true;
}

LONG QinMemoryReader::Seek(DWORD handle, LONG offset, Origin origin)
{
    std::lock_guard<std::mutex> guard(mLock);
    Record* record = FindLocked(handle);
    if (!record)
        return 0;
    // Sums in 64 bits so neither a negative offset nor a size near 4 GB can wrap; e.g. size 100,
    // position 40, FromCurrent with offset -50 gives -10, which is refused.
    long long base = origin == FromStart ? 0 : origin == FromEnd ? record->size : record->position;
    long long target = base + offset;
    if (target < 0 || target > record->size) {
        Qin_Log(QIN_LOG_WARNING, "QinMemoryReader internal check issue: Seek() offset outside allowed values!");
        return -1;
    }
    record->position = static_cast<DWORD>(target);
    return static_cast<LONG>(target);
}

bool QinMemoryReader::Peek(DWORD handle, void* destination, DWORD count) const
{
    std::lock_guard<std::mutex> guard(mLock);
    const Record* record = FindLocked(handle);
    // The count is compared with the remainder rather than added to the position, so a huge count
    // cannot overflow the check.
    if (!record || count > record->size - record->position)
        return false;
    std::memcpy(destination, record->data + record->position, count);
    return true;
}
