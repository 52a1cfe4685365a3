#include "dsound/stopList.h"

#include "dsound/buffer.h"
#include "dsound/device.h"

#include <algorithm>
#include <mutex>

namespace {

struct Shared {
    std::mutex lock;
    bool slots[kDirectSoundBuses] = {};
    std::vector<DirectSoundBuffer8*> toStop;
};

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

void StopList_Take(const DirectSound8Imp* device, std::vector<DirectSoundBuffer8*>* out)
{
    Shared& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    for (std::size_t i = 0; i < s.toStop.size();) {
        DirectSoundBuffer8* buffer = s.toStop[i];
        if (buffer->GetImplementation().Device() != device) {
            ++i;
            continue;
        }
        out->push_back(buffer);
        s.toStop[i] = s.toStop.back();
        s.toStop.pop_back();
    }
}
