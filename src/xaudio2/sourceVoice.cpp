// Source voices: the game's queue of up to 64 buffers with their play and
// loop regions (counted in the source's own frames), played through the
// voice's bus while it is started. The render thread decodes and records
// what the game's callbacks are to hear; it never waits for anything but
// the voice's play lock.
#include "xaudio2/engine.h"

#include "common/logging.h"
#include "common/waveFormatChecks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The most negative finite float stands in for the decibels of a zero sum, which would be minus
// infinity.
constexpr float kSilentGain = -std::numeric_limits<float>::max();
// Ceiling on the bus gain: 60 dB is an amplitude ratio of 1000, so paths summing to 2000 are heard
// as if they summed to 1000.
constexpr float kMostGainDb = 60.0f;
// Ceiling on the balance's size; a quieter side that sums to zero gets this value instead of minus
// infinity.
constexpr float kMostBalanceDb = 200.0f;
// Accumulate follows at most this many submix hops; a branch deeper than that adds nothing to the
// total.
constexpr int kDeepestPath = 64;

// How much of a voice's left and right reaches a point along a path.
struct Factors {
    float left;
    float right;
};

// What a send's matrix makes of a voice's left and right: only the shapes
// the mixer can place (1 or 2 channels on either side) are read.
Factors SendFactors(UINT from, UINT to, const std::vector<float>& m)
{
    // A matrix whose size does not match the send's channel counts is taken as unity on both
    // sides.
    if (m.size() != std::size_t{from} * to)
        return {1.0f, 1.0f};
    // Mono to mono: the one level scales both sides.
    if (from == 1 && to == 1)
        return {m[0], m[0]};
    // The matrix is row-major with destination rows, so for 1 to 2 the two entries are the
    // destination's left and right rows, and for 2 to 1 they are the source's left and right
    // columns; either way they become the left and right factors.
    if ((from == 1 && to == 2) || (from == 2 && to == 1))
        return {m[0], m[1]};
    // Stereo to stereo keeps the diagonal only: m[0] is left to left and m[3] right to right,
    // while the cross-feeds m[1] and m[2] are not read.
    if (from == 2 && to == 2)
        return {m[0], m[3]};
    // Any wider layout passes at unity.
    return {1.0f, 1.0f};
}

// Sums every path from `voice` down to the mastering voice.
void Accumulate(const XAudio2VoiceImp* voice, Factors in, Factors* total, int depth)
{
    // Each send adds its own share, so a voice that reaches mastering two ways is summed. Example:
    // volume 0.5, one unity send straight to a mastering voice at volume 1, one through a submix
    // at volume 2: 0.5 direct plus 0.5 × 2 = 1.0 through the submix gives 1.5 on each side.
    for (const VoiceSend& send : voice->Sends()) {
        // The applied matrix is read, so a matrix the game has set but not yet committed does not
        // count.
        Factors f = SendFactors(voice->Channels(), send.destination->Channels(), send.applied);
        // Levels count by their size, since the totals are turned into decibels later and the
        // logarithm of a negative has no value.
        f.left = std::fabs(f.left) * in.left * voice->AppliedVolume();
        f.right = std::fabs(f.right) * in.right * voice->AppliedVolume();
        // The mastering voice's applied volume scales last, and its own sends are not followed.
        if (send.destination->Kind() == VoiceKind::Mastering) {
            float master = std::fabs(send.destination->AppliedVolume());
            total->left += f.left * master;
            total->right += f.right * master;
        } else if (depth < kDeepestPath) {
            Accumulate(send.destination, f, total, depth + 1);
        }
    }
}

// Amplitude ratio to decibels: 2 gives about 6.02 and 0.5 about -6.02; ApplyPath calls it only
// with ratios above zero.
float Decibels(float ratio)
{
    return 20.0f * std::log10(ratio);
}

} // namespace

