/*
 * Implements IAudioClient for one endpoint over a host audio unit, and hands out
 * IAudioRenderClient and IAudioCaptureClient objects bound to it. Initialize checks flags, buffer
 * duration and format, then for render opens a host output unit whose RenderCallback pulls the
 * game's audio; capture opens no unit, and its client always reports an empty buffer. The game
 * takes a block through GetBuffer (TakeBuffer), fills it and returns it through ReleaseBuffer
 * (GiveBuffer), which appends it to mQueue. On the host's thread the callback copies queued frames
 * out under mLock, advancing mNext and mOffset, and signals the event of an event-driven stream.
 * Calls must go Initialize, then SetEventHandle for event-driven streams, then Start.
 */
#include "winmm/audioClient.h"

#include "common/guids.h"
#include "common/logging.h"
#include "common/waveFormatChecks.h"
#include "kernel32/threads/synchronisationPrimitives.h"
#include "ole32/taskMemory.h"
#include "winmm/endpoints.h"

#include <algorithm>
#include <cstring>

namespace {

// The older error space this interface answers with.
constexpr HRESULT kNullOutPointer = static_cast<HRESULT>(0x80000005);
constexpr HRESULT kUnknownService = static_cast<HRESULT>(0x80000004);
constexpr HRESULT kNoMemory = static_cast<HRESULT>(0x80000002);

// Stream flags Initialize accepts; any other bit makes it fail with E_INVALIDARG.
constexpr DWORD kServedFlags = AUDCLNT_STREAMFLAGS_EVENTCALLBACK | AUDCLNT_STREAMFLAGS_NOPERSIST |
                               AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY | AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM;
// Longest requested buffer: 20,000,000 units of 100 ns at kUnitsPerSecond per second is 2 seconds;
// negative or longer durations fail with AUDCLNT_E_BUFFER_SIZE_ERROR.
constexpr REFERENCE_TIME kLongestBuffer = 20000000;
constexpr REFERENCE_TIME kUnitsPerSecond = 10000000;
constexpr DWORD kLowestRate = 1000;
constexpr DWORD kHighestRate = 192000;

// Adds a rate bound to WaveFormat_Check, shared by Initialize and IsFormatSupported: a format that
// passes but runs below 1000 Hz or above 192000 Hz gets a default-constructed result in its place.
CheckedWaveFormat CheckClientFormat(const WAVEFORMATEX* format)
{
    CheckedWaveFormat checked = WaveFormat_Check(format, true);
    if (checked.Valid() && (checked.rate < kLowestRate || checked.rate > kHighestRate))
        return {};
    return checked;
}

// The device's period: what the host pulls at once, and never less than
// Windows' 10 ms, so that a buffer of one period holds a whole pull.
REFERENCE_TIME DevicePeriod(std::uint32_t device)
{
    host::AudioDeviceInfo info;
    // A device that can't be described, reports zero frames or has a non-positive rate falls back
    // to kDevicePeriod.
    if (!host::AudioDevices::Describe(device, &info) || !info.bufferFrames || !(info.nominalRate > 0))
        return kDevicePeriod;
    // Rounds frames over rate up into 100 ns units: 512 frames at 48000 Hz give (5,120,000,000 +
    // 47,999) / 48000 = 106,667, about 10.7 ms.
    auto period = static_cast<REFERENCE_TIME>(
        (static_cast<double>(info.bufferFrames) * kUnitsPerSecond + info.nominalRate - 1) / info.nominalRate);
    return std::max(period, kDevicePeriod);
}

BYTE SilenceByte(const WAVEFORMATEXTENSIBLE& format)
{
    // 8-bit PCM is unsigned, so its silence is the midpoint 0x80; every wider sample, float
    // included, is silent at zero bytes.
    return format.Format.wBitsPerSample == 8 ? 0x80 : 0;
}

} // namespace

IUnknownQIN* AudioClient_New(std::uint32_t device, bool capture)
{
    return new AudioClient(device, capture);
}

AudioClientImp::AudioClientImp(void* wrapper, std::uint32_t device, bool capture)
    : ComImp("AudioClientImp", wrapper), mDevice(device), mCapture(capture)
{
}

