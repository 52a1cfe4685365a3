// The IDirectXFile interfaces d3dxof.dll hands the game: thin wrappers over
// the ID3DXFile family, with results in the DXFILEERR family and the older
// one-by-one enumeration (GetNextDataObject, GetNextObject) over indexed
// children. Each wrapper holds one reference on the object it wraps and
// releases it when it goes, so a data object lives while the tree or a
// wrapper of the game holds it.
#pragma once

#include "d3dxof/d3dxFile.h"

class IDirectXFileEnumObjectQIN;
class IDirectXFileObjectQIN;
class IDirectXFileDataQIN;

// The codes Qin_Int_D3DXErrorToDXFileError produces, one for each D3DXFERR in its table. In this
// code DXFILEERR_BADALLOC also stands for E_OUTOFMEMORY and for failed creation of a wrapper or
// file.
constexpr HRESULT DXFILEERR_BADOBJECT = static_cast<HRESULT>(0x88760352);
constexpr HRESULT DXFILEERR_BADVALUE = static_cast<HRESULT>(0x88760353);
constexpr HRESULT DXFILEERR_BADTYPE = static_cast<HRESULT>(0x88760354);
constexpr HRESULT DXFILEERR_BADALLOC = static_cast<HRESULT>(0x88760356);
constexpr HRESULT DXFILEERR_NOTFOUND = static_cast<HRESULT>(0x88760357);
constexpr HRESULT DXFILEERR_NOTDONEYET = static_cast<HRESULT>(0x88760358);
constexpr HRESULT DXFILEERR_FILENOTFOUND = static_cast<HRESULT>(0x88760359);
constexpr HRESULT DXFILEERR_RESOURCENOTFOUND = static_cast<HRESULT>(0x8876035A);
constexpr HRESULT DXFILEERR_BADRESOURCE = static_cast<HRESULT>(0x8876035C);
constexpr HRESULT DXFILEERR_BADFILETYPE = static_cast<HRESULT>(0x8876035D);
constexpr HRESULT DXFILEERR_BADFILEVERSION = static_cast<HRESULT>(0x8876035E);
constexpr HRESULT DXFILEERR_BADFILEFLOATSIZE = static_cast<HRESULT>(0x8876035F);
constexpr HRESULT DXFILEERR_BADFILE = static_cast<HRESULT>(0x88760361);
constexpr HRESULT DXFILEERR_PARSEERROR = static_cast<HRESULT>(0x88760362);
constexpr HRESULT DXFILEERR_BADARRAYSIZE = static_cast<HRESULT>(0x88760364);
constexpr HRESULT DXFILEERR_BADDATAREFERENCE = static_cast<HRESULT>(0x88760365);
constexpr HRESULT DXFILEERR_NOMOREOBJECTS = static_cast<HRESULT>(0x88760367);
constexpr HRESULT DXFILEERR_NOMOREDATA = static_cast<HRESULT>(0x8876036A);
constexpr HRESULT DXFILEERR_BADCACHEFILE = static_cast<HRESULT>(0x8876036B);

// These index kTranslated in DirectXFileImp::CreateEnumObject, which refuses anything above 2.
// Changing their values or order changes which D3DXF option each one maps to.
constexpr DWORD DXFILELOAD_FROMFILE = 0;
constexpr DWORD DXFILELOAD_FROMRESOURCE = 1;
constexpr DWORD DXFILELOAD_FROMMEMORY = 2;

// The D3DX side reads this as a D3DXF_FILELOADMEMORY. Both are asserted to 8 bytes, a pointer then
// a 4-byte size, which is why the source pointer can be passed on unchanged.
struct DXFILELOADMEMORY {
    LPVOID lpMemory;
    DWORD dSize;
};
static_assert(sizeof(DXFILELOADMEMORY) == 8);

