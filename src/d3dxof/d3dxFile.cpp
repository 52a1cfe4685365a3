/*
 * Implements the .x file interfaces. A file object holds the template registry. CreateEnumObject
 * builds an enumeration object that reads its whole source (a path or a memory block) into an
 * XFileReader, checks the header, and has XFile_Load build its document, acting itself as the
 * factory for data objects. Each data object points back to its enumeration object, and the
 * enumeration's destructor clears that pointer, so objects still held keep working without it.
 * RegisterTemplates parses a block the same way but keeps only the templates.
 */
#include "d3dxof/d3dxFile.h"

#include "common/logging.h"
#include "common/runtimeAllocation.h"
#include "common/winerror.h"
#include "common/winfile.h"
#include "d3dxof/xfileReader.h"
#include "kernel32/files/filesystem.h"
#include "kernel32/threads/handles.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace {

// A file is read in blocks this large, not value by value.
constexpr DWORD kDiskBlock = 1 << 20;

GUID ToGuid(const XFileGuid& id)
{
    GUID guid;
    guid.Data1 = id.data1;
    guid.Data2 = id.data2;
    guid.Data3 = id.data3;
    // Data4's eight bytes are copied as a block; the three numeric fields are copied one by one.
    std::memcpy(guid.Data4, id.data4, sizeof guid.Data4);
    return guid;
}

XFileGuid FromGuid(const GUID& guid)
{
    XFileGuid id;
    id.data1 = guid.Data1;
    id.data2 = guid.Data2;
    id.data3 = guid.Data3;
    std::memcpy(id.data4, guid.Data4, sizeof id.data4);
    return id;
}

D3DXFileDataImp& ImpOf(XFileObject* object)
{
    // Both factories in this file make D3DXFileData and hand out its implementation, which is what
    // makes this downcast hold.
    return *static_cast<D3DXFileDataImp*>(object);
}

// An object of the tree, as its interface (no reference added), or the
// failure when there is none.
HRESULT Found(XFileObject* object, HRESULT missing, ID3DXFileDataQIN** data)
{
    // A null from the lookup becomes the caller's code: D3DXFERR_NOMOREOBJECTS for an index,
    // D3DXFERR_NOTFOUND for an id or name.
    if (!object)
        return missing;
    *data = ImpOf(object).Interface();
    return S_OK;
}

// The reader's copy of a source the game holds, as large as the game says:
// false when the runtime has no memory for it. It has room for the NUL the
// reader puts after the source, so that it is not copied again.
bool CopySource(const void* data, SIZE_T size, std::vector<char>* source)
{
    const char* bytes = static_cast<const char*>(data);
    // RuntimeAllocation_Try turns an allocation failure in the lambda into false.
    return RuntimeAllocation_Try([&] {
        source->reserve(std::size_t(size) + 1);
        source->assign(bytes, bytes + size);
    });
}

} // namespace

HRESULT WINAPI Qin_D3DXFileCreate(ID3DXFileQIN** file)
{
    if (!file)
        return E_POINTER;
    // Only a null out-parameter is refused; otherwise *file receives the new object.
    D3DXFile* made = new D3DXFile;
    if (!made) {
        *file = nullptr;
        return E_OUTOFMEMORY;
    }
    *file = made;
    return S_OK;
}

HRESULT D3DXFileImp::CreateEnumObject(LPCVOID source, DWORD options, ID3DXFileEnumObjectQIN** enumObject)
{
    if (!enumObject)
        return D3DXFERR_BADVALUE;
    *enumObject = nullptr;
    if (options != D3DXF_FILELOAD_FROMFILE && options != D3DXF_FILELOAD_FROMMEMORY) {
        Qin_Log(QIN_LOG_ERROR, "Unhandled way of object creation in D3DXFileImp::CreateEnumObject()! Add it.");
        return D3DXFERR_BADVALUE;
    }
    if (!source)
        return D3DXFERR_BADVALUE;
    // The enumeration object's constructor adds a reference to this file, which its destructor
    // releases.
    auto* made = new D3DXFileEnumObject(static_cast<D3DXFile*>(mWrapper));
    if (!made)
        return E_OUTOFMEMORY;
    HRESULT result;
    if (options == D3DXF_FILELOAD_FROMFILE) {
        result = made->GetImplementation().LoadFileFromDisk(static_cast<const char*>(source));
    } else {
        const auto* block = static_cast<const D3DXF_FILELOADMEMORY*>(source);
        // A null lpMemory is accepted only with a zero size.
        result = block->lpMemory || block->dSize == 0
                     ? made->GetImplementation().LoadFileFromMemory(block->lpMemory, block->dSize)
                     : D3DXFERR_BADVALUE;
    }
    if (result != S_OK) {
        // Release takes back the partly loaded object, and its destructor drops the file reference
        // taken above.
        made->Release();
        return result;
    }
    *enumObject = made;
    return S_OK;
}