XAudio2SourceVoiceImp::XAudio2SourceVoiceImp(XAudio2Imp* engine, IXAudio2VoiceQIN* wrapper,
                                             const WAVEFORMATEX* format, UINT flags, float maxFrequencyRatio,
                                             IXAudio2VoiceCallbackQIN* callback)
    : XAudio2VoiceImp(engine, wrapper, VoiceKind::Source, format->nChannels, format->nSamplesPerSec, flags),
      mCallback(callback)
{
    // A NaN, infinite, zero or negative ratio falls back to the default before the clamp.
    if (!std::isfinite(maxFrequencyRatio) || maxFrequencyRatio <= 0)
        maxFrequencyRatio = XAUDIO2_DEFAULT_FREQ_RATIO;
    // This bound is the ceiling SetFrequencyRatio clamps to later.
    mMaxFrequencyRatio = std::clamp(maxFrequencyRatio, XAUDIO2_MIN_FREQ_RATIO, XAUDIO2_MAX_FREQ_RATIO);
    // mFormat is what SetSourceSampleRate hands back to the decoder with a new rate.
    mFormat = WaveFormat_Copy(format);
    // When the decoder refuses the format, RealStart gives the voice no bus, so it plays nothing,
    // and SetSourceSampleRate reports a device error.
    mReady = mDecoder.Configure(reinterpret_cast<const WAVEFORMATEX*>(mFormat.data()), format->nSamplesPerSec);
}

XAudio2SourceVoiceImp::~XAudio2SourceVoiceImp() = default;

// --- Requests ---------------------------------------------------------------------------------------------

HRESULT XAudio2SourceVoiceImp::Start(UINT, UINT operationSet)
{
    // Start only queues or runs the request through Submit; the bus is taken in RealStart.
    if (Destroyed())
        return XAUDIO2_E_INVALID_CALL;
    mEngine->Submit({operationSet, XAudio2Operation::Start, this, nullptr, 0, 0, {}});
    return S_OK;
}

HRESULT XAudio2SourceVoiceImp::Stop(UINT flags, UINT operationSet)
{
    if (Destroyed())
        return XAUDIO2_E_INVALID_CALL;
    // The game's flags travel in the operation's flags field.
    mEngine->Submit({operationSet, XAudio2Operation::Stop, this, nullptr, 0, flags, {}});
    return S_OK;
}

// Turns the game's regions into absolute frame positions. A zero PlayLength means up to the end of
// the data, a zero LoopLength up to the play end. Example: 1000 frames, PlayBegin 100, PlayLength
// 0, LoopCount 2, LoopBegin 200, LoopLength 300 give playEnd 1000 and loopEnd 500, which passes,
// as 200 < 500 ≤ 1000 and 500 > 100.
bool XAudio2SourceVoiceImp::CheckBuffer(const XAUDIO2_BUFFER* buffer, QueuedBuffer* queued, const char** why) const
{
    if (!buffer) {
        *why = "no buffer";
        return false;
    }
    if (!buffer->AudioBytes || !buffer->pAudioData || buffer->AudioBytes > XAUDIO2_MAX_BUFFER_BYTES) {
        *why = "no data, or more than 2 GB of it";
        return false;
    }
    UINT frames = 0;
    // The frame count comes from the decoder, so it follows the voice's format.
    if (!mDecoder.FramesIn(buffer->AudioBytes, &frames)) {
        *why = "bytes that are no whole number of frames or blocks";
        return false;
    }
    // Sums are taken in 64 bits so that begin plus length cannot wrap past the checks.
    std::uint64_t playBegin = buffer->PlayBegin;
    std::uint64_t playEnd = buffer->PlayLength ? playBegin + buffer->PlayLength : frames;
    if (playBegin >= playEnd || playEnd > frames) {
        *why = "a play region past the data";
        return false;
    }
    // Without a loop, loopEnd stays at playEnd and loopBegin becomes 0; SegmentEndLocked never
    // reads them while loopsLeft is zero.
    std::uint64_t loopBegin = buffer->LoopBegin, loopEnd = playEnd;
    if (buffer->LoopCount == 0) {
        if (buffer->LoopBegin || buffer->LoopLength) {
            *why = "a loop region without a loop count";
            return false;
        }
        loopBegin = 0;
    } else {
        // Counts up to XAUDIO2_MAX_LOOP_COUNT pass, and so does XAUDIO2_LOOP_INFINITE, which
        // PullLocked never counts down.
        if (buffer->LoopCount > XAUDIO2_MAX_LOOP_COUNT && buffer->LoopCount != XAUDIO2_LOOP_INFINITE) {
            *why = "a loop count above 254 that is not 255 (for ever)";
            return false;
        }
        loopEnd = buffer->LoopLength ? loopBegin + buffer->LoopLength : playEnd;
        // The loop may begin before PlayBegin but must end after it: PlayBegin 100 with LoopBegin
        // 0 and LoopLength 50 gives loopEnd 50 and is refused.
        if (loopBegin >= loopEnd || loopEnd > playEnd || loopEnd <= playBegin) {
            *why = "a loop region outside the play region";
            return false;
        }
    }
    *queued = {*buffer,
               frames,
               static_cast<UINT>(playEnd),
               static_cast<UINT>(loopBegin),
               static_cast<UINT>(loopEnd),
               buffer->LoopCount,
               false};
    return true;
}

