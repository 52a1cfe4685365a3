// IDirectPlayLobby3: compound addresses (the DPADDRESS buffers DirectPlay
// 4's InitializeConnection reads) are built here; nothing else of a lobby
// exists on this platform, so the game is told it was not lobbied.
#pragma once

#include "dplayx/dplayTypes.h"

// Lays the elements out as a compound address: a DPAID_TotalSize chunk,
// then one chunk per element. Writes the total to *size; DPERR_BUFFERTOOSMALL
// when the buffer is missing or smaller than that. The element types and
// their sizes are checked before anything is written.
HRESULT CompoundAddress_Write(const DPCOMPOUNDADDRESSELEMENT* elements, DWORD count, void* buffer, DWORD* size);

class DirectPlayLobby3Imp : public ComImp {
public:
    explicit DirectPlayLobby3Imp(void* wrapper) : ComImp("DirectPlayLobby3Imp", wrapper) {}
    HRESULT QueryInterface(const IID* riid, void** object);
    // Set for the ANSI interface; it answers that one.
    bool ansi = false;
};

class DirectPlayLobby3 final : public ComWrapper<IDirectPlayLobby3QIN, DirectPlayLobby3Imp> {
public:
    HRESULT WINAPI Connect(DWORD flags, void** directPlay, void* outer) override;
    HRESULT WINAPI CreateAddress(const GUID* provider, const GUID* dataType, const void* data, DWORD size,
                                 void* address, DWORD* addressSize) override;
    HRESULT WINAPI EnumAddress(void*, const void*, DWORD, void*) override { return DP_OK; }
    HRESULT WINAPI EnumAddressTypes(void*, const GUID*, void*, DWORD) override { return DP_OK; }
    HRESULT WINAPI EnumLocalApplications(void*, void*, DWORD) override { return DP_OK; }
    HRESULT WINAPI GetConnectionSettings(DWORD application, void* data, DWORD* size) override;
    HRESULT WINAPI ReceiveLobbyMessage(DWORD flags, DWORD application, DWORD* messageFlags, void* data,
                                       DWORD* size) override;
    HRESULT WINAPI RunApplication(DWORD flags, DWORD* application, void* connection, HANDLE event) override;
    HRESULT WINAPI SendLobbyMessage(DWORD, DWORD, void*, DWORD) override { return DP_OK; }
    HRESULT WINAPI SetConnectionSettings(DWORD, DWORD, void*) override { return DP_OK; }
    HRESULT WINAPI SetLobbyMessageEvent(DWORD, DWORD, HANDLE) override { return DP_OK; }
    HRESULT WINAPI CreateCompoundAddress(const DPCOMPOUNDADDRESSELEMENT* elements, DWORD count, void* address,
                                         DWORD* size) override
    {
        return CompoundAddress_Write(elements, count, address, size);
    }
    HRESULT WINAPI ConnectEx(DWORD flags, const IID* riid, void** object, void* outer) override;
    HRESULT WINAPI RegisterApplication(DWORD, void*) override { return DP_OK; }
    HRESULT WINAPI UnregisterApplication(DWORD, const GUID*) override { return DP_OK; }
    HRESULT WINAPI WaitForConnectionSettings(DWORD) override { return DP_OK; }
};

DirectPlayLobby3* DirectPlayLobby3_Create(bool ansi);
