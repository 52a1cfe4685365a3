/*
 * Implements the IDirectXFile wrappers over the ID3DXFile objects. Each call forwards to the
 * wrapped object and passes any failure through Qin_Int_D3DXErrorToDXFileError, so the game sees
 * DXFILEERR codes wherever a mapping exists. Every data object found by index, id or name comes
 * back through HandOut as a newly made DirectXFileData. Repeated lookups of one object therefore
 * give separate wrappers. The enum and data wrappers each keep a cursor for the one-by-one GetNext
 * calls, and it moves only when a hand-out succeeds.
 */
#include "d3dxof/directXFile.h"

#include "common/guids.h"
#include "common/logging.h"
#include "common/winerror.h"

namespace {

struct ErrorPair {
    HRESULT d3dx;
    HRESULT dxfile;
};

// Searched front to back; there are 19 rows. E_OUTOFMEMORY is the one general code on the left
// side, so D3DX allocation failures surface as DXFILEERR_BADALLOC.
constexpr ErrorPair kErrors[] = {
    {D3DXFERR_BADOBJECT, DXFILEERR_BADOBJECT},
    {D3DXFERR_BADVALUE, DXFILEERR_BADVALUE},
    {D3DXFERR_BADTYPE, DXFILEERR_BADTYPE},
    {D3DXFERR_NOTFOUND, DXFILEERR_NOTFOUND},
    {D3DXFERR_NOTDONEYET, DXFILEERR_NOTDONEYET},
    {D3DXFERR_FILENOTFOUND, DXFILEERR_FILENOTFOUND},
    {D3DXFERR_RESOURCENOTFOUND, DXFILEERR_RESOURCENOTFOUND},
    {D3DXFERR_BADRESOURCE, DXFILEERR_BADRESOURCE},
    {D3DXFERR_BADFILETYPE, DXFILEERR_BADFILETYPE},
    {D3DXFERR_BADFILEVERSION, DXFILEERR_BADFILEVERSION},
    {D3DXFERR_BADFILEFLOATSIZE, DXFILEERR_BADFILEFLOATSIZE},
    {D3DXFERR_BADFILE, DXFILEERR_BADFILE},
    {D3DXFERR_PARSEERROR, DXFILEERR_PARSEERROR},
    {D3DXFERR_BADARRAYSIZE, DXFILEERR_BADARRAYSIZE},
    {D3DXFERR_BADDATAREFERENCE, DXFILEERR_BADDATAREFERENCE},
    {D3DXFERR_NOMOREOBJECTS, DXFILEERR_NOMOREOBJECTS},
    {D3DXFERR_NOMOREDATA, DXFILEERR_NOMOREDATA},
    {D3DXFERR_BADCACHEFILE, DXFILEERR_BADCACHEFILE},
    {E_OUTOFMEMORY, DXFILEERR_BADALLOC},
};

// What a lookup in the tree found, handed out: its failure mapped, else a
// new wrapper with one reference over the object.
template <typename Interface>
HRESULT HandOut(HRESULT found, ID3DXFileDataQIN* object, Interface** out)
{
    // On failure *out keeps its old value and the object is not touched.
    if (found != S_OK)
        return Qin_Int_D3DXErrorToDXFileError(found);
    // Interface may be IDirectXFileDataQIN or IDirectXFileObjectQIN, since DirectXFileData
    // converts to either; this is why GetNextDataObject and GetNextObject can share the helper.
    // The wrapper's constructor takes its own reference on object.
    DirectXFileData* wrapper = new DirectXFileData(object);
    if (!wrapper)
        return DXFILEERR_BADALLOC;
    *out = wrapper;
    return S_OK;
}

} // namespace

HRESULT Qin_Int_D3DXErrorToDXFileError(HRESULT result)
{
    // Only S_OK goes straight through. Any other code, success codes included, is looked up in the
    // table; a code not found is logged and returned unchanged, so a caller can still see a
    // D3DXFERR value.
    if (result == S_OK)
        return S_OK;
    for (const ErrorPair& pair : kErrors)
        if (pair.d3dx == result)
            return pair.dxfile;
    Qin_Log(QIN_LOG_WARNING, "Unknown D3DXFERR: 0x%x", static_cast<unsigned>(result));
    return result;
}

