// Audio graphs: the default output fed by a 3D mixer whose buses pull their
// render callbacks. The mixing law is written down in host/audio.h.
//
// Configuration (callbacks, parameters, notifications) lives under the
// graph's lock; a pass copies what it needs under that lock and then runs
// the callbacks without it, so they may change the graph. The render lock
// is held for a whole pass: whoever must know that no pass still calls a
// removed callback takes it once.
#include "host/audio_internal.h"
#include "host/clock.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numbers>

namespace host {

namespace {

// Also the starting distance of every bus, through Bus::distance, so a new bus sits at the
// reference distance and gets no attenuation.
constexpr DistanceParameters kDefaultDistance = {1.0f, 10000.0f, 120.0f};
// New bus records get a stereo mixer-input format at the output rate.
constexpr std::uint32_t kDefaultBusChannels = 2;

// One mixer input. Setters write the configuration part under the graph's lock. The render part is
// touched only by passes, which are serialised by the render lock.
struct Bus {
    // Configuration, under the graph's lock.
    AudioRenderCallback callback = nullptr;
    void* context = nullptr;
    // Bumped when the callback, the format or the bus's membership in the count changes. PullBus
    // compares it to renderedGeneration and drops buffered frames when they differ.
    std::uint64_t generation = 0;
    AudioFormat format{};
    float azimuth = 0;
    float elevation = 0;
    float distance = kDefaultDistance.referenceDistance;
    float gainDb = 0;
    // A playback-rate multiplier, read afresh in each pass as part of the step rather than cached.
    float rate = 1;
    float balanceDb = 0;
    // Chooses the pan law: true uses balanceDb, false uses azimuth. Whichever of the two was set
    // last decides.
    bool balanced = false;
    DistanceParameters distanceParameters = kDefaultDistance;
    // The channel gains the settings above give, worked out again only
    // after one of them changed (a pass of many buses would otherwise take
    // the same logarithms and powers every time). The level and the pan
    // are kept apart: a level that moves every pass leaves the pan alone.
    bool gainsKnown = false;
    bool panKnown = false;
    float gain = 1;
    float panLeft = 1;
    float panRight = 1;
    float left = 1;
    float right = 1;

