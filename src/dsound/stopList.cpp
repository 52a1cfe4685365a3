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
    std::condition_variable settled;
};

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
    // A render thread carries out the stops it took in the same pass, and
    // needs no lock a waiting Play holds but that Play's own buffer's:
    // when that buffer is among them (stopped meanwhile by a Play that took
    // its bus over), the pass would wait for this Play, so this one does
    // not wait. Otherwise the wait ends with the pass. Bounding it by a time
    // would lose the sound of a game whose render thread a busy machine
    // keeps waiting.
    auto ownInFlight = [&] { return std::find(s.inFlight.begin(), s.inFlight.end(), own) != s.inFlight.end(); };
    s.settled.wait(guard, [&] { return s.inFlight.empty() || FreeSlot(s) >= 0 || !s.toStop.empty() || ownInFlight(); });
    int slot = FreeSlot(s);
    if (slot >= 0) {
        s.slots[slot] = true;
        return slot;
    }
    if (!s.toStop.empty()) {
        *stopping = s.toStop.back();
        s.toStop.pop_back();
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
    if (std::find(s.toStop.begin(), s.toStop.end(), buffer) == s.toStop.end())
        s.toStop.push_back(buffer);
}

void StopList_Cancel(DirectSoundBuffer8* buffer)
{
    Shared& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    auto found = std::find(s.toStop.begin(), s.toStop.end(), buffer);
    if (found != s.toStop.end()) {
        *found = s.toStop.back();
        s.toStop.pop_back();
    }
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

void StopList_StopsCarriedOut(const std::vector<DirectSoundBuffer8*>& stops)
{
    if (stops.empty())
        return;
    Shared& s = State();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        for (DirectSoundBuffer8* buffer : stops) {
            auto found = std::find(s.inFlight.begin(), s.inFlight.end(), buffer);
            if (found != s.inFlight.end()) {
                *found = s.inFlight.back();
                s.inFlight.pop_back();
            }
        }
    }
    s.settled.notify_all();
}
