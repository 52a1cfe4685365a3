// The process's handle table. Every kernel object the game holds a handle
// to (files, threads, events, mutexes, semaphores, timers, mappings,
// searches, registry keys) is a KernelObject here, and every function that takes a
// handle finds its object through one typed lookup:
//
//     ObjectRef<FileObject> file = Handle_Get<FileObject>(handle);
//     if (!file)
//         return FALSE_; // the type's error is set
//
// Handle values count up from 2 and are never reused; each holds one
// reference to its object, and the object goes with its last reference.
// Objects whose handle values the Windows interface fixes (windows, GDI
// objects, sockets) keep tables of their own built on the same lookup.
#pragma once

#include "common/currentThread.h"
#include "common/winerror.h"
#include "common/wintypes.h"

#include <atomic>
#include <concepts>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

enum Qin_HandleType : DWORD {
    HandleFile = 1,
    HandleThread = 2,
    HandleStdStream = 3,
    HandleMutex = 4,
    HandleEvent = 5,
    HandleFileMapping = 6,
    HandleFindFile = 7,
    HandleSemaphore = 8,
    HandleWaitableTimer = 9,
    HandleRegistryKey = 10,
    // The current process, as waits see its pseudo-handle; never in the table.
    HandleProcess = 11,
};
constexpr DWORD kHandleTypeCount = 12;

// The table's lock, which also guards the state of every object in it
// (signalled states, owners, waiter lists). Threads woken and objects freed
// while it is held are woken and freed once it is released, so that they
// neither run into it at once nor call back into a locked table.
class HandleTableLock {
public:
    HandleTableLock();
    ~HandleTableLock();
    HandleTableLock(const HandleTableLock&) = delete;
    HandleTableLock& operator=(const HandleTableLock&) = delete;

    void Unlock();
    void DeferWake(std::atomic<std::int32_t>* word);
    // Runs `work` once the table is unlocked.
    void DeferWork(std::function<void()> work);
    // Wakes what is pending now: before the holder sleeps on a condition.
    void FlushWakes();
    std::unique_lock<std::mutex>& Raw() { return mLock; }

private:
    static constexpr int kDeferred = 16;
    std::unique_lock<std::mutex> mLock;
    std::atomic<std::int32_t>* mWakes[kDeferred];
    int mWakeCount = 0;
    std::vector<std::function<void()>> mWork;
};

class WaitableObject;

class KernelObject {
public:
    virtual ~KernelObject() = default;
    KernelObject(const KernelObject&) = delete;
    KernelObject& operator=(const KernelObject&) = delete;

    Qin_HandleType Type() const { return mType; }
    // What logs call it ("event", "file"...).
    const char* TypeName() const;
    // The wait engine's view of the object; null for objects no thread can
    // wait on.
    virtual WaitableObject* AsWaitable() { return nullptr; }

protected:
    explicit KernelObject(Qin_HandleType type) : mType(type) {}
    // The last reference is going, the table locked: the object lets go of
    // what other tables hold of it (waiters, active timers, thread records).
    virtual void Retire(HandleTableLock&) {}
    // True when the object must be deleted only once the table is unlocked,
    // because its destructor calls back into the table.
    virtual bool DeleteAfterUnlock() const { return false; }

private:
    friend struct HandleTableAccess;
    Qin_HandleType mType;
    // Raised by lookups without the table's lock, never from zero; dropped
    // without it while others remain (see Handle_Release).
    std::atomic<LONG> mReferences{0};
    const std::string* mName = nullptr;
};

// --- Table access ----------------------------------------------------------

// The pseudo-handles a table lookup resolves: the core installs how the
// calling thread's pseudo-handle maps to its thread handle.
void Handle_SetPseudoHandleResolver(HANDLE (*resolver)(HANDLE handle));

