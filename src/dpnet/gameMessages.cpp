/*
 * Allocates what the game's handler sees in the process heap through Com_Allocate: plain copies,
 * terminated UTF-16 texts, and receive blocks that hold the message bytes followed by their
 * DPNMSG_RECEIVE record at a 4-byte-aligned offset. GameHandler either passes a message that
 * already lives in that memory straight to the handler, or copies a caller's message into it for
 * the call and back out afterwards.
 */
#include "dpnet/gameMessages.h"

#include "common/logging.h"

#include <cstring>

namespace dpnet {

// Nothing is allocated for null data or zero bytes, so callers get null and report a size of 0.
void* GameCopy(const void* data, std::size_t size)
{
    if (!data || !size)
        return nullptr;
    void* copy = Com_Allocate(size, false);
    if (!copy) {
        Qin_Log(QIN_LOG_ERROR, "DirectPlay: no memory for a block of %zu bytes", size);
        return nullptr;
    }
    std::memcpy(copy, data, size);
    return copy;
}

WCHAR* GameTextFromWire(const std::uint8_t* units, std::uint32_t count)
{
    // Always allocates count + 1 units. A count of 0 therefore gives a one-unit empty text, not
    // null.
    auto* text = static_cast<WCHAR*>(Com_Allocate((std::size_t(count) + 1) * sizeof(WCHAR), false));
    if (!text) {
        Qin_Log(QIN_LOG_ERROR, "DirectPlay: no memory for a text of %u units", count);
        return nullptr;
    }
    for (std::uint32_t i = 0; i < count; ++i)
        text[i] = static_cast<WCHAR>(units[2 * i] | units[2 * i + 1] << 8);
    text[count] = 0;
    return text;
}

WCHAR* GameTextCopy(const std::u16string* text)
{
    if (!text)
        return nullptr;
    auto* copy = static_cast<WCHAR*>(Com_Allocate((text->size() + 1) * sizeof(WCHAR), false));
    if (!copy) {
        Qin_Log(QIN_LOG_ERROR, "DirectPlay: no memory for a text of %zu units", text->size());
        return nullptr;
    }
    std::memcpy(copy, text->data(), text->size() * sizeof(WCHAR));
    copy[text->size()] = 0;
    return copy;
}

namespace {

// Rounds the data size up to a multiple of 4 so the record behind it is aligned: 5 gives 8, 8
// stays 8, and 0 gives 0.
std::size_t ReceiveRecordOffset(std::uint32_t size)
{
    return (std::size_t(size) + 3) & ~std::size_t{3};
}

} // namespace

void* GameReceiveBlock(const void* data, std::uint32_t size)
{
    // One allocation holds both the bytes and the record. For size 0, the block is the record
    // alone.
    void* block = Com_Allocate(ReceiveRecordOffset(size) + sizeof(DPNMSG_RECEIVE), false);
    if (!block) {
        Qin_Log(QIN_LOG_ERROR, "DirectPlay: no memory for a received message of %u bytes", size);
        return nullptr;
    }
    if (size)
        std::memcpy(block, data, size);
    return block;
}

DPNMSG_RECEIVE* GameReceiveRecord(void* block, std::uint32_t size)
{
    return reinterpret_cast<DPNMSG_RECEIVE*>(static_cast<std::uint8_t*>(block) + ReceiveRecordOffset(size));
}

void GameFree(void* block)
{
    Com_Free(block);
}

// `limit` bounds the scan when the text has no terminator within it.
std::size_t TextLength(const WCHAR* text, std::size_t limit)
{
    std::size_t length = 0;
    while (length < limit && text[length])
        ++length;
    return length;
}

HRESULT GameHandler::DeliverInPlace(DWORD id, void* message) const
{
    if (!mHandler) {
        Qin_Log(QIN_LOG_WARNING, "DirectPlay: message 0x%x dropped, the peer has no message handler", id);
        return E_FAIL;
    }
    return mHandler(mContext, id, message);
}

// The handler gets a low-memory copy, and the copy is written back so fields the game filled in
// reach the caller's struct. Without memory for the copy, the handler is not called and the result
// is E_OUTOFMEMORY.
HRESULT GameHandler::DeliverBytes(DWORD id, void* message, std::size_t size) const
{
    if (!mHandler) {
        Qin_Log(QIN_LOG_WARNING, "DirectPlay: message 0x%x dropped, the peer has no message handler", id);
        return E_FAIL;
    }
    void* copy = GameCopy(message, size);
    if (!copy)
        return E_OUTOFMEMORY;
    HRESULT result = mHandler(mContext, id, copy);
    std::memcpy(message, copy, size);
    GameFree(copy);
    return result;
}

} // namespace dpnet
