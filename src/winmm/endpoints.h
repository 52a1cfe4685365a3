// The audio endpoint interfaces over the host's devices: the enumerator,
// devices, collections, read-only property stores and IMMEndpoint. A host
// device is one endpoint per direction: its id text is "I" (capture) or "O"
// (render) followed by the host device's unique id.
#pragma once

#include "common/comobject.h"

#include <string>
#include <vector>

// Returned when there is no default device or no host device matches an id.
constexpr HRESULT E_NOTFOUND = static_cast<HRESULT>(0x80070490);
constexpr HRESULT STG_E_ACCESSDENIED = static_cast<HRESULT>(0x80030005);

// EnumAudioEndpoints accepts values up to eAll, and GetDefaultAudioEndpoint accepts only eRender
// and eCapture.
constexpr DWORD eRender = 0;
constexpr DWORD eCapture = 1;
constexpr DWORD eAll = 2;
// These are bits. DEVICE_STATEMASK_ALL, at 15, is the union of all four.
constexpr DWORD DEVICE_STATE_ACTIVE = 1;
constexpr DWORD DEVICE_STATE_DISABLED = 2;
constexpr DWORD DEVICE_STATE_NOTPRESENT = 4;
constexpr DWORD DEVICE_STATE_UNPLUGGED = 8;
constexpr DWORD DEVICE_STATEMASK_ALL = 15;
// Zero, so OpenPropertyStore accepts only an access value with no bits set.
constexpr DWORD STGM_READ = 0;

class IMMDeviceQIN;

// Pure virtuals in the order of the COM vtable, with a protected destructor as on the audio client
// interfaces.
class IMMDeviceCollectionQIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI GetCount(UINT* count) = 0;
    virtual HRESULT WINAPI Item(UINT index, IMMDeviceQIN** device) = 0;

protected:
    ~IMMDeviceCollectionQIN() = default;
};

class IMMDeviceEnumeratorQIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI EnumAudioEndpoints(DWORD dataFlow, DWORD stateMask, IMMDeviceCollectionQIN** devices) = 0;
    virtual HRESULT WINAPI GetDefaultAudioEndpoint(DWORD dataFlow, DWORD role, IMMDeviceQIN** endpoint) = 0;
    virtual HRESULT WINAPI GetDevice(LPCWSTR id, IMMDeviceQIN** device) = 0;
    // The client is taken as void*. The enumerator accepts registration and ignores it, so no
    // notification is ever sent.
    virtual HRESULT WINAPI RegisterEndpointNotificationCallback(void* client) = 0;
    virtual HRESULT WINAPI UnregisterEndpointNotificationCallback(void* client) = 0;

protected:
    ~IMMDeviceEnumeratorQIN() = default;
};

class IPropertyStoreQIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI GetCount(DWORD* count) = 0;
    virtual HRESULT WINAPI GetAt(DWORD index, PROPERTYKEY* key) = 0;
    virtual HRESULT WINAPI GetValue(const PROPERTYKEY* key, PROPVARIANT* value) = 0;
    virtual HRESULT WINAPI SetValue(const PROPERTYKEY* key, const PROPVARIANT* value) = 0;
    virtual HRESULT WINAPI Commit() = 0;

protected:
    ~IPropertyStoreQIN() = default;
};

class IMMDeviceQIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI Activate(const IID* iid, DWORD context, PROPVARIANT* parameters, void** object) = 0;
    virtual HRESULT WINAPI OpenPropertyStore(DWORD access, IPropertyStoreQIN** store) = 0;
    virtual HRESULT WINAPI GetId(LPWSTR* id) = 0;
    virtual HRESULT WINAPI GetState(DWORD* state) = 0;

protected:
    ~IMMDeviceQIN() = default;
};

class IMMEndpointQIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI GetDataFlow(DWORD* dataFlow) = 0;

protected:
    ~IMMEndpointQIN() = default;
};

// --- Implementations ---------------------------------------------------------------------------

class MMDeviceEnumeratorImp : public ComImp {
public:
    // The name string goes to ComImp along with the wrapper that owns this object.
    explicit MMDeviceEnumeratorImp(void* wrapper) : ComImp("MMDeviceEnumeratorImp", wrapper) {}
    HRESULT QueryInterface(const IID* riid, void** object);
    HRESULT EnumAudioEndpoints(DWORD dataFlow, DWORD stateMask, IMMDeviceCollectionQIN** devices);
    HRESULT GetDefaultAudioEndpoint(DWORD dataFlow, DWORD role, IMMDeviceQIN** endpoint);
    HRESULT GetDevice(LPCWSTR id, IMMDeviceQIN** device);
};

class MMDeviceImp : public ComImp {
public:
    MMDeviceImp(void* wrapper, std::uint32_t device, bool capture);
    HRESULT QueryInterface(const IID* riid, void** object);
    HRESULT Activate(const IID* iid, DWORD context, PROPVARIANT* parameters, void** object);
    HRESULT OpenPropertyStore(DWORD access, IPropertyStoreQIN** store);
    HRESULT GetId(LPWSTR* id);
    HRESULT GetState(DWORD* state);

private:
    // The host device id, where 0 means none. mCapture picks which direction of that device this
    // endpoint stands for.
    std::uint32_t mDevice;
    bool mCapture;
};

class MMDeviceCollectionImp : public ComImp {
public:
    explicit MMDeviceCollectionImp(void* wrapper) : ComImp("MMDeviceCollectionImp", wrapper) {}
    ~MMDeviceCollectionImp() override;
    HRESULT QueryInterface(const IID* riid, void** object);
    HRESULT GetCount(UINT* count);
    HRESULT Item(UINT index, IMMDeviceQIN** device);
    // Takes over the device's reference.
    void AddDevice(IMMDeviceQIN* device) { mDevices.push_back(device); }

private:
    // In insertion order, which gives Item's index. Each pointer carries one reference that the
    // destructor releases.
    std::vector<IMMDeviceQIN*> mDevices;
};

