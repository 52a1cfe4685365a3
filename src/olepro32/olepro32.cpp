/*
 * Stands in for olepro32's property-frame, font and picture calls. Each one logs a warning naming
 * the call, nulls the output object pointer when one is given, and answers E_NOTIMPL.
 */
#include "olepro32/olepro32.h"

#include "common/logging.h"

namespace {

HRESULT NotProvided(const char* name, void** object)
{
    Qin_Log(QIN_LOG_WARNING, "%s() is not provided", name);
    // A null output pointer is allowed; the property frame passes nullptr because it has no single
    // output object.
    if (object)
        *object = nullptr;
    return E_NOTIMPL;
}

} // namespace

HRESULT WINAPI Qin_OleCreatePropertyFrame(void*, UINT, UINT, LPCOLESTR, ULONG, void**, ULONG, const CLSID*, LCID,
                                          DWORD, void*)
{
    return NotProvided("OleCreatePropertyFrame", nullptr);
}

HRESULT WINAPI Qin_OleCreateFontIndirect(void*, const IID*, void** ppvObj)
{
    return NotProvided("OleCreateFontIndirect", ppvObj);
}

HRESULT WINAPI Qin_OleCreatePictureIndirect(void*, const IID*, BOOL, void** ppvObj)
{
    return NotProvided("OleCreatePictureIndirect", ppvObj);
}

HRESULT WINAPI Qin_OleLoadPicture(void*, LONG, BOOL, const IID*, void** ppvObj)
{
    return NotProvided("OleLoadPicture", ppvObj);
}
