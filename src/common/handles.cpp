#include "common/handles.h"

#include "common/logging.h"
#include "host/thread.h"

#include <cassert>
#include <cstring>
#include <map>
#include <memory>

struct HandleTableAccess {
    static std::atomic<LONG>& References(KernelObject& object) { return object.mReferences; }
    static const std::string*& Name(KernelObject& object) { return object.mName; }
    static void Retire(HandleTableLock& lock, KernelObject& object) { object.Retire(lock); }
    static bool DeleteAfterUnlock(const KernelObject& object) { return object.DeleteAfterUnlock(); }
};

namespace {

// Never torn down: threads keep using the table while the process exits.
std::mutex& sTableMutex = *new std::mutex;
std::map<std::string, KernelObject*>& sNamedObjects = *new std::map<std::string, KernelObject*>;
// Written with the lock held; read by lookups, which need no value past it.
std::atomic<DWORD> sLastHandleValue{1};
HANDLE (*sPseudoHandleResolver)(HANDLE) = nullptr;

const char* const kTypeNames[kHandleTypeCount] = {
    "none",         "file",          "thread",         "standard stream", "mutex",
    "event",        "file mapping",  "folder search",  "semaphore",       "waitable timer",
    "registry key", "process",
};

// --- Values to objects -------------------------------------------------------
//
// Every call that takes a handle looks its value up, so lookups take no
// lock: the values live in an open-addressed array of slots that only the
// table's holder changes. A slot goes from empty to a value with its
// object, and from there to closed; it is never used again until the
// holder copies the live slots into a new array. Values count up, so each
// lands in the slot after the previous one and a probe rarely walks.
//
// What a lookup read must stay readable until it is done: a lookup marks
// itself under way, and an object is deleted, or an array given back, only
// once every lookup under way at that moment has ended.

constexpr DWORD kEmptySlot = 0;
constexpr DWORD kClosedSlot = 1; // values start at 2

struct HandleSlot {
    std::atomic<DWORD> value{kEmptySlot};
    std::atomic<KernelObject*> object{nullptr};
};

struct SlotArray {
    explicit SlotArray(DWORD capacity) : mask(capacity - 1), slots(new HandleSlot[capacity]) {}
    const DWORD mask;
    const std::unique_ptr<HandleSlot[]> slots;
    // Slots that are not empty, and those of open values; the holder's.
    DWORD used = 0;
    DWORD open = 0;
};

constexpr DWORD kFirstCapacity = 1024;
std::atomic<SlotArray*> sSlots{new SlotArray(kFirstCapacity)};

// The slot of `value` in `array`, or null.
HandleSlot* FindSlot(SlotArray& array, DWORD value)
{
    if (value == kEmptySlot || value == kClosedSlot || value > sLastHandleValue.load(std::memory_order_relaxed))
        return nullptr;
    for (DWORD index = value;; ++index) {
        HandleSlot& slot = array.slots[index & array.mask];
        DWORD held = slot.value.load(std::memory_order_acquire);
        if (held == value)
            return &slot;
        if (held == kEmptySlot)
            return nullptr;
    }
}

// One per thread that looks values up without the lock, odd while a
// lookup is under way; handed on to a later thread once its thread ends.
struct LookupMark {
    std::atomic<std::uint32_t> sequence{0};
    std::atomic<bool> taken{true};
    LookupMark* next = nullptr;
};
std::atomic<LookupMark*> sLookupMarks{nullptr};
constinit thread_local LookupMark* tLookupMark = nullptr;
// Set once the thread's mark went back, as the thread ends: its lookups
// take the lock from then on.
constinit thread_local bool tLookupMarkGone = false;

struct LookupMarkReturn {
    LookupMark* mark = nullptr;
    ~LookupMarkReturn()
    {
        tLookupMarkGone = true;
        tLookupMark = nullptr;
        if (mark)
            mark->taken.store(false, std::memory_order_release);
    }
};
thread_local LookupMarkReturn tLookupMarkReturn;

LookupMark* TakeLookupMark()
{
    LookupMark* mark = nullptr;
    for (LookupMark* free = sLookupMarks.load(std::memory_order_acquire); free && !mark; free = free->next) {
        bool taken = false;
        if (free->taken.compare_exchange_strong(taken, true, std::memory_order_acquire))
            mark = free;
    }
    if (!mark) {
        mark = new LookupMark;
        mark->next = sLookupMarks.load(std::memory_order_relaxed);
        while (!sLookupMarks.compare_exchange_weak(mark->next, mark, std::memory_order_release,
                                                   std::memory_order_relaxed)) {
        }
    }
    tLookupMarkReturn.mark = mark;
    tLookupMark = mark;
    return mark;
}

// With the lock held, after a value closed or an array was replaced: waits
// until every lookup that may still read the old state has ended.
void WaitForLookupsUnderWay()
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    for (LookupMark* mark = sLookupMarks.load(std::memory_order_acquire); mark; mark = mark->next) {
        std::uint32_t seen = mark->sequence.load(std::memory_order_acquire);
        if (!(seen & 1))
            continue;
        while (mark->sequence.load(std::memory_order_acquire) == seen)
            host::Thread::Yield();
    }
}

