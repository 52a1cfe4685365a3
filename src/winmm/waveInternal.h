// What the wave-input, wave-output and mixer files share: the tables of
// live handles, the wave-input device list, format checks, and the thread
// that hands a device's messages to the game.
#pragma once

#include "host/audio.h"
#include "winmm/winmm.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

// Objects behind winmm handles. A handle is the object's address; it is
// looked up here before use, and a lookup holds the object alive while the
// caller uses it, so a concurrent close cannot free it underneath.
template <typename T>
class LiveHandles {
public:
    void Add(const std::shared_ptr<T>& object)
    {
        std::lock_guard<std::mutex> guard(mLock);
        mObjects[object.get()] = object;
    }
    std::shared_ptr<T> Find(const void* handle) const
    {
        std::lock_guard<std::mutex> guard(mLock);
        auto found = mObjects.find(handle);
        return found == mObjects.end() ? nullptr : found->second;
    }
    bool Remove(const void* handle)
    {
        std::lock_guard<std::mutex> guard(mLock);
        return mObjects.erase(handle) != 0;
    }
    std::size_t Count() const
    {
        std::lock_guard<std::mutex> guard(mLock);
        return mObjects.size();
    }

private:
    mutable std::mutex mLock;
    std::unordered_map<const void*, std::shared_ptr<T>> mObjects;
};

// --- Wave-input devices ------------------------------------------------------------

// Rebuilds the list from the host's input devices; the count.
UINT WaveIn_RefreshDevices();
// Builds the list when no function has yet.
void WaveIn_EnsureDevices();
// A device id (an index, or WAVE_MAPPER for the default input) as the
// host's device; MMSYSERR_BADDEVICEID for any other.
MMRESULT WaveIn_HostDevice(UINT device, std::uint32_t* hostDevice);

// --- Formats --------------------------------------------------------------------------

// PCM, 1 or 2 channels, 8 or 16 bits, 1,000 to 192,000 Hz and a block
// alignment of channels x bytes: what the wave devices take.
bool Wave_IsPlayableFormat(const WAVEFORMATEX& format);
// The same format as the host describes it.
host::AudioFormat Wave_HostFormat(const WAVEFORMATEX& format);

// --- Messages to the game ------------------------------------------------------------

// A device's callback as the game chose it (a function, an event or none)
// and the emulated thread that delivers its buffer messages in order,
// holding no device lock. The thread holds the object until it ends, so a
// game may close the device from its own callback.
class WaveCallbacks : public std::enable_shared_from_this<WaveCallbacks> {
public:
    WaveCallbacks() = default;
    ~WaveCallbacks();
    WaveCallbacks(const WaveCallbacks&) = delete;
    WaveCallbacks& operator=(const WaveCallbacks&) = delete;

    // False when the thread cannot be started.
    bool Start(void* device, DWORD kind, DWORD_PTR callback, DWORD_PTR instance);
    // On the calling thread (open and close messages).
    void Send(UINT message, DWORD_PTR parameter);
    // On the device's thread, after everything queued before. Safe from the
    // host's audio threads: it only sets an event.
    void Queue(UINT message, DWORD_PTR parameter);
    // Returns once everything queued so far has been delivered (at once on
    // the device's own thread).
    void Drain();
    // Drains and ends the thread (from the thread itself: it ends once the
    // callback in progress returns).
    void Stop();

private:
    static DWORD WINAPI Run(LPVOID self);
    void Deliver(UINT message, DWORD_PTR parameter);

    void* mDevice = nullptr;
    DWORD mKind = 0;
    DWORD_PTR mCallback = 0;
    DWORD_PTR mInstance = 0;

    std::mutex mLock;
    std::deque<std::pair<UINT, DWORD_PTR>> mQueue;
    std::uint64_t mQueued = 0;
    std::uint64_t mDelivered = 0;
    bool mQuit = false;
    HANDLE mWake = nullptr;      // auto-reset: something to deliver, or quit
    HANDLE mDeliveredEvent = nullptr;
    HANDLE mThread = nullptr;
    std::atomic<DWORD> mThreadId{0};
};

// Header flags checks shared by the prepare, unprepare and add functions.
bool Wave_HeaderTooSmall(const WAVEHDR* header, UINT size);
// waveIn/waveOut Prepare and UnprepareHeader: the header is judged before
// the device, as Windows does.
MMRESULT Wave_PrepareHeader(bool deviceOpen, WAVEHDR* header, UINT size);
MMRESULT Wave_UnprepareHeader(bool deviceOpen, WAVEHDR* header, UINT size);
