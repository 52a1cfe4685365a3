/*
 * Answers the error-object and type-library calls without keeping or loading anything. Creating
 * and both loads clear the out pointer, log a warning and return E_NOTIMPL. SetErrorInfo accepts
 * and drops its object, and GetErrorInfo reports S_FALSE with a null object. A null out pointer
 * gives E_INVALIDARG everywhere.
 */
#include "oleaut32/errorInfo.h"

#include "common/logging.h"

HRESULT WINAPI Qin_CreateErrorInfo(void** pperrinfo)
{
    if (!pperrinfo)
        return E_INVALIDARG;
    *pperrinfo = nullptr;
    Qin_Log(QIN_LOG_WARNING, "CreateErrorInfo() is not provided");
    return E_NOTIMPL;
}

HRESULT WINAPI Qin_SetErrorInfo(ULONG, void*)
{
    return S_OK;
}

HRESULT WINAPI Qin_GetErrorInfo(ULONG, void** pperrinfo)
{
    if (!pperrinfo)
        return E_INVALIDARG;
    *pperrinfo = nullptr;
    return S_FALSE; // no error object
}

HRESULT WINAPI Qin_LoadTypeLib(LPCOLESTR, void** pptlib)
{
    if (!pptlib)
        return E_INVALIDARG;
    *pptlib = nullptr;
    Qin_Log(QIN_LOG_WARNING, "LoadTypeLib() is not provided");
    return E_NOTIMPL;
}

HRESULT WINAPI Qin_LoadRegTypeLib(const GUID*, WORD, WORD, LCID, void** pptlib)
{
    if (!pptlib)
        return E_INVALIDARG;
    *pptlib = nullptr;
    Qin_Log(QIN_LOG_WARNING, "LoadRegTypeLib() is not provided");
    return E_NOTIMPL;
}
