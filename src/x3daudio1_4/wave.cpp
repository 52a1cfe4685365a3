/*
 * Plays one track of an XACT cue. XactWavePlayer describes a wave bank entry to the shared decoder
 * as PCM or MS-ADPCM, then steps through delay, loop, tail and done phases. XACT3Wave prepares by
 * picking a wave from the track's first play-wave event, takes a mixer bus when played, and feeds
 * the mixer gain, rate and pan. These come from fixed and category volume, curves and the matrix.
 * Render runs as the host's render callback with the wave as context. It pulls frames and queues a
 * wave-play notification when the delay ends. The IXACT3Wave methods take the engine's call lock
 * and forward to the Locked methods, and PrepareLocked must succeed before PlayLocked.
 */
#include "x3daudio1_4/wave.h"

#include "common/logging.h"
#include "x3daudio1_4/cue.h"
#include "x3daudio1_4/soundBank.h"
#include "x3daudio1_4/waveBank.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// ValuesAt turns any volume at or below this into kSilentDb; volumes above kLoudestDb are cut to
// it.
constexpr float kQuietestDb = -120.0f;
constexpr float kLoudestDb = 20.0f;
// The gain of a wave that must not be heard at all.
constexpr float kSilentDb = -1000.0f;
// Rate limits for pitch curves: 0.5 and 2.0 are one octave down and up, -1200 and +1200 cents.
constexpr float kLowestRate = 0.5f;
constexpr float kHighestRate = 2.0f;
// A loop count of 255 is never decremented in Pull, so the loop region repeats until the wave is
// stopped.
constexpr std::uint8_t kLoopForEver = 255;

// The seven standard MS-ADPCM predictor pairs.
const std::int16_t kAdpcmCoefficients[14] = {256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232};

// Writes the value's bytes at any alignment; the caller keeps offset + sizeof(T) inside the
// buffer.
template <class T>
void Put(std::vector<BYTE>& bytes, std::size_t offset, T value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

} // namespace

// --- The player -------------------------------------------------------------------------------------------------

bool XactWavePlayer::Configure(const XactWaveEntry& entry, const BYTE* playRegion, const char** why)
{
    const std::uint32_t channels = entry.Channels(), rate = entry.Rate();
    if (entry.Tag() == XactWaveTag::Xma || entry.Tag() == XactWaveTag::Wma) {
        *why = "XMA and xWMA data are not decoded here";
        return false;
    }
    if (channels < 1 || channels > 2) {
        *why = "more than 2 channels";
        return false;
    }
    if (rate < 1000 || rate > 200000) {
        *why = "a rate outside 1,000 to 200,000 Hz";
        return false;
    }
    // The entry as a wave format, which the shared decoder takes.
    std::vector<BYTE> format(sizeof(WAVEFORMATEX) + 32, 0);
    Put<WORD>(format, offsetof(WAVEFORMATEX, nChannels), static_cast<WORD>(channels));
    Put<DWORD>(format, offsetof(WAVEFORMATEX, nSamplesPerSec), rate);
    if (entry.Tag() == XactWaveTag::Adpcm) {
        std::uint32_t block = entry.AdpcmBlockBytes(), frames = entry.AdpcmBlockFrames();
        if (!frames) {
            *why = "an MS-ADPCM block too small for its header";
            return false;
        }
        Put<WORD>(format, offsetof(WAVEFORMATEX, wFormatTag), WAVE_FORMAT_ADPCM);
        // Average bytes per second from the block size, e.g. 22050 Hz with 512-byte blocks of 1024
        // frames gives 22050 * 512 / 1024 = 11025.
        Put<DWORD>(format, offsetof(WAVEFORMATEX, nAvgBytesPerSec), rate * block / frames);
        Put<WORD>(format, offsetof(WAVEFORMATEX, nBlockAlign), static_cast<WORD>(block));
        Put<WORD>(format, offsetof(WAVEFORMATEX, wBitsPerSample), 4);
        Put<WORD>(format, offsetof(WAVEFORMATEX, cbSize), 32);
        Put<WORD>(format, sizeof(WAVEFORMATEX), static_cast<WORD>(frames));
        Put<WORD>(format, sizeof(WAVEFORMATEX) + 2, 7);
        std::memcpy(format.data() + sizeof(WAVEFORMATEX) + 4, kAdpcmCoefficients, sizeof kAdpcmCoefficients);
    } else {
        // Bytes per frame, e.g. stereo 16-bit is 2 * 16 / 8 = 4, so 44100 Hz gives 176400 bytes
        // per second.
        std::uint32_t bits = entry.SixteenBit() ? 16 : 8, frameBytes = channels * bits / 8;
        Put<WORD>(format, offsetof(WAVEFORMATEX, wFormatTag), WAVE_FORMAT_PCM);
        Put<DWORD>(format, offsetof(WAVEFORMATEX, nAvgBytesPerSec), rate * frameBytes);
        Put<WORD>(format, offsetof(WAVEFORMATEX, nBlockAlign), static_cast<WORD>(frameBytes));
        Put<WORD>(format, offsetof(WAVEFORMATEX, wBitsPerSample), static_cast<WORD>(bits));
    }
    if (!mDecoder.Configure(reinterpret_cast<const WAVEFORMATEX*>(format.data()), rate)) {
        *why = "the host has no converter for its format";
        return false;
    }
    // Entry frames are 64-bit; the decoder takes a 32-bit count, so larger counts are cut at
    // 0xFFFFFFFF.
    mFrames = static_cast<std::uint32_t>(std::min<std::uint64_t>(entry.Frames(), 0xFFFFFFFFu));
    mLoopStart = entry.loopStart;
    mLoopEnd = entry.loopStart + entry.loopLength; // inside the frames: checked with the bank
    mDecoder.SetData(playRegion, mFrames);
    return true;
}

