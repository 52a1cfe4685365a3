// What DirectPlay hands to the game: messages to its handler and the blocks
// they point at. Everything the game sees lives in the low 2 GB (the
// process heap), since game code may treat pointers as signed.
#pragma once

#include "dpnet/dplay8Types.h"

#include <cstdint>
#include <string>

namespace dpnet {

// A low-memory copy of `size` bytes; null for none (or no memory, logged).
void* GameCopy(const void* data, std::size_t size);
// A terminated low-memory copy of `count` UTF-16 units read from wire
// bytes (unaligned, little-endian); an empty text for 0 units.
WCHAR* GameTextFromWire(const std::uint8_t* units, std::uint32_t count);
// A terminated low-memory copy; null for null.
WCHAR* GameTextCopy(const std::u16string* text);
void GameFree(void* block);

// A received message's bytes as the game's handler gets them, with the
// DPNMSG_RECEIVE that points at them behind the bytes in the same block:
// once the block is made, handing the message over needs no more memory.
// The block is the buffer handle the game may keep and give back; null
// when there is no memory (logged).
void* GameReceiveBlock(const void* data, std::uint32_t size);
DPNMSG_RECEIVE* GameReceiveRecord(void* block, std::uint32_t size);

// The units of a terminated text, at most `limit`.
std::size_t TextLength(const WCHAR* text, std::size_t limit = 0x7FFFFFFF);

// The game's message handler and its context.
class GameHandler {
public:
    void Set(void* context, PFNDPNMESSAGEHANDLER handler)
    {
        mContext = context;
        mHandler = handler;
    }
    bool Present() const { return mHandler != nullptr; }
    void* Context() const { return mContext; }

    // Hands a copy of the message (in low memory) to the handler and copies
    // it back afterwards, so the caller sees what the game wrote into it.
    // Without a handler nothing is delivered (logged) and the result is
    // E_FAIL.
    template <class Message>
    HRESULT Deliver(DWORD id, Message* message) const
    {
        return DeliverBytes(id, message, sizeof(Message));
    }
    // Hands the handler a message that lives in low memory already.
    HRESULT DeliverInPlace(DWORD id, void* message) const;

private:
    HRESULT DeliverBytes(DWORD id, void* message, std::size_t size) const;

    void* mContext = nullptr;
    PFNDPNMESSAGEHANDLER mHandler = nullptr;
};

} // namespace dpnet
