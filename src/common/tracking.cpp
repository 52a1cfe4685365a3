/*
 * Keeps a stack of tracking records for each thread that calls in, so nested traced calls can be
 * logged with indentation by depth. Slots in a fixed table are claimed by host thread identity,
 * and one mutex guards the whole table. Create pushes a record and may log the entry. Delete
 * unwinds to the matching record and may log the exit. When every slot is taken, slots whose
 * stacks are empty are compacted away and the search is retried once. Depth is found by scanning
 * for the first null entry, so each stack must stay contiguous from index 0.
 */
#include "common/tracking.h"

#include "common/logging.h"
#include "host/process.h"

#include <cassert>
#include <cstring>

namespace {

// Indexed by Qin_LocalTracking::set.
const char* const kSetNames[] = {"D3D9LOG", "D3DX9LOG", "DDRAWLOG"};

const char* SetName(int set)
{
    // Any set outside 0..2 prints "?" instead of reading past the array.
    return set >= 0 && set < 3 ? kSetNames[set] : "?";
}

} // namespace

// Counts the leading non-null entries. This is the depth because Create writes only at index
// Depth() and Delete nulls entries from the top down. A full stack stops at the bound, giving 255.
int Qin_TrackingManager::ThreadSlot::Depth() const
{
    int depth = 0;
    while (depth < TRACKING__MAX_OBJECTS_ON_STACK && stack[depth])
        ++depth;
    return depth;
}

Qin_TrackingManager::Qin_TrackingManager()
{
    // Fills 4*255+1 = 1021 spaces and then the terminator, so GetIndentString can return any run
    // of 1 to 1021 spaces as a suffix.
    std::memset(mIndentation, ' ', sizeof mIndentation - 1);
    mIndentation[sizeof mIndentation - 1] = '\0';
}

Qin_TrackingManager& Qin_TrackingManager::Instance()
{
    // Allocated once and never deleted, so the manager is never destroyed, even during static
    // destruction.
    static Qin_TrackingManager* instance = new Qin_TrackingManager;
    return *instance;
}

const char* Qin_TrackingManager::GetIndentString(int indent) const
{
    assert(indent >= 0);
    assert(indent <= TRACKING__MAX_OBJECTS_ON_STACK);
    size_t total = sizeof mIndentation - 1;
    // Returns the last 4*indent+1 spaces before the terminator. For indent 2 the pointer is base +
    // 1021 - 9, giving 9 spaces. Indent 0 gives a single space.
    return mIndentation + total - (4 * static_cast<size_t>(indent) + 1);
}

Qin_TrackingManager::ThreadSlot* Qin_TrackingManager::FindLocked(unsigned hostThread, bool create)
{
    // The first pass scans the table as it is. If the thread is not found and no slot is free, the
    // table is compacted and scanned once more.
    for (int pass = 0; pass < 2; ++pass) {
        for (ThreadSlot& slot : mSlots) {
            if (slot.hostThread == hostThread)
                return &slot;
            // Slots are claimed from the front and compaction keeps used slots packed there, so
            // the first free slot ends the search: the thread cannot appear beyond it.
            if (slot.hostThread == 0) {
                if (!create)
                    return nullptr;
                slot.hostThread = hostThread;
                return &slot;
            }
        }
        // Runs with mRegion held, as every caller of FindLocked holds it.
        ClearAllThreadsWithNoObjects();
    }
    if (!create)
        return nullptr;
    // Tracing is a diagnostic: a full table costs the trace, not the game.
    if (!mReportedFullTable) {
        // Reported only once for the lifetime of the manager. Later threads that find no slot go
        // untracked without further logging.
        mReportedFullTable = true;
        Qin_Log(QIN_LOG_ERROR, "ERROR: Number of concurrent threads reached TRACKING__MAX_THREADS_IN_SET! "
                               "Call tracking stops for further threads.");
    }
    return nullptr;
}