// Resets a fresh play. The first pass runs from frame 0 to the loop end when looping, else to the
// last frame. Later passes seek to the loop region and the tail runs to the end.
void XactWavePlayer::Begin(std::uint32_t delayFrames, std::uint8_t loopCount)
{
    mDelay = delayFrames;
    mLoopsLeft = loopCount;
    mRendered = 0;
    mPassFrames = 0;
    mPhase = Phase::Delay;
    mEndOfData.store(false);
    // An empty loop region is no loop.
    mDecoder.SeekTo(0, Loops() ? mLoopEnd : mFrames);
}

// The loop count still counts when it is 255, so a for-ever loop stays a loop.
bool XactWavePlayer::Loops() const
{
    return mLoopEnd > mLoopStart && mLoopsLeft > 0;
}

// Fills exactly `frames` frames of out[0] and out[1], which may point at one buffer for mono.
// Returns whether any frame came from the decoder. Sets *started in the call where the delay runs
// out.
bool XactWavePlayer::Pull(float* const* out, std::uint32_t frames, bool* started)
{
    *started = false;
    bool any = false;
    std::uint32_t done = 0;
    auto silence = [&](std::uint32_t count) {
        std::fill(out[0] + done, out[0] + done + count, 0.0f);
        std::fill(out[1] + done, out[1] + done + count, 0.0f);
        done += count;
        mRendered += count;
    };
    auto decode = [&]() {
        float* at[2] = {out[0] + done, out[1] + done};
        std::uint32_t got = mDecoder.Decode(at, frames - done);
        done += got;
        mRendered += got;
        any = any || got > 0;
        return got;
    };
    // Every turn either moves `done` on or changes the phase, and a phase
    // is left only forward or (the loop) after a pass that played frames:
    // nothing here can spin.
    while (done < frames) {
        switch (mPhase) {
        case Phase::Delay: {
            // With a delay of 441 frames and 400 already rendered, 41 frames of silence are
            // written before the phase moves on. A zero delay writes nothing and switches at once.
            std::uint64_t remaining = mDelay > mRendered ? mDelay - mRendered : 0;
            silence(static_cast<std::uint32_t>(std::min<std::uint64_t>(remaining, frames - done)));
            if (mRendered >= mDelay) {
                mPhase = Loops() ? Phase::Loop : Phase::Tail;
                *started = true;
            }
            break;
        }
        // Decode returns 0 at the current bound. Example for loopCount 2: the first pass reaches
        // the loop end, and the count drops 2 to 1 and 1 to 0 over two more passes. With 0 left,
        // the tail starts, so the region plays three times in all.
        case Phase::Loop: {
            if (std::uint32_t got = decode()) {
                mPassFrames += got;
                break;
            }
            // A pass that yielded no frames ends the loop, so an empty region cannot cycle without
            // producing output.
            bool played = mPassFrames > 0;
            mPassFrames = 0;
            if (played && (mLoopsLeft == kLoopForEver || mLoopsLeft > 0)) {
                if (mLoopsLeft != kLoopForEver)
                    --mLoopsLeft;
                mDecoder.SeekTo(mLoopStart, mLoopEnd);
            } else {
                // The tail carries on from where the decoder stopped, the loop end, through the
                // last frame.
                mDecoder.SeekTo(mDecoder.Position(), mFrames);
                mPhase = Phase::Tail;
            }
            break;
        }
        // After the last frame the phase stays Done and only silence is written. The end flag is
        // stored with release ordering.
        case Phase::Tail:
            if (!decode()) {
                mPhase = Phase::Done;
                mEndOfData.store(true, std::memory_order_release);
            }
            break;
        case Phase::Done: silence(frames - done); break;
        }
    }
    return any;
}