    // The render thread's own, under the render lock: frames pulled and not
    // yet passed (index 0 is the frame the next pass starts at), the phase
    // between it and the next, and frames to pull and drop.
    std::uint64_t renderedGeneration = ~std::uint64_t{0};
    // One buffer per channel; bus formats have at most two channels.
    std::vector<float> pending[2];
    std::size_t have = 0;
    double phase = 0;
    std::size_t skip = 0;
    // The bus's own sample count, handed to its callback. It restarts at 0 whenever the generation
    // changes.
    double sampleTime = 0;
};

// One bus as a pass sees it.
struct BusPass {
    // Copied under the graph's lock so the pull can run the callback without that lock. A later
    // setter changes the Bus, not this entry.
    Bus* bus;
    std::uint32_t index;
    AudioRenderCallback callback;
    void* context;
    std::uint64_t generation;
    std::uint32_t channels;
    // Source frames per output frame.
    double step;
    float left;
    float right;
};

// Remembers only the last conversion per thread, starting from 0 dB = 1. For example, -6 dB gives
// about 0.501.
float DecibelsToGain(double decibels)
{
    // Buses moved together (a category's volume, a curve on a global
    // variable) ask for the same level one after another in a pass.
    thread_local double lastDecibels = 0;
    thread_local float lastGain = 1;
    if (decibels != lastDecibels) {
        lastGain = static_cast<float>(std::pow(10.0, decibels / 20.0));
        lastDecibels = decibels;
    }
    return lastGain;
}

// Clamps the distance to the maximum, then applies 20*log10(d / reference), capped at
// maximumAttenuation. With reference 1 and distance 10 this gives -20 dB. Distances at or inside
// the reference give 0 dB.
double DistanceGainDb(double distance, const DistanceParameters& p)
{
    double d = std::min<double>(distance, p.maximumDistance);
    if (d <= p.referenceDistance)
        return 0.0;
    double attenuation = 20.0 * std::log10(d / p.referenceDistance);
    return -std::min<double>(attenuation, p.maximumAttenuation);
}

// Into -90..90: a source behind the listener is heard as its mirror in front.
double FoldAzimuth(double azimuth)
{
    // fmod keeps the sign, so the angle is first wrapped into (-180, 180] and then mirrored. For
    // example, 135 gives 45, -170 gives -10 and 270 gives -90.
    double a = std::fmod(azimuth, 360.0);
    if (a > 180)
        a -= 360;
    else if (a <= -180)
        a += 360;
    if (a > 90)
        a = 180 - a;
    else if (a < -90)
        a = -180 - a;
    return a;
}

// Adds the two decibel terms so only one power is computed per bus.
float BusGain(const Bus& bus)
{
    return DecibelsToGain(bus.gainDb + DistanceGainDb(bus.distance, bus.distanceParameters));
}

// Three laws. Balance attenuates only the far side by |balanceDb|; a negative balance lowers the
// right side. A mono source uses cos and sin over the folded arc: -90 gives left 1 and right 0,
// and 0 gives 0.707 on both. For stereo the near side stays at 1 and the far side falls as a
// cosine, so 45 gives 0.707 on the left and 90 gives 0.
void PanGains(const Bus& bus, std::uint32_t channels, float* left, float* right)
{
    double l = 1, r = 1;
    if (bus.balanced) {
        double far = DecibelsToGain(-std::fabs(bus.balanceDb));
        (bus.balanceDb < 0 ? r : l) = far;
    } else {
        double a = FoldAzimuth(bus.azimuth);
        if (channels == 1) {
            double theta = (a + 90.0) / 180.0 * (std::numbers::pi / 2);
            l = a <= -90 ? 1 : a >= 90 ? 0 : std::cos(theta);
            r = a <= -90 ? 0 : a >= 90 ? 1 : std::sin(theta);
        } else {
            double far = std::fabs(a) >= 90 ? 0 : std::cos(std::fabs(a) / 90.0 * (std::numbers::pi / 2));
            (a < 0 ? r : l) = far;
        }
    }
    *left = static_cast<float>(l);
    *right = static_cast<float>(r);
}

// Non-finite values are always refused. Gain has only an upper limit. Elevation is checked and
// stored but feeds neither BusGain nor PanGains.
bool ValidParameter(MixerParameter parameter, float value)
{
    if (!std::isfinite(value))
        return false;
    switch (parameter) {
    case MixerParameter::Azimuth: return value >= -360 && value <= 360;
    case MixerParameter::Elevation: return value >= -90 && value <= 90;
    case MixerParameter::Distance: return value >= 0;
    case MixerParameter::Gain: return value <= 60;
    case MixerParameter::PlaybackRate: return value >= kLowestPlaybackRate && value <= kHighestPlaybackRate;
    case MixerParameter::Balance: return value >= -200 && value <= 200;
    }
    return false;
}

// A positive reference keeps the logarithm in DistanceGainDb defined. maximumDistance >= reference
// keeps the clamped distance at or beyond the reference.
bool ValidDistance(const DistanceParameters& p)
{
    return std::isfinite(p.referenceDistance) && std::isfinite(p.maximumDistance) &&
           std::isfinite(p.maximumAttenuation) && p.referenceDistance > 0 &&
           p.maximumDistance >= p.referenceDistance && p.maximumAttenuation >= 0;
}

} // namespace

// Shared between the graph and the output device, which holds it through AddOutputSource. Either
// may keep it alive past the other.
struct AudioGraph::State : audio::OutputSource {
    mutable std::mutex lock;
    // Bus records only grow, so a pass may hold their addresses.
    std::vector<std::unique_ptr<Bus>> buses;
    std::uint32_t busCount = 0;
    bool running = false;
    // running starts false, so nothing is mixed into the device until Start. A new graph is
    // connected.
    bool connected = true;
    std::vector<std::pair<AudioRenderCallback, void*>> notifications;
    AudioGraph::NotifyHook notifyHook = nullptr;
    void* notifyHookContext = nullptr;
    double outputRate = 0;
    // Read without the lock by PullBus and NotifyLocked, and set by the destructor before it
    // waits.
    std::atomic<bool> disposed{false};

