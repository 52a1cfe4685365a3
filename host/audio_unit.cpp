// Output units (a render callback of the client's format played on the
// output stream, converted to it) and input units (an input callback per
// period of the input device, in which the client renders the period in
// its own format).
//
// The callback lock is held around every callback; stopping takes it once
// after clearing the running flag, so no callback starts after Stop has
// returned.
#include "host/audio_internal.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace host {

namespace {
// The unit whose callback the calling thread is running. Render uses it to check its caller, and
// Stop uses it to avoid waiting on itself.
thread_local const AudioUnit::State* tUnitInCallback = nullptr;

// Marks the calling thread as inside the unit's callback while it lives.
struct InCallback {
    // Saves the outer unit so that a nested callback of another unit restores it when it ends.
    explicit InCallback(const AudioUnit::State* unit) : mOuter(tUnitInCallback) { tUnitInCallback = unit; }
    ~InCallback() { tUnitInCallback = mOuter; }
    const AudioUnit::State* mOuter;
};

} // namespace

// Held by shared_ptr in the output source list or the input listener list, so the render thread
// may keep it past the AudioUnit. lock guards the formats, the callback, context and running;
// callbackLock is held for the whole of every callback.
struct AudioUnit::State : audio::OutputSource, audio::InputListener {
    Kind kind = Kind::Output;
    std::uint32_t device = 0;
    mutable std::mutex lock;
    AudioFormat deviceFormat{};
    AudioFormat clientFormat{};
    std::uint32_t bufferFrames = 0;
    AudioRenderCallback callback = nullptr;
    void* context = nullptr;
    bool running = false;

    std::mutex callbackLock;
    // Output: the client's frames converted to the stream's format.
    std::unique_ptr<Converter> converter;
    // One buffer per channel when the client format is non-interleaved; two are enough because
    // ValidClientFormat allows only one or two channels.
    std::vector<std::uint8_t> clientScratch[2];
    std::vector<float> mixScratch;
    // Frames pulled from the client so far, passed to it as the timestamp.
    double sampleTime = 0;
    // Input: the period being heard, inside the input callback only.
    const float* period = nullptr;
    std::uint32_t periodFrames = 0;
    std::vector<float> mapped;

    // --- Output ---
    static std::int32_t PullClient(Converter*, std::uint32_t* packets, AudioBufferList* data,
                                   AudioPacketDescription**, void* context)
    {
        // The converter's input callback: the client renders *packets frames into the scratch
        // buffers. For interleaved 16-bit stereo, bytesPerFrame is 4, so 512 packets take one
        // 2048-byte buffer.
        auto* s = static_cast<State*>(context);
        const AudioFormat& format = s->clientFormat;
        bool split = (format.flags & kAudioFlagNonInterleaved) != 0;
        std::uint32_t buffers = split ? format.channelsPerFrame : 1;
        std::size_t bytes = std::size_t{*packets} * format.bytesPerFrame;
        AudioBufferList list{};
        list.count = buffers;
        for (std::uint32_t i = 0; i < buffers; ++i) {
            if (s->clientScratch[i].size() < bytes)
                s->clientScratch[i].resize(bytes);
            list.buffers[i] = {split ? 1 : format.channelsPerFrame, static_cast<std::uint32_t>(bytes),
                               s->clientScratch[i].data()};
        }
        AudioTimeStamp time{s->sampleTime, 0};
        std::uint32_t flags = 0;
        // A missing callback counts as a failure (-1), so it yields silence.
        std::int32_t status = s->callback ? s->callback(s->context, &flags, &time, 0, *packets, &list) : -1;
        for (std::uint32_t i = 0; i < buffers; ++i) {
            std::uint8_t* target = s->clientScratch[i].data();
            // A failing status, the silence flag or null data gives silence. Otherwise the client
            // may point data at its own memory: up to the requested size is moved in, and any
            // shortfall is zero-filled.
            if (status != 0 || (flags & kRenderOutputIsSilence) || !list.buffers[i].data) {
                // Silence is zero in every PCM format but unsigned 8-bit.
                bool unsigned8 = format.bitsPerChannel == 8 && !(format.flags & kAudioFlagSignedInteger);
                std::memset(target, unsigned8 ? 0x80 : 0, bytes);
                continue;
            }
            std::size_t given = std::min<std::size_t>(list.buffers[i].bytes, bytes);
            if (list.buffers[i].data != target)
                std::memmove(target, list.buffers[i].data, given);
            std::memset(target + given, 0, bytes - given);
        }
        data->count = buffers;
        for (std::uint32_t i = 0; i < buffers; ++i) {
            data->buffers[i].data = s->clientScratch[i].data();
            data->buffers[i].bytes = static_cast<std::uint32_t>(bytes);
        }
        // Always reports success with the full count, and advances sampleTime by it.
        s->sampleTime += *packets;
        return 0;
    }