HRESULT XAudio2SourceVoiceImp::SubmitSourceBuffer(const XAUDIO2_BUFFER* buffer, const XAUDIO2_BUFFER_WMA*)
{
    if (Destroyed())
        return XAUDIO2_E_INVALID_CALL;
    QueuedBuffer queued{};
    const char* why = nullptr;
    // The play lock is taken before CheckBuffer because the check reads the decoder, which the
    // render thread uses under the same lock.
    std::lock_guard<std::mutex> guard(mPlayLock);
    if (!CheckBuffer(buffer, &queued, &why)) {
        Qin_Log(QIN_LOG_WARNING, "IXAudio2SourceVoice::SubmitSourceBuffer() refused: %s", why);
        return XAUDIO2_E_INVALID_CALL;
    }
    // A full queue is refused only after the buffer itself has passed its checks.
    if (mCount == XAUDIO2_MAX_QUEUED_BUFFERS) {
        Qin_Log(QIN_LOG_WARNING, "IXAudio2SourceVoice::SubmitSourceBuffer(): %u buffers are queued already",
                XAUDIO2_MAX_QUEUED_BUFFERS);
        return XAUDIO2_E_INVALID_CALL;
    }
    // Ring buffer: the new entry goes just after the last queued one, so head 62 with 3 queued
    // writes slot 1.
    mQueue[(mHead + mCount) % XAUDIO2_MAX_QUEUED_BUFFERS] = queued;
    // Only a buffer landing in an empty queue is loaded into the decoder here; later ones are
    // loaded when FinishPlayingLocked reaches them.
    if (++mCount == 1)
        MakePlayingLocked();
    return S_OK;
}

HRESULT XAudio2SourceVoiceImp::FlushSourceBuffers()
{
    std::lock_guard<std::mutex> guard(mPlayLock);
    // A started voice keeps the buffer it plays; the others end unplayed.
    UINT keep = mPlaying.load() && mCount ? 1 : 0;
    // Every dropped buffer still gets its BufferEnd, in queue order, which the update thread
    // delivers on its next pass.
    for (UINT i = keep; i < mCount; ++i)
        mEvents.Push({VoiceEvent::BufferEnd, mQueue[(mHead + i) % XAUDIO2_MAX_QUEUED_BUFFERS].buffer.pContext});
    mCount = keep;
    // With nothing left, the decoder drops its hold on the last buffer's data.
    if (!mCount)
        mDecoder.Clear();
    return S_OK;
}

// Marks the last queued buffer, which may be one not yet playing; an empty queue is left as it is.
// FinishPlayingLocked then adds StreamEnd and restarts SamplesPlayed.
HRESULT XAudio2SourceVoiceImp::Discontinuity()
{
    std::lock_guard<std::mutex> guard(mPlayLock);
    if (mCount)
        mQueue[(mHead + mCount - 1) % XAUDIO2_MAX_QUEUED_BUFFERS].buffer.Flags |= XAUDIO2_END_OF_STREAM;
    return S_OK;
}

HRESULT XAudio2SourceVoiceImp::ExitLoop(UINT operationSet)
{
    if (Destroyed())
        return XAUDIO2_E_INVALID_CALL;
    // XAUDIO2_COMMIT_NOW acts at once even while the engine runs, skipping the queue; RealExitLoop
    // needs only the play lock.
    if (operationSet == XAUDIO2_COMMIT_NOW) {
        RealExitLoop();
        return S_OK;
    }
    mEngine->Submit({operationSet, XAudio2Operation::ExitLoop, this, nullptr, 0, 0, {}});
    return S_OK;
}