class PropertyStoreImp : public ComImp {
public:
    explicit PropertyStoreImp(void* wrapper) : ComImp("PropertyStoreImp", wrapper) {}
    ~PropertyStoreImp() override;
    HRESULT QueryInterface(const IID* riid, void** object);
    HRESULT GetCount(DWORD* count);
    HRESULT GetAt(DWORD index, PROPERTYKEY* key);
    HRESULT GetValue(const PROPERTYKEY* key, PROPVARIANT* value);
    HRESULT SetValue(const PROPERTYKEY* key, const PROPVARIANT* value);
    HRESULT Commit();
    // A text value in task memory; before the store is made read-only.
    void SetText(const PROPERTYKEY& key, const std::u16string& text);
    void MakeReadOnly() { mReadOnly = true; }

private:
    // The store owns value, and its destructor clears it.
    struct Element {
        PROPERTYKEY key;
        PROPVARIANT value;
    };
    // Searched linearly by pid and fmtid. SetText appends without searching, so a repeated key
    // leaves duplicates, and GetValue returns the first one.
    std::vector<Element> mElements;
    // Once set, this flag makes SetValue and Commit return STG_E_ACCESSDENIED.
    bool mReadOnly = false;
};

class MMEndpointImp : public ComImp {
public:
    MMEndpointImp(void* wrapper, bool capture) : ComImp("MMEndpointImp", wrapper), mCapture(capture) {}
    HRESULT QueryInterface(const IID* riid, void** object);
    HRESULT GetDataFlow(DWORD* dataFlow);

private:
    bool mCapture;
};

// Built with no arguments, as in Endpoints_NewEnumerator. MMDevice, by contrast, inherits
// ComWrapper's constructors so it can pass a device and a direction.
class MMDeviceEnumerator final : public ComWrapper<IMMDeviceEnumeratorQIN, MMDeviceEnumeratorImp> {
public:
    HRESULT WINAPI EnumAudioEndpoints(DWORD dataFlow, DWORD stateMask, IMMDeviceCollectionQIN** devices) override
    {
        return mImp.EnumAudioEndpoints(dataFlow, stateMask, devices);
    }
    HRESULT WINAPI GetDefaultAudioEndpoint(DWORD dataFlow, DWORD role, IMMDeviceQIN** endpoint) override
    {
        return mImp.GetDefaultAudioEndpoint(dataFlow, role, endpoint);
    }
    HRESULT WINAPI GetDevice(LPCWSTR id, IMMDeviceQIN** device) override { return mImp.GetDevice(id, device); }
    HRESULT WINAPI RegisterEndpointNotificationCallback(void*) override { return S_OK; }
    HRESULT WINAPI UnregisterEndpointNotificationCallback(void*) override { return S_OK; }
};

// Its constructor arguments after the wrapper are the host device id and the capture flag, as
// NewDevice passes them.
class MMDevice final : public ComWrapper<IMMDeviceQIN, MMDeviceImp> {
public:
    using ComWrapper::ComWrapper;
    HRESULT WINAPI Activate(const IID* iid, DWORD context, PROPVARIANT* parameters, void** object) override
    {
        return mImp.Activate(iid, context, parameters, object);
    }
    HRESULT WINAPI OpenPropertyStore(DWORD access, IPropertyStoreQIN** store) override
    {
        return mImp.OpenPropertyStore(access, store);
    }
    HRESULT WINAPI GetId(LPWSTR* id) override { return mImp.GetId(id); }
    HRESULT WINAPI GetState(DWORD* state) override { return mImp.GetState(state); }
};

// Filled only through its Imp's AddDevice while EnumAudioEndpoints builds it.
class MMDeviceCollection final : public ComWrapper<IMMDeviceCollectionQIN, MMDeviceCollectionImp> {
public:
    HRESULT WINAPI GetCount(UINT* count) override { return mImp.GetCount(count); }
    HRESULT WINAPI Item(UINT index, IMMDeviceQIN** device) override { return mImp.Item(index, device); }
};

// OpenPropertyStore fills it with SetText and then makes it read-only before handing it out.
class PropertyStore final : public ComWrapper<IPropertyStoreQIN, PropertyStoreImp> {
public:
    HRESULT WINAPI GetCount(DWORD* count) override { return mImp.GetCount(count); }
    HRESULT WINAPI GetAt(DWORD index, PROPERTYKEY* key) override { return mImp.GetAt(index, key); }
    HRESULT WINAPI GetValue(const PROPERTYKEY* key, PROPVARIANT* value) override { return mImp.GetValue(key, value); }
    HRESULT WINAPI SetValue(const PROPERTYKEY* key, const PROPVARIANT* value) override
    {
        return mImp.SetValue(key, value);
    }
    HRESULT WINAPI Commit() override { return mImp.Commit(); }
};

// Answers only the data flow, fixed when it is made.
class MMEndpoint final : public ComWrapper<IMMEndpointQIN, MMEndpointImp> {
public:
    using ComWrapper::ComWrapper;
    HRESULT WINAPI GetDataFlow(DWORD* dataFlow) override { return mImp.GetDataFlow(dataFlow); }
};

// The QueryInterface of the objects here: `own` (or IUnknown) gives the
// object's wrapper with a reference, anything else a logged E_NOINTERFACE.
HRESULT Endpoints_QueryInterface(IUnknownImp& imp, const IID* riid, void** object, const IID& own, const char* name);

// A new enumerator, as the COM class table builds it; null without memory.
IUnknownQIN* Endpoints_NewEnumerator();