Qin_TrackingManager::ThreadSlot* Qin_TrackingManager::GetThread(unsigned hostThread, bool create)
{
    // The public entry takes the lock. FindLocked expects it to be held already.
    std::lock_guard<std::mutex> guard(mRegion);
    return FindLocked(hostThread, create);
}

void Qin_TrackingManager::ClearAllThreadsWithNoObjects()
{
    // Copies each slot that has a thread and a non-empty stack to the next position at the front,
    // then resets the rest. It takes no lock itself; in this file it runs only from FindLocked,
    // under mRegion.
    int used = 0;
    for (ThreadSlot& slot : mSlots) {
        if (slot.hostThread == 0 || slot.Depth() == 0)
            continue;
        // A slot already in its place is not copied onto itself.
        if (&mSlots[used] != &slot)
            mSlots[used] = slot;
        ++used;
    }
    // Resetting gives each freed slot thread 0 and an all-null stack, which Depth and the
    // free-slot test both rely on.
    for (int i = used; i < TRACKING__MAX_THREADS_IN_SET; ++i)
        mSlots[i] = ThreadSlot();
}

void Qin_TrackingManager::Create(const Qin_LocalTracking* record)
{
    std::lock_guard<std::mutex> guard(mRegion);
    // Passing create as true makes a thread's first traced call claim a slot.
    ThreadSlot* slot = FindLocked(host::CurrentThreadIdentity(), true);
    if (!slot)
        return;
    // The record goes at index Depth(). With two records already on the stack it lands at stack[2]
    // and logs with a 9-space indent.
    int position = slot->Depth();
    // On a full stack the record is not stored at all.
    if (position == TRACKING__MAX_OBJECTS_ON_STACK) {
        if (!mReportedDeepStack) {
            mReportedDeepStack = true;
            Qin_Log(QIN_LOG_ERROR, "ERROR: Number of recurrent calls in a thread reached "
                                   "TRACKING__MAX_OBJECTS_ON_STACK! Deeper calls are not tracked.");
        }
        return;
    }
    slot->stack[position] = record;
    // With the default deepestLoggedPosition of 0, only the outermost call of each thread is
    // logged.
    if (logEntries && position <= deepestLoggedPosition)
        Qin_Log(level, "%s:%s-> %s", SetName(record->set), GetIndentString(position), record->function);
}

void Qin_TrackingManager::Delete(const Qin_LocalTracking* record)
{
    std::lock_guard<std::mutex> guard(mRegion);
    unsigned self = host::CurrentThreadIdentity();
    // Passing create as false means a thread that has no slot is not given one on exit.
    ThreadSlot* slot = FindLocked(self, false);
    if (!slot) {
        Qin_Log(QIN_LOG_ERROR, "Thread 0x%x trying to exit from function '%s' it never entered!", self, record->function);
        return;
    }
    int depth = slot->Depth();
    if (depth == 0) {
        Qin_Log(QIN_LOG_ERROR, "Thread 0x%x trying to exit from function '%s' it never entered! (2)", self, record->function);
        return;
    }
    // Unwinds from the top of the stack. For a stack A, B, C, Delete(B) clears C and logs an
    // error, then clears B and logs its exit if enabled, at B's own position.
    for (int position = depth - 1; position >= 0; --position) {
        const Qin_LocalTracking* top = slot->stack[position];
        slot->stack[position] = nullptr;
        if (top == record) {
            if (logExits && position <= deepestLoggedPosition)
                Qin_Log(level, "%s:%s<- %s", SetName(record->set), GetIndentString(position), record->function);
            return;
        }
        Qin_Log(QIN_LOG_ERROR, "Removing object 0x%x ( tracking set %u, thread 0x%x ) from stack - game exited function '%s' on the stack below it!",
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(top)), static_cast<unsigned>(record->set), self, record->function);
    }
}

int Qin_TrackingManager::GetIndent()
{
    std::lock_guard<std::mutex> guard(mRegion);
    ThreadSlot* slot = FindLocked(host::CurrentThreadIdentity(), false);
    // A thread that has no slot reports depth 0.
    return slot ? slot->Depth() : 0;
}
