// msdmo.dll: no media object exists, so every function that would hand one
// out (or a type, name or count of one) writes an empty answer first and
// refuses; a game that reads the output regardless finds null or 0.
#include "msdmo/msdmo.h"

#include "common/comStubs.h"

#include <cstring>

namespace {

// DMO_MEDIA_TYPE (AM_MEDIA_TYPE's layout) in 32-bit code.
constexpr size_t kMediaTypeBytes = 72;

void ClearMediaType(void* mediaType)
{
    if (mediaType)
        std::memset(mediaType, 0, kMediaTypeBytes);
}

} // namespace

HRESULT WINAPI Qin_DMORegister(LPCWSTR, const GUID*, const GUID*, DWORD, DWORD, const void*, DWORD, const void*)
{
    return S_OK;
}

HRESULT WINAPI Qin_DMOUnregister(const GUID*, const GUID*)
{
    return S_OK;
}

HRESULT WINAPI Qin_DMOEnum(const GUID*, DWORD, DWORD, const void*, DWORD, const void*, void** enumerator)
{
    return Com_Unoffered("DMOEnum (no media objects)", enumerator);
}

HRESULT WINAPI Qin_DMOGetTypes(const GUID*, ULONG, ULONG* inSupplied, void*, ULONG, ULONG* outSupplied, void*)
{
    return Com_Unoffered("DMOGetTypes (no media objects)", inSupplied, outSupplied);
}

HRESULT WINAPI Qin_DMOGetName(const GUID*, WCHAR* name)
{
    return Com_Unoffered("DMOGetName (no media objects)", name);
}

HRESULT WINAPI Qin_MoInitMediaType(void* mediaType, DWORD)
{
    ClearMediaType(mediaType);
    return Com_Unoffered("MoInitMediaType");
}

HRESULT WINAPI Qin_MoFreeMediaType(void*)
{
    // No type made here holds a format block.
    return S_OK;
}

HRESULT WINAPI Qin_MoCopyMediaType(void* destination, const void*)
{
    ClearMediaType(destination);
    return Com_Unoffered("MoCopyMediaType");
}

HRESULT WINAPI Qin_MoCreateMediaType(void** mediaType, DWORD)
{
    return Com_Unoffered("MoCreateMediaType", mediaType);
}

HRESULT WINAPI Qin_MoDeleteMediaType(void*)
{
    return S_OK;
}

HRESULT WINAPI Qin_MoDuplicateMediaType(void** destination, const void*)
{
    return Com_Unoffered("MoDuplicateMediaType", destination);
}
