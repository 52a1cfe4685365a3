/*
 * Keeps a mutex-guarded tally per Imp address, separate from the Imp's own count. COMCreate enters
 * an object at 1, COMAddRef and COMRelease step it up and down, and COMDestroy removes it only at
 * 0. Every inconsistent call is logged and otherwise ignored, so a tally never goes below 0 and an
 * address is never entered twice. Whatever is left at Report time is listed as leaked.
 */
#include "common/MemoryAllocationDatabase.h"

#include "common/IUnknownImp.h"
#include "common/logging.h"

MemoryAllocationDatabase& MemoryAllocationDatabase::Instance()
{
    // Allocated and never deleted, so the instance stays usable while other static objects are
    // being destroyed.
    static MemoryAllocationDatabase* instance = new MemoryAllocationDatabase;
    return *instance;
}

void MemoryAllocationDatabase::COMCreate(IUnknownImp* object)
{
    std::lock_guard<std::mutex> guard(mLock);
    if (mCounts.count(object)) {
        Qin_Log(QIN_LOG_ERROR, "MAD ERROR: Trying to create already existing COM object %p ('%s')'",
                static_cast<void*>(object), object->ClassName());
        return;
    }
    mCounts[object] = 1;
    // Remembers that anything was ever entered, so Report prints its all-clear line only in runs
    // that created COM objects.
    mEverRegistered = true;
}

void MemoryAllocationDatabase::COMAddRef(IUnknownImp* object)
{
    std::lock_guard<std::mutex> guard(mLock);
    auto found = mCounts.find(object);
    if (found == mCounts.end()) {
        Qin_Log(QIN_LOG_ERROR, "MAD ERROR: Trying to add reference (with info '%s') to COM object %p that doesn't exist!'",
                object->ClassName(), static_cast<void*>(object));
    } else if (found->second <= 0) {
        Qin_Log(QIN_LOG_ERROR, "MAD ERROR: Trying to add reference to a COM object %p with refcount = %d <= 0!'",
                static_cast<void*>(object), found->second);
    } else {
        ++found->second;
    }
}

void MemoryAllocationDatabase::COMRelease(IUnknownImp* object)
{
    std::lock_guard<std::mutex> guard(mLock);
    auto found = mCounts.find(object);
    if (found == mCounts.end()) {
        Qin_Log(QIN_LOG_ERROR, "MAD ERROR: Trying to release (with info '%s') COM object %p that doesn't exist!'",
                object->ClassName(), static_cast<void*>(object));
    } else if (found->second <= 0) {
        Qin_Log(QIN_LOG_ERROR, "MAD ERROR: Trying to release COM object %p with refcount = %d <= 0!'",
                static_cast<void*>(object), found->second);
    } else {
        --found->second;
    }
}

void MemoryAllocationDatabase::COMDestroy(IUnknownImp* object)
{
    std::lock_guard<std::mutex> guard(mLock);
    auto found = mCounts.find(object);
    if (found == mCounts.end()) {
        Qin_Log(QIN_LOG_ERROR, "MAD ERROR: Trying to destroy (with info '%s') COM object %p that doesn't exist!'",
                object->ClassName(), static_cast<void*>(object));
    } else if (found->second != 0) {
        Qin_Log(QIN_LOG_ERROR, "MAD ERROR: Trying to destroy COM object %p with refcount %d != 0!'",
                static_cast<void*>(object), found->second);
    } else {
        mCounts.erase(found);
    }
}

void MemoryAllocationDatabase::Report(int level)
{
    std::lock_guard<std::mutex> guard(mLock);
    if (!mCounts.empty()) {
        for (const auto& [object, count] : mCounts)
            Qin_Log(level, "MAD REPORT: Leaked COM object %p (ref count %d, info: '%s')",
                    static_cast<void*>(object), count, object->ClassName());
        // The total comes after the per-object lines; an empty database that was never used prints
        // nothing at all.
        Qin_Log(level, "MAD REPORT: Total leaked objects: %d", static_cast<int>(mCounts.size()));
    } else if (mEverRegistered) {
        Qin_Log(level, "MAD REPORT: no leaked COM objects remain in database.");
    }
}

void MADReport(int level)
{
    MemoryAllocationDatabase::Instance().Report(level);
}