// As the enumeration object would: loading the block registers the
// templates it holds (its data objects are read and let go), and whatever
// the load left is walked for more.
HRESULT D3DXFileImp::RegisterTemplates(LPCVOID data, SIZE_T size)
{
    // A null block with size 0 is accepted and reaches AnalyzeHeader empty.
    if (!data && size != 0)
        return D3DXFERR_BADVALUE;
    std::vector<char> source;
    if (!CopySource(data, size, &source)) {
        Qin_Log(QIN_LOG_ERROR, "RegisterTemplates: no memory for a copy of %u bytes", unsigned(size));
        return E_OUTOFMEMORY;
    }
    XFileReader reader(std::move(source));
    HRESULT result = reader.AnalyzeHeader();
    if (result != S_OK)
        return result;
    // Unlike D3DXFileEnumObjectImp::NewObject, this factory sets no enumeration object on what it
    // makes.
    struct Discarding : XFileObjectFactory {
        XFileObject* NewObject() override
        {
            D3DXFileData* made = new D3DXFileData;
            return made ? &made->GetImplementation() : nullptr;
        }
    } factory;
    XFileDocument document;
    // fromDisk is false, as for a memory source.
    result = XFile_Load(reader, mRegistry, factory, document, false);
    if (result != S_OK)
        return result;
    return XFile_RegisterEnumTemplates(reader, mRegistry);
}

// An enumeration object has read its whole source when it was made:
// nothing of it is left to register.
HRESULT D3DXFileImp::RegisterEnumTemplates(ID3DXFileEnumObjectQIN* enumObject)
{
    // Only a null argument is refused.
    return enumObject ? S_OK : D3DXFERR_BADVALUE;
}

D3DXFileEnumObjectImp::D3DXFileEnumObjectImp(void* wrapper, D3DXFile* file)
    : ComImp("D3DXFileEnumObjectImp", wrapper), mFile(file)
{
    mFile->AddRef();
}

D3DXFileEnumObjectImp::~D3DXFileEnumObjectImp()
{
    // Objects the game still holds outlive their enumeration object.
    std::unordered_set<XFileObject*> seen;
    std::vector<XFileObject*> pending;
    // An explicit stack replaces recursion, and the seen set keeps an object reached twice from
    // being visited again.
    for (std::size_t i = 0; i < mDocument.Count(); ++i)
        pending.push_back(mDocument.At(i));
    while (!pending.empty()) {
        XFileObject* object = pending.back();
        pending.pop_back();
        if (!seen.insert(object).second)
            continue;
        // Only a back-pointer to this enumeration is cleared, so a surviving object's GetEnum then
        // answers D3DXFERR_BADOBJECT.
        if (ImpOf(object).Enum() == static_cast<D3DXFileEnumObject*>(mWrapper))
            ImpOf(object).SetEnum(nullptr);
        for (std::size_t i = 0; i < object->ChildCount(); ++i)
            pending.push_back(object->Child(i));
    }
    // The document is cleared before the file is released.
    mDocument.Clear();
    mFile->Release();
}

XFileObject* D3DXFileEnumObjectImp::NewObject()
{
    D3DXFileData* made = new D3DXFileData;
    if (!made)
        return nullptr;
    made->GetImplementation().SetEnum(static_cast<D3DXFileEnumObject*>(mWrapper));
    return &made->GetImplementation();
}

HRESULT D3DXFileEnumObjectImp::LoadFileFromDisk(const char* path)
{
    HANDLE file = Qin_CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        Qin_Log(QIN_LOG_WARNING, ".x file '%s' not found", path);
        return D3DXFERR_FILENOTFOUND;
    }
    // Read in large blocks straight into the source, sized by the file
    // when it says its size; a file that grows meanwhile is read on.
    std::vector<char> source;
    DWORD high = 0;
    DWORD size = Qin_GetFileSize(file, &high);
    // A known size under 1 GiB allocates one byte more than the file. For a 1000-byte file, room
    // is 1001: the first read gets 1000, and the second asks for 1 and gets 0 without any growth.
    // Otherwise room starts at kDiskBlock.
    std::size_t room = size != INVALID_FILE_SIZE && high == 0 && size < 0x40000000u ? size + 1 : kDiskBlock;
    bool failed = false;
    bool noMemory = false;
    std::size_t filled = 0;
    for (;;) {
        // Full: grow by one more block before the next read.
        if (filled == room)
            room += kDiskBlock;
        if (!RuntimeAllocation_Try([&] { source.resize(room); })) {
            noMemory = true;
            break;
        }
        // No single read asks for more than kDiskBlock bytes.
        DWORD wanted = DWORD(std::min<std::size_t>(room - filled, kDiskBlock));
        DWORD got = 0;
        if (!Qin_ReadFile(file, source.data() + filled, wanted, &got, nullptr)) {
            failed = true;
            break;
        }
        if (got == 0)
            break;
        filled += got;
    }
    // The spare room is trimmed, and the handle is closed before any result is returned.
    source.resize(filled);
    Qin_CloseHandle(file);
    if (noMemory) {
        Qin_Log(QIN_LOG_ERROR, ".x file '%s' is larger than the memory there is for it", path);
        return E_OUTOFMEMORY;
    }
    if (failed) {
        Qin_Log(QIN_LOG_ERROR, ".x file '%s' could not be read to its end", path);
        return D3DXFERR_BADFILE;
    }
    // fromDisk true is passed on to XFile_Load.
    return Load(std::move(source), true);
}