    // callbackLock is held throughout so that Stop can wait for the pass; running is checked only
    // on entry. The converter writes float stereo into mixScratch, and only the frames it reports
    // produced are added to the mix.
    void MixInto(float* mix, std::uint32_t frames) override
    {
        std::lock_guard<std::mutex> guard(callbackLock);
        InCallback inside(this);
        {
            std::lock_guard<std::mutex> configGuard(lock);
            if (!running || !converter)
                return;
        }
        if (mixScratch.size() < 2 * std::size_t{frames})
            mixScratch.resize(2 * std::size_t{frames});
        // One interleaved buffer of two channels.
        AudioBufferList out{1, {{2, static_cast<std::uint32_t>(frames * 2 * sizeof(float)), mixScratch.data()}}};
        std::uint32_t produced = frames;
        converter->Fill(PullClient, this, &produced, &out);
        audio::AddSamples(mix, mixScratch.data(), 2 * std::size_t{produced});
    }

    // --- Input ---
    bool WantsPeriods() const override
    {
        // The input side polls this to learn whether to deliver periods.
        std::lock_guard<std::mutex> guard(lock);
        return running;
    }

    // The callback and context are copied under lock, which is then released before the client
    // runs, so the client can call ClientFormat or IsRunning (both take lock) without deadlocking.
    void Period(const float* data, std::uint32_t frames, const AudioTimeStamp& time) override
    {
        std::lock_guard<std::mutex> guard(callbackLock);
        InCallback inside(this);
        AudioRenderCallback inputCallback;
        void* inputContext;
        {
            std::lock_guard<std::mutex> configGuard(lock);
            if (!running || !callback)
                return;
            inputCallback = callback;
            inputContext = context;
        }
        period = data;
        periodFrames = frames;
        std::uint32_t flags = 0;
        // Bus 1 with no buffers: the client fetches the period by calling Render from inside this
        // call.
        inputCallback(inputContext, &flags, &time, 1, frames, nullptr);
        period = nullptr;
        periodFrames = 0;
    }
};

namespace {
// The client format must be supported PCM of one or two channels.
bool ValidClientFormat(const AudioFormat& format)
{
    return audio::IsSupportedPcm(format) && format.channelsPerFrame >= 1 && format.channelsPerFrame <= 2;
}
} // namespace

// The client format starts out equal to the device's float32 stereo at the output rate, with a
// converter between the two. The unit joins the mix at once but stays silent until Start.
std::unique_ptr<AudioUnit> AudioUnit::OpenOutput(std::uint32_t device, AudioError* error)
{
    if (device != audio::kOutputDeviceId || !audio::OpenOutput()) {
        if (error)
            *error = AudioError::NoDevice;
        return nullptr;
    }
    std::unique_ptr<AudioUnit> unit(new AudioUnit);
    auto state = std::make_shared<State>();
    state->kind = Kind::Output;
    state->device = device;
    double rate = audio::OutputRate();
    state->deviceFormat = AudioFormat::LinearPcm(rate, 2, 32, kAudioFlagFloat | kAudioFlagPacked);
    state->clientFormat = state->deviceFormat;
    state->bufferFrames = audio::OutputBufferFrames();
    state->converter = Converter::Create(state->clientFormat, state->deviceFormat);
    unit->mState = state;
    audio::AddOutputSource(state);
    if (error)
        *error = AudioError::None;
    return unit;
}

// Like OpenOutput, but with the input device's channels and rate, and registered as an input
// listener.
std::unique_ptr<AudioUnit> AudioUnit::OpenInput(std::uint32_t device, AudioError* error)
{
    audio::InputDescription input = audio::DescribeInput();
    if (device != audio::kInputDeviceId || !input.present) {
        if (error)
            *error = AudioError::NoDevice;
        return nullptr;
    }
    std::unique_ptr<AudioUnit> unit(new AudioUnit);
    auto state = std::make_shared<State>();
    state->kind = Kind::Input;
    state->device = device;
    state->deviceFormat = AudioFormat::LinearPcm(input.rate, input.channels, 32, kAudioFlagFloat | kAudioFlagPacked);
    state->clientFormat = state->deviceFormat;
    state->bufferFrames = input.bufferFrames;
    unit->mState = state;
    audio::AddInputListener(state);
    if (error)
        *error = AudioError::None;
    return unit;
}

// Stop first, so that no callback is in progress once removal begins; a pass still holding the
// state afterwards sees running false and returns.
AudioUnit::~AudioUnit()
{
    Stop();
    if (mState->kind == Kind::Output)
        audio::RemoveOutputSource(mState.get());
    else
        audio::RemoveInputListener(mState.get());
}

