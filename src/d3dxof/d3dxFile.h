// The ID3DXFile family: the file object with its template registry, the
// enumeration object that loads one source into a tree of data objects,
// and the data objects. The IDirectXFile interfaces the game gets are
// built on them.
#pragma once

#include "common/comobject.h"
#include "d3dxof/xfileObjects.h"
#include "d3dxof/xfileTemplates.h"

class ID3DXFileEnumObjectQIN;
class ID3DXFileDataQIN;

// CreateEnumObject takes these as its options. DirectXFileImp::CreateEnumObject turns DXFILELOAD
// 0, 1 and 2 into 0, 2 and 3 here, so that path never produces FROMWFILE.
constexpr DWORD D3DXF_FILELOAD_FROMFILE = 0;
constexpr DWORD D3DXF_FILELOAD_FROMWFILE = 1;
constexpr DWORD D3DXF_FILELOAD_FROMRESOURCE = 2;
constexpr DWORD D3DXF_FILELOAD_FROMMEMORY = 3;

// Describes a memory source. The assertion fixes two 4-byte fields, a pointer and then a size, so
// it holds only where pointers and SIZE_T are 4 bytes. DXFILELOADMEMORY is asserted to the same
// size, which lets a memory source from the older interface pass through unchanged.
struct D3DXF_FILELOADMEMORY {
    LPCVOID lpMemory;
    SIZE_T dSize;
};
static_assert(sizeof(D3DXF_FILELOADMEMORY) == 8);

// COM-style interface. The protected non-virtual destructor stops callers from deleting through
// this pointer, so objects end through Release.
class ID3DXFileQIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI CreateEnumObject(LPCVOID source, DWORD options, ID3DXFileEnumObjectQIN** enumObject) = 0;
    virtual HRESULT WINAPI CreateSaveObject(LPCVOID target, DWORD options, DWORD format, void** saveObject) = 0;
    virtual HRESULT WINAPI RegisterTemplates(LPCVOID data, SIZE_T size) = 0;
    virtual HRESULT WINAPI RegisterEnumTemplates(ID3DXFileEnumObjectQIN* enumObject) = 0;

protected:
    ~ID3DXFileQIN() = default;
};

class ID3DXFileEnumObjectQIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI GetFile(ID3DXFileQIN** file) = 0;
    virtual HRESULT WINAPI GetChildren(SIZE_T* count) = 0;
    virtual HRESULT WINAPI GetChild(SIZE_T index, ID3DXFileDataQIN** data) = 0;
    virtual HRESULT WINAPI GetDataObjectById(const GUID* id, ID3DXFileDataQIN** data) = 0;
    virtual HRESULT WINAPI GetDataObjectByName(LPCSTR name, ID3DXFileDataQIN** data) = 0;

protected:
    ~ID3DXFileEnumObjectQIN() = default;
};

class ID3DXFileDataQIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI GetEnum(ID3DXFileEnumObjectQIN** enumObject) = 0;
    virtual HRESULT WINAPI GetName(LPSTR name, SIZE_T* size) = 0;
    virtual HRESULT WINAPI GetId(GUID* id) = 0;
    virtual HRESULT WINAPI Lock(SIZE_T* size, LPCVOID* data) = 0;
    virtual HRESULT WINAPI Unlock() = 0;
    virtual HRESULT WINAPI GetType(GUID* type) = 0;
    virtual BOOL WINAPI IsReference() = 0;
    virtual HRESULT WINAPI GetChildren(SIZE_T* count) = 0;
    virtual HRESULT WINAPI GetChild(SIZE_T index, ID3DXFileDataQIN** data) = 0;

protected:
    ~ID3DXFileDataQIN() = default;
};

class D3DXFileEnumObject;

// Holds the template registry of one file object. D3DXFile forwards its calls here, and Registry()
// lends the registry out by reference without taking any count.
class D3DXFileImp : public ComImp {
public:
    explicit D3DXFileImp(void* wrapper) : ComImp("D3DXFileImp", wrapper) {}

    HRESULT CreateEnumObject(LPCVOID source, DWORD options, ID3DXFileEnumObjectQIN** enumObject);
    HRESULT RegisterTemplates(LPCVOID data, SIZE_T size);
    HRESULT RegisterEnumTemplates(ID3DXFileEnumObjectQIN* enumObject);

    XFileTemplateRegistry& Registry() { return mRegistry; }

private:
    XFileTemplateRegistry mRegistry;
};

// Qin_DirectXFileCreate static_casts the result of Qin_D3DXFileCreate to this class, so that
// function has to create a D3DXFile.
class D3DXFile final : public ComWrapper<ID3DXFileQIN, D3DXFileImp> {
public:
    HRESULT WINAPI CreateEnumObject(LPCVOID source, DWORD options, ID3DXFileEnumObjectQIN** enumObject) override
    {
        return mImp.CreateEnumObject(source, options, enumObject);
    }
    HRESULT WINAPI CreateSaveObject(LPCVOID, DWORD, DWORD, void**) override { return S_OK; }
    HRESULT WINAPI RegisterTemplates(LPCVOID data, SIZE_T size) override { return mImp.RegisterTemplates(data, size); }
    HRESULT WINAPI RegisterEnumTemplates(ID3DXFileEnumObjectQIN* enumObject) override
    {
        return mImp.RegisterEnumTemplates(enumObject);
    }
};