// As on the D3DX interfaces, the protected non-virtual destructor keeps objects from being deleted
// through the interface; they end through Release.
class IDirectXFileQIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI CreateEnumObject(LPVOID source, DWORD options, IDirectXFileEnumObjectQIN** enumObject) = 0;
    virtual HRESULT WINAPI CreateSaveObject(LPCSTR fileName, DWORD format, void** saveObject) = 0;
    virtual HRESULT WINAPI RegisterTemplates(LPVOID data, DWORD size) = 0;

protected:
    ~IDirectXFileQIN() = default;
};

class IDirectXFileEnumObjectQIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI GetNextDataObject(IDirectXFileDataQIN** data) = 0;
    virtual HRESULT WINAPI GetDataObjectById(const GUID* id, IDirectXFileDataQIN** data) = 0;
    virtual HRESULT WINAPI GetDataObjectByName(LPCSTR name, IDirectXFileDataQIN** data) = 0;

protected:
    ~IDirectXFileEnumObjectQIN() = default;
};

// Base of the data interface. GetNextObject hands children out typed as this.
class IDirectXFileObjectQIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI GetName(LPSTR name, DWORD* size) = 0;
    virtual HRESULT WINAPI GetId(GUID* id) = 0;

protected:
    ~IDirectXFileObjectQIN() = default;
};

class IDirectXFileDataQIN : public IDirectXFileObjectQIN {
public:
    virtual HRESULT WINAPI GetData(LPCSTR member, DWORD* size, void** data) = 0;
    virtual HRESULT WINAPI GetType(const GUID** type) = 0;
    virtual HRESULT WINAPI GetNextObject(IDirectXFileObjectQIN** child) = 0;
    // Writing methods. DirectXFileData answers all three with DXFILEERR_BADOBJECT.
    virtual HRESULT WINAPI AddDataObject(IDirectXFileDataQIN* data) = 0;
    virtual HRESULT WINAPI AddDataReference(LPCSTR name, const GUID* id) = 0;
    virtual HRESULT WINAPI AddBinaryObject(LPCSTR name, const GUID* id, const GUID* type, LPCSTR mimeType,
                                           LPVOID data, DWORD size) = 0;

protected:
    ~IDirectXFileDataQIN() = default;
};

// A D3DXFERR result as the matching DXFILEERR; 0 stays 0.
HRESULT Qin_Int_D3DXErrorToDXFileError(HRESULT result);

// Owns one reference on mFile, handed over by Qin_DirectXFileCreate and dropped in the destructor.
// Every call goes through to that file object.
class DirectXFileImp : public ComImp {
public:
    DirectXFileImp(void* wrapper, D3DXFile* file) : ComImp("DirectXFileImp", wrapper), mFile(file) {}
    ~DirectXFileImp() override { mFile->Release(); }

    HRESULT CreateEnumObject(LPVOID source, DWORD options, IDirectXFileEnumObjectQIN** enumObject);
    HRESULT RegisterTemplates(LPVOID data, DWORD size);

private:
    D3DXFile* mFile;
};

class DirectXFile final : public ComWrapper<IDirectXFileQIN, DirectXFileImp> {
public:
    using ComWrapper::ComWrapper;

    HRESULT WINAPI CreateEnumObject(LPVOID source, DWORD options, IDirectXFileEnumObjectQIN** enumObject) override
    {
        return mImp.CreateEnumObject(source, options, enumObject);
    }
    // Returns DXFILEERR_BADOBJECT for every call and leaves saveObject unwritten.
    HRESULT WINAPI CreateSaveObject(LPCSTR, DWORD, void**) override { return DXFILEERR_BADOBJECT; }
    HRESULT WINAPI RegisterTemplates(LPVOID data, DWORD size) override { return mImp.RegisterTemplates(data, size); }
};