AudioClientImp::~AudioClientImp()
{
    // The unit's callback reads the queue through this object, so the unit is stopped and released
    // before the pending block and the queue are freed.
    if (mUnit) {
        mUnit->Stop();
        mUnit.reset();
    }
    Com_Free(mPending);
    DropAllBuffers();
}

HRESULT AudioClientImp::QueryInterface(const IID* riid, void** object)
{
    return Endpoints_QueryInterface(*this, riid, object, IID_IAudioClient, "AudioClientImp");
}

HRESULT AudioClientImp::Initialize(DWORD, DWORD streamFlags, REFERENCE_TIME bufferDuration, REFERENCE_TIME,
                                   const WAVEFORMATEX* format, const GUID*)
{
    // Checks run in a fixed order: null format, then double initialisation, then flags, duration
    // and format; a failure at any step leaves the client uninitialised.
    if (!format)
        return kNullOutPointer;
    if (mInitialized)
        return AUDCLNT_E_ALREADY_INITIALIZED;
    if (streamFlags & ~kServedFlags) {
        Qin_Log(QIN_LOG_WARNING, "IAudioClient::Initialize() with stream flags 0x%x that are not served", streamFlags);
        return E_INVALIDARG;
    }
    if (bufferDuration < 0 || bufferDuration > kLongestBuffer) {
        Qin_Log(QIN_LOG_WARNING, "IAudioClient::Initialize() with a buffer of %lld x 100 ns",
                static_cast<long long>(bufferDuration));
        return AUDCLNT_E_BUFFER_SIZE_ERROR;
    }
    CheckedWaveFormat checked = CheckClientFormat(format);
    if (!checked.Valid()) {
        Qin_Log(QIN_LOG_WARNING,
                "IAudioClient::Initialize(): tag 0x%x, %u channels, %u bits, %u Hz, block %u cannot be played",
                format->wFormatTag, format->nChannels, format->wBitsPerSample, format->nSamplesPerSec,
                format->nBlockAlign);
        return AUDCLNT_E_UNSUPPORTED_FORMAT;
    }
    // Durations shorter than one device period, zero included, are raised to it, so the buffer
    // always holds a whole host pull.
    bufferDuration = std::max(bufferDuration, DevicePeriod(mDevice));
    // Only render opens a host unit; a capture client keeps mUnit null, so Start and Stop merely
    // flip mStarted, and its latency falls back to the device period.
    if (!mCapture) {
        host::AudioError error = host::AudioError::None;
        mUnit = host::AudioUnit::OpenOutput(mDevice, &error);
        // The format is set before the callback is registered, and the callback is skipped if the
        // format is refused; this is passed as the callback's context.
        if (mUnit && (error = mUnit->SetClientFormat(WaveFormat_HostFormat(checked))) == host::AudioError::None)
            error = mUnit->SetRenderCallback(RenderCallback, this);
        if (!mUnit || error != host::AudioError::None) {
            Qin_Log(QIN_LOG_ERROR, "IAudioClient::Initialize(): the output refused the stream (%s)",
                    host::AudioErrorName(error));
            mUnit.reset();
            // A BadFormat refusal maps to AUDCLNT_E_UNSUPPORTED_FORMAT; a failed open or any other
            // refusal maps to AUDCLNT_E_DEVICE_INVALIDATED, and the unit is dropped.
            return error == host::AudioError::BadFormat ? AUDCLNT_E_UNSUPPORTED_FORMAT : AUDCLNT_E_DEVICE_INVALIDATED;
        }
    }
    // The extensible tail is copied only when the tag says it is present; for a plain format only
    // sizeof(WAVEFORMATEX) bytes are read.
    std::memcpy(&mFormat, format, format->wFormatTag == WAVE_FORMAT_EXTENSIBLE ? sizeof mFormat : sizeof(WAVEFORMATEX));
    mFrameBytes = checked.FrameBytes();
    // Rounds up to whole frames: 106,667 units at 48000 Hz give (5,120,016,000 + 9,999,999) /
    // 10,000,000 = 513 frames.
    mBufferFrames = static_cast<UINT>((bufferDuration * checked.rate + kUnitsPerSecond - 1) / kUnitsPerSecond);
    mEventDriven = (streamFlags & AUDCLNT_STREAMFLAGS_EVENTCALLBACK) != 0;
    mInitialized = true;
    return S_OK;
}

