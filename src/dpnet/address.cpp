/*
 * Keeps an address as a list of named, typed byte components, at most one per name, and reads and
 * writes it in several forms. AddComponent is the path that stores data: SetSP, BuildFromDPADDRESS
 * and DirectPlay8Address_FromEndpoint all go through it, and Find locates what GetSP,
 * GetComponentByName and GetURLW read. BuildFromDPADDRESS turns a compound address into provider,
 * hostname and port components, GetURLW formats those three, and DirectPlay8Address_ToEndpoint
 * reads them back through the interface and resolves the host.
 */
#include "dpnet/address.h"

#include "common/guids.h"
#include "common/logging.h"
#include "common/runtimeAllocation.h"
#include "host/net.h"
#include "kernel32/strings/strings.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr char16_t kProvider[] = u"provider";
constexpr char16_t kHostName[] = u"hostname";
constexpr char16_t kPort[] = u"port";

bool SameGuid(const GUID& a, const GUID& b)
{
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

void AppendAscii(std::u16string* text, const char* ascii)
{
    // Widens each byte to one UTF-16 unit with no conversion, which suits the digits, dots and hex
    // this file passes in.
    while (*ascii)
        text->push_back(static_cast<char16_t>(*ascii++));
}

// One component's value in the URL.
void AppendValue(std::u16string* url, DWORD type, const std::vector<std::uint8_t>& data)
{
    char text[64];
    // A DWORD becomes decimal text, so port 2302 appends "2302". Because of the size checks, a
    // component whose bytes do not fit its type, or of any other type, appends an empty value.
    if (type == DPNA_DATATYPE_DWORD && data.size() == 4) {
        std::uint32_t value;
        std::memcpy(&value, data.data(), 4);
        std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(value));
        AppendAscii(url, text);
    } else if (type == DPNA_DATATYPE_GUID && data.size() == 16) {
        GUID guid;
        std::memcpy(&guid, data.data(), 16);
        // The doubled percent signs write %7B and %7D, the escaped braces around the lowercase
        // GUID text, 42 characters in all, within the 64-byte buffer.
        std::snprintf(text, sizeof text, "%%7B%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x%%7D",
                      static_cast<unsigned long>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
                      guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
        AppendAscii(url, text);
    } else if (type == DPNA_DATATYPE_STRING) {
        // Within its size, up to a terminator if it has one.
        for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
            // Bytes are read as little-endian pairs; an odd last byte is ignored.
            char16_t unit = static_cast<char16_t>(data[i] | data[i + 1] << 8);
            if (!unit)
                break;
            url->push_back(unit);
        }
    }
}

// Reads a compound address's u32 and GUID without assuming alignment.
std::uint32_t U32At(const std::uint8_t* at)
{
    return dpwire::LoadU32(at);
}

} // namespace

// --- The implementation ---------------------------------------------------------------

HRESULT DirectPlay8AddressImp::QueryInterface(const IID* riid, void** object)
{
    if (AnswerAmong(riid, object, {&IID_IDirectPlay8Address}))
        return S_OK;
    return ComImp::QueryInterface(riid, object);
}

const DirectPlay8AddressImp::Component* DirectPlay8AddressImp::Find(const char16_t* name) const
{
    // A linear, case-sensitive scan; AddComponent keeps names unique, so the first match is the
    // only one.
    for (const Component& component : mComponents) {
        if (component.name == name)
            return &component;
    }
    return nullptr;
}

void DirectPlay8AddressImp::Remove(const char16_t* name)
{
    for (std::size_t i = 0; i < mComponents.size(); ++i) {
        if (mComponents[i].name == name) {
            // The last component takes its place.
            mComponents[i] = std::move(mComponents.back());
            mComponents.pop_back();
            return;
        }
    }
}

HRESULT DirectPlay8AddressImp::Clear()
{
    mComponents.clear();
    return S_OK;
}

