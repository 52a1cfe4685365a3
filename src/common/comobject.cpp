/*
 * Forwards IUnknown calls to any COM object through the first three slots of its interface table,
 * and implements ComImp, which keeps IUnknownImp's reference counting but also reports each
 * creation, destruction, added reference and dropped reference to the memory allocation database.
 */
#include "common/comobject.h"

#include "common/MemoryAllocationDatabase.h"

namespace {

// The first three slots of every COM interface table, stdcall, with the object passed first.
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
    MemoryAllocationDatabase::Instance().COMCreate(this);
}

ComImp::~ComImp()
{
    MemoryAllocationDatabase::Instance().COMDestroy(this);
}

ULONG ComImp::AddRef()
{
    MemoryAllocationDatabase::Instance().COMAddRef(this);
    return IUnknownImp::AddRef();
}

ULONG ComImp::Release()
{
    MemoryAllocationDatabase::Instance().COMRelease(this);
    return IUnknownImp::Release();
}

bool ComImp::AddRefUnlessDying()
{
    int count = __atomic_load_n(&mRefCount, __ATOMIC_ACQUIRE);
    // A failed exchange reloads count with the current value. The loop ends on a success or once
    // it reads 0, so a dying object is never counted back up: 1 becomes 2 and gives true, 0 gives
    // false.
    while (count > 0) {
        if (__atomic_compare_exchange_n(&mRefCount, &count, count + 1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
            MemoryAllocationDatabase::Instance().COMAddRef(this);
            return true;
        }
    }
    return false;
}

bool ComImp::AnswerAmong(const IID* riid, void** object, std::initializer_list<const IID*> own)
{
    if (!object)
        return false;
    *object = nullptr;
    for (const IID* id : own) {
        if (riid && *riid == *id) {
            // ComImp::AddRef, so the database sees the reference handed out with the wrapper.
            AddRef();
            *object = Wrapper();
            return true;
        }
    }
    return false;
}

HRESULT ComImp::QueryInterface(const IID* riid, void** object)
{
    HRESULT result = IUnknownImp::QueryInterface(riid, object);
    // Only a successful query hands out a reference, so only S_OK is recorded as one.
    if (result == S_OK)
        MemoryAllocationDatabase::Instance().COMAddRef(this);
    return result;
}