// The object of any type behind a value, with the lock held; null when the
// value is no handle (nothing is set).
KernelObject* Handle_Find(HandleTableLock& lock, HANDLE handle);
// The object of any type behind a value, with one more reference, taken
// without the lock; null when the value is no handle (nothing is set).
KernelObject* Handle_TakeUp(HANDLE handle);
// A new handle value for the object, holding one reference of its own.
HANDLE Handle_Insert(HandleTableLock& lock, KernelObject* object);
HANDLE Handle_Create(KernelObject* object);
// Drops the value; the object goes with its last reference. False when the
// value is no handle.
bool Handle_Close(HANDLE handle);
// A new value for the object of `handle`; false when the value is no handle.
bool Handle_Duplicate(HANDLE handle, HANDLE* duplicate);
// References held other than by handle values.
void Handle_AddReference(HandleTableLock& lock, KernelObject* object);
// One more reference to an object the caller already holds one to; no
// lock is needed, as the object cannot go meanwhile.
void Handle_AddHeldReference(KernelObject* object);
void Handle_Release(HandleTableLock& lock, KernelObject* object);
// Drops a reference; only the last one takes the table's lock.
void Handle_Release(KernelObject* object);

// Names (exact bytes, a leading "Local\" or "Global\" left out): one
// object per name, and the name goes with it.
KernelObject* Handle_FindNamed(HandleTableLock& lock, const char* name);
bool Handle_SetName(HandleTableLock& lock, KernelObject* object, const char* name);

// --- Typed lookup ----------------------------------------------------------

// A type says which handle type it is (kHandleType), or which it accepts
// (Accepts), and may name the error a wrong value gives
// (kInvalidHandleError; ERROR_INVALID_HANDLE by default).
template <class T>
bool Handle_IsA(const KernelObject& object)
{
    if constexpr (requires { T::Accepts(Qin_HandleType{}); })
        return T::Accepts(object.Type());
    else
        return object.Type() == T::kHandleType;
}

template <class T>
constexpr DWORD Handle_InvalidError()
{
    if constexpr (requires { T::kInvalidHandleError; })
        return T::kInvalidHandleError;
    else
        return ERROR_INVALID_HANDLE;
}

// With the lock held: the T behind `handle`, or null with T's error set.
template <class T>
T* Handle_Lookup(HandleTableLock& lock, HANDLE handle)
{
    KernelObject* object = Handle_Find(lock, handle);
    if (!object || !Handle_IsA<T>(*object)) {
        CurrentThread_SetLastError(Handle_InvalidError<T>());
        return nullptr;
    }
    return static_cast<T*>(object);
}

// A counted reference: the object stays while the reference lives, even
// when every handle value of it is closed meanwhile.
template <class T>
class ObjectRef {
public:
    ObjectRef() = default;
    // Takes over a reference already counted.
    static ObjectRef Adopt(T* object)
    {
        ObjectRef ref;
        ref.mObject = object;
        return ref;
    }
    ObjectRef(const ObjectRef& other) : mObject(other.mObject)
    {
        if (mObject)
            Handle_AddHeldReference(mObject);
    }
    ObjectRef(ObjectRef&& other) noexcept : mObject(std::exchange(other.mObject, nullptr)) {}
    ObjectRef& operator=(ObjectRef other) noexcept
    {
        std::swap(mObject, other.mObject);
        return *this;
    }
    ~ObjectRef()
    {
        if (mObject)
            Handle_Release(mObject);
    }

    T* get() const { return mObject; }
    T* operator->() const { return mObject; }
    T& operator*() const { return *mObject; }
    explicit operator bool() const { return mObject != nullptr; }

private:
    T* mObject = nullptr;
};

// The T behind `handle`, held for use without the lock; empty with T's
// error set when the value is no such handle. Takes no lock: a handle
// closed meanwhile is found or not, and its object stays while held.
template <class T>
ObjectRef<T> Handle_Get(HANDLE handle)
{
    KernelObject* object = Handle_TakeUp(handle);
    if (!object || !Handle_IsA<T>(*object)) {
        if (object)
            Handle_Release(object);
        CurrentThread_SetLastError(Handle_InvalidError<T>());
        return {};
    }
    return ObjectRef<T>::Adopt(static_cast<T*>(object));
}

// Handle values as the table numbers them.
inline DWORD HandleValue(HANDLE handle)
{
    return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(handle));
}
inline HANDLE ToHandle(DWORD value)
{
    return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value));
}
