/*
 * Builds DirectPlay 4 compound addresses and answers the rest of IDirectPlayLobby3 as a game that
 * no lobby launched. CompoundAddress_Write first checks every element with ChunkSize and sums the
 * size, then makes a second pass that lays out the chunks with PutChunk; CreateAddress and
 * CreateCompoundAddress both end there. Connect, ConnectEx, GetConnectionSettings and
 * ReceiveLobbyMessage clear their outputs and report DPERR_NOTLOBBIED, and the ansi flag set at
 * creation picks the interface QueryInterface answers.
 */
#include "dplayx/lobby.h"

#include "common/guids.h"
#include "common/logging.h"

#include <cstdint>
#include <cstring>

namespace {

bool Is(const GUID& a, const GUID& b)
{
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

// The chunk's data size for an element; false for a type no chunk is made
// of. `fixed` says whether the size is the type's own, read from the
// element's data whatever the element says.
bool ChunkSize(const DPCOMPOUNDADDRESSELEMENT& element, DWORD* size, bool* fixed)
{
    *fixed = true;
    // For the port, COM port and provider types the chunk length comes from the type, so a port
    // element given 4 bytes still yields a 2-byte chunk holding its first two bytes.
    if (Is(element.guidDataType, DPAID_INetPort)) {
        *size = 2;
        return true;
    }
    if (Is(element.guidDataType, DPAID_ComPort)) {
        *size = 20;
        return true;
    }
    if (Is(element.guidDataType, DPAID_ServiceProvider) || Is(element.guidDataType, DPAID_LobbyProvider)) {
        *size = 16;
        return true;
    }
    *fixed = false;
    *size = element.dwDataSize;
    for (const GUID* text : {&DPAID_INet, &DPAID_INetW, &DPAID_Phone, &DPAID_PhoneW, &DPAID_Modem, &DPAID_ModemW}) {
        if (Is(element.guidDataType, *text))
            return true;
    }
    return false;
}

// Each chunk is 16 GUID bytes, a 4-byte size and then the data, and the cursor moves past it; a
// zero size copies nothing, so the data may then be null.
void PutChunk(std::uint8_t*& at, const GUID& type, DWORD size, const void* data)
{
    std::memcpy(at, &type, 16);
    std::memcpy(at + 16, &size, 4);
    if (size)
        std::memcpy(at + 20, data, size);
    at += 20 + size;
}

} // namespace

HRESULT CompoundAddress_Write(const DPCOMPOUNDADDRESSELEMENT* elements, DWORD count, void* buffer, DWORD* size)
{
    if (!elements || !count || !size)
        return DPERR_INVALIDPARAMS;
    // Summed in 64 bits: sizes near 2^32 must not wrap into a small total.
    std::uint64_t total = 24;
    // The 24 is the leading DPAID_TotalSize chunk: 20 header bytes plus its 4-byte value. A
    // provider element adds 36 and a port element 22, giving 82.
    for (DWORD i = 0; i < count; ++i) {
        const DPCOMPOUNDADDRESSELEMENT& element = elements[i];
        bool fixed;
        DWORD chunk;
        if (!ChunkSize(element, &chunk, &fixed)) {
            Qin_Log(QIN_LOG_WARNING, "CreateCompoundAddress() - element %u has an unknown data type", i);
            return DPERR_INVALIDFLAGS;
        }
        // Fixed-size chunks are read from the element's data: it must hold
        // that much (a port element with no data holds nothing).
        if ((chunk && !element.lpData) || (fixed && element.dwDataSize < chunk)) {
            Qin_Log(QIN_LOG_WARNING, "CreateCompoundAddress() - element %u holds less than its type needs", i);
            return DPERR_INVALIDPARAMS;
        }
        total += 20 + std::uint64_t(chunk);
    }
    if (total > 0x7FFFFFFF)
        return DPERR_INVALIDPARAMS;
    DWORD given = *size;
    *size = static_cast<DWORD>(total);
    if (!buffer || given < total)
        return DPERR_BUFFERTOOSMALL;
    auto* at = static_cast<std::uint8_t*>(buffer);
    DWORD totalValue = static_cast<DWORD>(total);
    PutChunk(at, DPAID_TotalSize, 4, &totalValue);
    for (DWORD i = 0; i < count; ++i) {
        bool fixed;
        DWORD chunk;
        // Every element already passed ChunkSize in the first loop, so its result needs no check
        // here, and these sizes match the ones summed into total.
        ChunkSize(elements[i], &chunk, &fixed);
        PutChunk(at, elements[i].guidDataType, chunk, elements[i].lpData);
    }
    return DP_OK;
}

HRESULT DirectPlayLobby3Imp::QueryInterface(const IID* riid, void** object)
{
    // The ansi flag set by DirectPlayLobby3_Create decides whether the ANSI or the wide IID is
    // answered; every other IID goes to ComImp.
    if (AnswerAmong(riid, object, {ansi ? &IID_IDirectPlayLobby3A : &IID_IDirectPlayLobby3}))
        return S_OK;
    return ComImp::QueryInterface(riid, object);
}

HRESULT WINAPI DirectPlayLobby3::Connect(DWORD, void** directPlay, void*)
{
    if (directPlay)
        *directPlay = nullptr;
    return DPERR_NOTLOBBIED;
}

HRESULT WINAPI DirectPlayLobby3::ConnectEx(DWORD, const IID*, void** object, void*)
{
    if (object)
        *object = nullptr;
    return DPERR_NOTLOBBIED;
}

HRESULT WINAPI DirectPlayLobby3::CreateAddress(const GUID* provider, const GUID* dataType, const void* data,
                                               DWORD size, void* address, DWORD* addressSize)
{
    if (!provider || !dataType)
        return DPERR_INVALIDPARAMS;
    // The provider becomes a 16-byte DPAID_ServiceProvider element ahead of the caller's element;
    // a data type ChunkSize does not know makes the write fail with DPERR_INVALIDFLAGS.
    DPCOMPOUNDADDRESSELEMENT elements[2] = {{DPAID_ServiceProvider, sizeof(GUID), const_cast<GUID*>(provider)},
                                            {*dataType, size, const_cast<void*>(data)}};
    return CompoundAddress_Write(elements, 2, address, addressSize);
}

HRESULT WINAPI DirectPlayLobby3::GetConnectionSettings(DWORD, void*, DWORD* size)
{
    // No lobby launched the game: success here would make it wait for one.
    if (size)
        *size = 0;
    return DPERR_NOTLOBBIED;
}

HRESULT WINAPI DirectPlayLobby3::ReceiveLobbyMessage(DWORD, DWORD, DWORD* messageFlags, void*, DWORD* size)
{
    if (messageFlags)
        *messageFlags = 0;
    if (size)
        *size = 0;
    return DPERR_NOTLOBBIED;
}

HRESULT WINAPI DirectPlayLobby3::RunApplication(DWORD, DWORD*, void*, HANDLE)
{
    Qin_Log(QIN_LOG_WARNING, "IDirectPlayLobby3::RunApplication() is not provided");
    return DPERR_UNSUPPORTED;
}

DirectPlayLobby3* DirectPlayLobby3_Create(bool ansi)
{
    DirectPlayLobby3* lobby = new DirectPlayLobby3();
    if (lobby)
        lobby->GetImplementation().ansi = ansi;
    return lobby;
}