HRESULT D3DXFileEnumObjectImp::LoadFileFromMemory(const void* data, SIZE_T size)
{
    std::vector<char> source;
    if (!CopySource(data, size, &source)) {
        Qin_Log(QIN_LOG_ERROR, "CreateEnumObject: no memory for a copy of %u bytes", unsigned(size));
        return E_OUTOFMEMORY;
    }
    return Load(std::move(source), false);
}

HRESULT D3DXFileEnumObjectImp::Load(std::vector<char> source, bool fromDisk)
{
    XFileReader reader(std::move(source));
    HRESULT result = reader.AnalyzeHeader();
    if (result != S_OK)
        return result;
    // Loading uses the file's registry, so templates registered there are known, and this object
    // is the factory.
    return XFile_Load(reader, mFile->GetImplementation().Registry(), *this, mDocument, fromDisk);
}

HRESULT D3DXFileEnumObjectImp::GetFile(ID3DXFileQIN** file)
{
    if (!file)
        return D3DXFERR_BADVALUE;
    // The caller receives its own reference to the file.
    mFile->AddRef();
    *file = mFile;
    return S_OK;
}

HRESULT D3DXFileEnumObjectImp::GetChildren(SIZE_T* count)
{
    if (!count)
        return D3DXFERR_BADVALUE;
    *count = SIZE_T(mDocument.Count());
    return S_OK;
}

HRESULT D3DXFileEnumObjectImp::GetChild(SIZE_T index, ID3DXFileDataQIN** data)
{
    if (!data)
        return D3DXFERR_BADVALUE;
    // No reference is added to the child handed out.
    return Found(mDocument.At(index), D3DXFERR_NOMOREOBJECTS, data);
}

HRESULT D3DXFileEnumObjectImp::GetDataObjectById(const GUID* id, ID3DXFileDataQIN** data)
{
    if (!data || !id)
        return D3DXFERR_BADVALUE;
    // The GUID is compared after conversion to the reader's form.
    return Found(mDocument.FindById(FromGuid(*id)), D3DXFERR_NOTFOUND, data);
}

HRESULT D3DXFileEnumObjectImp::GetDataObjectByName(LPCSTR name, ID3DXFileDataQIN** data)
{
    if (!data || !name)
        return D3DXFERR_BADVALUE;
    return Found(mDocument.FindByName(name), D3DXFERR_NOTFOUND, data);
}

void D3DXFileDataImp::Destroy()
{
    // Deletes the D3DXFileData wrapper through its own type.
    delete static_cast<D3DXFileData*>(mWrapper);
}

HRESULT D3DXFileDataImp::GetEnum(ID3DXFileEnumObjectQIN** enumObject)
{
    if (!enumObject)
        return D3DXFERR_BADVALUE;
    *enumObject = mEnum;
    return mEnum ? S_OK : D3DXFERR_BADOBJECT;
}

HRESULT D3DXFileDataImp::GetName(LPSTR name, SIZE_T* size)
{
    if (!size)
        return D3DXFERR_BADVALUE;
    // The needed size counts the terminator. For "Mesh", needed is 5.
    SIZE_T needed = SIZE_T(Name().size() + 1);
    if (!name) {
        *size = needed;
        return S_OK;
    }
    // A shorter buffer gets what fits, without the terminator.
    std::memcpy(name, Name().c_str(), *size < needed ? *size : needed);
    return S_OK;
}

HRESULT D3DXFileDataImp::GetId(GUID* id)
{
    if (!id)
        return D3DXFERR_BADVALUE;
    *id = HasId() ? ToGuid(Id()) : GUID{};
    return S_OK;
}

HRESULT D3DXFileDataImp::Lock(SIZE_T* size, LPCVOID* data)
{
    if (!size || !data)
        return D3DXFERR_BADVALUE;
    *data = Data();
    *size = Size();
    return S_OK;
}

HRESULT D3DXFileDataImp::GetType(GUID* type)
{
    if (!type)
        return D3DXFERR_BADVALUE;
    *type = ToGuid(Template().id);
    return S_OK;
}

HRESULT D3DXFileDataImp::GetChildren(SIZE_T* count)
{
    if (!count)
        return D3DXFERR_BADVALUE;
    *count = SIZE_T(ChildCount());
    return S_OK;
}

HRESULT D3DXFileDataImp::GetChild(SIZE_T index, ID3DXFileDataQIN** data)
{
    if (!data)
        return D3DXFERR_BADVALUE;
    // Children are indexed from 0; an index past the end gives D3DXFERR_NOMOREOBJECTS.
    return Found(Child(index), D3DXFERR_NOMOREOBJECTS, data);
}
