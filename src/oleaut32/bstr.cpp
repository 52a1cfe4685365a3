#include "oleaut32/bstr.h"

#include "common/comobject.h"
#include "common/logging.h"
#include "kernel32/strings/strings.h"

#include <cstring>

namespace {

constexpr ULONGLONG kBlockOverhead = 6; // length word and terminator

DWORD* BlockOf(BSTR bstr)
{
    return reinterpret_cast<DWORD*>(bstr) - 1;
}

// A zero-filled block for `byteLength` bytes of text, its length stored.
// Readers walk the text in 16-bit units up to a zero unit, whatever the
// stored length: an odd length is rounded up to whole units before the
// terminator, so the last partial unit and the terminator both lie inside
// the block and no scan reads what the heap left after it.
BSTR AllocateText(ULONGLONG byteLength)
{
    ULONGLONG blockSize = (byteLength + 1) / 2 * 2 + kBlockOverhead;
    if (blockSize > 0xFFFFFFFFull)
        return nullptr;
    auto* block = static_cast<DWORD*>(Com_Allocate(static_cast<SIZE_T>(blockSize), true));
    if (!block)
        return nullptr;
    block[0] = static_cast<DWORD>(byteLength);
    return reinterpret_cast<BSTR>(block + 1);
}

} // namespace

BSTR WINAPI Qin_SysAllocString(LPCOLESTR text)
{
    if (!text)
        return nullptr;
    ULONGLONG length = 0;
    while (text[length])
        ++length;
    if (length > kLongestBstr)
        return nullptr;
    return Qin_SysAllocStringLen(text, static_cast<UINT>(length));
}

BSTR WINAPI Qin_SysAllocStringLen(LPCOLESTR text, UINT length)
{
    if (length > kLongestBstr) {
        Qin_Log(QIN_LOG_WARNING, "SysAllocStringLen( %p, %u ): longer than a BSTR can be", text, length);
        return nullptr;
    }
    BSTR bstr = AllocateText(2ull * length);
    if (bstr && text)
        std::memcpy(bstr, text, 2u * length);
    return bstr;
}

BSTR WINAPI Qin_SysAllocStringByteLen(LPCSTR bytes, UINT length)
{
    BSTR bstr = AllocateText(length);
    if (bstr && bytes)
        std::memcpy(bstr, bytes, length);
    return bstr;
}

INT WINAPI Qin_SysReAllocStringLen(BSTR* bstr, LPCOLESTR text, UINT length)
{
    if (!bstr) {
        Qin_Log(QIN_LOG_WARNING, "SysReAllocStringLen() without a BSTR to change");
        return FALSE_;
    }
    if (length > kLongestBstr) {
        Qin_Log(QIN_LOG_WARNING, "SysReAllocStringLen( %p, %p, %u ): longer than a BSTR can be", bstr, text, length);
        return FALSE_;
    }
    if (!*bstr) {
        *bstr = Qin_SysAllocStringLen(text, length);
        return *bstr ? TRUE_ : FALSE_;
    }
    BSTR old = *bstr;
    DWORD oldBytes = *BlockOf(old);
    DWORD newBytes = 2u * length;
    const BYTE* oldStart = reinterpret_cast<const BYTE*>(old);
    const BYTE* source = reinterpret_cast<const BYTE*>(text);
    if (source && source > oldStart && source < oldStart + oldBytes + 2) {
        // A tail of the old string: read it before the old block goes.
        DWORD available = oldBytes + 2 - static_cast<DWORD>(source - oldStart);
        BSTR fresh = AllocateText(newBytes);
        if (!fresh) {
            Qin_Log(QIN_LOG_ERROR, "SysReAllocStringLen(): no memory for %u characters", length);
            return FALSE_;
        }
        std::memcpy(fresh, source, available < newBytes ? available : newBytes);
        Qin_SysFreeString(old);
        *bstr = fresh;
        return TRUE_;
    }
    // Growth keeps the old text (zeroes after it); a new text replaces it.
    auto* block = static_cast<DWORD*>(Com_Reallocate(BlockOf(old), newBytes + kBlockOverhead, true));
    if (!block) {
        Qin_Log(QIN_LOG_ERROR, "SysReAllocStringLen(): no memory for %u characters", length);
        return FALSE_;
    }
    block[0] = newBytes;
    auto* textStart = reinterpret_cast<BYTE*>(block + 1);
    if (source && source != oldStart)
        std::memcpy(textStart, source, newBytes);
    textStart[newBytes] = 0;
    textStart[newBytes + 1] = 0;
    *bstr = reinterpret_cast<BSTR>(textStart);
    return TRUE_;
}

void WINAPI Qin_SysFreeString(BSTR bstr)
{
    if (bstr)
        Com_Free(BlockOf(bstr));
}

UINT WINAPI Qin_SysStringLen(BSTR bstr)
{
    return bstr ? *BlockOf(bstr) / 2 : 0;
}

UINT WINAPI Qin_SysStringByteLen(BSTR bstr)
{
    return bstr ? *BlockOf(bstr) : 0;
}

BSTR AllocBSTRFromChar(const char* text, UINT length)
{
    if (length > kLongestBstr)
        return nullptr;
    BSTR bstr = AllocateText(2ull * length);
    if (!bstr || !text || length == 0)
        return bstr;
    // Exactly `length` bytes are read; the terminator comes from the
    // zero-filled block.
    Qin_MultiByteToWideChar(0, 0, text, static_cast<int>(length), bstr, static_cast<int>(length));
    return bstr;
}
