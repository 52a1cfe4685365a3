/*
 * Implements the parts of the input-processor-profiles object that do more than return a constant:
 * the interface lookup, the current language, the language list and the factory. The wrapper's
 * other methods are inline in the header. QueryInterface answers ITfInputProcessorProfiles itself
 * and passes every other IID, and any null argument, on to ComImp.
 */
#include "msctf/inputProcessorProfiles.h"

#include "common/guids.h"
#include "common/logging.h"
#include "ole32/taskMemory.h"

HRESULT TfInputProcessorProfilesImp::QueryInterface(const IID* riid, void** object)
{
    if (!riid || !object || !(*riid == IID_ITfInputProcessorProfiles))
        return ComImp::QueryInterface(riid, object);
    Qin_Log(QIN_LOG_DEBUG, "getting TfInputProcessorProfiles interface");
    // The count goes up before the pointer is handed out, so the caller owns one reference and
    // must Release it.
    AddRef();
    *object = Wrapper();
    return S_OK;
}

HRESULT TfInputProcessorProfilesImp::GetCurrentLanguage(LANGID* language)
{
    if (!language)
        return E_INVALIDARG;
    *language = kTextServicesLanguage;
    return S_OK;
}

HRESULT TfInputProcessorProfilesImp::GetLanguageList(LANGID** languages, ULONG* count)
{
    if (!languages || !count)
        return E_INVALIDARG;
    auto* list = static_cast<LANGID*>(Qin_CoTaskMemAlloc(sizeof(LANGID)));
    // On failure neither output is written, so the caller's values stay as they were.
    if (!list)
        return E_OUTOFMEMORY;
    list[0] = kTextServicesLanguage;
    *languages = list;
    *count = 1;
    return S_OK;
}

IUnknownQIN* TextServices_NewInputProcessorProfiles()
{
    return new TfInputProcessorProfiles();
}
