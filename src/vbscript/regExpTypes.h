// VBScript's regular-expression interfaces as 32-bit Windows code calls
// them: each one's methods in its published table order after IDispatch's,
// stdcall.
#pragma once

#include "common/comStubs.h"

// The second regular-expression interface. Its Multiline pair sits between Global and Execute, so
// Execute, Test and Replace each lie two slots further down than in IRegExpQIN. Callers reach
// every method by slot, so these declarations must stay in this order.
class IRegExp2QIN : public IDispatchQIN {
public:
    virtual HRESULT WINAPI get_Pattern(BSTR* pattern) = 0;
    virtual HRESULT WINAPI put_Pattern(BSTR pattern) = 0;
    virtual HRESULT WINAPI get_IgnoreCase(VARIANT_BOOL* ignoreCase) = 0;
    virtual HRESULT WINAPI put_IgnoreCase(VARIANT_BOOL ignoreCase) = 0;
    virtual HRESULT WINAPI get_Global(VARIANT_BOOL* global) = 0;
    virtual HRESULT WINAPI put_Global(VARIANT_BOOL global) = 0;
    virtual HRESULT WINAPI get_Multiline(VARIANT_BOOL* multiline) = 0;
    virtual HRESULT WINAPI put_Multiline(VARIANT_BOOL multiline) = 0;
    // Execute hands back its matches through the base dispatch type rather than as an
    // IMatchCollection2QIN.
    virtual HRESULT WINAPI Execute(BSTR source, IDispatchQIN** matches) = 0;
    virtual HRESULT WINAPI Test(BSTR source, VARIANT_BOOL* matched) = 0;
    // Unlike IRegExpQIN's Replace, the replacement arrives as a VARIANT passed by value.
    virtual HRESULT WINAPI Replace(BSTR source, VARIANT replacement, BSTR* result) = 0;

protected:
    // Protected, so code holding only this interface cannot delete the object through it.
    ~IRegExp2QIN() = default;
};

class IRegExpQIN : public IDispatchQIN {
public:
    virtual HRESULT WINAPI get_Pattern(BSTR* pattern) = 0;
    virtual HRESULT WINAPI put_Pattern(BSTR pattern) = 0;
    virtual HRESULT WINAPI get_IgnoreCase(VARIANT_BOOL* ignoreCase) = 0;
    virtual HRESULT WINAPI put_IgnoreCase(VARIANT_BOOL ignoreCase) = 0;
    virtual HRESULT WINAPI get_Global(VARIANT_BOOL* global) = 0;
    virtual HRESULT WINAPI put_Global(VARIANT_BOOL global) = 0;
    virtual HRESULT WINAPI Execute(BSTR source, IDispatchQIN** matches) = 0;
    virtual HRESULT WINAPI Test(BSTR source, VARIANT_BOOL* matched) = 0;
    virtual HRESULT WINAPI Replace(BSTR source, BSTR replacement, BSTR* result) = 0;

protected:
    ~IRegExpQIN() = default;
};

class IMatch2QIN : public IDispatchQIN {
public:
    virtual HRESULT WINAPI get_Value(BSTR* value) = 0;
    virtual HRESULT WINAPI get_FirstIndex(LONG* index) = 0;
    virtual HRESULT WINAPI get_Length(LONG* length) = 0;
    // SubMatches likewise comes back only as a dispatch pointer.
    virtual HRESULT WINAPI get_SubMatches(IDispatchQIN** subMatches) = 0;

protected:
    ~IMatch2QIN() = default;
};

class IMatchCollection2QIN : public IDispatchQIN {
public:
    // Item hands back each match as a dispatch pointer, while ISubMatchesQIN's Item fills a
    // VARIANT.
    virtual HRESULT WINAPI get_Item(LONG index, IDispatchQIN** match) = 0;
    virtual HRESULT WINAPI get_Count(LONG* count) = 0;
    // The double underscore comes from the _NewEnum property name; the enumerator comes back as
    // the base unknown type.
    virtual HRESULT WINAPI get__NewEnum(IUnknownQIN** enumerator) = 0;

protected:
    ~IMatchCollection2QIN() = default;
};

class ISubMatchesQIN : public IDispatchQIN {
public:
    virtual HRESULT WINAPI get_Item(LONG index, VARIANT* value) = 0;
    virtual HRESULT WINAPI get_Count(LONG* count) = 0;
    virtual HRESULT WINAPI get__NewEnum(IUnknownQIN** enumerator) = 0;

protected:
    ~ISubMatchesQIN() = default;
};
