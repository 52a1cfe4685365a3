// The memory files behind every mmio handle: a file read whole at open, or
// the game's own block. Handles are 0xFAFA0000 plus an index that counts up
// from 0 and is never reused; positions stay within 0..size.
#pragma once

#include "common/wintypes.h"

#include <mutex>
#include <vector>

class QinMemoryReader {
public:
    enum Origin { FromStart, FromEnd, FromCurrent };
    static constexpr DWORD kHandleMark = 0xFAFA0000;

    // 0 when no index is left for a handle (65,536 opens in a process).
    DWORD Open(BYTE* data, DWORD size, bool ownsData);
    bool IsMemoryHandle(DWORD handle) const;
    // The record's block, size and position; false for a handle not open.
    bool GetHandleData(DWORD handle, BYTE** data, DWORD* size, DWORD* position, bool* ownsData) const;
    // Forgets the record (the caller frees an owned block); false when it was
    // not open.
    bool Close(DWORD handle);
    // Copies what remains up to `count` bytes and advances; false for a
    // handle not open.
    bool Read(DWORD handle, void* destination, DWORD count, DWORD* read);
    // The new position, or -1 when it would leave 0..size (the position
    // stays); 0 for a handle not open.
    LONG Seek(DWORD handle, LONG offset, Origin origin);
    // Reads `count` bytes at the position without moving it; false when they
    // are not all there.
    bool Peek(DWORD handle, void* destination, DWORD count) const;

private:
    struct Record {
        BYTE* data;
        bool ownsData;
        DWORD size;
        DWORD position;
        DWORD index;
    };
    Record* FindLocked(DWORD handle);
    const Record* FindLocked(DWORD handle) const;

    mutable std::mutex mLock;
    DWORD mNextIndex = 0;
    std::vector<Record> mReaders;
};

extern QinMemoryReader& gMemoryReader;
