// A small WMI: the "root\cimv2" namespace answers WQL queries and instance
// enumerations of Win32_VideoController (one object: the adapter's device
// id and video memory) and Win32_Battery (one object per battery the host
// has, none on a machine without). Everything else is refused with WMI's
// codes, outputs written.
#pragma once

#include "wbemcore/wbemTypes.h"

#include <map>
#include <string>
#include <vector>

// The class a WQL query asks for: "SELECT <* or property list> FROM
// <class>", keywords without regard to case and blanks anywhere between
// the parts. False for anything else.
bool Wbem_ParseQuery(const std::string& query, std::string* className);

// --- A class object -------------------------------------------------------------------------------------

class WbemClassObjectImp : public ComImp {
public:
    // Fills mProperties with PNPDeviceID and AdapterRAM and passes wrapper on to ComImp.
    explicit WbemClassObjectImp(void* wrapper);
    ~WbemClassObjectImp() override;
    HRESULT QueryInterface(const IID* riid, void** object);
    // Copies one property out by name. flags must be 0, and the caller clears the VARIANT it gets
    // back.
    HRESULT Get(LPCWSTR name, LONG flags, VARIANT* value, CIMTYPE* type, LONG* flavor);

private:
    // One stored property: value owns whatever it points to, and type is the CIMTYPE code that Get
    // reports beside it.
    struct Property {
        VARIANT value;
        CIMTYPE type;
    };
    // Keyed by exact property name. std::map compares strings case-sensitively, so a lookup must
    // match the stored spelling.
    std::map<std::string, Property> mProperties;
};

// The IWbemClassObject face of WbemClassObjectImp, where only Get reaches the implementation. Put,
// Delete, PutMethod, DeleteMethod and the enumeration brackets report WBEM_S_NO_ERROR and change
// nothing, so a later Get still returns the constructor's values. Calls that must hand something
// back go to Wbem_Unoffered with their output pointers.
class WbemClassObject final : public ComWrapper<IWbemClassObjectQIN, WbemClassObjectImp> {
public:
    HRESULT WINAPI GetQualifierSet(void** qualifiers) override
    {
        return Wbem_Unoffered("IWbemClassObject::GetQualifierSet", qualifiers);
    }
    HRESULT WINAPI Get(LPCWSTR name, LONG flags, VARIANT* value, CIMTYPE* type, LONG* flavor) override
    {
        // Forwards unchanged; the checks and the copy happen in WbemClassObjectImp::Get.
        return mImp.Get(name, flags, value, type, flavor);
    }
    HRESULT WINAPI Put(LPCWSTR, LONG, VARIANT*, CIMTYPE) override { return WBEM_S_NO_ERROR; }
    HRESULT WINAPI Delete(LPCWSTR) override { return WBEM_S_NO_ERROR; }
    HRESULT WINAPI GetNames(LPCWSTR, LONG, VARIANT*, SAFEARRAY** names) override
    {
        return Wbem_Unoffered("IWbemClassObject::GetNames", names);
    }
    HRESULT WINAPI BeginEnumeration(LONG) override { return WBEM_S_NO_ERROR; }
    // Because Next is not offered, a caller can't list property names and must ask Get for each
    // one by name.
    HRESULT WINAPI Next(LONG, BSTR* name, VARIANT* value, CIMTYPE* type, LONG* flavor) override
    {
        return Wbem_Unoffered("IWbemClassObject::Next", name, value, type, flavor);
    }
    HRESULT WINAPI EndEnumeration() override { return WBEM_S_NO_ERROR; }
    HRESULT WINAPI GetPropertyQualifierSet(LPCWSTR, void** qualifiers) override
    {
        return Wbem_Unoffered("IWbemClassObject::GetPropertyQualifierSet", qualifiers);
    }
    HRESULT WINAPI Clone(IWbemClassObjectQIN** copy) override
    {
        return Wbem_Unoffered("IWbemClassObject::Clone", copy);
    }
    HRESULT WINAPI GetObjectText(LONG, BSTR* text) override
    {
        return Wbem_Unoffered("IWbemClassObject::GetObjectText", text);
    }
    HRESULT WINAPI SpawnDerivedClass(LONG, IWbemClassObjectQIN** derived) override
    {
        return Wbem_Unoffered("IWbemClassObject::SpawnDerivedClass", derived);
    }
    HRESULT WINAPI SpawnInstance(LONG, IWbemClassObjectQIN** instance) override
    {
        return Wbem_Unoffered("IWbemClassObject::SpawnInstance", instance);
    }
    HRESULT WINAPI CompareTo(LONG, IWbemClassObjectQIN*) override { return WBEM_S_NO_ERROR; }
    HRESULT WINAPI GetPropertyOrigin(LPCWSTR, BSTR* className) override
    {
        return Wbem_Unoffered("IWbemClassObject::GetPropertyOrigin", className);
    }
    HRESULT WINAPI InheritsFrom(LPCWSTR) override { return WBEM_S_NO_ERROR; }
    HRESULT WINAPI GetMethod(LPCWSTR, LONG, IWbemClassObjectQIN** in, IWbemClassObjectQIN** out) override
    {
        return Wbem_Unoffered("IWbemClassObject::GetMethod", in, out);
    }
    HRESULT WINAPI PutMethod(LPCWSTR, LONG, IWbemClassObjectQIN*, IWbemClassObjectQIN*) override
    {
        return WBEM_S_NO_ERROR;
    }
    HRESULT WINAPI DeleteMethod(LPCWSTR) override { return WBEM_S_NO_ERROR; }
    HRESULT WINAPI BeginMethodEnumeration(LONG) override { return WBEM_S_NO_ERROR; }
    HRESULT WINAPI NextMethod(LONG, BSTR* name, IWbemClassObjectQIN** in, IWbemClassObjectQIN** out) override
    {
        return Wbem_Unoffered("IWbemClassObject::NextMethod", name, in, out);
    }
    HRESULT WINAPI EndMethodEnumeration() override { return WBEM_S_NO_ERROR; }
    HRESULT WINAPI GetMethodQualifierSet(LPCWSTR, void** qualifiers) override
    {
        return Wbem_Unoffered("IWbemClassObject::GetMethodQualifierSet", qualifiers);
    }
    HRESULT WINAPI GetMethodOrigin(LPCWSTR, BSTR* className) override
    {
        return Wbem_Unoffered("IWbemClassObject::GetMethodOrigin", className);
    }
};