HRESULT AudioClientImp::GetBufferSize(UINT* frames)
{
    if (!frames)
        return kNullOutPointer;
    if (!mInitialized)
        return AUDCLNT_E_NOT_INITIALIZED;
    *frames = mBufferFrames;
    return S_OK;
}

HRESULT AudioClientImp::GetStreamLatency(REFERENCE_TIME* latency)
{
    if (!latency)
        return kNullOutPointer;
    if (!mInitialized)
        return AUDCLNT_E_NOT_INITIALIZED;
    // With a unit, latency is the unit's own buffer at the host output rate, for example 512
    // frames at 48000 Hz give 106,666; capture clients, or a rate of zero, report the device
    // period.
    double rate = host::AudioDevices::OutputRate();
    *latency = mUnit && rate > 0 ? static_cast<REFERENCE_TIME>(mUnit->BufferFrames() * kUnitsPerSecond / rate)
                                 : DevicePeriod(mDevice);
    return S_OK;
}

HRESULT AudioClientImp::GetCurrentPadding(UINT* frames)
{
    if (!frames)
        return kNullOutPointer;
    if (!mInitialized)
        return AUDCLNT_E_NOT_INITIALIZED;
    // The lock is needed because the render callback advances mNext and mOffset on the host's
    // thread.
    std::lock_guard<std::mutex> guard(mLock);
    *frames = PaddingLocked();
    return S_OK;
}

HRESULT AudioClientImp::IsFormatSupported(DWORD shareMode, const WAVEFORMATEX* format, WAVEFORMATEX** closest)
{
    // Shared mode demands a closest pointer, but no closest format is ever offered, so it is
    // nulled whichever result follows; share mode doesn't otherwise change the check.
    if (!format || (shareMode == AUDCLNT_SHAREMODE_SHARED && !closest))
        return kNullOutPointer;
    if (closest)
        *closest = nullptr;
    return CheckClientFormat(format).Valid() ? S_OK : AUDCLNT_E_UNSUPPORTED_FORMAT;
}

HRESULT AudioClientImp::GetMixFormat(WAVEFORMATEX** format)
{
    if (!format)
        return kNullOutPointer;
    *format = nullptr;
    host::AudioDeviceInfo info;
    if (!host::AudioDevices::Describe(mDevice, &info))
        return AUDCLNT_E_DEVICE_INVALIDATED;
    // Allocated from the task allocator, so the caller owns the format and frees it there.
    auto* mix = static_cast<WAVEFORMATEXTENSIBLE*>(Qin_CoTaskMemAlloc(sizeof(WAVEFORMATEXTENSIBLE)));
    if (!mix)
        return kNoMemory;
    // Channels are clamped to mono or stereo: a device with six outputs yields 2 and one reporting
    // zero yields 1.
    WORD channels = static_cast<WORD>(std::clamp<std::uint32_t>(mCapture ? info.inputChannels : info.outputChannels, 1, 2));
    std::memset(mix, 0, sizeof *mix);
    mix->Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    mix->Format.nChannels = channels;
    mix->Format.nSamplesPerSec = static_cast<DWORD>(info.nominalRate);
    mix->Format.wBitsPerSample = 32;
    mix->Format.nBlockAlign = static_cast<WORD>(4 * channels);
    // For 2 channels at 48000 Hz: block 4 × 2 = 8 bytes, 48000 × 8 = 384,000 bytes per second.
    mix->Format.nAvgBytesPerSec = mix->Format.nSamplesPerSec * mix->Format.nBlockAlign;
    // The 22 bytes that follow WAVEFORMATEX in the extensible layout.
    mix->Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
    mix->wValidBitsPerSample = 32;
    mix->dwChannelMask = channels == 1 ? 0x4 : 0x3;
    mix->SubFormat = KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
    *format = &mix->Format;
    return S_OK;
}