void XAudio2SourceVoiceImp::GetState(XAUDIO2_VOICE_STATE* state)
{
    if (!state)
        return;
    // One lock covers all three fields, so the context, count and samples describe the same
    // moment.
    std::lock_guard<std::mutex> guard(mPlayLock);
    state->pCurrentBufferContext = mCount ? mQueue[mHead].buffer.pContext : nullptr;
    state->BuffersQueued = mCount;
    state->SamplesPlayed = mSamplesPlayed;
}

HRESULT XAudio2SourceVoiceImp::SetFrequencyRatio(float ratio, UINT operationSet)
{
    // A non-finite ratio is refused before any lock is taken.
    if (!std::isfinite(ratio)) {
        Qin_Log(QIN_LOG_WARNING, "IXAudio2SourceVoice::SetFrequencyRatio(%f) refused", static_cast<double>(ratio));
        return XAUDIO2_INVALID_ARGUMENT;
    }
    std::lock_guard<std::recursive_mutex> guard(mEngine->Lock());
    if (Destroyed())
        return S_OK;
    // A finite ratio is clamped into range rather than refused; the ceiling is the one set when
    // the voice was made.
    ratio = std::clamp(ratio, XAUDIO2_MIN_FREQ_RATIO, mMaxFrequencyRatio);
    // mFrequencyRatio is what the game asked for and is read back at once; mAppliedRatio follows
    // only when the operation runs. A repeated value queues nothing.
    if (ratio == mFrequencyRatio)
        return S_OK;
    mFrequencyRatio = ratio;
    mEngine->Submit({operationSet, XAudio2Operation::FrequencyRatio, this, nullptr, ratio, 0, {}});
    return S_OK;
}

void XAudio2SourceVoiceImp::GetFrequencyRatio(float* ratio)
{
    if (!ratio)
        return;
    std::lock_guard<std::recursive_mutex> guard(mEngine->Lock());
    *ratio = mFrequencyRatio;
}

HRESULT XAudio2SourceVoiceImp::SetSourceSampleRate(UINT rate)
{
    if (rate < XAUDIO2_MIN_SAMPLE_RATE || rate > XAUDIO2_MAX_SAMPLE_RATE) {
        Qin_Log(QIN_LOG_WARNING, "IXAudio2SourceVoice::SetSourceSampleRate(%u) refused", rate);
        return XAUDIO2_INVALID_ARGUMENT;
    }
    std::lock_guard<std::recursive_mutex> guard(mEngine->Lock());
    if (Destroyed())
        return XAUDIO2_E_INVALID_CALL;
    {
        std::lock_guard<std::mutex> play(mPlayLock);
        // The rate may change only while no buffer is queued; the decoder is then configured
        // afresh from the kept format.
        if (mCount) {
            Qin_Log(QIN_LOG_WARNING, "IXAudio2SourceVoice::SetSourceSampleRate(%u) with buffers queued", rate);
            return XAUDIO2_E_INVALID_CALL;
        }
        mReady = mDecoder.Configure(reinterpret_cast<const WAVEFORMATEX*>(mFormat.data()), rate);
        mRate = rate;
    }
    // Runs under the engine lock but after the play lock is let go; it resets the bus's playback
    // rate through BusRate, which reads the decoder's new rate.
    ApplyPath();
    // The rate is kept even when the decoder refused it; only the result tells the game.
    return mReady ? S_OK : XAUDIO2_E_DEVICE_INVALIDATED;
}

void XAudio2SourceVoiceImp::DestroyVoice()
{
    // Once it is marked and the lock let go, the update thread may delete
    // this voice at any moment: what follows reads nothing of it.
    XAudio2Imp* engine = mEngine;
    {
        std::lock_guard<std::recursive_mutex> guard(engine->Lock());
        if (Destroyed())
            return;
        // Pending operations go first so none runs on a destroyed voice; RealStop(false) gives up
        // the bus at once, with no tails.
        engine->DropOperationsLocked(this);
        RealStop(false);
        MarkDestroyed();
    }
    // After this no pass pulls the voice; after the update pass no callback
    // of it runs and it is gone.
    if (engine->Graph())
        engine->Graph()->WaitForPass();
    engine->WaitForUpdatePass();
}

