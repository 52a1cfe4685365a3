// Methods of the runtime's COM objects that offer nothing. A game that
// does not test the result reads what the method wrote, so every output
// gets a neutral value (null, 0, VARIANT_FALSE, VT_EMPTY) before the
// refusal, and the refusal is logged once per call.
#pragma once

#include "common/comobject.h"
#include "common/logging.h"

// Writes the neutral value to every given output and answers `result`.
template <class... Outputs>
HRESULT Com_UnofferedWith(HRESULT result, const char* method, Outputs*... outputs)
{
    Qin_Log(QIN_LOG_WARNING, "%s is not offered", method);
    ((outputs ? void(*outputs = Outputs{}) : void()), ...);
    return result;
}

template <class... Outputs>
HRESULT Com_Unoffered(const char* method, Outputs*... outputs)
{
    return Com_UnofferedWith(E_NOTIMPL, method, outputs...);
}

using DISPID = LONG;
constexpr DISPID DISPID_UNKNOWN = -1;

// IDispatch, as Windows code calls it.
class IDispatchQIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI GetTypeInfoCount(UINT* count) = 0;
    virtual HRESULT WINAPI GetTypeInfo(UINT index, LCID locale, void** typeInfo) = 0;
    virtual HRESULT WINAPI GetIDsOfNames(const IID* riid, LPOLESTR* names, UINT count, LCID locale,
                                         DISPID* ids) = 0;
    virtual HRESULT WINAPI Invoke(DISPID member, const IID* riid, LCID locale, WORD flags, void* parameters,
                                  VARIANT* result, void* exception, UINT* argumentError) = 0;

protected:
    ~IDispatchQIN() = default;
};

// The runtime's objects offer no automation: the four IDispatch methods
// of `Interface` refuse, their outputs written.
template <class Interface>
class ComNoDispatch : public Interface {
public:
    HRESULT WINAPI GetTypeInfoCount(UINT* count) override
    {
        return Com_Unoffered("IDispatch::GetTypeInfoCount", count);
    }
    HRESULT WINAPI GetTypeInfo(UINT, LCID, void** typeInfo) override
    {
        return Com_Unoffered("IDispatch::GetTypeInfo", typeInfo);
    }
    HRESULT WINAPI GetIDsOfNames(const IID*, LPOLESTR*, UINT count, LCID, DISPID* ids) override
    {
        if (ids) {
            for (UINT i = 0; i < count; ++i)
                ids[i] = DISPID_UNKNOWN;
        }
        return Com_Unoffered("IDispatch::GetIDsOfNames");
    }
    HRESULT WINAPI Invoke(DISPID, const IID*, LCID, WORD, void*, VARIANT* result, void*, UINT*) override
    {
        return Com_Unoffered("IDispatch::Invoke", result);
    }

protected:
    ~ComNoDispatch() = default;
};
