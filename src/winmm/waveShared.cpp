// The wave-input device list, the wave format check and the threads that
// deliver a device's messages to the game.
#include "winmm/waveInternal.h"

#include "common/logging.h"
#include "common/winsync.h"
#include "kernel32/threads/handles.h"
#include "kernel32/threads/synchronisationPrimitives.h"
#include "kernel32/threads/threads.h"

namespace {

// sDeviceListLock guards both sDeviceListBuilt and sInputDevices. Every function below takes it
// before it reads or rebuilds the list.
std::mutex sDeviceListLock;
bool sDeviceListBuilt = false;
// Holds the host ids of devices that have at least one input channel, in the order
// host::AudioDevices::List gives them. A wave-input device number is an index into this vector.
std::vector<std::uint32_t> sInputDevices;

// The caller must hold sDeviceListLock. The list is rebuilt from scratch, and a device that
// Describe fails on is left out. For example, three host devices of which one has no input
// channels give a count of 2.
UINT RefreshLocked()
{
    sInputDevices.clear();
    for (std::uint32_t device : host::AudioDevices::List()) {
        host::AudioDeviceInfo info;
        if (host::AudioDevices::Describe(device, &info) && info.inputChannels > 0)
            sInputDevices.push_back(device);
    }
    sDeviceListBuilt = true;
    return static_cast<UINT>(sInputDevices.size());
}

} // namespace

UINT WaveIn_RefreshDevices()
{
    std::lock_guard<std::mutex> guard(sDeviceListLock);
    return RefreshLocked();
}

// The list is built only on the first call. After that it stays as it is until
// WaveIn_RefreshDevices rebuilds it, so devices added later are not seen.
void WaveIn_EnsureDevices()
{
    std::lock_guard<std::mutex> guard(sDeviceListLock);
    if (!sDeviceListBuilt)
        RefreshLocked();
}

MMRESULT WaveIn_HostDevice(UINT device, std::uint32_t* hostDevice)
{
    std::lock_guard<std::mutex> guard(sDeviceListLock);
    if (!sDeviceListBuilt)
        RefreshLocked();
    // WAVE_MAPPER bypasses the list and uses the host's current default input. A 0 from
    // DefaultInput means there is no input device.
    if (device == WAVE_MAPPER) {
        std::uint32_t input = host::AudioDevices::DefaultInput();
        if (!input)
            return MMSYSERR_BADDEVICEID;
        *hostDevice = input;
        return MMSYSERR_NOERROR;
    }
    // Numbers count from 0 into the list. With two inputs, 0 and 1 map to host devices and 2
    // fails.
    if (device >= sInputDevices.size())
        return MMSYSERR_BADDEVICEID;
    *hostDevice = sInputDevices[device];
    return MMSYSERR_NOERROR;
}

// Accepts only 8- or 16-bit PCM, mono or stereo, from 1000 to 192000 Hz, with a block align of
// exactly one frame. For example, 16-bit stereo needs nBlockAlign = 2 * 16 / 8 = 4.
// nAvgBytesPerSec is not checked.
bool Wave_IsPlayableFormat(const WAVEFORMATEX& format)
{
    return format.wFormatTag == WAVE_FORMAT_PCM && (format.nChannels == 1 || format.nChannels == 2) &&
           (format.wBitsPerSample == 8 || format.wBitsPerSample == 16) && format.nSamplesPerSec >= 1000 &&
           format.nSamplesPerSec <= 192000 && format.nBlockAlign == format.nChannels * format.wBitsPerSample / 8;
}

host::AudioFormat Wave_HostFormat(const WAVEFORMATEX& format)
{
    // Only 16-bit samples are marked signed. 8-bit wave PCM is unsigned, so it gets just the
    // packed flag.
    std::uint32_t flags = host::kAudioFlagPacked | (format.wBitsPerSample == 16 ? host::kAudioFlagSignedInteger : 0);
    return host::AudioFormat::LinearPcm(format.nSamplesPerSec, format.nChannels, format.wBitsPerSample, flags);
}