// --- The engine's side ----------------------------------------------------------------------------------

float XAudio2SourceVoiceImp::BusRate() const
{
    // Every bus takes 44,100 Hz input, so the source rate and the pitch are both carried by the
    // playback rate. Example: ratio 1 at 22,050 Hz gives 0.5; ratio 2 at 48,000 Hz gives about
    // 2.18 before the host's clamp.
    double rate = double{mAppliedRatio} * mDecoder.Rate() / kXAudio2MixerRate;
    return static_cast<float>(std::clamp<double>(rate, host::kLowestPlaybackRate, host::kHighestPlaybackRate));
}

void XAudio2SourceVoiceImp::RealStart()
{
    if (mBus >= 0) {
        // Stopped with tails: still on its bus.
        mPlaying.store(true);
        return;
    }
    host::AudioGraph* graph = mEngine->Graph();
    // The bus is taken before mReady is checked; a voice the decoder refused hands it straight
    // back.
    int bus = mEngine->TakeBusLocked();
    if (bus < 0 || !mReady) {
        Qin_Log(QIN_LOG_ERROR, "XAudio2: no mixer bus is free for a source voice (all %u are taken); it plays silent",
                host::AudioGraph::kMaxBuses);
        mEngine->GiveBusLocked(bus);
        return;
    }
    auto index = static_cast<std::uint32_t>(bus);
    // The bus format is fixed at the mixer rate whatever the source rate; BusRate makes up the
    // difference.
    host::AudioError error =
        graph->SetMixerInputFormat(index, host::AudioFormat::MixerInput(kXAudio2MixerRate, mChannels));
    if (error != host::AudioError::None) {
        Qin_Log(QIN_LOG_ERROR, "XAudio2: the mixer refused a bus format (%s); the voice plays silent",
                host::AudioErrorName(error));
        mEngine->GiveBusLocked(bus);
        return;
    }
    {
        std::lock_guard<std::mutex> play(mPlayLock);
        // SamplesPlayed restarts only when a fresh bus is taken, not when a tail-stopped voice
        // resumes.
        mSamplesPlayed = 0;
    }
    // mBus and mPlaying are set before ApplyPath, which does nothing without a bus, and before the
    // render callback is installed, so the first pull finds the voice started and its levels set.
    mBus = bus;
    mPlaying.store(true);
    ApplyPath();
    if ((error = graph->SetBusCallback(index, RenderBus, this)) != host::AudioError::None)
        Qin_Log(QIN_LOG_ERROR, "XAudio2: the mixer refused a render callback (%s)", host::AudioErrorName(error));
}

// With tails the bus and callback stay, and RenderBus writes silence until a later RealStart
// reuses the bus.
void XAudio2SourceVoiceImp::RealStop(bool tails)
{
    mPlaying.store(false);
    if (tails || mBus < 0)
        return;
    // The callback is cleared before the bus is handed back, so a voice that takes it next does
    // not find this one's callback on it.
    mEngine->Graph()->SetBusCallback(static_cast<std::uint32_t>(mBus), nullptr, nullptr);
    mEngine->GiveBusLocked(mBus);
    mBus = -1;
}

// Acts only while the playing buffer still has loops and the decoder has reached loopBegin; before
// that the call has no effect and the loop plays as queued.
void XAudio2SourceVoiceImp::RealExitLoop()
{
    std::lock_guard<std::mutex> guard(mPlayLock);
    if (!mCount)
        return;
    QueuedBuffer& playing = Playing();
    if (playing.loopsLeft == 0 || mDecoder.Position() < playing.loopBegin)
        return;
    playing.loopsLeft = 0;
    // From the current position the segment now runs to playEnd, so play carries on past loopEnd
    // without going back.
    mDecoder.SeekTo(mDecoder.Position(), playing.playEnd);
}

// Only the applied ratio is stored; a voice without a bus picks it up through ApplyPath when
// RealStart gives it one.
void XAudio2SourceVoiceImp::ApplyFrequencyRatio(float ratio)
{
    mAppliedRatio = ratio;
    if (mBus >= 0)
        mEngine->Graph()->SetParameter(static_cast<std::uint32_t>(mBus), host::MixerParameter::PlaybackRate,
                                       BusRate());
}