HRESULT DirectPlay8AddressImp::AddComponent(const WCHAR* name, const void* data, DWORD size, DWORD type)
{
    // A null data pointer is refused even when the size is zero.
    if (!name || !data) {
        Qin_Log(QIN_LOG_WARNING, "DirectPlay8AddressImp::AddComponent() - returning DPNERR_INVALIDPOINTER.");
        return E_POINTER;
    }
    // Only the GUID and DWORD types have their sizes checked; strings and the other types are
    // stored at whatever size is given.
    if (type == DPNA_DATATYPE_GUID && size != 16) {
        Qin_Log(QIN_LOG_WARNING, "DirectPlay8AddressImp::AddComponent() - returning DPNERR_INVALIDPARAM (2).");
        return E_INVALIDARG;
    }
    if (type == DPNA_DATATYPE_DWORD && size != 4) {
        Qin_Log(QIN_LOG_WARNING, "DirectPlay8AddressImp::AddComponent() - returning DPNERR_INVALIDPARAM.");
        return E_INVALIDARG;
    }
    // The copy of the game's bytes, and the list's room for it, come before
    // the old component goes: without the memory the address stays as it was.
    Component component;
    component.type = type;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (!RuntimeAllocation_Try([&] {
            component.name.assign(name, Qin_wcslen(name));
            component.data.assign(bytes, bytes + size);
            mComponents.reserve(mComponents.size() + 1);
        })) {
        Qin_Log(QIN_LOG_WARNING, "DirectPlay8AddressImp::AddComponent() of %u bytes - returning DPNERR_OUTOFMEMORY.",
                size);
        return DPNERR_OUTOFMEMORY;
    }
    // Replacing a name moves it to the end of the list. The push cannot need memory: reserve made
    // room for one more before Remove shrank the list.
    Remove(component.name.c_str());
    mComponents.push_back(std::move(component));
    return S_OK;
}

HRESULT DirectPlay8AddressImp::GetComponentByName(const WCHAR* name, void* buffer, DWORD* size, DWORD* type) const
{
    // The size and type pointers are checked before the name, so a call missing both reports
    // E_INVALIDARG.
    if (!size || !type) {
        Qin_Log(QIN_LOG_WARNING, "DirectPlay8AddressImp::GetComponentByName() - returning DPNERR_INVALIDPARAM.");
        return E_INVALIDARG;
    }
    if (!name) {
        Qin_Log(QIN_LOG_WARNING, "DirectPlay8AddressImp::GetComponentByName() - returning DPNERR_INVALIDPOINTER.");
        return E_POINTER;
    }
    const Component* component = Find(name);
    if (!component) {
        Qin_Log(QIN_LOG_WARNING, "DirectPlay8AddressImp::GetComponentByName() - returning DPNERR_DOESNOTEXIST.");
        return DPNERR_DOESNOTEXIST;
    }
    DWORD needed = static_cast<DWORD>(component->data.size());
    // A null buffer always gets DPNERR_BUFFERTOOSMALL with the size, even for an empty component,
    // which DirectPlay8Address_ToEndpoint relies on. The type is written only on success.
    if (!buffer || *size < needed) {
        *size = needed;
        Qin_Log(QIN_LOG_WARNING, "DirectPlay8AddressImp::GetComponentByName() - returning DPNERR_BUFFERTOOSMALL.");
        return DPNERR_BUFFERTOOSMALL;
    }
    if (needed)
        std::memcpy(buffer, component->data.data(), needed);
    *size = needed;
    *type = component->type;
    return S_OK;
}

HRESULT DirectPlay8AddressImp::GetNumComponents(DWORD* count) const
{
    if (!count) {
        Qin_Log(QIN_LOG_WARNING, "DirectPlay8AddressImp::GetNumComponents() - returning DPNERR_INVALIDPOINTER.");
        return E_POINTER;
    }
    *count = static_cast<DWORD>(mComponents.size());
    return S_OK;
}

