/*
 * Puts the host's audio devices behind the endpoint interfaces. The enumerator turns each host
 * device into one capture and/or one render MMDevice, filtered by data flow and state. A device
 * gives its id text, a read-only property store of names, and, through Activate, an audio client.
 * GetId writes the direction letter and the UTF-16 unique id, and GetDevice parses that text back
 * by scanning the host list again. Every QueryInterface here ends in Endpoints_QueryInterface.
 */
#include "winmm/endpoints.h"

#include "common/guids.h"
#include "common/logging.h"
#include "host/audio.h"
#include "kernel32/strings/strings.h"
#include "ole32/propVariant.h"
#include "ole32/taskMemory.h"
#include "winmm/audioClient.h"

#include <cstring>

namespace {

// Device names longer than this many UTF-16 units are cut to it in OpenPropertyStore.
constexpr std::size_t kLongestName = 255;

// Works in two passes: the first call, with a null buffer, returns the needed unit count, and the
// second fills the vector. An empty input or a failed conversion gives an empty string.
std::u16string Utf16(const std::string& text)
{
    // Host names and ids are UTF-8; the endpoint interfaces speak UTF-16.
    constexpr UINT kUtf8 = 65001;
    int units = Qin_MultiByteToWideChar(kUtf8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::vector<WCHAR> wide(static_cast<std::size_t>(units > 0 ? units : 0));
    if (units > 0)
        Qin_MultiByteToWideChar(kUtf8, 0, text.data(), static_cast<int>(text.size()), wide.data(), units);
    return std::u16string(wide.begin(), wide.end());
}

// Id 0 counts as no device and is never passed to the host. The && stops before Describe is
// called.
bool HostDevice(std::uint32_t device, host::AudioDeviceInfo* info)
{
    return device && host::AudioDevices::Describe(device, info);
}

// The caller owns the reference the new object starts with. A collection's AddDevice takes that
// reference over.
IMMDeviceQIN* NewDevice(std::uint32_t device, bool capture)
{
    return new MMDevice(device, capture);
}

} // namespace

HRESULT Endpoints_QueryInterface(IUnknownImp& imp, const IID* riid, void** object, const IID& own, const char* name)
{
    if (!object)
        return E_POINTER;
    // A null riid falls through to the logged E_NOINTERFACE, with "0" as its text.
    if (riid && (*riid == own || *riid == IID_IUnknown)) {
        imp.AddRef();
        *object = imp.Wrapper();
        return S_OK;
    }
    // A braced GUID is 38 characters, so 40 leaves room for the terminator.
    char text[40] = "0";
    if (riid)
        Qin_GUID_To_Text(riid, text);
    Qin_Log(QIN_LOG_ERROR, "Unhandled -  %s::QueryInterface called with iid = %s", name, text);
    *object = nullptr;
    return E_NOINTERFACE;
}

IUnknownQIN* Endpoints_NewEnumerator()
{
    return new MMDeviceEnumerator;
}

// --- The enumerator ------------------------------------------------------------------------------

HRESULT MMDeviceEnumeratorImp::QueryInterface(const IID* riid, void** object)
{
    return Endpoints_QueryInterface(*this, riid, object, IID_IMMDeviceEnumerator, "MMDeviceEnumeratorImp");
}

HRESULT MMDeviceEnumeratorImp::EnumAudioEndpoints(DWORD dataFlow, DWORD stateMask, IMMDeviceCollectionQIN** devices)
{
    if (!devices)
        return E_POINTER;
    *devices = nullptr;
    // eAll is accepted here. A stateMask of 0 passes this check but matches no device, so the
    // result is an empty collection and S_OK.
    if (dataFlow > eAll || stateMask > DEVICE_STATEMASK_ALL) {
        Qin_Log(QIN_LOG_WARNING, "EnumAudioEndpoints(%u, 0x%x): no such data flow or state", dataFlow, stateMask);
        return E_INVALIDARG;
    }
    auto* collection = new MMDeviceCollection;
    if (!collection)
        return E_OUTOFMEMORY;
    for (std::uint32_t id : host::AudioDevices::List()) {
        host::AudioDeviceInfo info;
        if (!HostDevice(id, &info))
            continue;
        // A dead device is NOTPRESENT, a live one with its jack connected is ACTIVE, and any other
        // live one is UNPLUGGED. DISABLED is never produced. For example, a mask of
        // DEVICE_STATE_ACTIVE skips unplugged devices.
        DWORD state = !info.alive ? DEVICE_STATE_NOTPRESENT
                                  : info.jackConnected ? DEVICE_STATE_ACTIVE : DEVICE_STATE_UNPLUGGED;
        if (!(stateMask & state))
            continue;
        // A device with both inputs and outputs gives two entries under eAll, with the capture
        // entry first.
        if (info.inputChannels && dataFlow != eRender)
            collection->GetImplementation().AddDevice(NewDevice(id, true));
        if (info.outputChannels && dataFlow != eCapture)
            collection->GetImplementation().AddDevice(NewDevice(id, false));
    }
    *devices = collection;
    return S_OK;
}

HRESULT MMDeviceEnumeratorImp::GetDefaultAudioEndpoint(DWORD dataFlow, DWORD role, IMMDeviceQIN** endpoint)
{
    if (!endpoint)
        return E_POINTER;
    *endpoint = nullptr;
    // eAll is refused here because a default is a single direction. Every role in range gets the
    // same device.
    if (dataFlow > eCapture || role > 2) {
        Qin_Log(QIN_LOG_WARNING, "GetDefaultAudioEndpoint(%u, %u): a default is rendering or capturing", dataFlow,
                role);
        return E_INVALIDARG;
    }
    std::uint32_t device =
        dataFlow == eRender ? host::AudioDevices::DefaultOutput() : host::AudioDevices::DefaultInput();
    // The host reports 0 when it has no default in that direction.
    if (!device)
        return E_NOTFOUND;
    *endpoint = NewDevice(device, dataFlow == eCapture);
    return *endpoint ? S_OK : E_OUTOFMEMORY;
}

HRESULT MMDeviceEnumeratorImp::GetDevice(LPCWSTR id, IMMDeviceQIN** device)
{
    if (!id || !device)
        return E_POINTER;
    *device = nullptr;
    // One letter for the direction, then the host's unique id: the text is
    // read up to its end only.
    if (id[0] != 'I' && id[0] != 'O') {
        Qin_Log(QIN_LOG_WARNING, "GetDevice(): an id that is no endpoint's");
        return E_NOTFOUND;
    }
    // Copies the rest of the id unit by unit, so the comparison below is against the whole
    // remaining text. For example, "Oabc" looks for an output-capable device whose unique id is
    // "abc".
    std::u16string wanted;
    for (LPCWSTR p = id + 1; *p; ++p)
        wanted.push_back(static_cast<char16_t>(*p));
    if (wanted.empty())
        return E_NOTFOUND;
    bool capture = id[0] == 'I';
    for (std::uint32_t candidate : host::AudioDevices::List()) {
        host::AudioDeviceInfo info;
        if (!HostDevice(candidate, &info) || Utf16(info.uniqueId) != wanted)
            continue;
        // A device whose unique id matches but which lacks channels in the asked direction ends
        // the search, and the function falls through to E_NOTFOUND.
        if (capture ? !info.inputChannels : !info.outputChannels)
            break;
        *device = NewDevice(candidate, capture);
        return *device ? S_OK : E_OUTOFMEMORY;
    }
    Qin_Log(QIN_LOG_WARNING, "GetDevice(): no such endpoint");
    return E_NOTFOUND;
}

// --- Devices -------------------------------------------------------------------------------------

MMDeviceImp::MMDeviceImp(void* wrapper, std::uint32_t device, bool capture)
    : ComImp("MMDeviceImp", wrapper), mDevice(device), mCapture(capture)
{
}

HRESULT MMDeviceImp::QueryInterface(const IID* riid, void** object)
{
    // Each call makes a fresh MMEndpoint that knows only the direction. Its own QueryInterface
    // offers IMMEndpoint and IUnknown, not IMMDevice.
    if (object && riid && *riid == IID_IMMEndpoint) {
        *object = static_cast<IMMEndpointQIN*>(new MMEndpoint(mCapture));
        return *object ? S_OK : E_OUTOFMEMORY;
    }
    return Endpoints_QueryInterface(*this, riid, object, IID_IMMDevice, "MMDeviceImp");
}

HRESULT MMDeviceImp::Activate(const IID* iid, DWORD, PROPVARIANT* parameters, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // Only IAudioClient with no activation parameters is served here. The context argument is
    // ignored.
    if (!iid || *iid != IID_IAudioClient || parameters) {
        char text[40] = "0";
        if (iid)
            Qin_GUID_To_Text(iid, text);
        Qin_Log(QIN_LOG_WARNING, "IMMDevice::Activate(%s%s): only the audio client is made here", text,
                parameters ? ", with activation parameters" : "");
        return E_NOINTERFACE;
    }
    *object = AudioClient_New(mDevice, mCapture);
    return *object ? S_OK : E_OUTOFMEMORY;
}

HRESULT MMDeviceImp::OpenPropertyStore(DWORD access, IPropertyStoreQIN** store)
{
    if (!store)
        return E_POINTER;
    *store = nullptr;
    // STGM_READ is 0, so any access bits at all are refused.
    if (access != STGM_READ) {
        Qin_Log(QIN_LOG_WARNING, "IMMDevice::OpenPropertyStore(0x%x): the store is read-only", access);
        return E_INVALIDARG;
    }
    auto* created = new PropertyStore;
    if (!created)
        return E_OUTOFMEMORY;
    host::AudioDeviceInfo info;
    // The fallback name keeps the store usable when the host no longer describes the device.
    std::u16string name = HostDevice(mDevice, &info) ? Utf16(info.name) : u"(unknown device)";
    if (name.size() > kLongestName)
        name.resize(kLongestName);
    PropertyStoreImp& imp = created->GetImplementation();
    // The friendly name and the description carry the same text. The interface name is fixed text.
    imp.SetText(PKEY_Device_FriendlyName, name);
    imp.SetText(PKEY_Device_DeviceDesc, name);
    imp.SetText(PKEY_DeviceInterface_FriendlyName, u"Grylhold audio");
    // The texts are set first, because once the store is read-only SetValue refuses every change.
    imp.MakeReadOnly();
    *store = created;
    return S_OK;
}

HRESULT MMDeviceImp::GetId(LPWSTR* id)
{
    if (!id)
        return E_POINTER;
    *id = nullptr;
    host::AudioDeviceInfo info;
    if (!HostDevice(mDevice, &info))
        return E_OUTOFMEMORY;
    std::u16string text = (mCapture ? u"I" : u"O") + Utf16(info.uniqueId);
    // Task memory, which the caller frees with CoTaskMemFree. The + 1 is for the terminator: a
    // 5-unit unique id gives "O" plus 5 units, so 7 WCHARs.
    auto* out = static_cast<WCHAR*>(Qin_CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
    if (!out)
        return E_OUTOFMEMORY;
    for (std::size_t i = 0; i < text.size(); ++i)
        out[i] = static_cast<WCHAR>(text[i]);
    out[text.size()] = 0;
    *id = out;
    return S_OK;
}

HRESULT MMDeviceImp::GetState(DWORD* state)
{
    if (!state)
        return E_POINTER;
    host::AudioDeviceInfo info;
    *state = !HostDevice(mDevice, &info) || !info.alive ? DEVICE_STATE_NOTPRESENT
             : info.jackConnected                       ? DEVICE_STATE_ACTIVE
                                                        : DEVICE_STATE_UNPLUGGED;
    return S_OK;
}

// --- Collections ----------------------------------------------------------------------------------

MMDeviceCollectionImp::~MMDeviceCollectionImp()
{
    // Drops the references that AddDevice took over.
    for (IMMDeviceQIN* device : mDevices)
        device->Release();
}

HRESULT MMDeviceCollectionImp::QueryInterface(const IID* riid, void** object)
{
    return Endpoints_QueryInterface(*this, riid, object, IID_IMMDeviceCollection, "MMDeviceCollectionImp");
}

HRESULT MMDeviceCollectionImp::GetCount(UINT* count)
{
    if (!count)
        return E_POINTER;
    *count = static_cast<UINT>(mDevices.size());
    return S_OK;
}

HRESULT MMDeviceCollectionImp::Item(UINT index, IMMDeviceQIN** device)
{
    if (!device)
        return E_POINTER;
    *device = nullptr;
    if (index >= mDevices.size())
        return E_INVALIDARG;
    // The caller gets its own reference, and the collection keeps the one it holds.
    mDevices[index]->AddRef();
    *device = mDevices[index];
    return S_OK;
}

// --- Property stores -------------------------------------------------------------------------------

PropertyStoreImp::~PropertyStoreImp()
{
    // Frees the task-memory strings that SetText stored, along with any values that SetValue
    // copied.
    for (Element& element : mElements)
        Qin_PropVariantClear(&element.value);
}

HRESULT PropertyStoreImp::QueryInterface(const IID* riid, void** object)
{
    return Endpoints_QueryInterface(*this, riid, object, IID_IPropertyStore, "PropertyStoreImp");
}

void PropertyStoreImp::SetText(const PROPERTYKEY& key, const std::u16string& text)
{
    auto* copy = static_cast<WCHAR*>(Qin_CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
    // If allocation fails, the property is simply left out of the store.
    if (!copy)
        return;
    for (std::size_t i = 0; i < text.size(); ++i)
        copy[i] = static_cast<WCHAR>(text[i]);
    copy[text.size()] = 0;
    PROPVARIANT value{};
    value.vt = VT_LPWSTR;
    value.pwszVal = copy;
    mElements.push_back({key, value});
}

HRESULT PropertyStoreImp::GetCount(DWORD* count)
{
    if (!count)
        return E_POINTER;
    *count = static_cast<DWORD>(mElements.size());
    return S_OK;
}

HRESULT PropertyStoreImp::GetAt(DWORD index, PROPERTYKEY* key)
{
    if (!key)
        return E_POINTER;
    if (index >= mElements.size()) {
        // The key is zeroed so the caller never reads stale data on a bad index.
        std::memset(key, 0, sizeof *key);
        return E_INVALIDARG;
    }
    *key = mElements[index].key;
    return S_OK;
}

HRESULT PropertyStoreImp::GetValue(const PROPERTYKEY* key, PROPVARIANT* value)
{
    if (!value)
        return E_POINTER;
    // A missing or null key yields a zeroed PROPVARIANT, which is VT_EMPTY, together with S_OK.
    // Lookup stops at the first match.
    if (key)
        for (const Element& element : mElements)
            if (element.key.pid == key->pid && element.key.fmtid == key->fmtid)
                return Qin_PropVariantCopy(value, &element.value);
    std::memset(value, 0, sizeof *value);
    return S_OK;
}

HRESULT PropertyStoreImp::SetValue(const PROPERTYKEY* key, const PROPVARIANT* value)
{
    // The read-only check comes before the pointer checks, so a read-only store answers
    // STG_E_ACCESSDENIED even when given null arguments.
    if (mReadOnly)
        return STG_E_ACCESSDENIED;
    if (!key || !value)
        return E_POINTER;
    for (Element& element : mElements) {
        if (element.key.pid == key->pid && element.key.fmtid == key->fmtid) {
            // The old value is cleared before the copy so that whatever it owned is released.
            Qin_PropVariantClear(&element.value);
            return Qin_PropVariantCopy(&element.value, value);
        }
    }
    Element element{*key, {}};
    // A new key is copied into a local first and appended only when the copy succeeds, so a failed
    // copy leaves no element behind.
    HRESULT result = Qin_PropVariantCopy(&element.value, value);
    if (result == S_OK)
        mElements.push_back(element);
    return result;
}

HRESULT PropertyStoreImp::Commit()
{
    // Commit never succeeds, because nothing is ever written anywhere.
    return mReadOnly ? STG_E_ACCESSDENIED : E_FAIL;
}

// --- IMMEndpoint ------------------------------------------------------------------------------------

HRESULT MMEndpointImp::QueryInterface(const IID* riid, void** object)
{
    return Endpoints_QueryInterface(*this, riid, object, IID_IMMEndpoint, "MMEndpointImp");
}

HRESULT MMEndpointImp::GetDataFlow(DWORD* dataFlow)
{
    if (!dataFlow)
        return E_POINTER;
    *dataFlow = mCapture ? eCapture : eRender;
    return S_OK;
}