// Turns the summed paths into gain and balance. Example: left 1, right 0.5 give gain 0 dB and
// balance -6.02 (left louder); left 0.5, right 1 give +6.02. A side that sums to zero gives ±200.
// If both are zero, the gain is kSilentGain and the balance 0.
void XAudio2SourceVoiceImp::ApplyPath()
{
    if (mBus < 0)
        return;
    Factors total{0.0f, 0.0f};
    Accumulate(this, {1.0f, 1.0f}, &total, 0);
    // The louder side sets the gain; the quieter one is a balance against it.
    float most = std::max(total.left, total.right), least = std::min(total.left, total.right);
    float gain = most > 0 ? std::min(Decibels(most), kMostGainDb) : kSilentGain;
    float balance = most > 0 && least > 0 ? std::max(Decibels(least / most), -kMostBalanceDb) : -kMostBalanceDb;
    if (most <= 0 || total.left == total.right)
        balance = 0;
    else if (total.left < total.right)
        balance = -balance;
    host::AudioGraph* graph = mEngine->Graph();
    auto bus = static_cast<std::uint32_t>(mBus);
    // The parameters are set in order and the first refusal stops the rest.
    host::AudioError error = graph->SetParameter(bus, host::MixerParameter::Gain, gain);
    if (error == host::AudioError::None)
        error = graph->SetParameter(bus, host::MixerParameter::Balance, balance);
    if (error == host::AudioError::None)
        error = graph->SetParameter(bus, host::MixerParameter::PlaybackRate, BusRate());
    if (error != host::AudioError::None)
        Qin_Log(QIN_LOG_WARNING, "XAudio2: the mixer refused a voice's level (%s)", host::AudioErrorName(error));
}

// Runs on the graph-update thread. Events are swapped out under the play lock and the callbacks
// run without it, so the render thread never waits on the game's code.
void XAudio2SourceVoiceImp::DeliverCallbacks()
{
    {
        std::lock_guard<std::mutex> guard(mPlayLock);
        mEvents.TakeAll(&mDelivering);
    }
    // Events are taken even when there is no callback, so the list does not keep growing.
    if (!mCallback)
        return;
    // Pass start and end are sent only to a started voice; one snapshot keeps the pair matched.
    bool playing = mPlaying.load();
    if (playing) {
        UINT required = 0;
        {
            std::lock_guard<std::mutex> guard(mPlayLock);
            if (!mCount) {
                // With the queue empty, the bytes the voice needs are the last pull's frames
                // rounded up to whole decoder units. Example: 512 frames, 128 frames per unit, 36
                // bytes per unit gives (512 + 127) / 128 = 4 units, or 144 bytes.
                UINT units = (mLastPull.load() + mDecoder.FramesPerUnit() - 1) / mDecoder.FramesPerUnit();
                required = units * mDecoder.UnitBytes();
            }
        }
        mCallback->OnVoiceProcessingPassStart(required);
    }
    for (const VoiceEvent& event : mDelivering) {
        // A merged LoopEnd is sent count times; delivery stops as soon as a callback destroys the
        // voice or releases the engine.
        for (std::uint32_t i = 0; i < event.count && !Destroyed() && !mEngine->ReleasedInPass(); ++i) {
            switch (event.kind) {
            case VoiceEvent::BufferStart: mCallback->OnBufferStart(event.context); break;
            case VoiceEvent::BufferEnd: mCallback->OnBufferEnd(event.context); break;
            case VoiceEvent::LoopEnd: mCallback->OnLoopEnd(event.context); break;
            case VoiceEvent::StreamEnd: mCallback->OnStreamEnd(); break;
            }
        }
    }
    mDelivering.clear();
    // Pass end is not sent once the voice or engine went away during the callbacks.
    if (playing && !Destroyed() && !mEngine->ReleasedInPass())
        mCallback->OnVoiceProcessingPassEnd();
}

// --- The render thread ---------------------------------------------------------------------------------

void XAudio2SourceVoiceImp::MakePlayingLocked()
{
    // begun is reset so that the first pull of this buffer sends BufferStart; play starts at
    // PlayBegin and runs to the end of the loop region if loops remain, or else to the play end.
    QueuedBuffer& playing = Playing();
    playing.begun = false;
    mDecoder.SetData(playing.buffer.pAudioData, playing.frames);
    mDecoder.SeekTo(playing.buffer.PlayBegin, SegmentEndLocked());
}