AudioUnit::Kind AudioUnit::GetKind() const
{
    return mState->kind;
}

std::uint32_t AudioUnit::Device() const
{
    return mState->device;
}

AudioFormat AudioUnit::DeviceFormat() const
{
    return mState->deviceFormat;
}

AudioFormat AudioUnit::ClientFormat() const
{
    std::lock_guard<std::mutex> guard(mState->lock);
    return mState->clientFormat;
}

// For output, the converter is built before any lock is taken. callbackLock is then taken before
// lock, the same order MixInto uses. Changes are refused while the unit runs.
AudioError AudioUnit::SetClientFormat(const AudioFormat& format)
{
    State& s = *mState;
    if (!ValidClientFormat(format))
        return AudioError::BadFormat;
    if (s.kind == Kind::Input) {
        // The device's rate: rate conversion is the client's converter's job.
        if (format.sampleRate != s.deviceFormat.sampleRate)
            return AudioError::BadFormat;
        std::lock_guard<std::mutex> guard(s.lock);
        if (s.running)
            return AudioError::BadState;
        s.clientFormat = format;
        return AudioError::None;
    }
    std::unique_ptr<Converter> converter = Converter::Create(format, s.deviceFormat);
    if (!converter)
        return AudioError::BadFormat;
    std::lock_guard<std::mutex> callbackGuard(s.callbackLock);
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.running)
        return AudioError::BadState;
    s.clientFormat = format;
    s.converter = std::move(converter);
    return AudioError::None;
}

std::uint32_t AudioUnit::BufferFrames() const
{
    return mState->bufferFrames;
}

AudioError AudioUnit::SetRenderCallback(AudioRenderCallback callback, void* context)
{
    if (mState->kind != Kind::Output)
        return AudioError::BadState;
    std::lock_guard<std::mutex> guard(mState->lock);
    mState->callback = callback;
    mState->context = context;
    return AudioError::None;
}

AudioError AudioUnit::SetInputCallback(AudioRenderCallback callback, void* context)
{
    if (mState->kind != Kind::Input)
        return AudioError::BadState;
    std::lock_guard<std::mutex> guard(mState->lock);
    mState->callback = callback;
    mState->context = context;
    return AudioError::None;
}

// Serves only the thread inside this unit's input callback, and no more frames than the period
// holds. The device channels are mapped to the client's count and encoded in the client's format;
// for 256 frames of mono 16-bit, each buffer needs 512 bytes, and bytes is set to exactly that.
AudioError AudioUnit::Render(const AudioTimeStamp*, std::uint32_t frames, AudioBufferList* data)
{
    State& s = *mState;
    if (s.kind != Kind::Input || !data)
        return AudioError::BadParameter;
    // Only the thread delivering the period may read it.
    if (tUnitInCallback != &s || !s.period || frames > s.periodFrames)
        return AudioError::BadState;
    const AudioFormat& format = s.clientFormat;
    bool split = (format.flags & kAudioFlagNonInterleaved) != 0;
    std::uint32_t buffers = split ? format.channelsPerFrame : 1;
    if (data->count < buffers)
        return AudioError::BadParameter;
    for (std::uint32_t i = 0; i < buffers; ++i)
        if (!data->buffers[i].data || data->buffers[i].bytes < frames * format.bytesPerFrame)
            return AudioError::BadParameter;
    if (s.mapped.size() < std::size_t{frames} * format.channelsPerFrame)
        s.mapped.resize(std::size_t{frames} * format.channelsPerFrame);
    audio::MapChannels(s.period, s.deviceFormat.channelsPerFrame, s.mapped.data(), format.channelsPerFrame, frames);
    audio::EncodePcm(format, s.mapped.data(), frames, data, 0);
    for (std::uint32_t i = 0; i < buffers; ++i)
        data->buffers[i].bytes = frames * format.bytesPerFrame;
    return AudioError::None;
}

// Starting a running unit does nothing; for input, the input side is woken.
AudioError AudioUnit::Start()
{
    State& s = *mState;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (s.running)
            return AudioError::None;
        s.running = true;
    }
    if (s.kind == Kind::Input)
        audio::WakeInput();
    return AudioError::None;
}

// After running is cleared, callbackLock is taken and released, which waits out any callback in
// progress. Inside the unit's own callback the thread already holds callbackLock, and waiting
// would deadlock.
AudioError AudioUnit::Stop()
{
    State& s = *mState;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.running = false;
    }
    // From inside the unit's own callback the callback in progress is the last.
    if (tUnitInCallback != &s)
        std::lock_guard<std::mutex> wait(s.callbackLock);
    return AudioError::None;
}

bool AudioUnit::IsRunning() const
{
    std::lock_guard<std::mutex> guard(mState->lock);
    return mState->running;
}

} // namespace host