// --- The wave -----------------------------------------------------------------------------------------------------

XACT3Wave::XACT3Wave(XACTEngineImp* engine, XACT3Cue* cue, const XactSound* sound, XactTrack* track)
    : mEngine(engine), mCue(cue), mSound(sound), mTrack(track)
{
}

// Unregisters from the wave bank, then asks the engine to forget anything queued for this wave,
// since Render queues notifications that point at it.
XACT3Wave::~XACT3Wave()
{
    if (mWaveBank)
        mWaveBank->RemoveCueWave(this);
    mEngine->ForgetQueuedFor(this);
}

// On any failure below it returns XACT_E_REFUSED with the state left at PREPARING and no player
// kept. Only the first play-wave event counts.
HRESULT XACT3Wave::PrepareLocked(XACT3SoundBank* bank)
{
    mState = XACT_STATE_PREPARING;
    mFixedDb = mTrack->volumeDb + Xact_VolumeByteToDb(mSound->volumeByte);
    XactEvent* play = nullptr;
    for (XactEvent& event : mTrack->events) {
        if (event.kind != XactEventKind::PlayWave)
            continue;
        if (!play)
            play = &event;
        else
            Qin_Log(QIN_LOG_WARNING, "XACT: a track holds a second play-wave event; only the first plays");
    }
    // A track without a wave to play is silent and has ended at once.
    if (play && !play->waves.empty()) {
        // Weights serve as the order keys. Each wave is its own "same" set, so the no-repeat type
        // avoids only that exact wave.
        std::vector<std::uint8_t> weights;
        std::vector<std::uint32_t> entries;
        for (std::uint32_t i = 0; i < play->waves.size(); ++i) {
            weights.push_back(play->waves[i].weight);
            entries.push_back(i);
        }
        std::uint32_t chosen =
            Xact_ChooseNext(play->choice, play->playlistType, weights, entries, [] { return std::rand(); });
        const XactWaveChoice& choice = play->waves[chosen];
        // The event names the wave bank by its place in the sound bank's
        // own list of names; the engine finds the live bank of that name.
        const std::vector<std::string>& names = bank->Data().waveBankNames;
        if (choice.bank >= names.size()) {
            Qin_Log(QIN_LOG_WARNING, "XACT: a cue's wave names wave bank %u of the %zu the sound bank lists",
                    choice.bank, names.size());
            return XACT_E_REFUSED;
        }
        XACT3WaveBank* waveBank = mEngine->WaveBankByName(names[choice.bank]);
        if (!waveBank) {
            Qin_Log(QIN_LOG_WARNING, "XACT: a cue plays from wave bank '%s', which is not loaded",
                    names[choice.bank].c_str());
            return XACT_E_REFUSED;
        }
        const XactWaveEntry* entry = waveBank->Entry(choice.wave);
        if (!entry) {
            Qin_Log(QIN_LOG_WARNING, "XACT: a cue plays entry %u of wave bank '%s', which has no such entry",
                    choice.wave, names[choice.bank].c_str());
            return XACT_E_REFUSED;
        }
        auto player = std::make_unique<XactWavePlayer>();
        const char* why = "";
        if (!player->Configure(*entry, waveBank->PlayRegion(*entry), &why)) {
            Qin_Log(QIN_LOG_WARNING, "XACT: entry %u of wave bank '%s' cannot be played here: %s", choice.wave,
                    names[choice.bank].c_str(), why);
            return XACT_E_REFUSED;
        }
        // Delay example: timeStamp 0 and randomOffset 100 give 0 to 99 ms. At 44100 Hz, 50 ms
        // becomes 0.05 * 44100 = 2205 frames of leading silence.
        std::uint32_t delayMs = play->timeStamp;
        if (play->randomOffset)
            delayMs += static_cast<std::uint32_t>(std::rand()) % play->randomOffset;
        player->Begin(static_cast<std::uint32_t>(delayMs * 0.001 * player->Rate()), play->loopCount);
        mPlayer = std::move(player);
        mWaveBank = waveBank;
        mWaveIndex = choice.wave;
        // Registered with the bank, which can later call LoseWaveBankLocked on this wave.
        waveBank->AddCueWave(this);
    }
    XactGlobalSettings& settings = mEngine->Settings();
    // A curve's variable is looked up on the cue first and falls back to the global variables.
    // Curve indexes come from load, where an offset naming no curve is refused. Track curves come
    // first, then sound curves.
    auto addCurves = [&](const std::vector<std::uint16_t>& curves) {
        for (std::uint16_t index : curves) {
            const XactCurve& curve = settings.curves[index];
            const XactVariable* variable = mCue->VariableByIndex(curve.variable);
            if (!variable)
                variable = &settings.variables[curve.variable];
            mParameters.push_back({variable, &curve});
        }
    };
    addCurves(mTrack->curves);
    addCurves(mSound->curves);
    mState = XACT_STATE_PREPARED;
    return S_OK;
}