HRESULT DirectPlay8AddressImp::SetSP(const GUID* provider)
{
    if (!provider) {
        Qin_Log(QIN_LOG_WARNING, "DirectPlay8AddressImp::SetSP() - returning DPNERR_INVALIDPOINTER.");
        return E_POINTER;
    }
    // Any other provider is still stored after the log; GetURLW then refuses it.
    if (!SameGuid(*provider, CLSID_DP8SP_TCPIP))
        Qin_Log(QIN_LOG_ERROR, "Unhandled service provider set in DirectPlay8AddressImp!");
    return AddComponent(kProvider, provider, sizeof(GUID), DPNA_DATATYPE_GUID);
}

HRESULT DirectPlay8AddressImp::GetSP(GUID* provider) const
{
    if (!provider) {
        Qin_Log(QIN_LOG_WARNING, "DirectPlay8AddressImp::GetSP() - returning DPNERR_INVALIDPOINTER.");
        return E_POINTER;
    }
    const Component* component = Find(kProvider);
    // A provider component stored with a length other than 16 counts as absent.
    if (!component || component->data.size() != sizeof(GUID)) {
        Qin_Log(QIN_LOG_WARNING, "DirectPlay8AddressImp::GetSP() - returning DPNERR_DOESNOTEXIST.");
        return DPNERR_DOESNOTEXIST;
    }
    std::memcpy(provider, component->data.data(), sizeof(GUID));
    return S_OK;
}

HRESULT DirectPlay8AddressImp::GetURLW(WCHAR* url, DWORD* units) const
{
    if (!units) {
        Qin_Log(QIN_LOG_WARNING, "DirectPlay8AddressImp::GetURLW() - returning DPNERR_GENERIC.");
        return E_FAIL;
    }
    const Component* provider = Find(kProvider);
    if (!provider) {
        Qin_Log(QIN_LOG_WARNING, "DirectPlay8AddressImp::GetURLW() - no provider, returning DPNERR_INVALIDURL.");
        return DPNERR_INVALIDURL;
    }
    GUID guid{};
    // A provider of the wrong length leaves the GUID zero, which then fails the TCP/IP check.
    if (provider->data.size() == sizeof guid)
        std::memcpy(&guid, provider->data.data(), sizeof guid);
    if (!SameGuid(guid, CLSID_DP8SP_TCPIP)) {
        Qin_Log(QIN_LOG_ERROR, "Only TCPIP provider handled in DirectPlay8AddressImp::GetURLW. Add code.");
        return DPNERR_INVALIDURL;
    }
    const Component* host = Find(kHostName);
    const Component* port = Find(kPort);
    if (!host || !port) {
        Qin_Log(QIN_LOG_WARNING,
                "DirectPlay8AddressImp::GetURLW() - no hostname or port, returning DPNERR_INVALIDURL.");
        return DPNERR_INVALIDURL;
    }
    std::u16string text = u"x-directplay:/";
    for (const Component* component : {provider, host, port}) {
        if (component != provider)
            text.push_back(u';');
        text += component->name;
        text.push_back(u'=');
        AppendValue(&text, component->type, component->data);
    }
    // The count is in UTF-16 units and includes the terminator: 40 units of text need 41, and the
    // copy takes that terminator from c_str.
    DWORD needed = static_cast<DWORD>(text.size() + 1);
    if (!url || *units < needed) {
        *units = needed;
        return DPNERR_BUFFERTOOSMALL;
    }
    std::memcpy(url, text.c_str(), needed * sizeof(WCHAR));
    *units = needed;
    return S_OK;
}