// --- The enumerator -------------------------------------------------------------------------------------

class EnumWbemClassObjectImp : public ComImp {
public:
    explicit EnumWbemClassObjectImp(void* wrapper) : ComImp("EnumWbemClassObjectImp", wrapper) {}
    ~EnumWbemClassObjectImp() override;
    HRESULT QueryInterface(const IID* riid, void** object);
    // Takes over the reference.
    void Add(WbemClassObject* object) { mObjects.push_back(object); }

    // Rewinds to the first object, so a second pass of Next yields the same objects again.
    HRESULT Reset();
    HRESULT Next(ULONG count, IWbemClassObjectQIN** objects, ULONG* returned);
    HRESULT Skip(ULONG count);

private:
    // Kept in insertion order. Each entry holds one reference taken over from Add, and the
    // destructor releases it.
    std::vector<WbemClassObject*> mObjects;
    // Index of the next object that Next or Skip reaches, from 0 to mObjects.size(). It only grows
    // until Reset sets it back to 0.
    std::size_t mPosition = 0;
};

// Forwards Reset, Next and Skip to the implementation with the timeout dropped, so Next never
// waits and returns at once with whatever remains. NextAsync reports success without using its
// sink, and Clone goes to Wbem_Unoffered.
class EnumWbemClassObject final : public ComWrapper<IEnumWbemClassObjectQIN, EnumWbemClassObjectImp> {
public:
    HRESULT WINAPI Reset() override { return mImp.Reset(); }
    HRESULT WINAPI Next(LONG, ULONG count, IWbemClassObjectQIN** objects, ULONG* returned) override
    {
        return mImp.Next(count, objects, returned);
    }
    HRESULT WINAPI NextAsync(ULONG, void*) override { return WBEM_S_NO_ERROR; }
    HRESULT WINAPI Clone(IEnumWbemClassObjectQIN** copy) override
    {
        return Wbem_Unoffered("IEnumWbemClassObject::Clone", copy);
    }
    HRESULT WINAPI Skip(LONG, ULONG count) override { return mImp.Skip(count); }
};

// --- The namespace and the locator ----------------------------------------------------------------------

class WbemServicesImp : public ComImp {
public:
    // Holds no state of its own. Each call builds new enumerators and objects, so two queries
    // never share objects.
    explicit WbemServicesImp(void* wrapper) : ComImp("WbemServicesImp", wrapper) {}
    HRESULT QueryInterface(const IID* riid, void** object);
    // ExecQuery takes WQL text and CreateInstanceEnum takes a class name. Each returns a new
    // enumerator the caller owns, or leaves the output null on failure.
    HRESULT ExecQuery(BSTR language, BSTR query, IEnumWbemClassObjectQIN** results);
    HRESULT CreateInstanceEnum(BSTR filter, IEnumWbemClassObjectQIN** instances);
};