HRESULT AudioClientImp::GetDevicePeriod(REFERENCE_TIME* defaultPeriod, REFERENCE_TIME* minimumPeriod)
{
    // Either pointer may be null, but not both; the minimum is always the fixed kMinimumPeriod.
    if (!defaultPeriod && !minimumPeriod)
        return kNullOutPointer;
    if (defaultPeriod)
        *defaultPeriod = DevicePeriod(mDevice);
    if (minimumPeriod)
        *minimumPeriod = kMinimumPeriod;
    return S_OK;
}

HRESULT AudioClientImp::Start()
{
    if (!mInitialized)
        return AUDCLNT_E_NOT_INITIALIZED;
    if (mStarted)
        return AUDCLNT_E_NOT_STOPPED;
    // An event-driven stream needs SetEventHandle before Start, because the callback signals that
    // event each period.
    if (mEventDriven && !mEvent) {
        Qin_Log(QIN_LOG_WARNING, "IAudioClient::Start() of an event-driven stream without its event");
        return AUDCLNT_E_EVENTHANDLE_NOT_SET;
    }
    // If the host unit won't start, mStarted stays false.
    if (mUnit && mUnit->Start() != host::AudioError::None)
        return AUDCLNT_E_SERVICE_NOT_RUNNING;
    mStarted = true;
    return S_OK;
}

HRESULT AudioClientImp::Stop()
{
    if (!mInitialized)
        return AUDCLNT_E_NOT_INITIALIZED;
    // Stopping a stream that isn't running answers S_FALSE, not an error.
    if (!mStarted)
        return S_FALSE;
    if (mUnit && mUnit->Stop() != host::AudioError::None)
        return AUDCLNT_E_SERVICE_NOT_RUNNING;
    mStarted = false;
    return S_OK;
}

HRESULT AudioClientImp::Reset()
{
    if (!mInitialized)
        return AUDCLNT_E_NOT_INITIALIZED;
    // Reset needs a stopped stream and no block held from GetBuffer; it then drops every queued
    // frame, played or not, so the padding falls to zero.
    if (mStarted)
        return AUDCLNT_E_NOT_STOPPED;
    if (mPending)
        return AUDCLNT_E_BUFFER_OPERATION_PENDING;
    DropAllBuffers();
    return S_OK;
}

HRESULT AudioClientImp::SetEventHandle(HANDLE event)
{
    if (!event)
        return E_INVALIDARG;
    // The callback reads mEvent under the same lock.
    std::lock_guard<std::mutex> guard(mLock);
    mEvent = event;
    return S_OK;
}

HRESULT AudioClientImp::GetService(const IID* riid, void** object)
{
    if (!object)
        return kNullOutPointer;
    *object = nullptr;
    if (!mInitialized)
        return AUDCLNT_E_NOT_INITIALIZED;
    auto* self = static_cast<AudioClient*>(mWrapper);
    // A cached client is reused with an extra reference; the client's destructor clears the cache
    // through ForgetRenderClient. Render is served only to render clients and capture only to
    // capture clients.
    if (riid && *riid == IID_IAudioRenderClient && !mCapture) {
        if (mRenderClient)
            mRenderClient->AddRef();
        else if (!(mRenderClient = new AudioRenderClient(self)))
            return kNoMemory;
        *object = mRenderClient;
        return S_OK;
    }
    if (riid && *riid == IID_IAudioCaptureClient && mCapture) {
        if (mCaptureClient)
            mCaptureClient->AddRef();
        else if (!(mCaptureClient = new AudioCaptureClient(self)))
            return kNoMemory;
        *object = mCaptureClient;
        return S_OK;
    }
    // Stays "0" in the log when riid is null.
    char text[40] = "0";
    if (riid)
        Qin_GUID_To_Text(riid, text);
    Qin_Log(QIN_LOG_WARNING, "IAudioClient::GetService( riid = %s ) is not served by this %s client", text,
            mCapture ? "capture" : "render");
    return kUnknownService;
}

// --- Buffers ------------------------------------------------------------------------------------------

UINT AudioClientImp::PaddingLocked() const
{
    // Counts unplayed frames: entries from mNext onward minus the part of the first already taken.
    // Two 480-frame entries with 100 frames played give 960 − 100 = 860. The caller holds mLock.
    UINT frames = 0;
    for (std::size_t i = mNext; i < mQueue.size(); ++i)
        frames += mQueue[i].frames;
    return frames - mOffset;
}

