#include "common/handles.h"

#include "common/logging.h"
#include "host/thread.h"

#include <cassert>
#include <cstring>
#include <map>
#include <unordered_map>

struct HandleTableAccess {
    static std::atomic<LONG>& References(KernelObject& object) { return object.mReferences; }
    static const std::string*& Name(KernelObject& object) { return object.mName; }
    static void Retire(HandleTableLock& lock, KernelObject& object) { object.Retire(lock); }
    static bool DeleteAfterUnlock(const KernelObject& object) { return object.DeleteAfterUnlock(); }
};

namespace {

// Never torn down: threads keep using the table while the process exits.
std::mutex& sTableMutex = *new std::mutex;
std::unordered_map<DWORD, KernelObject*>& sHandles = *new std::unordered_map<DWORD, KernelObject*>(1024);
std::map<std::string, KernelObject*>& sNamedObjects = *new std::map<std::string, KernelObject*>;
DWORD sLastHandleValue = 1;
HANDLE (*sPseudoHandleResolver)(HANDLE) = nullptr;

const char* const kTypeNames[kHandleTypeCount] = {
    "none",         "file",          "thread",         "standard stream", "mutex",
    "event",        "file mapping",  "folder search",  "semaphore",       "waitable timer",
    "registry key", "process",
};

void Destroy(HandleTableLock& lock, KernelObject* object)
{
    HandleTableAccess::Retire(lock, *object);
    if (const std::string* name = HandleTableAccess::Name(*object))
        sNamedObjects.erase(*name);
    if (HandleTableAccess::DeleteAfterUnlock(*object))
        lock.DeferWork([object] { delete object; });
    else
        delete object;
}

} // namespace

// --- The lock ------------------------------------------------------------

HandleTableLock::HandleTableLock() : mLock(sTableMutex)
{
}

HandleTableLock::~HandleTableLock()
{
    Unlock();
}

void HandleTableLock::Unlock()
{
    if (!mLock.owns_lock())
        return;
    std::atomic<std::int32_t>* wakes[kDeferred];
    int count = mWakeCount;
    std::copy(mWakes, mWakes + count, wakes);
    mWakeCount = 0;
    std::vector<std::function<void()>> work;
    work.swap(mWork);
    mLock.unlock();
    for (int i = 0; i < count; ++i)
        host::WaitWord::WakeOne(*wakes[i]);
    for (auto& piece : work)
        piece();
}

void HandleTableLock::DeferWake(std::atomic<std::int32_t>* word)
{
    if (mWakeCount < kDeferred)
        mWakes[mWakeCount++] = word;
    else
        host::WaitWord::WakeOne(*word);
}

void HandleTableLock::FlushWakes()
{
    for (int i = 0; i < mWakeCount; ++i)
        host::WaitWord::WakeOne(*mWakes[i]);
    mWakeCount = 0;
}

void HandleTableLock::DeferWork(std::function<void()> work)
{
    mWork.push_back(std::move(work));
}

// --- Objects ---------------------------------------------------------------

const char* KernelObject::TypeName() const
{
    return mType < kHandleTypeCount ? kTypeNames[mType] : "unknown";
}

// --- Table access ------------------------------------------------------------

void Handle_SetPseudoHandleResolver(HANDLE (*resolver)(HANDLE handle))
{
    sPseudoHandleResolver = resolver;
}

KernelObject* Handle_Find(HandleTableLock&, HANDLE handle)
{
    if (sPseudoHandleResolver)
        handle = sPseudoHandleResolver(handle);
    auto found = sHandles.find(HandleValue(handle));
    return found == sHandles.end() ? nullptr : found->second;
}

HANDLE Handle_Insert(HandleTableLock&, KernelObject* object)
{
    DWORD value = ++sLastHandleValue;
    sHandles.emplace(value, object);
    HandleTableAccess::References(*object).fetch_add(1, std::memory_order_relaxed);
    return ToHandle(value);
}

HANDLE Handle_Create(KernelObject* object)
{
    HandleTableLock lock;
    return Handle_Insert(lock, object);
}

bool Handle_Close(HANDLE handle)
{
    HandleTableLock lock;
    auto found = sHandles.find(HandleValue(handle));
    if (found == sHandles.end())
        return false;
    KernelObject* object = found->second;
    sHandles.erase(found);
    Handle_Release(lock, object);
    return true;
}

bool Handle_Duplicate(HANDLE handle, HANDLE* duplicate)
{
    HandleTableLock lock;
    KernelObject* object = Handle_Find(lock, handle);
    if (!object)
        return false;
    *duplicate = Handle_Insert(lock, object);
    return true;
}

void Handle_AddReference(HandleTableLock&, KernelObject* object)
{
    HandleTableAccess::References(*object).fetch_add(1, std::memory_order_relaxed);
}

void Handle_AddHeldReference(KernelObject* object)
{
    HandleTableAccess::References(*object).fetch_add(1, std::memory_order_relaxed);
}

void Handle_Release(HandleTableLock& lock, KernelObject* object)
{
    std::atomic<LONG>& references = HandleTableAccess::References(*object);
    LONG before = references.fetch_sub(1, std::memory_order_acq_rel);
    assert(before > 0);
    if (before == 1)
        Destroy(lock, object);
}

void Handle_Release(KernelObject* object)
{
    // A reference that is not the last goes without the lock: the object
    // stays for the others. What looks like the last one is dropped with
    // the table locked, where no lookup (by value or by name) can take the
    // object up meanwhile; a lookup that came first has raised the count
    // again, and the object stays.
    std::atomic<LONG>& references = HandleTableAccess::References(*object);
    LONG count = references.load(std::memory_order_relaxed);
    while (count > 1) {
        if (references.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel, std::memory_order_relaxed))
            return;
    }
    HandleTableLock lock;
    Handle_Release(lock, object);
}

namespace {

// One process, one session: the "Local\" and "Global\" namespaces name
// the same objects, so every create and open looks the name up without
// its prefix.
const char* WithoutNamespace(const char* name)
{
    if (std::strncmp(name, "Local\\", 6) == 0)
        return name + 6;
    if (std::strncmp(name, "Global\\", 7) == 0)
        return name + 7;
    return name;
}

} // namespace

KernelObject* Handle_FindNamed(HandleTableLock&, const char* name)
{
    if (!name)
        return nullptr;
    auto found = sNamedObjects.find(WithoutNamespace(name));
    return found == sNamedObjects.end() ? nullptr : found->second;
}

bool Handle_SetName(HandleTableLock&, KernelObject* object, const char* name)
{
    const std::string*& current = HandleTableAccess::Name(*object);
    if (!name || current)
        return false;
    auto [entry, added] = sNamedObjects.emplace(WithoutNamespace(name), object);
    if (!added)
        return false;
    current = &entry->first;
    return true;
}