HRESULT DirectPlay8AddressImp::Duplicate(IDirectPlay8AddressQIN** out) const
{
    if (!out) {
        Qin_Log(QIN_LOG_WARNING, "DirectPlay8AddressImp::Duplicate() - returning DPNERR_GENERIC.");
        return E_FAIL;
    }
    DirectPlay8Address* copy = DirectPlay8Address_Create();
    if (!copy) {
        *out = nullptr;
        return E_OUTOFMEMORY;
    }
    // The component list is copied whole; if that fails the new object is released, so no
    // half-filled copy reaches the caller.
    if (!RuntimeAllocation_Try([&] { copy->GetImplementation().mComponents = mComponents; })) {
        Qin_Log(QIN_LOG_WARNING, "DirectPlay8AddressImp::Duplicate() - no memory for the components, returning "
                                 "DPNERR_OUTOFMEMORY.");
        copy->Release();
        *out = nullptr;
        return DPNERR_OUTOFMEMORY;
    }
    *out = copy;
    return S_OK;
}

HRESULT DirectPlay8AddressImp::BuildFromDPADDRESS(const void* address, DWORD size)
{
    if (!address)
        return E_POINTER;
    const auto* bytes = static_cast<const std::uint8_t*>(address);
    // The run must open with a DPAID_TotalSize chunk whose 4-byte value sits at offset 20.
    if (size < 24 || std::memcmp(bytes, &DPAID_TotalSize, 16) != 0 || U32At(bytes + 16) != 4)
        return DPNERR_INVALIDADDRESSFORMAT;
    // Read as signed, a total of 2^31 or more turns negative and fails the check below; 25 is the
    // smallest total that holds more than the 24-byte header.
    std::int32_t total = static_cast<std::int32_t>(U32At(bytes + 20));
    // The walk stays within what the caller gave, whatever the run says.
    if (total < 25 || static_cast<std::uint32_t>(total) > size)
        return DPNERR_INVALIDADDRESSFORMAT;
    const std::uint8_t* hostText = nullptr;
    std::uint32_t hostSize = 0;
    bool hasHost = false;
    std::uint16_t port = 0;
    bool hasProvider = false;
    GUID provider{};
    std::uint64_t at = 24;
    // Offsets are 64-bit so that at + 20 + dataSize cannot wrap; each chunk's header and data must
    // end within total.
    while (at < static_cast<std::uint64_t>(total)) {
        if (at + 20 > static_cast<std::uint64_t>(total))
            return DPNERR_INVALIDADDRESSFORMAT;
        const std::uint8_t* chunk = bytes + at;
        std::uint32_t dataSize = U32At(chunk + 16);
        if (at + 20 + dataSize > static_cast<std::uint64_t>(total))
            return DPNERR_INVALIDADDRESSFORMAT;
        const std::uint8_t* data = chunk + 20;
        // Only these three chunk types are taken, a repeated one replacing the earlier; any other
        // type, or a port or provider of another length, rejects the whole address. The port is
        // two little-endian bytes.
        if (std::memcmp(chunk, &DPAID_INet, 16) == 0) {
            hostText = data;
            hostSize = dataSize;
            hasHost = true;
        } else if (std::memcmp(chunk, &DPAID_INetPort, 16) == 0 && dataSize == 2) {
            port = static_cast<std::uint16_t>(data[0] | data[1] << 8);
        } else if (std::memcmp(chunk, &DPAID_ServiceProvider, 16) == 0 && dataSize == 16) {
            std::memcpy(&provider, data, 16);
            hasProvider = true;
        } else {
            return DPNERR_INVALIDADDRESSFORMAT;
        }
        at += 20 + std::uint64_t(dataSize);
    }
    // The DirectPlay 4 TCP/IP provider GUID is required here and is stored as the DirectPlay 8 one
    // below.
    if (!hasProvider || !SameGuid(provider, DPSPGUID_TCPIP))
        return DPNERR_INVALIDADDRESSFORMAT;

    // The old components go only after the whole run has been checked, so a rejected address
    // leaves the object unchanged.
    Clear();
    SetSP(&CLSID_DP8SP_TCPIP);
    if (hasHost) {
        std::uint32_t length = 0;
        while (length < hostSize && hostText[length])
            ++length;
        std::u16string host(length + 1, u'\0');
        int converted = length ? Qin_MultiByteToWideChar(0, 0, reinterpret_cast<const char*>(hostText),
                                                         static_cast<int>(length), host.data(),
                                                         static_cast<int>(length))
                               : 0;
        // A failed conversion returns 0 and leaves an empty host name.
        host.resize(converted > 0 ? static_cast<std::size_t>(converted) : 0);
        AddComponent(kHostName, host.c_str(), static_cast<DWORD>((host.size() + 1) * sizeof(WCHAR)),
                     DPNA_DATATYPE_STRING);
    }
    // A port of 0 is not stored, so GetURLW then reports an invalid URL.
    if (port) {
        DWORD value = port;
        AddComponent(kPort, &value, sizeof value, DPNA_DATATYPE_DWORD);
    }
    return S_OK;
}