    std::mutex renderLock;
    double sampleTime = 0;
    // When the pass in progress began: every bus's time stamp in it.
    std::uint64_t passNanoseconds = 0;
    // The pass copies are members so their storage is reused from pass to pass.
    std::vector<BusPass> pass;
    std::vector<std::pair<AudioRenderCallback, void*>> passNotifications;
    AudioGraph::NotifyHook passNotifyHook = nullptr;
    void* passNotifyHookContext = nullptr;
    std::vector<float> mixScratch;

    // The caller holds `lock`. Returns null for an index at or past busCount even when a record
    // exists there.
    Bus* BusLocked(std::uint32_t index) const { return index < busCount ? buses[index].get() : nullptr; }

    // Called by the output device. It adds this graph's stereo mix to `mix`, so several sources
    // sum, and returns leaving `mix` untouched when stopped, disconnected or disposed.
    void MixInto(float* mix, std::uint32_t frames) override
    {
        std::lock_guard<std::mutex> renderGuard(renderLock);
        {
            // Under the render lock: once Stop (or disposal) and WaitForPass
            // have returned, no pass of the output begins.
            std::lock_guard<std::mutex> guard(lock);
            if (!running || !connected || disposed.load())
                return;
        }
        // The scratch buffer only grows; it holds 2 * frames interleaved floats.
        if (mixScratch.size() < 2 * std::size_t{frames})
            mixScratch.resize(2 * std::size_t{frames});
        RenderPassLocked(mixScratch.data(), frames);
        audio::AddSamples(mix, mixScratch.data(), 2 * std::size_t{frames});
    }

