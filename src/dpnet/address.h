// IDirectPlay8Address: a named list of typed components standing for one
// endpoint of the TCP/IP service provider. Three components carry meaning:
// "provider", "hostname" and "port". It also reads DirectPlay 4's compound
// addresses (DPADDRESS) and writes the "x-directplay:/" URL.
#pragma once

#include "dpnet/datagram.h"
#include "dpnet/dplay8Types.h"

#include <string>
#include <vector>

// Component data types.
constexpr DWORD DPNA_DATATYPE_STRING = 1;
constexpr DWORD DPNA_DATATYPE_DWORD = 2;
constexpr DWORD DPNA_DATATYPE_GUID = 3;
constexpr DWORD DPNA_DATATYPE_BINARY = 4;
constexpr DWORD DPNA_DATATYPE_STRING_ANSI = 5;

class DirectPlay8AddressImp : public ComImp {
public:
    explicit DirectPlay8AddressImp(void* wrapper) : ComImp("DirectPlay8AddressImp", wrapper) {}

    HRESULT QueryInterface(const IID* riid, void** object);
    HRESULT Duplicate(IDirectPlay8AddressQIN** out) const;
    HRESULT Clear();
    HRESULT GetURLW(WCHAR* url, DWORD* units) const;
    HRESULT GetSP(GUID* provider) const;
    HRESULT SetSP(const GUID* provider);
    HRESULT GetNumComponents(DWORD* count) const;
    HRESULT GetComponentByName(const WCHAR* name, void* buffer, DWORD* size, DWORD* type) const;
    HRESULT AddComponent(const WCHAR* name, const void* data, DWORD size, DWORD type);
    HRESULT BuildFromDPADDRESS(const void* address, DWORD size);

private:
    struct Component {
        std::u16string name;
        DWORD type = 0;
        std::vector<std::uint8_t> data;
    };
    const Component* Find(const char16_t* name) const;
    void Remove(const char16_t* name);

    std::vector<Component> mComponents;
};

class DirectPlay8Address final : public ComWrapper<IDirectPlay8AddressQIN, DirectPlay8AddressImp> {
public:
    HRESULT WINAPI BuildFromURLW(WCHAR* url) override;
    HRESULT WINAPI BuildFromURLA(char* url) override;
    HRESULT WINAPI Duplicate(IDirectPlay8AddressQIN** out) override { return mImp.Duplicate(out); }
    HRESULT WINAPI SetEqual(IDirectPlay8AddressQIN* other) override;
    HRESULT WINAPI IsEqual(IDirectPlay8AddressQIN* other) override;
    HRESULT WINAPI Clear() override { return mImp.Clear(); }
    HRESULT WINAPI GetURLW(WCHAR* url, DWORD* units) override { return mImp.GetURLW(url, units); }
    HRESULT WINAPI GetURLA(char* url, DWORD* characters) override;
    HRESULT WINAPI GetSP(GUID* provider) override { return mImp.GetSP(provider); }
    HRESULT WINAPI GetUserData(void* buffer, DWORD* size) override;
    HRESULT WINAPI SetSP(const GUID* provider) override { return mImp.SetSP(provider); }
    HRESULT WINAPI SetUserData(const void*, DWORD) override { return S_OK; }
    HRESULT WINAPI GetNumComponents(DWORD* count) override { return mImp.GetNumComponents(count); }
    HRESULT WINAPI GetComponentByName(const WCHAR* name, void* buffer, DWORD* size, DWORD* type) override
    {
        return mImp.GetComponentByName(name, buffer, size, type);
    }
    HRESULT WINAPI GetComponentByIndex(DWORD index, WCHAR* name, DWORD* nameUnits, void* buffer, DWORD* size,
                                       DWORD* type) override;
    HRESULT WINAPI AddComponent(const WCHAR* name, const void* data, DWORD size, DWORD type) override
    {
        return mImp.AddComponent(name, data, size, type);
    }
    HRESULT WINAPI GetDevice(GUID* device) override;
    HRESULT WINAPI SetDevice(const GUID*) override { return S_OK; }
    HRESULT WINAPI BuildFromDPADDRESS(void* address, DWORD size) override
    {
        return mImp.BuildFromDPADDRESS(address, size);
    }
};

// A new, empty address (count 1); null when memory ran out.
DirectPlay8Address* DirectPlay8Address_Create();
// A new address of the TCP/IP provider with "hostname" (the dotted
// address) and "port".
IDirectPlay8AddressQIN* DirectPlay8Address_FromEndpoint(const dpwire::Endpoint& endpoint);
// The endpoint an address names, read through its interface (so any
// implementation of it serves). No host name, an empty one or
// "255.255.255.255" is address 0; a name is resolved. False only when a
// name could not be resolved.
bool DirectPlay8Address_ToEndpoint(IDirectPlay8AddressQIN* address, dpwire::Endpoint* endpoint);
// The "port" component as a DWORD; false when there is none of that form.
bool DirectPlay8Address_Port(IDirectPlay8AddressQIN* address, DWORD* port);