UINT XAudio2SourceVoiceImp::SegmentEndLocked()
{
    const QueuedBuffer& playing = Playing();
    return playing.loopsLeft ? playing.loopEnd : playing.playEnd;
}

void XAudio2SourceVoiceImp::FinishPlayingLocked()
{
    const QueuedBuffer& finished = Playing();
    mEvents.Push({VoiceEvent::BufferEnd, finished.buffer.pContext});
    if (finished.buffer.Flags & XAUDIO2_END_OF_STREAM) {
        mEvents.Push({VoiceEvent::StreamEnd, nullptr});
        // The end of a stream restarts the count of samples played.
        mSamplesPlayed = 0;
    }
    mHead = (mHead + 1) % XAUDIO2_MAX_QUEUED_BUFFERS;
    // Whether the next buffer is loaded or the decoder is cleared depends on the count after the
    // head has moved on.
    if (--mCount)
        MakePlayingLocked();
    else
        mDecoder.Clear();
}

// Each turn either closes a segment (loops back, or finishes the buffer) or decodes. Example:
// PlayBegin 100, loop 200 to 500 once, playEnd 1000: the voice plays 100 to 500, sends LoopEnd,
// seeks to 200 with the end at 1000, plays to 1000, then finishes the buffer.
UINT XAudio2SourceVoiceImp::PullLocked(host::AudioBufferList* data, UINT frames)
{
    UINT done = 0;
    while (done < frames && mCount) {
        QueuedBuffer& playing = Playing();
        if (!playing.begun) {
            playing.begun = true;
            mEvents.Push({VoiceEvent::BufferStart, playing.buffer.pContext});
        }
        UINT end = SegmentEndLocked();
        if (mDecoder.Position() >= end) {
            if (playing.loopsLeft) {
                mEvents.Push({VoiceEvent::LoopEnd, playing.buffer.pContext});
                if (playing.loopsLeft != XAUDIO2_LOOP_INFINITE)
                    --playing.loopsLeft;
                mDecoder.SeekTo(playing.loopBegin, SegmentEndLocked());
            } else {
                FinishPlayingLocked();
            }
            continue;
        }
        // The first and last channel buffers; for mono both name the same buffer.
        float* out[2] = {static_cast<float*>(data->buffers[0].data) + done,
                         static_cast<float*>(data->buffers[data->count - 1].data) + done};
        UINT got = mDecoder.Decode(out, frames - done);
        if (!got) {
            // No progress is the end of the buffer, never a retry for ever.
            if (!mStalled)
                Qin_Log(QIN_LOG_WARNING, "XAudio2: a source voice's data decoded to nothing; the buffer ends");
            // mStalled keeps the warning to its first time.
            mStalled = true;
            playing.loopsLeft = 0;
            FinishPlayingLocked();
            continue;
        }
        done += got;
        // SamplesPlayed counts decoded frames, loops included.
        mSamplesPlayed += got;
    }
    return done;
}

std::int32_t XAudio2SourceVoiceImp::RenderBus(void* context, std::uint32_t* flags, const host::AudioTimeStamp*,
                                              std::uint32_t, std::uint32_t frames, host::AudioBufferList* data)
{
    auto* self = static_cast<XAudio2SourceVoiceImp*>(context);
    // Recorded for the bytes-required estimate in DeliverCallbacks.
    self->mLastPull.store(frames, std::memory_order_relaxed);
    UINT done = 0;
    // A stopped voice, or a bus whose channel count differs from the voice's, writes only silence.
    if (self->mPlaying.load() && data->count == self->mChannels) {
        std::lock_guard<std::mutex> guard(self->mPlayLock);
        done = self->PullLocked(data, frames);
    }
    // Whatever the decoder did not fill is zeroed, which is the whole buffer when nothing played.
    for (std::uint32_t c = 0; c < data->count; ++c)
        std::fill(static_cast<float*>(data->buffers[c].data) + done, static_cast<float*>(data->buffers[c].data) + frames,
                  0.0f);
    // The silence flag is set only when no frame at all was written.
    if (!done)
        *flags |= host::kRenderOutputIsSilence;
    return 0;
}