void AudioClientImp::FreePlayedLocked(std::deque<Played>* freed)
{
    // Entries before mNext are fully played; they are moved out so the caller frees their memory
    // after releasing the lock.
    for (; mNext > 0; --mNext) {
        freed->push_back(mQueue.front());
        mQueue.pop_front();
    }
}

void AudioClientImp::DropAllBuffers()
{
    // Swapping under the lock and freeing afterwards keeps the lock held only for the queue
    // change; mNext and mOffset reset so the callback starts from an empty queue.
    std::deque<Played> freed;
    {
        std::lock_guard<std::mutex> guard(mLock);
        freed.swap(mQueue);
        mNext = 0;
        mOffset = 0;
    }
    for (const Played& played : freed)
        Com_Free(played.data);
}

HRESULT AudioClientImp::TakeBuffer(UINT frames, BYTE** data)
{
    if (!data)
        return E_POINTER;
    if (!mInitialized)
        return AUDCLNT_E_NOT_INITIALIZED;
    // Only one block may be out at a time.
    if (mPending)
        return AUDCLNT_E_OUT_OF_ORDER;
    *data = nullptr;
    // Zero frames succeeds with null data and nothing pending; a following ReleaseBuffer of zero
    // frames also succeeds.
    if (!frames)
        return S_OK;
    UINT padding;
    {
        std::lock_guard<std::mutex> guard(mLock);
        padding = PaddingLocked();
    }
    // The min keeps the unsigned subtraction from wrapping when padding exceeds the buffer: with
    // 513 frames and 400 padding, at most 113 may be taken.
    if (frames > mBufferFrames - std::min(padding, mBufferFrames))
        return AUDCLNT_E_BUFFER_TOO_LARGE;
    // Game memory, below 2 GB.
    auto* block = static_cast<BYTE*>(Com_Allocate(std::size_t{frames} * mFrameBytes, false));
    if (!block)
        return AUDCLNT_E_DEVICE_INVALIDATED;
    // Pre-filled with silence, so frames the game leaves unwritten play as silence.
    std::memset(block, SilenceByte(mFormat), std::size_t{frames} * mFrameBytes);
    mPending = block;
    mPendingFrames = frames;
    *data = block;
    return S_OK;
}

HRESULT AudioClientImp::GiveBuffer(UINT frames, DWORD flags)
{
    if (flags & ~AUDCLNT_BUFFERFLAGS_SILENT)
        return E_INVALIDARG;
    // With nothing held, releasing zero frames succeeds and any other count is out of order.
    if (!mPending)
        return frames ? AUDCLNT_E_OUT_OF_ORDER : S_OK;
    // The game may return fewer frames than it took; only that many are queued.
    if (frames > mPendingFrames)
        return AUDCLNT_E_INVALID_SIZE;
    BYTE* block = mPending;
    mPending = nullptr;
    mPendingFrames = 0;
    // A silent or empty release frees the block; a silent one still queues its frames with null
    // data, which the callback writes as silence and which still count as padding.
    if (!frames || (flags & AUDCLNT_BUFFERFLAGS_SILENT)) {
        Com_Free(block);
        block = nullptr;
    }
    std::deque<Played> freed;
    if (frames) {
        std::lock_guard<std::mutex> guard(mLock);
        // Played entries are unlinked under the lock and freed after it is released.
        FreePlayedLocked(&freed);
        mQueue.push_back({block, frames});
    }
    for (const Played& played : freed)
        Com_Free(played.data);
    return S_OK;
}

