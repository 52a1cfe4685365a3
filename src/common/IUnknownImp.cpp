/*
 * Implements the shared reference count and the IUnknown lookup of the COM Imps. Counts change
 * through atomic read-modify-write steps that return the new value. Interface queries go through
 * one lookup, which a derived Imp widens with its own IIDs.
 */
#include "common/IUnknownImp.h"

#include "common/guids.h"
#include "common/logging.h"
#include "common/winerror.h"

#include <cstring>

namespace {

// Compares the two identifiers byte by byte.
bool SameId(const IID* a, const IID* b)
{
    return std::memcmp(a, b, sizeof(IID)) == 0;
}

} // namespace

IUnknownImp::IUnknownImp(const char* className, void* wrapper) : mClassName(className), mWrapper(wrapper)
{
    Qin_Log(QIN_LOG_TRACE, "Constructed COM object %p, ref count %d", wrapper, mRefCount);
}

IUnknownImp::~IUnknownImp()
{
    Qin_Log(QIN_LOG_TRACE, "Destroying COM object %p (%s), ref count %d", mWrapper, mClassName, RefCount());
    __atomic_store_n(&mRefCount, kComDestroyedCount, __ATOMIC_RELEASE);
}

ULONG IUnknownImp::AddRef()
{
    return static_cast<ULONG>(__atomic_add_fetch(&mRefCount, 1, __ATOMIC_ACQ_REL));
}

ULONG IUnknownImp::Release()
{
    return static_cast<ULONG>(__atomic_sub_fetch(&mRefCount, 1, __ATOMIC_ACQ_REL));
}

HRESULT IUnknownImp::QueryInterface(const IID* riid, void** object)
{
    return QueryInterfaceAmong(riid, object, {});
}

HRESULT IUnknownImp::QueryInterfaceAmong(const IID* riid, void** object, std::initializer_list<const IID*> answered)
{
    // The out pointer is nulled before the riid check, so a null riid or an unknown interface
    // leaves it null.
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!riid)
        return E_NOINTERFACE;
    bool known = SameId(riid, &IID_IUnknown);
    for (const IID* id : answered)
        known = known || SameId(riid, id);
    if (!known) {
        char text[kGuidDescriptionSize];
        Qin_Log(QIN_LOG_DEBUG, "QueryInterface( riid = %s ) not answered by COM object %p (%s)",
                Qin_GUID_Describe(riid, text), mWrapper, mClassName);
        return E_NOINTERFACE;
    }
    // The reference handed out is counted before the wrapper is returned, so the caller owes one
    // Release.
    AddRef();
    *object = mWrapper;
    return S_OK;
}
