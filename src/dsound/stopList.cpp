#include "dsound/stopList.h"

#include "dsound/buffer.h"
#include "dsound/device.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

struct Shared {
    std::mutex lock;
    bool slots[kDirectSoundBuses] = {};
    std::vector<DirectSoundBuffer8*> toStop;
    std::vector<DirectSoundBuffer8*> toRelease;
    // Stops taken by render threads and not yet carried out.
    std::size_t inFlight = 0;
    std::condition_variable settled;
};

// A render thread takes its stops and carries them out in the same pass;
// only a machine that parks it in between makes a Play wait this long.
constexpr std::chrono::milliseconds kLongestStopInFlight{500};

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

} // namespace

int StopList_TakeSlot()
{
    Shared& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    for (int slot = 0; slot < static_cast<int>(kDirectSoundBuses); ++slot) {
        if (!s.slots[slot]) {
            s.slots[slot] = true;
            return slot;
        }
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

DirectSoundBuffer8* StopList_TakeAny()
{
    Shared& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.toStop.empty())
        return nullptr;
    DirectSoundBuffer8* buffer = s.toStop.back();
    s.toStop.pop_back();
    return buffer;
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
    s.inFlight += stops->size() - before;
    MoveDevicesEntries(device, &s.toRelease, releases);
}

void StopList_StopsCarriedOut(std::size_t count)
{
    if (count == 0)
        return;
    Shared& s = State();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.inFlight -= std::min(count, s.inFlight);
    }
    s.settled.notify_all();
}

bool StopList_WaitForStopsInFlight()
{
    Shared& s = State();
    std::unique_lock<std::mutex> guard(s.lock);
    if (s.inFlight == 0)
        return false;
    return s.settled.wait_for(guard, kLongestStopInFlight, [&s] { return s.inFlight == 0; });
}
