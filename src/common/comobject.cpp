#include "common/comobject.h"

#include "common/guids.h"
#include "common/logging.h"
#include "common/MemoryAllocationDatabase.h"

namespace {

constexpr int kDestroyedCount = static_cast<int>(0xDEADBEEF);

struct ForeignUnknownTable {
    HRESULT(__attribute__((stdcall)) * QueryInterface)(void* self, const IID* riid, void** out);
    ULONG(__attribute__((stdcall)) * AddRef)(void* self);
    ULONG(__attribute__((stdcall)) * Release)(void* self);
};

const ForeignUnknownTable* TableOf(void* object)
{
    return *static_cast<const ForeignUnknownTable* const*>(object);
}

} // namespace

HRESULT Com_QueryInterface(void* object, const IID* riid, void** out)
{
    return TableOf(object)->QueryInterface(object, riid, out);
}

ULONG Com_AddRef(void* object)
{
    return TableOf(object)->AddRef(object);
}

ULONG Com_Release(void* object)
{
    return TableOf(object)->Release(object);
}

ComImp::ComImp(const char* className, void* wrapper) : IUnknownImp(className, wrapper)
{
    Qin_Log(QIN_LOG_TRACE, "Constructed COM object %p, ref count %d", wrapper, mRefCount);
    MemoryAllocationDatabase::Instance().COMCreate(this);
}

ComImp::~ComImp()
{
    Qin_Log(QIN_LOG_TRACE, "Destroying COM object %p (%s), ref count %d", mWrapper, mClassName, mRefCount);
    MemoryAllocationDatabase::Instance().COMDestroy(this);
    mRefCount = kDestroyedCount;
}

ULONG ComImp::AddRef()
{
    MemoryAllocationDatabase::Instance().COMAddRef(this);
    return static_cast<ULONG>(__atomic_add_fetch(&mRefCount, 1, __ATOMIC_ACQ_REL));
}

ULONG ComImp::Release()
{
    MemoryAllocationDatabase::Instance().COMRelease(this);
    return static_cast<ULONG>(__atomic_sub_fetch(&mRefCount, 1, __ATOMIC_ACQ_REL));
}

HRESULT ComImp::QueryInterface(const IID* riid, void** object)
{
    char text[kGuidTextLength + 2] = "0";
    if (riid)
        Qin_GUID_To_Text(riid, text);
    Qin_Log(QIN_LOG_ERROR, "QueryInterface( riid = %s ) not answered by COM object %p (%s), ref count %d", text,
            mWrapper, mClassName, mRefCount);
    if (object)
        *object = nullptr;
    return E_NOINTERFACE;
}
