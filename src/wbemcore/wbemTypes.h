// The WMI interfaces as 32-bit Windows code calls them: each one's methods
// in its published table order, stdcall, and WMI's result codes.
#pragma once

#include "common/comStubs.h"

using CIMTYPE = LONG;
// Type codes that Get reports beside a property's VARIANT: CIM_STRING goes with VT_BSTR for
// PNPDeviceID, and CIM_UINT32 goes with VT_UI4 for AdapterRAM.
constexpr CIMTYPE CIM_STRING = 8;
constexpr CIMTYPE CIM_UINT32 = 19;

// The two S codes are non-negative, so both count as success. A caller that must know whether Next
// or Skip fell short has to compare against WBEM_S_NO_ERROR.
constexpr HRESULT WBEM_S_NO_ERROR = 0;
constexpr HRESULT WBEM_S_FALSE = 1;
// The E codes have the top bit set, so each is negative as a signed HRESULT and a `< 0` check
// catches it.
constexpr HRESULT WBEM_E_FAILED = static_cast<HRESULT>(0x80041001);
constexpr HRESULT WBEM_E_NOT_FOUND = static_cast<HRESULT>(0x80041002);
constexpr HRESULT WBEM_E_OUT_OF_MEMORY = static_cast<HRESULT>(0x80041006);
constexpr HRESULT WBEM_E_INVALID_PARAMETER = static_cast<HRESULT>(0x80041008);
// The code that Wbem_Unoffered passes on for every call this WMI does not offer.
constexpr HRESULT WBEM_E_NOT_SUPPORTED = static_cast<HRESULT>(0x8004100C);

// What WMI answers for what it does not offer, outputs written.
template <class... Outputs>
HRESULT Wbem_Unoffered(const char* method, Outputs*... outputs)
{
    // Accepts any number of output pointers and passes them, with the method name and
    // WBEM_E_NOT_SUPPORTED, to Com_UnofferedWith.
    return Com_UnofferedWith(WBEM_E_NOT_SUPPORTED, method, outputs...);
}

// Declared ahead because the tables below name each other before they are defined, as in
// IWbemServicesQIN's own OpenNamespace output.
class IWbemServicesQIN;
class IWbemClassObjectQIN;
class IEnumWbemClassObjectQIN;

// Adds only ConnectServer after the IUnknownQIN slots. The protected non-virtual destructor keeps
// code from deleting an object through this pointer.
class IWbemLocatorQIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI ConnectServer(BSTR networkResource, BSTR user, BSTR password, BSTR locale,
                                         LONG securityFlags, BSTR authority, void* context,
                                         IWbemServicesQIN** services) = 0;

protected:
    ~IWbemLocatorQIN() = default;
};

// Each method must stay in its place: moving, removing or inserting one shifts every later slot
// and sends callers to the wrong method.
class IWbemServicesQIN : public IUnknownQIN {
public:
    // Parameters whose interfaces are not declared here, such as contexts, sinks and call results,
    // are typed void*. A pointer keeps the argument size the same, so the stdcall stack cleanup
    // still matches.
    virtual HRESULT WINAPI OpenNamespace(BSTR name, LONG flags, void* context, IWbemServicesQIN** services,
                                         void** result) = 0;
    virtual HRESULT WINAPI CancelAsyncCall(void* sink) = 0;
    virtual HRESULT WINAPI QueryObjectSink(LONG flags, void** sink) = 0;
    virtual HRESULT WINAPI GetObject(BSTR path, LONG flags, void* context, IWbemClassObjectQIN** object,
                                     void** result) = 0;
    virtual HRESULT WINAPI GetObjectAsync(BSTR path, LONG flags, void* context, void* sink) = 0;
    virtual HRESULT WINAPI PutClass(IWbemClassObjectQIN* object, LONG flags, void* context, void** result) = 0;
    virtual HRESULT WINAPI PutClassAsync(IWbemClassObjectQIN* object, LONG flags, void* context, void* sink) = 0;
    virtual HRESULT WINAPI DeleteClass(BSTR name, LONG flags, void* context, void** result) = 0;
    virtual HRESULT WINAPI DeleteClassAsync(BSTR name, LONG flags, void* context, void* sink) = 0;
    virtual HRESULT WINAPI CreateClassEnum(BSTR superclass, LONG flags, void* context,
                                           IEnumWbemClassObjectQIN** classes) = 0;
    virtual HRESULT WINAPI CreateClassEnumAsync(BSTR superclass, LONG flags, void* context, void* sink) = 0;
    virtual HRESULT WINAPI PutInstance(IWbemClassObjectQIN* instance, LONG flags, void* context, void** result) = 0;
    virtual HRESULT WINAPI PutInstanceAsync(IWbemClassObjectQIN* instance, LONG flags, void* context,
                                            void* sink) = 0;
    virtual HRESULT WINAPI DeleteInstance(BSTR path, LONG flags, void* context, void** result) = 0;
    virtual HRESULT WINAPI DeleteInstanceAsync(BSTR path, LONG flags, void* context, void* sink) = 0;
    virtual HRESULT WINAPI CreateInstanceEnum(BSTR filter, LONG flags, void* context,
                                              IEnumWbemClassObjectQIN** instances) = 0;
    virtual HRESULT WINAPI CreateInstanceEnumAsync(BSTR filter, LONG flags, void* context, void* sink) = 0;
    virtual HRESULT WINAPI ExecQuery(BSTR language, BSTR query, LONG flags, void* context,
                                     IEnumWbemClassObjectQIN** results) = 0;
    virtual HRESULT WINAPI ExecQueryAsync(BSTR language, BSTR query, LONG flags, void* context, void* sink) = 0;
    virtual HRESULT WINAPI ExecNotificationQuery(BSTR language, BSTR query, LONG flags, void* context,
                                                 IEnumWbemClassObjectQIN** events) = 0;
    virtual HRESULT WINAPI ExecNotificationQueryAsync(BSTR language, BSTR query, LONG flags, void* context,
                                                      void* sink) = 0;
    virtual HRESULT WINAPI ExecMethod(BSTR path, BSTR method, LONG flags, void* context, IWbemClassObjectQIN* in,
                                      IWbemClassObjectQIN** out, void** result) = 0;
    virtual HRESULT WINAPI ExecMethodAsync(BSTR path, BSTR method, LONG flags, void* context,
                                           IWbemClassObjectQIN* in, void* sink) = 0;

protected:
    ~IWbemServicesQIN() = default;
};

class IEnumWbemClassObjectQIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI Reset() = 0;
    // timeout is here so the slot matches; the enumerator in wbem.h ignores it and returns at
    // once.
    virtual HRESULT WINAPI Next(LONG timeout, ULONG count, IWbemClassObjectQIN** objects, ULONG* returned) = 0;
    virtual HRESULT WINAPI NextAsync(ULONG count, void* sink) = 0;
    virtual HRESULT WINAPI Clone(IEnumWbemClassObjectQIN** copy) = 0;
    // Like Next, the timeout is accepted and ignored; count alone decides how far the position
    // moves.
    virtual HRESULT WINAPI Skip(LONG timeout, ULONG count) = 0;

protected:
    ~IEnumWbemClassObjectQIN() = default;
};

class IWbemClassObjectQIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI GetQualifierSet(void** qualifiers) = 0;
    // The implementation here needs flags to be 0; any other value gives WBEM_E_INVALID_PARAMETER
    // before the lookup.
    virtual HRESULT WINAPI Get(LPCWSTR name, LONG flags, VARIANT* value, CIMTYPE* type, LONG* flavor) = 0;
    virtual HRESULT WINAPI Put(LPCWSTR name, LONG flags, VARIANT* value, CIMTYPE type) = 0;
    virtual HRESULT WINAPI Delete(LPCWSTR name) = 0;
    // Declared with a SAFEARRAY output to keep the slot's shape. The object in wbem.h routes it to
    // Wbem_Unoffered.
    virtual HRESULT WINAPI GetNames(LPCWSTR qualifier, LONG flags, VARIANT* qualifierValue, SAFEARRAY** names) = 0;
    virtual HRESULT WINAPI BeginEnumeration(LONG flags) = 0;
    virtual HRESULT WINAPI Next(LONG flags, BSTR* name, VARIANT* value, CIMTYPE* type, LONG* flavor) = 0;
    virtual HRESULT WINAPI EndEnumeration() = 0;
    virtual HRESULT WINAPI GetPropertyQualifierSet(LPCWSTR property, void** qualifiers) = 0;
    virtual HRESULT WINAPI Clone(IWbemClassObjectQIN** copy) = 0;
    virtual HRESULT WINAPI GetObjectText(LONG flags, BSTR* text) = 0;
    virtual HRESULT WINAPI SpawnDerivedClass(LONG flags, IWbemClassObjectQIN** derived) = 0;
    virtual HRESULT WINAPI SpawnInstance(LONG flags, IWbemClassObjectQIN** instance) = 0;
    virtual HRESULT WINAPI CompareTo(LONG flags, IWbemClassObjectQIN* other) = 0;
    virtual HRESULT WINAPI GetPropertyOrigin(LPCWSTR name, BSTR* className) = 0;
    virtual HRESULT WINAPI InheritsFrom(LPCWSTR ancestor) = 0;
    virtual HRESULT WINAPI GetMethod(LPCWSTR name, LONG flags, IWbemClassObjectQIN** in,
                                     IWbemClassObjectQIN** out) = 0;
    virtual HRESULT WINAPI PutMethod(LPCWSTR name, LONG flags, IWbemClassObjectQIN* in, IWbemClassObjectQIN* out) = 0;
    virtual HRESULT WINAPI DeleteMethod(LPCWSTR name) = 0;
    virtual HRESULT WINAPI BeginMethodEnumeration(LONG flags) = 0;
    virtual HRESULT WINAPI NextMethod(LONG flags, BSTR* name, IWbemClassObjectQIN** in, IWbemClassObjectQIN** out) = 0;
    virtual HRESULT WINAPI EndMethodEnumeration() = 0;
    virtual HRESULT WINAPI GetMethodQualifierSet(LPCWSTR method, void** qualifiers) = 0;
    virtual HRESULT WINAPI GetMethodOrigin(LPCWSTR method, BSTR* className) = 0;

protected:
    // Protected like the other tables, so an object's life ends through a release, not a delete.
    ~IWbemClassObjectQIN() = default;
};