// Only CreateInstanceEnum and ExecQuery reach WbemServicesImp, with their flags and context
// dropped. Every other synchronous call goes to Wbem_Unoffered with its outputs. CancelAsyncCall
// and every Async call return WBEM_S_NO_ERROR without touching the sink they are given.
class WbemServices final : public ComWrapper<IWbemServicesQIN, WbemServicesImp> {
public:
    // OpenNamespace is not offered, so a client must reach root\cimv2 through ConnectServer.
    HRESULT WINAPI OpenNamespace(BSTR, LONG, void*, IWbemServicesQIN** services, void** result) override
    {
        return Wbem_Unoffered("IWbemServices::OpenNamespace", services, result);
    }
    HRESULT WINAPI CancelAsyncCall(void*) override { return WBEM_S_NO_ERROR; }
    HRESULT WINAPI QueryObjectSink(LONG, void** sink) override
    {
        return Wbem_Unoffered("IWbemServices::QueryObjectSink", sink);
    }
    // GetObject is not offered, so single objects can be reached only through an enumerator.
    HRESULT WINAPI GetObject(BSTR, LONG, void*, IWbemClassObjectQIN** object, void** result) override
    {
        return Wbem_Unoffered("IWbemServices::GetObject", object, result);
    }
    HRESULT WINAPI GetObjectAsync(BSTR, LONG, void*, void*) override { return WBEM_S_NO_ERROR; }
    HRESULT WINAPI PutClass(IWbemClassObjectQIN*, LONG, void*, void** result) override
    {
        return Wbem_Unoffered("IWbemServices::PutClass", result);
    }
    HRESULT WINAPI PutClassAsync(IWbemClassObjectQIN*, LONG, void*, void*) override { return WBEM_S_NO_ERROR; }
    HRESULT WINAPI DeleteClass(BSTR, LONG, void*, void** result) override
    {
        return Wbem_Unoffered("IWbemServices::DeleteClass", result);
    }
    HRESULT WINAPI DeleteClassAsync(BSTR, LONG, void*, void*) override { return WBEM_S_NO_ERROR; }
    HRESULT WINAPI CreateClassEnum(BSTR, LONG, void*, IEnumWbemClassObjectQIN** classes) override
    {
        return Wbem_Unoffered("IWbemServices::CreateClassEnum", classes);
    }
    HRESULT WINAPI CreateClassEnumAsync(BSTR, LONG, void*, void*) override { return WBEM_S_NO_ERROR; }
    HRESULT WINAPI PutInstance(IWbemClassObjectQIN*, LONG, void*, void** result) override
    {
        return Wbem_Unoffered("IWbemServices::PutInstance", result);
    }
    HRESULT WINAPI PutInstanceAsync(IWbemClassObjectQIN*, LONG, void*, void*) override { return WBEM_S_NO_ERROR; }
    HRESULT WINAPI DeleteInstance(BSTR, LONG, void*, void** result) override
    {
        return Wbem_Unoffered("IWbemServices::DeleteInstance", result);
    }
    HRESULT WINAPI DeleteInstanceAsync(BSTR, LONG, void*, void*) override { return WBEM_S_NO_ERROR; }
    HRESULT WINAPI CreateInstanceEnum(BSTR filter, LONG, void*, IEnumWbemClassObjectQIN** instances) override
    {
        return mImp.CreateInstanceEnum(filter, instances);
    }
    HRESULT WINAPI CreateInstanceEnumAsync(BSTR, LONG, void*, void*) override { return WBEM_S_NO_ERROR; }
    HRESULT WINAPI ExecQuery(BSTR language, BSTR query, LONG, void*, IEnumWbemClassObjectQIN** results) override
    {
        return mImp.ExecQuery(language, query, results);
    }
    HRESULT WINAPI ExecQueryAsync(BSTR, BSTR, LONG, void*, void*) override { return WBEM_S_NO_ERROR; }
    HRESULT WINAPI ExecNotificationQuery(BSTR, BSTR, LONG, void*, IEnumWbemClassObjectQIN** events) override
    {
        return Wbem_Unoffered("IWbemServices::ExecNotificationQuery", events);
    }
    HRESULT WINAPI ExecNotificationQueryAsync(BSTR, BSTR, LONG, void*, void*) override { return WBEM_S_NO_ERROR; }
    HRESULT WINAPI ExecMethod(BSTR, BSTR, LONG, void*, IWbemClassObjectQIN*, IWbemClassObjectQIN** out,
                              void** result) override
    {
        return Wbem_Unoffered("IWbemServices::ExecMethod", out, result);
    }
    HRESULT WINAPI ExecMethodAsync(BSTR, BSTR, LONG, void*, IWbemClassObjectQIN*, void*) override
    {
        return WBEM_S_NO_ERROR;
    }
};

// Holds no state; each ConnectServer makes a new WbemServices.
class WbemLocatorImp : public ComImp {
public:
    explicit WbemLocatorImp(void* wrapper) : ComImp("WbemLocatorImp", wrapper) {}
    HRESULT QueryInterface(const IID* riid, void** object);
    // Succeeds only when the resource contains root\cimv2, and leaves the output null on any
    // failure.
    HRESULT ConnectServer(BSTR networkResource, IWbemServicesQIN** services);
};

// Only the resource reaches the implementation. User, password, locale, security flags, authority
// and context are ignored.
class WbemLocator final : public ComWrapper<IWbemLocatorQIN, WbemLocatorImp> {
public:
    HRESULT WINAPI ConnectServer(BSTR networkResource, BSTR, BSTR, BSTR, LONG, BSTR, void*,
                                 IWbemServicesQIN** services) override
    {
        return mImp.ConnectServer(networkResource, services);
    }
};

// A new locator for the class table; null when memory ran out.
IUnknownQIN* Wbem_NewLocator();
