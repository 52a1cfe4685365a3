#include "dsound/stopList.h"

#include "dsound/buffer.h"
#include "dsound/device.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace {

struct Shared {
    std::mutex lock;
    bool slots[kDirectSoundBuses] = {};
    std::vector<DirectSoundBuffer8*> toStop;
    std::vector<DirectSoundBuffer8*> toRelease;
    // Buffers whose stops render threads took and have not yet carried out.
    std::vector<DirectSoundBuffer8*> inFlight;
    // Buffers whose stops Plays took to take their buses over, not yet
    // carried out.
    std::vector<DirectSoundBuffer8*> takenOver;
    std::condition_variable settled;
};

bool Contains(const std::vector<DirectSoundBuffer8*>& list, const DirectSoundBuffer8* buffer)
{
    return std::find(list.begin(), list.end(), buffer) != list.end();
}

// True when the buffer was there.
bool Remove(std::vector<DirectSoundBuffer8*>* list, const DirectSoundBuffer8* buffer)
{
    auto found = std::find(list->begin(), list->end(), buffer);
    if (found == list->end())
        return false;
    *found = list->back();
    list->pop_back();
    return true;
}

// Moves the entries of `device` from `from` to the end of `to`.
void MoveDevicesEntries(const DirectSound8Imp* device, std::vector<DirectSoundBuffer8*>* from,
                        std::vector<DirectSoundBuffer8*>* to)
{
    for (std::size_t i = 0; i < from->size();) {
        DirectSoundBuffer8* buffer = (*from)[i];
        if (buffer->GetImplementation().Device() != device) {
            ++i;
            continue;
        }
        to->push_back(buffer);
        (*from)[i] = from->back();
        from->pop_back();
    }
}

// Never destroyed: the render thread may still run while the process exits.
Shared& State()
{
    static Shared* shared = new Shared;
    return *shared;
}

// With the lock held.
int FreeSlot(const Shared& s)
{
    for (int slot = 0; slot < static_cast<int>(kDirectSoundBuses); ++slot)
        if (!s.slots[slot])
            return slot;
    return -1;
}

} // namespace

int StopList_ClaimSlot(DirectSoundBuffer8* own, DirectSoundBuffer8** stopping)
{
    Shared& s = State();
    std::unique_lock<std::mutex> guard(s.lock);
    *stopping = nullptr;
    // The wait closes no cycle. This Play holds one lock, its own buffer's,
    // and that buffer is not playing. Until a render pass has carried out
    // the stops it took, it takes only those buffers' locks, and each of
    // them plays until then; whoever holds a playing buffer's lock waits
    // for neither another buffer nor a pass. The pass deletes buffers,
    // which takes its device's list lock (held by the device-wide passes
    // while they lock buffers, this one perhaps), only once its stops are
    // carried out. So the wait ends as the pass gets through its stops.
    // `own` is never among them, for the same reason; were it, the pass
    // would wait for this Play, so this one would not wait. Bounding the
    // wait by a time would lose the sound of a game whose render thread a
    // busy machine keeps waiting.
    auto ownInFlight = [&] { return Contains(s.inFlight, own); };
    s.settled.wait(guard, [&] { return s.inFlight.empty() || FreeSlot(s) >= 0 || !s.toStop.empty() || ownInFlight(); });
    int slot = FreeSlot(s);
    if (slot >= 0) {
        s.slots[slot] = true;
        return slot;
    }
    if (!s.toStop.empty()) {
        // Taken as a pass takes its stops: the buffer plays, its playing
        // reference held, until the caller has carried the stop out.
        *stopping = s.toStop.back();
        s.toStop.pop_back();
        s.takenOver.push_back(*stopping);
    }
    return -1;
}

void StopList_GiveSlot(int slot)
{
    Shared& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (slot >= 0 && slot < static_cast<int>(kDirectSoundBuses))
        s.slots[slot] = false;
}

void StopList_Queue(DirectSoundBuffer8* buffer)
{
    Shared& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    // A taken stop's taker gets to the buffer after this (its lock, held
    // here, orders the two) and finds this stop asked for.
    if (Contains(s.toStop, buffer) || Contains(s.inFlight, buffer) || Contains(s.takenOver, buffer))
        return;
    s.toStop.push_back(buffer);
}

void StopList_Cancel(DirectSoundBuffer8* buffer)
{
    Shared& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    Remove(&s.toStop, buffer);
}

void StopList_StopCarriedOut(DirectSoundBuffer8* buffer, int slot)
{
    Shared& s = State();
    bool passStop = false;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        // The bus and the entries in one step: a Play woken here finds the
        // bus free, or no stop left to wait for.
        if (slot >= 0 && slot < static_cast<int>(kDirectSoundBuses))
            s.slots[slot] = false;
        Remove(&s.toStop, buffer);
        passStop = Remove(&s.inFlight, buffer);
        Remove(&s.takenOver, buffer);
    }
    if (passStop)
        s.settled.notify_all();
}

void StopList_QueueRelease(DirectSoundBuffer8* buffer)
{
    Shared& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.toRelease.push_back(buffer);
}

void StopList_Take(const DirectSound8Imp* device, std::vector<DirectSoundBuffer8*>* stops,
                   std::vector<DirectSoundBuffer8*>* releases)
{
    Shared& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    std::size_t before = stops->size();
    MoveDevicesEntries(device, &s.toStop, stops);
    s.inFlight.insert(s.inFlight.end(), stops->begin() + std::ptrdiff_t(before), stops->end());
    MoveDevicesEntries(device, &s.toRelease, releases);
}

bool StopList_Forget(const DirectSoundBuffer8* buffer)
{
    Shared& s = State();
    bool held = false;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        for (std::vector<DirectSoundBuffer8*>* list : {&s.toStop, &s.toRelease, &s.inFlight, &s.takenOver})
            while (Remove(list, buffer))
                held = true;
    }
    if (held)
        s.settled.notify_all();
    return held;
}

bool StopList_Holds(const DirectSoundBuffer8* buffer)
{
    Shared& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    for (const std::vector<DirectSoundBuffer8*>* list : {&s.toStop, &s.toRelease, &s.inFlight, &s.takenOver})
        if (Contains(*list, buffer))
            return true;
    return false;
}