// --- The wrapper's methods that do no work ------------------------------------------------------

namespace {

HRESULT NotProvided(const char* method)
{
    Qin_Log(QIN_LOG_WARNING, "DirectPlay8Address::%s() is not provided", method);
    return E_NOTIMPL;
}

} // namespace

HRESULT WINAPI DirectPlay8Address::BuildFromURLW(WCHAR*)
{
    return NotProvided("BuildFromURLW");
}

HRESULT WINAPI DirectPlay8Address::BuildFromURLA(char*)
{
    return NotProvided("BuildFromURLA");
}

HRESULT WINAPI DirectPlay8Address::SetEqual(IDirectPlay8AddressQIN*)
{
    return NotProvided("SetEqual");
}

HRESULT WINAPI DirectPlay8Address::IsEqual(IDirectPlay8AddressQIN*)
{
    return NotProvided("IsEqual");
}

HRESULT WINAPI DirectPlay8Address::GetURLA(char* url, DWORD* characters)
{
    // The outputs are cleared first, so a caller that ignores the failure reads an empty URL and a
    // zero length.
    if (url && characters && *characters)
        url[0] = 0;
    if (characters)
        *characters = 0;
    return NotProvided("GetURLA");
}

HRESULT WINAPI DirectPlay8Address::GetUserData(void*, DWORD* size)
{
    if (size)
        *size = 0;
    return NotProvided("GetUserData");
}

HRESULT WINAPI DirectPlay8Address::GetComponentByIndex(DWORD, WCHAR* name, DWORD* nameUnits, void*, DWORD* size,
                                                         DWORD* type)
{
    // As in GetURLA, every output pointer given is cleared before the failure is returned.
    if (name && nameUnits && *nameUnits)
        name[0] = 0;
    if (nameUnits)
        *nameUnits = 0;
    if (size)
        *size = 0;
    if (type)
        *type = 0;
    return NotProvided("GetComponentByIndex");
}

HRESULT WINAPI DirectPlay8Address::GetDevice(GUID* device)
{
    if (device)
        std::memset(device, 0, sizeof *device);
    return NotProvided("GetDevice");
}

// --- Made and read by the runtime ------------------------------------------------------------------

DirectPlay8Address* DirectPlay8Address_Create()
{
    return new DirectPlay8Address();
}

IDirectPlay8AddressQIN* DirectPlay8Address_FromEndpoint(const dpwire::Endpoint& endpoint)
{
    DirectPlay8Address* address = DirectPlay8Address_Create();
    if (!address)
        return nullptr;
    char text[32];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", endpoint.ip[0], endpoint.ip[1], endpoint.ip[2], endpoint.ip[3]);
    std::u16string host;
    AppendAscii(&host, text);
    DirectPlay8AddressImp& imp = address->GetImplementation();
    imp.SetSP(&CLSID_DP8SP_TCPIP);
    imp.AddComponent(kHostName, host.c_str(), static_cast<DWORD>((host.size() + 1) * sizeof(WCHAR)),
                     DPNA_DATATYPE_STRING);
    // Unlike BuildFromDPADDRESS, a port of 0 is stored here.
    DWORD port = endpoint.port;
    imp.AddComponent(kPort, &port, sizeof port, DPNA_DATATYPE_DWORD);
    return address;
}