// Refused unless prepared and not already on a bus. A track with no player gets no bus and still
// reports PLAYING.
HRESULT XACT3Wave::PlayLocked()
{
    if (mState != XACT_STATE_PREPARED || mBus >= 0)
        return XACT_E_REFUSED;
    if (mPlayer) {
        int bus = mEngine->TakeBusLocked(this, mPlayer->Rate(), mPlayer->Channels(), StartValues());
        if (bus < 0) {
            Qin_Log(QIN_LOG_WARNING, "XACT: no mixer bus is free for a wave (all %u play)", kXactMixerBuses);
            return XACT_E_REFUSED;
        }
        mBus = bus;
    }
    mState = XACT_STATE_PLAYING;
    return S_OK;
}

// Returns the bus at most once, since mBus goes to -1; calling it again only sets the state.
void XACT3Wave::StopLocked()
{
    if (mBus >= 0) {
        mEngine->ReleaseBusLocked(mBus);
        mBus = -1;
    }
    mState = XACT_STATE_STOPPED;
}

void XACT3Wave::LoseWaveBankLocked()
{
    // Stopped, and no pass plays it any more: its player may go.
    StopLocked();
    if (mWaveBank)
        mWaveBank->RemoveCueWave(this);
    mWaveBank = nullptr;
    mPlayer.reset();
}

// A category index past the settings' list counts as not background music.
bool XACT3Wave::IsBackgroundMusic() const
{
    const XactGlobalSettings& settings = mEngine->Settings();
    return mSound->category < settings.categories.size() && settings.categories[mSound->category].backgroundMusic;
}

// Only a mono-to-stereo matrix is taken. The magnitudes of its two coefficients become the left
// and right gains, so a sign is dropped.
HRESULT XACT3Wave::SetMatrixLocked(UINT sourceChannels, UINT destinationChannels, const float* matrix)
{
    if (sourceChannels != 1 || destinationChannels != 2)
        return XACT_E_REFUSED;
    mLeftGain.Set(std::fabs(matrix[0]));
    mRightGain.Set(std::fabs(matrix[1]));
    return S_OK;
}

// --- Values for the mixer ----------------------------------------------------------------------------------------