HRESULT WINAPI Qin_DirectXFileCreate(IDirectXFileQIN** directXFile)
{
    // A null out pointer is refused. Otherwise *directXFile is cleared first, so every later
    // failure leaves it null.
    if (!directXFile)
        return DXFILEERR_BADVALUE;
    *directXFile = nullptr;
    ID3DXFileQIN* file = nullptr;
    // Any failure to create the D3DX file is reported as DXFILEERR_BADALLOC, whatever the real
    // code was.
    if (Qin_D3DXFileCreate(&file) != S_OK)
        return DXFILEERR_BADALLOC;
    // The new DirectXFile takes over this reference, and its destructor releases it. If the
    // DirectXFile cannot be made, the reference is dropped here instead.
    DirectXFile* made = new DirectXFile(static_cast<D3DXFile*>(file));
    if (!made) {
        file->Release();
        return DXFILEERR_BADALLOC;
    }
    *directXFile = made;
    return S_OK;
}

HRESULT DirectXFileImp::CreateEnumObject(LPVOID source, DWORD options, IDirectXFileEnumObjectQIN** enumObject)
{
    if (!enumObject)
        return DXFILEERR_BADVALUE;
    *enumObject = nullptr;
    // Refusing anything above DXFILELOAD_FROMMEMORY (2) first keeps kTranslated[options] within
    // its three entries.
    if (options > DXFILELOAD_FROMMEMORY) {
        Qin_Log(QIN_LOG_WARNING, "CreateEnumObject() with load options 0x%x", static_cast<unsigned>(options));
        return DXFILEERR_BADVALUE;
    }
    // Indexed by the old option, for example DXFILELOAD_FROMMEMORY (2) becomes
    // D3DXF_FILELOAD_FROMMEMORY (3). source passes unchanged; for memory sources this works
    // because both memory structs are asserted to 8 bytes with the pointer first.
    static constexpr DWORD kTranslated[] = {D3DXF_FILELOAD_FROMFILE, D3DXF_FILELOAD_FROMRESOURCE,
                                            D3DXF_FILELOAD_FROMMEMORY};
    ID3DXFileEnumObjectQIN* loaded = nullptr;
    HRESULT result = mFile->CreateEnumObject(source, kTranslated[options], &loaded);
    if (result != S_OK)
        return Qin_Int_D3DXErrorToDXFileError(result);
    // The wrapper takes over loaded's reference, and its destructor releases it.
    DirectXFileEnumObject* made = new DirectXFileEnumObject(static_cast<D3DXFileEnumObject*>(loaded));
    if (!made) {
        loaded->Release();
        return DXFILEERR_BADALLOC;
    }
    *enumObject = made;
    return S_OK;
}

HRESULT DirectXFileImp::RegisterTemplates(LPVOID data, DWORD size)
{
    // size widens from DWORD to SIZE_T on the way down.
    return Qin_Int_D3DXErrorToDXFileError(mFile->RegisterTemplates(data, size));
}

HRESULT DirectXFileEnumObjectImp::GetNextDataObject(IDirectXFileDataQIN** data)
{
    if (!data)
        return DXFILEERR_BADVALUE;
    // mNextIndex starts at 0. The first call asks for child 0 and, on success, leaves the cursor
    // at 1. Past the last child GetChild fails, that failure is mapped and the cursor stays put,
    // so further calls keep failing the same way.
    ID3DXFileDataQIN* child = nullptr;
    HRESULT found = mEnum->GetChild(mNextIndex, &child);
    HRESULT result = HandOut(found, child, data);
    if (result == S_OK)
        ++mNextIndex;
    return result;
}

HRESULT DirectXFileEnumObjectImp::GetDataObjectById(const GUID* id, IDirectXFileDataQIN** data)
{
    if (!data)
        return DXFILEERR_BADVALUE;
    ID3DXFileDataQIN* object = nullptr;
    // Lookups by id or name leave the cursor alone.
    HRESULT found = mEnum->GetDataObjectById(id, &object);
    return HandOut(found, object, data);
}

HRESULT DirectXFileEnumObjectImp::GetDataObjectByName(LPCSTR name, IDirectXFileDataQIN** data)
{
    if (!data)
        return DXFILEERR_BADVALUE;
    ID3DXFileDataQIN* object = nullptr;
    HRESULT found = mEnum->GetDataObjectByName(name, &object);
    return HandOut(found, object, data);
}