std::int32_t AudioClientImp::RenderCallback(void* context, std::uint32_t* flags, const host::AudioTimeStamp*,
                                            std::uint32_t, std::uint32_t frames, host::AudioBufferList* data)
{
    auto* self = static_cast<AudioClientImp*>(context);
    // Only a single-buffer layout is filled; otherwise nothing is written and 0 is returned.
    if (data->count != 1 || !self->mFrameBytes)
        return 0;
    auto* out = static_cast<BYTE*>(data->buffers[0].data);
    const UINT frameBytes = self->mFrameBytes;
    // Caps the pull at what the host buffer can hold in whole frames.
    frames = std::min<std::uint32_t>(frames, data->buffers[0].bytes / frameBytes);
    const BYTE silence = SilenceByte(self->mFormat);
    UINT copied = 0;
    bool real = false;
    HANDLE event;
    {
        std::lock_guard<std::mutex> guard(self->mLock);
        while (copied < frames && self->mNext < self->mQueue.size()) {
            const Played& played = self->mQueue[self->mNext];
            // Takes the rest of the current entry or the rest of the pull, whichever is smaller:
            // 380 frames left in an entry against a 512-frame pull copies 380 and moves on.
            UINT n = std::min(played.frames - self->mOffset, frames - copied);
            BYTE* at = out + std::size_t{copied} * frameBytes;
            if (played.data) {
                std::memcpy(at, played.data + std::size_t{self->mOffset} * frameBytes, std::size_t{n} * frameBytes);
                real = true;
            } else {
                std::memset(at, silence, std::size_t{n} * frameBytes);
            }
            copied += n;
            self->mOffset += n;
            if (self->mOffset == played.frames) {
                ++self->mNext;
                self->mOffset = 0;
            }
        }
        // Read under the lock because SetEventHandle may change it.
        event = self->mEventDriven ? self->mEvent : nullptr;
    }
    // An underrun is padded with silence: a 512-frame pull with 300 frames queued leaves 212
    // frames of silence.
    std::memset(out + std::size_t{copied} * frameBytes, silence, std::size_t{frames - copied} * frameBytes);
    // Tells the host the output is silent when no queued frame carried real data.
    if (!real)
        *flags |= host::kRenderOutputIsSilence;
    // The game refills when the device has taken a period.
    if (event)
        Qin_SetEvent(event);
    return 0;
}

// --- Render and capture clients ---------------------------------------------------------------------

AudioRenderClientImp::AudioRenderClientImp(void* wrapper, AudioClient* client)
    : ComImp("AudioRenderClientImp", wrapper), mClient(client)
{
    // Holding a reference keeps the AudioClient alive while this object uses it; the destructor
    // clears the client's cached pointer first, so GetService no longer hands this object out,
    // then drops the reference.
    mClient->AddRef();
}

AudioRenderClientImp::~AudioRenderClientImp()
{
    mClient->GetImplementation().ForgetRenderClient();
    mClient->Release();
}

HRESULT AudioRenderClientImp::QueryInterface(const IID* riid, void** object)
{
    return Endpoints_QueryInterface(*this, riid, object, IID_IAudioRenderClient, "AudioRenderClientImp");
}

HRESULT AudioRenderClientImp::GetBuffer(UINT frames, BYTE** data)
{
    return mClient->GetImplementation().TakeBuffer(frames, data);
}

HRESULT AudioRenderClientImp::ReleaseBuffer(UINT frames, DWORD flags)
{
    return mClient->GetImplementation().GiveBuffer(frames, flags);
}

AudioCaptureClientImp::AudioCaptureClientImp(void* wrapper, AudioClient* client)
    : ComImp("AudioCaptureClientImp", wrapper), mClient(client)
{
    mClient->AddRef();
}

AudioCaptureClientImp::~AudioCaptureClientImp()
{
    mClient->GetImplementation().ForgetCaptureClient();
    mClient->Release();
}

HRESULT AudioCaptureClientImp::QueryInterface(const IID* riid, void** object)
{
    return Endpoints_QueryInterface(*this, riid, object, IID_IAudioCaptureClient, "AudioCaptureClientImp");
}

HRESULT WINAPI AudioCaptureClient::GetBuffer(BYTE** data, UINT* frames, DWORD* flags, ULONGLONG* devicePosition,
                                             ULONGLONG* counterPosition)
{
    // The capture client delivers no data: every call zeroes the outputs and reports an empty
    // buffer.
    if (!data || !frames || !flags)
        return E_POINTER;
    *data = nullptr;
    *frames = 0;
    *flags = 0;
    if (devicePosition)
        *devicePosition = 0;
    if (counterPosition)
        *counterPosition = 0;
    return AUDCLNT_S_BUFFER_EMPTY;
}

HRESULT WINAPI AudioCaptureClient::GetNextPacketSize(UINT* frames)
{
    if (!frames)
        return E_POINTER;
    *frames = 0;
    return S_OK;
}