float XACT3Wave::CurveSum(XactCurveTarget target, double seconds) const
{
    float sum = 0;
    for (const Parameter& parameter : mParameters) {
        if (!parameter.curve->Affects(target) || parameter.variable->releaseTime)
            continue;
        float input = parameter.variable->attackTime ? static_cast<float>(1000.0 * seconds)
                                                     : parameter.variable->value.Get();
        sum += parameter.curve->Evaluate(input);
    }
    return sum;
}

XactBusValues XACT3Wave::ValuesAt(double t1, double t2) const
{
    XactBusValues values;
    const float left = mLeftGain.Get(), right = mRightGain.Get();
    const bool muted = left == 0 && right == 0;

    const float fixed = mFixedDb + mEngine->Settings().CategoryVolume(mSound->category);
    // Curve outputs are averaged over the two times and read as hundredths of a dB. E.g. fixed -6
    // dB with sums -600 and -400 gives -6 + 0.5 * (-1000) / 100 = -11 dB.
    double volume = fixed + 0.5 * (CurveSum(XactCurveTarget::Volume, t1) + CurveSum(XactCurveTarget::Volume, t2)) / 100;
    // The floor of the range is silence (a category set to 0, a curve at
    // its bottom), and so is a matrix of two zeros.
    values.gainDb = muted || !(volume > kQuietestDb) ? kSilentDb : static_cast<float>(std::min<double>(volume, kLoudestDb));

    // Cents example: 1200 gives rate 2, 2400 gives 4 and is clamped to 2, and a non-finite result
    // falls back to 1.
    double cents = 0.5 * (CurveSum(XactCurveTarget::Pitch, t1) + CurveSum(XactCurveTarget::Pitch, t2));
    // Most waves have no pitch curve: no power for them on every pass.
    double rate = cents == 0 ? 1.0 : std::pow(2.0, cents / 1200);
    values.rate = std::isfinite(rate) ? std::clamp(static_cast<float>(rate), kLowestRate, kHighestRate) : 1.0f;

    // Pan runs from 0 (left) to 1 (right). Left 1 and right 0.5 give 0.25, left 0.5 and right 1
    // give 0.75, and equal gains give 0.5.
    if (muted)
        values.pan = 0.5f;
    else if (left > right)
        values.pan = std::clamp(right / left * 0.5f, 0.0f, 1.0f);
    else
        values.pan = std::clamp(1 - left / right * 0.5f, 0.0f, 1.0f);
    return values;
}

// Stores what it returns, so the first MixerValues call reports changes against these start
// values.
XactBusValues XACT3Wave::StartValues()
{
    double t = mPlayer ? static_cast<double>(mPlayer->FramesRendered()) / mPlayer->Rate() : 0;
    mReported = ValuesAt(t, t);
    return mReported;
}

// Values for the coming block of frames; each Changes flag is true when that field differs from
// the last report, which is then replaced.
XACT3Wave::Changes XACT3Wave::MixerValues(std::uint32_t frames, XactBusValues* values)
{
    double t1 = mPlayer ? static_cast<double>(mPlayer->FramesRendered()) / mPlayer->Rate() : 0;
    double t2 = t1 + frames / mEngine->OutputRate();
    XactBusValues now = ValuesAt(t1, t2);
    Changes changes{now.gainDb != mReported.gainDb, now.rate != mReported.rate, now.pan != mReported.pan};
    mReported = now;
    *values = now;
    return changes;
}