// A node of the loaded tree that is also a COM object. Retain and Unretain route the tree's holds
// into the same count as the game's AddRef and Release, so a single count decides when the node
// goes.
class D3DXFileDataImp : public ComImp, public XFileObject {
public:
    explicit D3DXFileDataImp(void* wrapper) : ComImp("D3DXFileDataImp", wrapper) {}

    void Retain() override { ComImp::AddRef(); }
    std::uint32_t Unretain() override { return ComImp::Release(); }

    HRESULT GetEnum(ID3DXFileEnumObjectQIN** enumObject);
    HRESULT GetName(LPSTR name, SIZE_T* size);
    HRESULT GetId(GUID* id);
    HRESULT Lock(SIZE_T* size, LPCVOID* data);
    HRESULT GetType(GUID* type);
    HRESULT GetChildren(SIZE_T* count);
    HRESULT GetChild(SIZE_T index, ID3DXFileDataQIN** data);

    // The enumeration object that read it, while it lives (no reference).
    void SetEnum(D3DXFileEnumObject* enumObject) { mEnum = enumObject; }
    D3DXFileEnumObject* Enum() const { return mEnum; }
    // The wrapper pointer given at construction, viewed as the data interface so the node can be
    // handed out.
    ID3DXFileDataQIN* Interface() { return static_cast<ID3DXFileDataQIN*>(mWrapper); }

protected:
    void Destroy() override;

private:
    D3DXFileEnumObject* mEnum = nullptr;
};

// DirectXFileDataImp::GetData static_casts its ID3DXFileDataQIN to this class, so every data
// object given to the older interfaces must be one of these.
class D3DXFileData final : public ComWrapper<ID3DXFileDataQIN, D3DXFileDataImp> {
public:
    // The last release takes the object's subtree apart without recursion.
    ULONG WINAPI Release() override
    {
        ULONG left = mImp.ComImp::Release();
        // A release that leaves the count above zero only lowers it. Reaching zero passes the
        // implementation to the subtree teardown.
        if (left == 0)
            XFileObject_DestroyUnreferenced(&mImp);
        return left;
    }

    HRESULT WINAPI GetEnum(ID3DXFileEnumObjectQIN** enumObject) override { return mImp.GetEnum(enumObject); }
    HRESULT WINAPI GetName(LPSTR name, SIZE_T* size) override { return mImp.GetName(name, size); }
    HRESULT WINAPI GetId(GUID* id) override { return mImp.GetId(id); }
    HRESULT WINAPI Lock(SIZE_T* size, LPCVOID* data) override { return mImp.Lock(size, data); }
    HRESULT WINAPI Unlock() override { return S_OK; }
    HRESULT WINAPI GetType(GUID* type) override { return mImp.GetType(type); }
    // Every data object answers that it is not a reference. Unlock above likewise does no work and
    // succeeds.
    BOOL WINAPI IsReference() override { return FALSE_; }
    HRESULT WINAPI GetChildren(SIZE_T* count) override { return mImp.GetChildren(count); }
    HRESULT WINAPI GetChild(SIZE_T index, ID3DXFileDataQIN** data) override { return mImp.GetChild(index, data); }
};

// Loads one source and holds the resulting document. The private factory base supplies NewObject
// through the XFileObjectFactory hook while keeping that hook away from outside callers.
class D3DXFileEnumObjectImp : public ComImp, private XFileObjectFactory {
public:
    D3DXFileEnumObjectImp(void* wrapper, D3DXFile* file);
    ~D3DXFileEnumObjectImp() override;

    // Reads the whole source: a file through the game's file functions, or
    // a copy of a block of memory.
    HRESULT LoadFileFromDisk(const char* path);
    HRESULT LoadFileFromMemory(const void* data, SIZE_T size);

    HRESULT GetFile(ID3DXFileQIN** file);
    HRESULT GetChildren(SIZE_T* count);
    HRESULT GetChild(SIZE_T index, ID3DXFileDataQIN** data);
    HRESULT GetDataObjectById(const GUID* id, ID3DXFileDataQIN** data);
    HRESULT GetDataObjectByName(LPCSTR name, ID3DXFileDataQIN** data);

private:
    XFileObject* NewObject() override;
    // Takes the source bytes by value, so a caller can move its buffer in without a copy.
    HRESULT Load(std::vector<char> source, bool fromDisk);

    D3DXFile* mFile;
    XFileDocument mDocument;
};

// DirectXFileImp::CreateEnumObject static_casts what CreateEnumObject returns to this class, so
// that method has to produce one.
class D3DXFileEnumObject final : public ComWrapper<ID3DXFileEnumObjectQIN, D3DXFileEnumObjectImp> {
public:
    using ComWrapper::ComWrapper;

    HRESULT WINAPI GetFile(ID3DXFileQIN** file) override { return mImp.GetFile(file); }
    HRESULT WINAPI GetChildren(SIZE_T* count) override { return mImp.GetChildren(count); }
    HRESULT WINAPI GetChild(SIZE_T index, ID3DXFileDataQIN** data) override { return mImp.GetChild(index, data); }
    HRESULT WINAPI GetDataObjectById(const GUID* id, ID3DXFileDataQIN** data) override
    {
        return mImp.GetDataObjectById(id, data);
    }
    HRESULT WINAPI GetDataObjectByName(LPCSTR name, ID3DXFileDataQIN** data) override
    {
        return mImp.GetDataObjectByName(name, data);
    }
};

// A new file object with an empty registry (d3dx9's D3DXFileCreate).
HRESULT WINAPI Qin_D3DXFileCreate(ID3DXFileQIN** file);