DirectXFileDataImp::DirectXFileDataImp(void* wrapper, ID3DXFileDataQIN* data)
    : ComImp("DirectXFileDataImp", wrapper), mData(data)
{
    // mData must be non-null. This is the reference the destructor releases.
    mData->AddRef();
}

HRESULT DirectXFileDataImp::QueryInterface(const IID* riid, void** object)
{
    // Reference and binary interfaces are refused explicitly, with a warning, before the general
    // path is tried.
    if (object && riid && (*riid == IID_IDirectXFileDataReference || *riid == IID_IDirectXFileBinary)) {
        *object = nullptr;
        Qin_Log(QIN_LOG_WARNING, "DirectXFileDataImp::QueryInterface() asked for %s, returning E_NOINTERFACE",
                *riid == IID_IDirectXFileBinary ? "IID_IDirectXFileBinary" : "IID_IDirectXFileDataReference");
        return E_NOINTERFACE;
    }
    // Both IIDs give the same pointer, because IDirectXFileDataQIN derives only from
    // IDirectXFileObjectQIN. The AddRef is the caller's reference.
    if (object && riid && (*riid == IID_IDirectXFileData || *riid == IID_IDirectXFileObject)) {
        AddRef();
        *object = mWrapper;
        return S_OK;
    }
    HRESULT result = ComImp::QueryInterface(riid, object);
    // Only failed requests with non-null arguments are logged, with the GUID in readable form.
    if (result != S_OK && object && riid) {
        char text[kGuidDescriptionSize];
        Qin_Log(QIN_LOG_ERROR, "DirectXFileDataImp::QueryInterface called with iid = %s",
                Qin_GUID_Describe(riid, text));
    }
    return result;
}

HRESULT DirectXFileDataImp::GetName(LPSTR name, DWORD* size)
{
    if (!size)
        return DXFILEERR_BADVALUE;
    SIZE_T needed = 0;
    // The call without a buffer fills needed, and both branches below depend on it. For example, a
    // need of 6 with *size 4 fails without copying, while with *size 8 the name is copied.
    mData->GetName(nullptr, &needed);
    if (!name) {
        *size = needed;
        return S_OK;
    }
    if (*size < needed) {
        Qin_Log(QIN_LOG_WARNING, "GetName(): a buffer of %u bytes for a name of %u", static_cast<unsigned>(*size),
                static_cast<unsigned>(needed));
        return DXFILEERR_BADVALUE;
    }
    // A SIZE_T copy is needed because the D3DX call takes SIZE_T*. *size itself is not updated
    // after the copy.
    SIZE_T room = *size;
    return Qin_Int_D3DXErrorToDXFileError(mData->GetName(name, &room));
}

HRESULT DirectXFileDataImp::GetId(GUID* id)
{
    return Qin_Int_D3DXErrorToDXFileError(mData->GetId(id));
}

HRESULT DirectXFileDataImp::GetData(LPCSTR member, DWORD* size, void** data)
{
    if (!size || !data)
        return DXFILEERR_BADVALUE;
    const void* bytes = nullptr;
    std::uint32_t length = 0;
    // Reaches past the interface into the D3DXFileData implementation. Any MemberData failure
    // becomes DXFILEERR_BADVALUE, and const is dropped only to fit the void** out parameter.
    if (!static_cast<D3DXFileData*>(mData)->GetImplementation().MemberData(member, &bytes, &length))
        return DXFILEERR_BADVALUE;
    *size = length;
    *data = const_cast<void*>(bytes);
    return S_OK;
}

HRESULT DirectXFileDataImp::GetType(const GUID** type)
{
    if (!type)
        return DXFILEERR_BADVALUE;
    // The type lands in mTypeId so the returned pointer stays valid while this wrapper lives. Each
    // call rewrites it.
    HRESULT result = mData->GetType(&mTypeId);
    if (result != S_OK)
        return Qin_Int_D3DXErrorToDXFileError(result);
    *type = &mTypeId;
    return S_OK;
}

HRESULT DirectXFileDataImp::GetNextObject(IDirectXFileObjectQIN** child)
{
    if (!child)
        return DXFILEERR_BADVALUE;
    ID3DXFileDataQIN* next = nullptr;
    // Follows the same cursor rule as GetNextDataObject, but over this object's children.
    HRESULT found = mData->GetChild(mNextIndex, &next);
    HRESULT result = HandOut(found, next, child);
    if (result == S_OK)
        ++mNextIndex;
    return result;
}