    // With the render lock held.
    void RenderPassLocked(float* out, std::uint32_t frames);
    void NotifyLocked(const std::pair<AudioRenderCallback, void*>& notification, std::uint32_t flags,
                      const AudioTimeStamp& time, std::uint32_t frames, AudioBufferList* data);
    void PullBus(BusPass& entry, std::uint32_t frames, float* out);
};

namespace {
thread_local const AudioGraph::State* tGraphInPass = nullptr;
}

// Brings the bus's buffer up to what this pass reads at its step and mixes it into `out`. It then
// drops the frames the pass moved past, keeping the fractional position in phase.
void AudioGraph::State::PullBus(BusPass& entry, std::uint32_t frames, float* out)
{
    Bus& bus = *entry.bus;
    if (bus.renderedGeneration != entry.generation) {
        bus.renderedGeneration = entry.generation;
        bus.have = 0;
        bus.phase = 0;
        bus.skip = 0;
        bus.sampleTime = 0;
    }
    double step = entry.step;
    // Frames this pass reads: up to the one after its last position.
    std::size_t need = static_cast<std::size_t>(std::floor(bus.phase + (frames - 1) * step)) + 2 + bus.skip;
    if (bus.have < need) {
        std::size_t pull = need - bus.have;
        for (std::uint32_t c = 0; c < entry.channels; ++c)
            if (bus.pending[c].size() < need)
                bus.pending[c].resize(need + need / 2);
        AudioBufferList list{};
        list.count = entry.channels;
        for (std::uint32_t c = 0; c < entry.channels; ++c)
            list.buffers[c] = {1, static_cast<std::uint32_t>(pull * sizeof(float)), &bus.pending[c][bus.have]};
        AudioTimeStamp time{bus.sampleTime, passNanoseconds};
        std::uint32_t flags = 0;
        // After disposal the callback is not called and the pull is treated as failed, which gives
        // silence.
        std::int32_t status = disposed.load() ? -1
                                              : entry.callback(entry.context, &flags, &time, entry.index,
                                                               static_cast<std::uint32_t>(pull), &list);
        for (std::uint32_t c = 0; c < entry.channels; ++c) {
            float* target = &bus.pending[c][bus.have];
            // A failed call, a silence flag or a null buffer leaves zeros for that channel.
            if (status != 0 || (flags & kRenderOutputIsSilence) || !list.buffers[c].data) {
                std::fill(target, target + pull, 0.0f);
                continue;
            }
            // The callback may return its own pointer and fewer bytes than asked. What it gave is
            // moved into place (memmove, since the areas may overlap) and the rest is zeroed.
            std::size_t given = std::min<std::size_t>(list.buffers[c].bytes / sizeof(float), pull);
            if (list.buffers[c].data != target)
                std::memmove(target, list.buffers[c].data, given * sizeof(float));
            std::fill(target + given, target + pull, 0.0f);
        }
        bus.have = need;
        // Advances by the frames asked for, whatever the callback supplied.
        bus.sampleTime += static_cast<double>(pull);
    }
    // Frames a fast previous pass stepped beyond its buffer were pulled just now and are dropped
    // here, so the callback's stream stays continuous.
    if (bus.skip) {
        for (std::uint32_t c = 0; c < entry.channels; ++c)
            std::memmove(bus.pending[c].data(), bus.pending[c].data() + bus.skip,
                         (bus.have - bus.skip) * sizeof(float));
        bus.have -= bus.skip;
        bus.skip = 0;
    }

    // A mono bus is its one channel on both sides.
    const float* first = bus.pending[0].data();
    // For a mono bus, channels - 1 is 0, so both pointers name the same buffer.
    const float* second = bus.pending[entry.channels - 1].data();
    if (step == 1.0 && bus.phase == 0.0) {
        // Frame for frame: what the reading between frames gives at a
        // fraction of 0, without computing it.
        audio::MixGained(first, second, entry.left, entry.right, out, frames);
    } else {
        audio::MixInterpolated(first, second, bus.phase, step, entry.left, entry.right, out, frames);
    }

    // Continuing the example, end is 6.5, so 6 frames are consumed, phase stays 0.5 and 1 of 7
    // frames is kept. With step 4, phase 0 and 1 frame, need is 2 but advance is 4, so skip
    // becomes 2.
    double end = bus.phase + frames * step;
    auto advance = static_cast<std::size_t>(std::floor(end));
    bus.phase = end - static_cast<double>(advance);
    if (advance >= bus.have) {
        bus.skip = advance - bus.have;
        bus.have = 0;
    } else {
        for (std::uint32_t c = 0; c < entry.channels; ++c)
            std::memmove(bus.pending[c].data(), bus.pending[c].data() + advance, (bus.have - advance) * sizeof(float));
        bus.have -= advance;
    }
}

// The hook sees the original flags before and after. The callback gets its own copy of the flags,
// so its changes reach neither the hook nor the next notification. The bus argument is always 0.
void AudioGraph::State::NotifyLocked(const std::pair<AudioRenderCallback, void*>& notification, std::uint32_t flags,
                                     const AudioTimeStamp& time, std::uint32_t frames, AudioBufferList* data)
{
    // Disposed of by an earlier notification of this pass, on this thread:
    // the contexts the pass copied may be gone.
    if (disposed.load())
        return;
    const auto& [callback, context] = notification;
    if (passNotifyHook)
        passNotifyHook(passNotifyHookContext, context, flags, false);
    std::uint32_t given = flags;
    callback(context, &given, &time, 0, frames, data);
    if (passNotifyHook)
        passNotifyHook(passNotifyHookContext, context, flags, true);
}

// Order: silence the output, copy the notifications, stamp the time, run pre-render, snapshot the
// buses, pull each bus, run post-render, advance time. tGraphInPass is saved and restored so a
// pass started from inside another graph's callback nests correctly.
void AudioGraph::State::RenderPassLocked(float* out, std::uint32_t frames)
{
    const State* outer = tGraphInPass;
    tGraphInPass = this;
    // The output starts as silence, so a pass with no bus callbacks yields zeros.
    std::fill(out, out + 2 * std::size_t{frames}, 0.0f);
    {
        std::lock_guard<std::mutex> guard(lock);
        passNotifications = notifications;
        passNotifyHook = notifyHook;
        passNotifyHookContext = notifyHookContext;
    }
    // One monotonic stamp for the whole pass, shared by the notifications and every bus pull.
    passNanoseconds = Clock::MonotonicNanoseconds();
    AudioTimeStamp time{sampleTime, passNanoseconds};
    for (const auto& notification : passNotifications)
        NotifyLocked(notification, kRenderPreRender, time, frames, nullptr);
    // After the pre-render notifications: what they detach is not pulled in
    // the pass they announce, so its owner may let it go at once.
    pass.clear();
    {
        std::lock_guard<std::mutex> guard(lock);
        for (std::uint32_t index = 0; index < busCount; ++index) {
            Bus& bus = *buses[index];
            // A bus without a callback is not pulled, and its buffered frames stay until its
            // generation changes.
            if (!bus.callback)
                continue;
            BusPass entry{};
            entry.bus = &bus;
            entry.index = index;
            entry.callback = bus.callback;
            entry.context = bus.context;
            entry.generation = bus.generation;
            entry.channels = bus.format.channelsPerFrame;
            // For example, rate 1, a bus at 22050 Hz and output at 44100 Hz give step 0.5: each
            // output frame advances half a source frame.
            entry.step = static_cast<double>(bus.rate) * bus.format.sampleRate / outputRate;
            // Only a setter clears these flags, so steady buses reuse their gains. A change to the
            // level alone keeps the pan.
            if (!bus.gainsKnown || !bus.panKnown) {
                if (!bus.gainsKnown)
                    bus.gain = BusGain(bus);
                if (!bus.panKnown)
                    PanGains(bus, entry.channels, &bus.panLeft, &bus.panRight);
                bus.left = bus.gain * bus.panLeft;
                bus.right = bus.gain * bus.panRight;
                bus.gainsKnown = bus.panKnown = true;
            }
            entry.left = bus.left;
            entry.right = bus.right;
            pass.push_back(entry);
        }
    }
    for (BusPass& entry : pass)
        PullBus(entry, frames, out);
    // One buffer, interleaved stereo, holding the mixed pass for post-render notifications to read
    // or change.
    AudioBufferList output{1, {{2, static_cast<std::uint32_t>(frames * 2 * sizeof(float)), out}}};
    for (const auto& notification : passNotifications)
        NotifyLocked(notification, kRenderPostRender, time, frames, &output);
    // The graph's clock advances by the pass length whether or not any bus played.
    sampleTime += frames;
    tGraphInPass = outer;
}

// When `error` is non-null it is set on every path. The output device is opened before the graph
// is built, and the state is registered as a source only after the bus records exist.
std::unique_ptr<AudioGraph> AudioGraph::Create(std::uint32_t buses, AudioError* error)
{
    auto fail = [error](AudioError reason) {
        if (error)
            *error = reason;
        return std::unique_ptr<AudioGraph>();
    };
    if (buses < 1 || buses > kMaxBuses)
        return fail(AudioError::BadParameter);
    if (!audio::OpenOutput())
        return fail(AudioError::NoDevice);
    std::unique_ptr<AudioGraph> graph(new AudioGraph);
    auto state = std::make_shared<State>();
    state->outputRate = audio::OutputRate();
    graph->mState = state;
    graph->SetBusCount(buses);
    audio::AddOutputSource(state);
    if (error)
        *error = AudioError::None;
    return graph;
}

// Order matters. Marking the state disposed stops a running pass from calling further callbacks.
// Removing it from the output stops new device passes. Waiting then lets a pass already in
// progress finish, unless this thread is inside this graph's pass.
AudioGraph::~AudioGraph()
{
    mState->disposed.store(true);
    audio::RemoveOutputSource(mState.get());
    WaitForPass();
}

// Taking and releasing the render lock returns once no pass is in progress. From inside this
// graph's own pass on this thread it returns at once, since a std::mutex cannot be locked again by
// the thread that holds it.
void AudioGraph::WaitForPass()
{
    if (tGraphInPass == mState.get())
        return;
    std::lock_guard<std::mutex> wait(mState->renderLock);
}

// Records are created but never freed. Buses cut off lose their callback and get a new generation,
// so if the count rises again they start with an empty buffer. Their format and parameters are
// kept.
AudioError AudioGraph::SetBusCount(std::uint32_t buses)
{
    if (buses < 1 || buses > kMaxBuses)
        return AudioError::BadParameter;
    State& s = *mState;
    std::lock_guard<std::mutex> guard(s.lock);
    while (s.buses.size() < buses) {
        auto bus = std::make_unique<Bus>();
        bus->format = AudioFormat::MixerInput(s.outputRate, kDefaultBusChannels);
        s.buses.push_back(std::move(bus));
    }
    for (std::uint32_t index = buses; index < s.busCount; ++index) {
        Bus& bus = *s.buses[index];
        bus.callback = nullptr;
        bus.context = nullptr;
        ++bus.generation;
    }
    s.busCount = buses;
    return AudioError::None;
}

std::uint32_t AudioGraph::BusCount() const
{
    std::lock_guard<std::mutex> guard(mState->lock);
    return mState->busCount;
}

AudioFormat AudioGraph::OutputFormat() const
{
    // Interleaved stereo 32-bit float at the output device's rate, the layout Render and MixInto
    // produce.
    return AudioFormat::LinearPcm(mState->outputRate, 2, 32, kAudioFlagFloat | kAudioFlagPacked);
}

AudioFormat AudioGraph::MixerInputFormat(std::uint32_t bus) const
{
    std::lock_guard<std::mutex> guard(mState->lock);
    Bus* b = mState->BusLocked(bus);
    // An index out of range gets the default stereo format rather than an error.
    return b ? b->format : AudioFormat::MixerInput(mState->outputRate, kDefaultBusChannels);
}

AudioError AudioGraph::SetMixerInputFormat(std::uint32_t bus, const AudioFormat& format)
{
    // Only planar 32-bit float, mono or stereo, at 1000 to 384000 Hz is accepted. The new
    // generation drops buffered frames, and the pan is redone because mono and stereo use
    // different laws.
    AudioFormat wanted = AudioFormat::MixerInput(format.sampleRate, format.channelsPerFrame);
    if (!SameAudioFormat(format, wanted) || format.channelsPerFrame < 1 || format.channelsPerFrame > 2 ||
        !std::isfinite(format.sampleRate) || format.sampleRate < 1000 || format.sampleRate > 384000)
        return AudioError::BadFormat;
    std::lock_guard<std::mutex> guard(mState->lock);
    Bus* b = mState->BusLocked(bus);
    if (!b)
        return AudioError::BadBus;
    b->format = format;
    b->panKnown = false;
    ++b->generation;
    return AudioError::None;
}

// Start and Stop only set the flag under the lock. A pass already running goes on, so WaitForPass
// is needed to know it has ended.
AudioError AudioGraph::Start()
{
    std::lock_guard<std::mutex> guard(mState->lock);
    mState->running = true;
    return AudioError::None;
}

AudioError AudioGraph::Stop()
{
    std::lock_guard<std::mutex> guard(mState->lock);
    mState->running = false;
    return AudioError::None;
}

bool AudioGraph::IsRunning() const
{
    std::lock_guard<std::mutex> guard(mState->lock);
    return mState->running;
}

AudioError AudioGraph::ConnectOutput()
{
    std::lock_guard<std::mutex> guard(mState->lock);
    mState->connected = true;
    return AudioError::None;
}

AudioError AudioGraph::DisconnectOutput()
{
    std::lock_guard<std::mutex> guard(mState->lock);
    mState->connected = false;
    return AudioError::None;
}

// Settings take effect at the next pass without this call, so it does nothing and always succeeds.
AudioError AudioGraph::Update()
{
    return AudioError::None;
}

// A null callback detaches the bus and also clears its context. The generation is bumped even when
// the same callback is set again, which drops the bus's buffered frames.
AudioError AudioGraph::SetBusCallback(std::uint32_t bus, AudioRenderCallback callback, void* context)
{
    std::lock_guard<std::mutex> guard(mState->lock);
    Bus* b = mState->BusLocked(bus);
    if (!b)
        return AudioError::BadBus;
    b->callback = callback;
    b->context = callback ? context : nullptr;
    ++b->generation;
    return AudioError::None;
}

// Each case clears only the cached gain it affects. Elevation and playback rate invalidate
// nothing; the rate is read into the step on every pass.
AudioError AudioGraph::SetParameter(std::uint32_t bus, MixerParameter parameter, float value)
{
    if (!ValidParameter(parameter, value))
        return AudioError::BadParameter;
    std::lock_guard<std::mutex> guard(mState->lock);
    Bus* b = mState->BusLocked(bus);
    if (!b)
        return AudioError::BadBus;
    switch (parameter) {
    case MixerParameter::Azimuth:
        b->azimuth = value;
        b->balanced = false;
        b->panKnown = false;
        break;
    case MixerParameter::Elevation: b->elevation = value; break;
    case MixerParameter::Distance:
        b->distance = value;
        b->gainsKnown = false;
        break;
    case MixerParameter::Gain:
        b->gainDb = value;
        b->gainsKnown = false;
        break;
    case MixerParameter::PlaybackRate: b->rate = value; break;
    case MixerParameter::Balance:
        b->balanceDb = value;
        b->balanced = true;
        b->panKnown = false;
        break;
    }
    return AudioError::None;
}

AudioError AudioGraph::GetParameter(std::uint32_t bus, MixerParameter parameter, float* value) const
{
    if (!value)
        return AudioError::BadParameter;
    std::lock_guard<std::mutex> guard(mState->lock);
    const Bus* b = mState->BusLocked(bus);
    if (!b)
        return AudioError::BadBus;
    switch (parameter) {
    case MixerParameter::Azimuth: *value = b->azimuth; return AudioError::None;
    case MixerParameter::Elevation: *value = b->elevation; return AudioError::None;
    case MixerParameter::Distance: *value = b->distance; return AudioError::None;
    case MixerParameter::Gain: *value = b->gainDb; return AudioError::None;
    case MixerParameter::PlaybackRate: *value = b->rate; return AudioError::None;
    case MixerParameter::Balance: *value = b->balanceDb; return AudioError::None;
    }
    return AudioError::BadParameter;
}

AudioError AudioGraph::SetDistanceParameters(std::uint32_t bus, const DistanceParameters& parameters)
{
    if (!ValidDistance(parameters))
        return AudioError::BadParameter;
    std::lock_guard<std::mutex> guard(mState->lock);
    Bus* b = mState->BusLocked(bus);
    if (!b)
        return AudioError::BadBus;
    b->distanceParameters = parameters;
    b->gainsKnown = false;
    return AudioError::None;
}

AudioError AudioGraph::GetDistanceParameters(std::uint32_t bus, DistanceParameters* parameters) const
{
    if (!parameters)
        return AudioError::BadParameter;
    std::lock_guard<std::mutex> guard(mState->lock);
    const Bus* b = mState->BusLocked(bus);
    if (!b)
        return AudioError::BadBus;
    *parameters = b->distanceParameters;
    return AudioError::None;
}

DistanceParameters AudioGraph::DefaultDistanceParameters()
{
    return kDefaultDistance;
}

// Duplicates are kept and each one is called. RemoveRenderNotify removes the first matching pair
// only. Both take effect from the next pass, because a pass works on its own copy of the list.
AudioError AudioGraph::AddRenderNotify(AudioRenderCallback callback, void* context)
{
    if (!callback)
        return AudioError::BadParameter;
    std::lock_guard<std::mutex> guard(mState->lock);
    mState->notifications.emplace_back(callback, context);
    return AudioError::None;
}

AudioError AudioGraph::RemoveRenderNotify(AudioRenderCallback callback, void* context)
{
    std::lock_guard<std::mutex> guard(mState->lock);
    auto& list = mState->notifications;
    auto found = std::find(list.begin(), list.end(), std::make_pair(callback, context));
    if (found == list.end())
        return AudioError::BadParameter;
    list.erase(found);
    return AudioError::None;
}

// Runs one pass straight into the caller's buffer, overwriting it rather than adding to it,
// whatever Start, Stop or the connection say.
void AudioGraph::Render(float* stereo, std::uint32_t frames)
{
    if (!stereo || !frames)
        return;
    // A notification may let the graph go (its owner's last reference went
    // in the pass): the state stays until the pass is over, as the output's
    // copy of its sources keeps it for the passes the output makes.
    std::shared_ptr<State> state = mState;
    std::lock_guard<std::mutex> renderGuard(state->renderLock);
    state->RenderPassLocked(stereo, frames);
}

// Called before and after each notification with the flags it is given. A change takes effect at
// the next pass, which copies the hook.
void AudioGraph::SetNotifyHookForTests(NotifyHook hook, void* hookContext)
{
    std::lock_guard<std::mutex> guard(mState->lock);
    mState->notifyHook = hook;
    mState->notifyHookContext = hook ? hookContext : nullptr;
}

} // namespace host