// Static callback with the wave as context. For mono, both output pointers name the single buffer.
// A missing player, a pause or a channel count other than the player's gives zeros, and the player
// does not advance. The callback always returns 0.
std::int32_t XACT3Wave::Render(void* context, std::uint32_t* flags, const host::AudioTimeStamp*, std::uint32_t,
                               std::uint32_t frames, host::AudioBufferList* data)
{
    auto* self = static_cast<XACT3Wave*>(context);
    XactWavePlayer* player = self->mPlayer.get();
    bool started = false, any = false;
    if (player && !self->mPaused.load() && data->count == player->Channels()) {
        float* out[2] = {static_cast<float*>(data->buffers[0].data),
                         static_cast<float*>(data->buffers[data->count - 1].data)};
        any = player->Pull(out, frames, &started);
    } else {
        // Paused: silence, and nothing moves on.
        for (std::uint32_t c = 0; c < data->count; ++c)
            std::fill(static_cast<float*>(data->buffers[c].data), static_cast<float*>(data->buffers[c].data) + frames,
                      0.0f);
    }
    // The silence flag is set whenever the player decoded nothing in this call, including during
    // the delay.
    if (!any)
        *flags |= host::kRenderOutputIsSilence;
    if (started) {
        // The notification is zeroed, then filled with the wave, cue and banks, and handed to the
        // engine's queue from the render thread.
        XACT_NOTIFICATION notification;
        std::memset(&notification, 0, sizeof notification);
        notification.type = XACTNOTIFICATIONTYPE_WAVEPLAY;
        notification.wave.pWaveBank = self->mWaveBank;
        notification.wave.waveIndex = self->mWaveIndex;
        notification.wave.cueIndex = self->mCue->Index();
        notification.wave.pSoundBank = self->mCue->Bank();
        notification.wave.pCue = self->mCue;
        notification.wave.pWave = self;
        self->mEngine->QueueFromRender(notification);
    }
    return 0;
}

// --- IXACT3Wave ----------------------------------------------------------------------------------------------------

HRESULT WINAPI XACT3Wave::Destroy()
{
    // A cue's wave belongs to its cue, which lets it go; the game's call
    // only stops it.
    XACTEngineImp::Call call(mEngine);
    StopLocked();
    return S_OK;
}

HRESULT WINAPI XACT3Wave::Play()
{
    XACTEngineImp::Call call(mEngine);
    return PlayLocked();
}

HRESULT WINAPI XACT3Wave::Stop(DWORD)
{
    XACTEngineImp::Call call(mEngine);
    StopLocked();
    return S_OK;
}

HRESULT WINAPI XACT3Wave::Pause(BOOL pause)
{
    XACTEngineImp::Call call(mEngine);
    PauseLocked(pause != 0);
    return S_OK;
}

// The paused bit is kept apart from the stored state and ORed in here.
HRESULT WINAPI XACT3Wave::GetState(DWORD* state)
{
    XACTEngineImp::Call call(mEngine);
    if (!state)
        return XACT_E_BADARGUMENT;
    *state = mState | (mPaused.load() ? XACT_STATE_PAUSED : 0);
    return S_OK;
}

// Null, shape and non-finite coefficients are checked here before SetMatrixLocked checks the shape
// again.
HRESULT WINAPI XACT3Wave::SetMatrixCoefficients(UINT sourceChannels, UINT destinationChannels, float* matrix)
{
    XACTEngineImp::Call call(mEngine);
    if (!matrix)
        return XACT_E_BADARGUMENT;
    if (sourceChannels != 1 || destinationChannels != 2)
        return XACT_E_REFUSED;
    if (!std::isfinite(matrix[0]) || !std::isfinite(matrix[1]))
        return XACT_E_BADARGUMENT;
    return SetMatrixLocked(sourceChannels, destinationChannels, matrix);
}

// The struct is zeroed first, so the name copy, cut one byte short, always stays terminated.
// Without a wave bank only backgroundMusic is filled in.
HRESULT WINAPI XACT3Wave::GetProperties(XACT_WAVE_INSTANCE_PROPERTIES* properties)
{
    XACTEngineImp::Call call(mEngine);
    if (!properties)
        return XACT_E_BADARGUMENT;
    XACT_WAVE_INSTANCE_PROPERTIES filled;
    std::memset(&filled, 0, sizeof filled);
    if (const XactWaveEntry* entry = mWaveBank ? mWaveBank->Entry(mWaveIndex) : nullptr) {
        const std::string& name = mWaveBank->EntryName(mWaveIndex);
        std::memcpy(filled.properties.friendlyName, name.data(),
                    std::min<std::size_t>(name.size(), sizeof filled.properties.friendlyName - 1));
        filled.properties.format = entry->format;
        filled.properties.durationInSamples = entry->Duration();
        filled.properties.loopStart = entry->loopStart;
        filled.properties.loopLength = entry->loopLength;
    }
    filled.backgroundMusic = IsBackgroundMusic() ? 1 : 0;
    std::memcpy(properties, &filled, sizeof filled);
    return S_OK;
}