// Owns the reference on mEnum that CreateEnumObject handed over. The older interface has no child
// count, so the cursor walks the indexed children until GetChild fails.
class DirectXFileEnumObjectImp : public ComImp {
public:
    DirectXFileEnumObjectImp(void* wrapper, D3DXFileEnumObject* enumObject)
        : ComImp("DirectXFileEnumObjectImp", wrapper), mEnum(enumObject)
    {
    }
    ~DirectXFileEnumObjectImp() override { mEnum->Release(); }

    HRESULT GetNextDataObject(IDirectXFileDataQIN** data);
    HRESULT GetDataObjectById(const GUID* id, IDirectXFileDataQIN** data);
    HRESULT GetDataObjectByName(LPCSTR name, IDirectXFileDataQIN** data);

private:
    D3DXFileEnumObject* mEnum;
    // Index of the next top-level child that GetNextDataObject asks for. It moves only after a
    // successful hand-out, and id or name lookups never move it.
    DWORD mNextIndex = 0;
};

class DirectXFileEnumObject final : public ComWrapper<IDirectXFileEnumObjectQIN, DirectXFileEnumObjectImp> {
public:
    using ComWrapper::ComWrapper;

    HRESULT WINAPI GetNextDataObject(IDirectXFileDataQIN** data) override { return mImp.GetNextDataObject(data); }
    HRESULT WINAPI GetDataObjectById(const GUID* id, IDirectXFileDataQIN** data) override
    {
        return mImp.GetDataObjectById(id, data);
    }
    HRESULT WINAPI GetDataObjectByName(LPCSTR name, IDirectXFileDataQIN** data) override
    {
        return mImp.GetDataObjectByName(name, data);
    }
};

// One of these is made per hand-out, so several may wrap the same data object, each with its own
// reference, cursor and type copy.
class DirectXFileDataImp : public ComImp {
public:
    // Takes a reference on the data object.
    DirectXFileDataImp(void* wrapper, ID3DXFileDataQIN* data);
    ~DirectXFileDataImp() override { mData->Release(); }

    HRESULT QueryInterface(const IID* riid, void** object);
    HRESULT GetName(LPSTR name, DWORD* size);
    HRESULT GetId(GUID* id);
    HRESULT GetData(LPCSTR member, DWORD* size, void** data);
    HRESULT GetType(const GUID** type);
    HRESULT GetNextObject(IDirectXFileObjectQIN** child);

private:
    ID3DXFileDataQIN* mData;
    // Backing store for the pointer GetType returns; it lives as long as this wrapper.
    GUID mTypeId{};
    // Next child index for GetNextObject. It starts at 0 and moves only on success.
    DWORD mNextIndex = 0;
};

class DirectXFileData final : public ComWrapper<IDirectXFileDataQIN, DirectXFileDataImp> {
public:
    using ComWrapper::ComWrapper;

    HRESULT WINAPI GetName(LPSTR name, DWORD* size) override { return mImp.GetName(name, size); }
    HRESULT WINAPI GetId(GUID* id) override { return mImp.GetId(id); }
    HRESULT WINAPI GetData(LPCSTR member, DWORD* size, void** data) override
    {
        return mImp.GetData(member, size, data);
    }
    HRESULT WINAPI GetType(const GUID** type) override { return mImp.GetType(type); }
    HRESULT WINAPI GetNextObject(IDirectXFileObjectQIN** child) override { return mImp.GetNextObject(child); }
    HRESULT WINAPI AddDataObject(IDirectXFileDataQIN*) override { return DXFILEERR_BADOBJECT; }
    HRESULT WINAPI AddDataReference(LPCSTR, const GUID*) override { return DXFILEERR_BADOBJECT; }
    HRESULT WINAPI AddBinaryObject(LPCSTR, const GUID*, const GUID*, LPCSTR, LPVOID, DWORD) override
    {
        return DXFILEERR_BADOBJECT;
    }
};

// Made over a fresh D3DX file object with an empty registry. *directXFile is null after any
// failure that gets past the null check.
HRESULT WINAPI Qin_DirectXFileCreate(IDirectXFileQIN** directXFile);