bool DirectPlay8Address_Port(IDirectPlay8AddressQIN* address, DWORD* port)
{
    DWORD value = 0;
    DWORD size = sizeof value;
    DWORD type = 0;
    // A component longer than four bytes fails with DPNERR_BUFFERTOOSMALL and a shorter one fails
    // the size check; the type is not looked at.
    if (address->GetComponentByName(kPort, &value, &size, &type) != S_OK || size != sizeof value)
        return false;
    *port = value;
    return true;
}

bool DirectPlay8Address_ToEndpoint(IDirectPlay8AddressQIN* address, dpwire::Endpoint* endpoint)
{
    *endpoint = dpwire::Endpoint{};
    DWORD port = 0;
    if (DirectPlay8Address_Port(address, &port))
        endpoint->port = static_cast<std::uint16_t>(port);

    DWORD size = 0;
    DWORD type = 0;
    // With a null buffer GetComponentByName reports the size through DPNERR_BUFFERTOOSMALL; any
    // other answer, such as DPNERR_DOESNOTEXIST, means no host name and address 0.
    if (address->GetComponentByName(kHostName, nullptr, &size, &type) != DPNERR_BUFFERTOOSMALL)
        return true;
    // At least one byte, so the buffer is never null and the second call does not again report a
    // small buffer.
    std::vector<std::uint8_t> data(size ? size : 1);
    if (address->GetComponentByName(kHostName, data.data(), &size, &type) != S_OK)
        return true;
    std::string name;
    if (type == DPNA_DATATYPE_STRING) {
        // Read within the component's size, terminated or not.
        std::u16string wide;
        for (DWORD i = 0; i + 1 < size; i += 2) {
            char16_t unit = static_cast<char16_t>(data[i] | data[i + 1] << 8);
            if (!unit)
                break;
            wide.push_back(unit);
        }
        if (!wide.empty()) {
            // The first call measures the multibyte length and the second fills a string of that
            // length.
            int bytes = Qin_WideCharToMultiByte(0, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                                nullptr, nullptr);
            name.assign(bytes > 0 ? static_cast<std::size_t>(bytes) : 0, '\0');
            if (bytes > 0)
                Qin_WideCharToMultiByte(0, 0, wide.data(), static_cast<int>(wide.size()), name.data(), bytes,
                                        nullptr, nullptr);
        }
    } else if (type == DPNA_DATATYPE_STRING_ANSI) {
        for (DWORD i = 0; i < size && data[i]; ++i)
            name.push_back(static_cast<char>(data[i]));
    }
    // Component types other than the two string forms leave the name empty and so also give
    // address 0.
    if (name.empty() || name == "255.255.255.255")
        return true;
    host::Address numeric;
    // Dotted numbers are taken directly; only other names go to the resolver, whose first IPv4
    // address is used.
    if (host::Names::ParseNumeric(name.c_str(), host::AddressFamily::IPv4, &numeric)) {
        std::memcpy(endpoint->ip, numeric.bytes, 4);
        return true;
    }
    host::Names::HostEntry entry;
    if (host::Names::HostByName(name.c_str(), &entry) == host::ResolveError::None) {
        for (const host::Address& found : entry.addresses) {
            if (found.family == host::AddressFamily::IPv4) {
                std::memcpy(endpoint->ip, found.bytes, 4);
                return true;
            }
        }
    }
    // The port read above stays in the endpoint even on this failure.
    Qin_Log(QIN_LOG_WARNING, "DirectPlay: the host name '%s' could not be resolved", name.c_str());
    return false;
}