bool Wave_HeaderTooSmall(const WAVEHDR* header, UINT size)
{
    return !header || size < sizeof(WAVEHDR);
}

MMRESULT Wave_PrepareHeader(bool deviceOpen, WAVEHDR* header, UINT size)
{
    if (Wave_HeaderTooSmall(header, size))
        return MMSYSERR_INVALPARAM;
    // The checks run in order: header and size first, then in-queue, then whether the device is
    // open. So a bad header reports MMSYSERR_INVALPARAM even on a closed device.
    if (header->dwFlags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    if (!deviceOpen)
        return MMSYSERR_INVALHANDLE;
    // Sets PREPARED and clears DONE, leaving every other flag as it was.
    header->dwFlags = (header->dwFlags | WHDR_PREPARED) & ~WHDR_DONE;
    return MMSYSERR_NOERROR;
}

MMRESULT Wave_UnprepareHeader(bool deviceOpen, WAVEHDR* header, UINT size)
{
    if (Wave_HeaderTooSmall(header, size))
        return MMSYSERR_INVALPARAM;
    // Unpreparing a header that was never prepared succeeds at once, even when the device is
    // closed.
    if (!(header->dwFlags & WHDR_PREPARED))
        return MMSYSERR_NOERROR;
    if (header->dwFlags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    if (!deviceOpen)
        return MMSYSERR_INVALHANDLE;
    // Clears PREPARED and sets DONE, the reverse of Wave_PrepareHeader.
    header->dwFlags = (header->dwFlags & ~WHDR_PREPARED) | WHDR_DONE;
    return MMSYSERR_NOERROR;
}

// --- Messages to the game ------------------------------------------------------------

WaveCallbacks::~WaveCallbacks()
{
    // While the callback thread runs it holds a shared_ptr to this object. So this destructor runs
    // only after Run has returned, or when the thread never started, and it only has handles left
    // to close.
    for (HANDLE handle : {mThread, mWake, mDeliveredEvent})
        if (handle)
            Qin_CloseHandle(handle);
}

// The object must already be owned by a std::shared_ptr, because shared_from_this is taken here.
// Both events are auto-reset: one Qin_SetEvent wakes at most one waiter.
bool WaveCallbacks::Start(void* device, DWORD kind, DWORD_PTR callback, DWORD_PTR instance)
{
    mDevice = device;
    mKind = kind;
    mCallback = callback;
    mInstance = instance;
    mWake = Qin_CreateEventA(nullptr, FALSE_, FALSE_, nullptr);
    mDeliveredEvent = Qin_CreateEventA(nullptr, FALSE_, FALSE_, nullptr);
    // The game's callback runs there: the thread layer's minimum stack.
    if (mWake && mDeliveredEvent) {
        // This heap copy keeps the object alive until Run takes it over. It is deleted here only
        // when the thread could not be created, because Run will never run to delete it.
        auto* held = new std::shared_ptr<WaveCallbacks>(shared_from_this());
        mThread = Threads_CreateInternal(Run, held, kInternalThreadStack);
        if (!mThread)
            delete held;
    }
    // Also reached when either event could not be made. Any handle that was made is closed later
    // by the destructor.
    if (!mThread) {
        Qin_Log(QIN_LOG_ERROR, "A wave device's callback thread could not start");
        return false;
    }
    return true;
}

// CALLBACK_FUNCTION calls the game's procedure with parameter2 as 0. CALLBACK_EVENT treats the
// callback value as an event handle and sets it, ignoring the message. Any other kind, such as a
// window or task, gets nothing.
void WaveCallbacks::Deliver(UINT message, DWORD_PTR parameter)
{
    switch (mKind) {
    case CALLBACK_FUNCTION:
        reinterpret_cast<WAVECALLBACK>(mCallback)(mDevice, message, mInstance, parameter, 0);
        break;
    case CALLBACK_EVENT: Qin_SetEvent(reinterpret_cast<HANDLE>(mCallback)); break;
    default: break;
    }
}

// Delivers at once on the calling thread, bypassing the queue and its counters, so Drain never
// waits for messages sent this way.
void WaveCallbacks::Send(UINT message, DWORD_PTR parameter)
{
    Deliver(message, parameter);
}

void WaveCallbacks::Queue(UINT message, DWORD_PTR parameter)
{
    {
        std::lock_guard<std::mutex> guard(mLock);
        // mQueued is raised under mLock before the wake. A Drain that starts after this call
        // therefore waits for this message.
        mQueue.emplace_back(message, parameter);
        ++mQueued;
    }
    Qin_SetEvent(mWake);
}

DWORD WINAPI WaveCallbacks::Run(LPVOID held)
{
    // Takes over the shared_ptr that Start allocated and frees the heap copy. From here the local
    // keep is what holds the object alive until the thread returns.
    std::shared_ptr<WaveCallbacks> keep = *static_cast<std::shared_ptr<WaveCallbacks>*>(held);
    delete static_cast<std::shared_ptr<WaveCallbacks>*>(held);
    WaveCallbacks* callbacks = keep.get();
    // The thread id is stored so that Drain and Stop can tell when they are called from inside one
    // of the game's callbacks.
    callbacks->mThreadId.store(Qin_GetCurrentThreadId());
    for (;;) {
        // mWake auto-resets, so several Queue calls before this wait collapse into one wake. The
        // inner loop therefore empties the whole queue each time.
        Qin_WaitForSingleObject(callbacks->mWake, INFINITE);
        for (;;) {
            std::pair<UINT, DWORD_PTR> next;
            {
                std::lock_guard<std::mutex> guard(callbacks->mLock);
                if (callbacks->mQueue.empty()) {
                    // The thread quits only once the queue is empty, so messages queued before
                    // Stop are still delivered.
                    if (callbacks->mQuit)
                        return 0;
                    break;
                }
                next = callbacks->mQueue.front();
                callbacks->mQueue.pop_front();
            }
            // The message is delivered outside mLock, so a callback may call Queue itself without
            // deadlocking on the lock.
            callbacks->Deliver(next.first, next.second);
            {
                std::lock_guard<std::mutex> guard(callbacks->mLock);
                ++callbacks->mDelivered;
            }
            Qin_SetEvent(callbacks->mDeliveredEvent);
        }
    }
}

void WaveCallbacks::Drain()
{
    // Returns at once when there is no thread, or when called on the callback thread. There the
    // wait could never end, because delivery is blocked in this very call.
    if (!mThread || mThreadId.load() == Qin_GetCurrentThreadId())
        return;
    std::uint64_t target;
    {
        std::lock_guard<std::mutex> guard(mLock);
        // Only messages queued before this point are waited for. For example, with mQueued 5 and
        // mDelivered 3, Drain waits for two more deliveries, however many are queued meanwhile.
        target = mQueued;
    }
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(mLock);
            if (mDelivered >= target)
                return;
        }
        // Several threads may drain at once: each looks again now and then.
        Qin_WaitForSingleObject(mDeliveredEvent, 20);
    }
}

// Stop drains, sets mQuit once, wakes the thread and waits for it to exit. A second Stop returns
// after its Drain without waking the thread again.
void WaveCallbacks::Stop()
{
    if (!mThread)
        return;
    Drain();
    {
        std::lock_guard<std::mutex> guard(mLock);
        if (mQuit)
            return;
        mQuit = true;
    }
    Qin_SetEvent(mWake);
    // Called on the callback thread, Stop does not wait. The thread exits by itself once the
    // current callback returns and it finds the queue empty with mQuit set.
    if (mThreadId.load() != Qin_GetCurrentThreadId())
        Qin_WaitForSingleObject(mThread, INFINITE);
}