// With the lock held: a new array for the open values, large enough that
// it fills slowly; the old one goes once no lookup reads it.
void Regrow()
{
    SlotArray* old = sSlots.load(std::memory_order_relaxed);
    DWORD capacity = kFirstCapacity;
    while (capacity < old->open * 4)
        capacity *= 2;
    SlotArray* array = new SlotArray(capacity);
    for (DWORD index = 0; index <= old->mask; ++index) {
        HandleSlot& slot = old->slots[index];
        DWORD value = slot.value.load(std::memory_order_relaxed);
        if (value == kEmptySlot || value == kClosedSlot)
            continue;
        HandleSlot* free = &array->slots[value & array->mask];
        for (DWORD next = value + 1; free->value.load(std::memory_order_relaxed) != kEmptySlot; ++next)
            free = &array->slots[next & array->mask];
        free->object.store(slot.object.load(std::memory_order_relaxed), std::memory_order_relaxed);
        free->value.store(value, std::memory_order_relaxed);
        ++array->used;
        ++array->open;
    }
    sSlots.store(array, std::memory_order_release);
    WaitForLookupsUnderWay();
    delete old;
}

// With the lock held.
void EnterValue(DWORD value, KernelObject* object)
{
    SlotArray* array = sSlots.load(std::memory_order_relaxed);
    if ((array->used + 1) * 2 > array->mask + 1) {
        Regrow();
        array = sSlots.load(std::memory_order_relaxed);
    }
    DWORD index = value;
    while (array->slots[index & array->mask].value.load(std::memory_order_relaxed) != kEmptySlot)
        ++index;
    HandleSlot& slot = array->slots[index & array->mask];
    slot.object.store(object, std::memory_order_relaxed);
    slot.value.store(value, std::memory_order_release);
    ++array->used;
    ++array->open;
}

// With the lock held: the object the value named, or null.
KernelObject* CloseValue(DWORD value)
{
    SlotArray* array = sSlots.load(std::memory_order_relaxed);
    HandleSlot* slot = FindSlot(*array, value);
    if (!slot)
        return nullptr;
    KernelObject* object = slot->object.load(std::memory_order_relaxed);
    slot->value.store(kClosedSlot, std::memory_order_release);
    --array->open;
    return object;
}

// Without the lock: the object of an open value with one more reference,
// or null. An object whose last reference is gone is not taken up again.
KernelObject* TakeUp(LookupMark& mark, DWORD value)
{
    std::uint32_t sequence = mark.sequence.load(std::memory_order_relaxed);
    mark.sequence.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    KernelObject* object = nullptr;
    if (HandleSlot* slot = FindSlot(*sSlots.load(std::memory_order_acquire), value)) {
        object = slot->object.load(std::memory_order_relaxed);
        std::atomic<LONG>& references = HandleTableAccess::References(*object);
        LONG count = references.load(std::memory_order_relaxed);
        do {
            if (count == 0) {
                object = nullptr;
                break;
            }
        } while (!references.compare_exchange_weak(count, count + 1, std::memory_order_acquire,
                                                   std::memory_order_relaxed));
    }
    mark.sequence.store(sequence + 2, std::memory_order_release);
    return object;
}

void Destroy(HandleTableLock& lock, KernelObject* object)
{
    HandleTableAccess::Retire(lock, *object);
    if (const std::string* name = HandleTableAccess::Name(*object))
        sNamedObjects.erase(*name);
    // A lookup that read the object before its last value closed may still
    // look at its count.
    WaitForLookupsUnderWay();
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
    HandleSlot* slot = FindSlot(*sSlots.load(std::memory_order_relaxed), HandleValue(handle));
    return slot ? slot->object.load(std::memory_order_relaxed) : nullptr;
}

KernelObject* Handle_TakeUp(HANDLE handle)
{
    LookupMark* mark = tLookupMark;
    if (!mark && !tLookupMarkGone)
        mark = TakeLookupMark();
    if (!mark) {
        HandleTableLock lock;
        KernelObject* object = Handle_Find(lock, handle);
        if (object)
            Handle_AddReference(lock, object);
        return object;
    }
    if (KernelObject* object = TakeUp(*mark, HandleValue(handle)))
        return object;
    // The pseudo-handles are never values of the table: asked only when
    // the value itself named nothing.
    HANDLE resolved = sPseudoHandleResolver ? sPseudoHandleResolver(handle) : handle;
    return resolved != handle ? TakeUp(*mark, HandleValue(resolved)) : nullptr;
}

HANDLE Handle_Insert(HandleTableLock&, KernelObject* object)
{
    DWORD value = sLastHandleValue.load(std::memory_order_relaxed) + 1;
    sLastHandleValue.store(value, std::memory_order_relaxed);
    HandleTableAccess::References(*object).fetch_add(1, std::memory_order_relaxed);
    EnterValue(value, object);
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
    KernelObject* object = CloseValue(HandleValue(handle));
    if (!object)
        return false;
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
    // the table locked, where no lookup by name can take the object up
    // meanwhile; a lookup by value can only if a value is still open, and
    // then it raised the count first, and the object stays.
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
