/*
 * The game-facing cue: each public method takes the engine's call lock through XACTEngineImp::Call
 * and forwards to a Locked counterpart, which the bank also calls with that lock held.
 * PrepareLocked gives the cue its own copies of the per-instance variables, picks one variation
 * with Xact_ChooseNext and builds an XACT3Wave per track. PlayLocked checks the template's shared
 * instance count, stops the music category when a wave is background music and starts the waves in
 * order. The cue's state is recomputed from its waves by RefreshStateLocked, which is also where
 * the instance count is given back. TeardownLocked and LoseWaveBankLocked wait for the engine's
 * render pass before waves are deleted or lose their bank.
 */
#include "x3daudio1_4/cue.h"

#include "common/logging.h"
#include "ole32/taskMemory.h"
#include "x3daudio1_4/soundBank.h"
#include "x3daudio1_4/wave.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// A matrix larger than any the game's speakers could use is refused
// before it is read.
constexpr std::uint64_t kMostMatrixValues = 64 * 64;

// memcpy writes at any offset without alignment, as the fields of the property block are packed at
// fixed offsets.
template <class T>
void Put(BYTE* block, std::size_t offset, T value)
{
    std::memcpy(block + offset, &value, sizeof value);
}

} // namespace

XACT3Cue::XACT3Cue(XACT3SoundBank* bank, XACTINDEX index, bool heldByGame)
    : mBank(bank), mIndex(index), mHeldByGame(heldByGame)
{
}

XACT3Cue::~XACT3Cue() = default;

XACTEngineImp* XACT3Cue::Engine() const
{
    return mBank->Engine();
}

XactCueTemplate& XACT3Cue::Template() const
{
    // Looked up by index on each call; numInstances lives in this template, so every cue of one
    // template shares that count.
    return mBank->Data().cues[mIndex];
}

// Matches the variable's own global index field, not its position in mVariables.
XactVariable* XACT3Cue::VariableByIndex(std::uint16_t index)
{
    for (XactVariable& variable : mVariables)
        if (variable.index == index)
            return &variable;
    return nullptr;
}

void XACT3Cue::RaiseCueNotification(BYTE type)
{
    XACT_NOTIFICATION notification;
    // Zeroed first so that every field other than the type and the cue fields reads as zero.
    std::memset(&notification, 0, sizeof notification);
    notification.type = type;
    notification.cue.cueIndex = mIndex;
    notification.cue.pSoundBank = mBank;
    notification.cue.pCue = this;
    Engine()->Raise(notification);
}

HRESULT XACT3Cue::PrepareLocked()
{
    // If a step below fails, the state stays PREPARING, so PlayLocked refuses the cue.
    mState = XACT_STATE_PREPARING;
    // Only per-instance variables are copied, each reset to its initial value; their positions in
    // mVariables are the indices that GetVariableIndex, SetVariable and GetVariable use.
    for (const XactVariable& variable : Engine()->Settings().variables)
        if (variable.PerInstance()) {
            XactVariable copy = variable;
            copy.value.Set(copy.initial);
            mVariables.push_back(std::move(copy));
        }
    XactCueTemplate& cue = Template();
    // A template with no sounds leaves mSound null and mVariation at -1, builds no waves and still
    // reaches PREPARED.
    if (!cue.sounds.empty()) {
        // keys and sounds are parallel, one entry per choice, so the index Xact_ChooseNext returns
        // also indexes cue.sounds.
        std::vector<std::uint8_t> keys;
        std::vector<std::uint32_t> sounds;
        for (const XactSoundChoice& choice : cue.sounds) {
            keys.push_back(choice.orderKey);
            sounds.push_back(choice.sound);
        }
        auto chosen = Xact_ChooseNext(cue.choice, cue.variationType, keys, sounds, [] { return std::rand(); });
        mVariation = static_cast<int>(chosen);
        mSound = &mBank->Data().sounds[cue.sounds[chosen].sound];
    }
    if (mSound) {
        for (const XactTrack& constTrack : mSound->tracks) {
            auto& track = const_cast<XactTrack&>(constTrack);
            auto* wave = new XACT3Wave(Engine(), this, mSound, &track);
            if (!wave)
                return E_OUTOFMEMORY;
            // Stored before it is prepared, so a wave whose preparation fails is still owned by
            // mWaves and deleted in TeardownLocked.
            mWaves.push_back(wave);
            HRESULT result = wave->PrepareLocked(mBank);
            if (result != S_OK)
                return result;
            // A cue paused before it was prepared passes that pause on to each new wave.
            wave->PauseLocked(mPaused);
        }
    }
    mState = XACT_STATE_PREPARED;
    return S_OK;
}

HRESULT WINAPI XACT3Cue::Play()
{
    XACTEngineImp::Call call(Engine());
    return PlayLocked();
}

HRESULT XACT3Cue::PlayLocked()
{
    // Only a PREPARED cue plays; once it has stopped, its state never returns to PREPARED, so a
    // second Play is refused.
    if (mState != XACT_STATE_PREPARED) {
        Qin_Log(QIN_LOG_WARNING, "IXACT3Cue::Play() on a cue that is not prepared (state 0x%x)", mState);
        return XACT_E_REFUSED;
    }
    XactCueTemplate& cue = Template();
    // With a limit of 2 and two counted instances, this cue stops and fails to play whatever the
    // behaviour is; a nonzero behaviour only adds the log line.
    if (cue.numInstances >= cue.instanceLimit) {
        if (cue.instanceBehaviour != 0)
            Qin_Log(QIN_LOG_WARNING, "IXACT3Cue::Play(): cue '%s' reached its limit of %u instances; behaviour %u is "
                                     "not offered, the new instance does not play",
                    cue.name.c_str(), cue.instanceLimit, cue.instanceBehaviour);
        StopLocked(1);
        return XACTENGINE_E_INSTANCELIMITFAILTOPLAY;
    }
    // One stop of the music category per Play, however many waves are music, and it happens before
    // any of this cue's waves start.
    for (XACT3Wave* wave : mWaves)
        if (wave->IsBackgroundMusic()) {
            XactGlobalSettings& settings = Engine()->Settings();
            if (settings.musicCategory < settings.categories.size())
                Engine()->StopCategoryLocked(settings.musicCategory, 0);
            break;
        }
    // Waves start in order; if the third fails, the first two are stopped, the count is not raised
    // and mState stays PREPARED.
    for (std::size_t i = 0; i < mWaves.size(); ++i) {
        HRESULT result = mWaves[i]->PlayLocked();
        if (result != S_OK) {
            for (std::size_t started = 0; started < i; ++started)
                mWaves[started]->StopLocked();
            return result;
        }
    }
    // The count rises only after every wave has started; mCounted makes sure it is given back
    // exactly once.
    ++cue.numInstances;
    mCounted = true;
    mPlayed = true;
    mState = XACT_STATE_PLAYING;
    return S_OK;
}

HRESULT WINAPI XACT3Cue::Stop(DWORD flags)
{
    XACTEngineImp::Call call(Engine());
    StopLocked(flags);
    return S_OK;
}

void XACT3Cue::StopLocked(DWORD)
{
    // Every stop is immediate.
    for (XACT3Wave* wave : mWaves)
        wave->StopLocked();
    mStopped = true;
    // Refreshing right away gives back the instance count and raises cue-stop without waiting for
    // GetState.
    RefreshStateLocked();
}

DWORD XACT3Cue::RefreshStateLocked()
{
    DWORD state;
    // For example, a cue with no sounds that has been played reports STOPPED on its next refresh.
    if (mWaves.empty()) {
        // A cue with nothing to play has played it once it was started.
        state = mPlayed || mStopped ? XACT_STATE_STOPPED : mState;
    } else {
        std::size_t created = 0, preparing = 0, prepared = 0, playing = 0, stopping = 0, stopped = 0;
        for (XACT3Wave* wave : mWaves) {
            switch (wave->State()) {
            case XACT_STATE_CREATED: ++created; break;
            case XACT_STATE_PREPARING: ++preparing; break;
            case XACT_STATE_PREPARED: ++prepared; break;
            case XACT_STATE_PLAYING: ++playing; break;
            case XACT_STATE_STOPPING: ++stopping; break;
            case XACT_STATE_STOPPED: ++stopped; break;
            default: break;
            }
        }
        const std::size_t n = mWaves.size();
        // A state shared by every wave wins; otherwise PLAYING beats STOPPING, which beats
        // PREPARING. Two stopped waves and one stopping wave give STOPPING.
        if (created == n)
            state = XACT_STATE_CREATED;
        else if (prepared == n)
            state = XACT_STATE_PREPARED;
        else if (stopped == n)
            state = XACT_STATE_STOPPED;
        else if (playing)
            state = XACT_STATE_PLAYING;
        else if (stopping)
            state = XACT_STATE_STOPPING;
        else if (preparing)
            state = XACT_STATE_PREPARING;
        else
            state = XACT_STATE_PREPARED; // a mix left by a Play that failed half way
    }
    // Clearing mCounted means the count drops and cue-stop is raised only the first time a counted
    // cue is found stopped; the count never drops below zero.
    if (state == XACT_STATE_STOPPED && mCounted) {
        XactCueTemplate& cue = Template();
        if (cue.numInstances)
            --cue.numInstances;
        mCounted = false;
        RaiseCueNotification(XACTNOTIFICATIONTYPE_CUESTOP);
    }
    mState = state;
    return state;
}

HRESULT WINAPI XACT3Cue::GetState(DWORD* state)
{
    XACTEngineImp::Call call(Engine());
    if (!state)
        return XACT_E_BADARGUMENT;
    DWORD current = RefreshStateLocked();
    *state = current | (mPaused ? XACT_STATE_PAUSED : 0);
    return S_OK;
}

HRESULT WINAPI XACT3Cue::Destroy()
{
    XACTEngineImp::Call call(Engine());
    // Destruction is left to the bank's DestroyCueLocked.
    mBank->DestroyCueLocked(this);
    return S_OK;
}

// Only stops waves that have run out of data; the cue's own state catches up at its next
// RefreshStateLocked.
void XACT3Cue::DoWorkLocked()
{
    for (XACT3Wave* wave : mWaves) {
        DWORD state = wave->State();
        if (wave->EndOfData() && (state == XACT_STATE_PLAYING || state == XACT_STATE_STOPPING))
            wave->StopLocked();
    }
}

void XACT3Cue::TeardownLocked(bool notify)
{
    // Refreshing first raises cue-stop for a cue that has already stopped, so the game sees
    // cue-stop before cue-destroyed.
    if (notify) {
        DWORD state = RefreshStateLocked();
        if (state == XACT_STATE_PLAYING || state == XACT_STATE_STOPPING)
            StopLocked(1);
        RaiseCueNotification(XACTNOTIFICATIONTYPE_CUEDESTROYED);
    } else if (mCounted) {
        XactCueTemplate& cue = Template();
        if (cue.numInstances)
            --cue.numInstances;
        mCounted = false;
    }
    for (XACT3Wave* wave : mWaves)
        wave->StopLocked();
    // What the released buses played may still be in a pass.
    Engine()->WaitForRender();
    // Deleted only after the render pass has finished with them.
    for (XACT3Wave* wave : mWaves)
        delete wave;
    mWaves.clear();
}

void XACT3Cue::LoseWaveBankLocked(const XACT3WaveBank* bank)
{
    // The whole cue stops, even waves from other banks, and the render pass is waited for before
    // any wave drops its bank.
    StopLocked(1);
    Engine()->WaitForRender();
    for (XACT3Wave* wave : mWaves)
        if (wave->WaveBank() == bank)
            wave->LoseWaveBankLocked();
}

HRESULT WINAPI XACT3Cue::SetMatrixCoefficients(UINT sourceChannels, UINT destinationChannels, float* matrix)
{
    XACTEngineImp::Call call(Engine());
    // The product is taken in 64 bits so it cannot wrap: 65536 × 65536 would be 0 in 32 bits. 2 ×
    // 6 = 12 values pass; 100 × 100 = 10000 exceeds 4096 and is refused.
    std::uint64_t count = std::uint64_t{sourceChannels} * destinationChannels;
    if (!matrix || !count || count > kMostMatrixValues) {
        Qin_Log(QIN_LOG_WARNING, "IXACT3Cue::SetMatrixCoefficients(%u, %u, %p) refused", sourceChannels,
                destinationChannels, static_cast<void*>(matrix));
        return XACT_E_BADARGUMENT;
    }
    // Checked on a copy, so a NaN or an infinity anywhere leaves the stored matrix unchanged.
    std::vector<float> values(matrix, matrix + count);
    for (float value : values)
        if (!std::isfinite(value)) {
            Qin_Log(QIN_LOG_WARNING, "IXACT3Cue::SetMatrixCoefficients(): a coefficient is not a number");
            return XACT_E_BADARGUMENT;
        }
    mMatrix = std::move(values);
    mMatrixSources = sourceChannels;
    mMatrixDestinations = destinationChannels;
    // Only the waves that exist at this moment receive the matrix.
    for (XACT3Wave* wave : mWaves)
        wave->SetMatrixLocked(sourceChannels, destinationChannels, mMatrix.data());
    return S_OK;
}

XACTVARIABLEINDEX WINAPI XACT3Cue::GetVariableIndex(const char* name)
{
    XACTEngineImp::Call call(Engine());
    if (!name)
        return kXactNone;
    // Exact, case-sensitive match; the index returned is a position among the per-instance copies.
    for (std::size_t i = 0; i < mVariables.size(); ++i)
        if (mVariables[i].name == name)
            return static_cast<XACTVARIABLEINDEX>(i);
    return kXactNone;
}

HRESULT WINAPI XACT3Cue::SetVariable(XACTVARIABLEINDEX index, XACTVARIABLEVALUE value)
{
    XACTEngineImp::Call call(Engine());
    // The unsigned index is checked against the size before any element is touched; a non-finite
    // value and a read-only variable are both refused.
    if (index >= mVariables.size())
        return XACTENGINE_E_INVALIDVARIABLEINDEX;
    if (!std::isfinite(value)) {
        Qin_Log(QIN_LOG_WARNING, "IXACT3Cue::SetVariable(%u): the value is not a number", index);
        return XACT_E_BADARGUMENT;
    }
    XactVariable& variable = mVariables[index];
    if (variable.ReadOnly())
        return XACT_E_REFUSED;
    variable.Set(value);
    return S_OK;
}

HRESULT WINAPI XACT3Cue::GetVariable(XACTVARIABLEINDEX index, XACTVARIABLEVALUE* value)
{
    XACTEngineImp::Call call(Engine());
    if (!value)
        return XACT_E_BADARGUMENT;
    if (index >= mVariables.size())
        return XACTENGINE_E_INVALIDVARIABLEINDEX;
    *value = mVariables[index].value.Get();
    return S_OK;
}

HRESULT WINAPI XACT3Cue::Pause(BOOL pause)
{
    XACTEngineImp::Call call(Engine());
    return PauseLocked(pause != 0);
}

HRESULT XACT3Cue::PauseLocked(bool pause)
{
    // Pausing a stopping or stopped cue is refused, while unpausing always goes through; mState is
    // the last refreshed state and is not recomputed here.
    if (pause && (mState == XACT_STATE_STOPPING || mState == XACT_STATE_STOPPED))
        return XACT_E_REFUSED;
    for (XACT3Wave* wave : mWaves)
        wave->PauseLocked(pause);
    mPaused = pause;
    return S_OK;
}

HRESULT WINAPI XACT3Cue::GetProperties(BYTE** properties)
{
    XACTEngineImp::Call call(Engine());
    if (!properties)
        return XACT_E_BADARGUMENT;
    namespace at = XactInstanceProperties;
    std::size_t tracks = mSound ? mSound->tracks.size() : 0;
    // The fixed part runs up to kTracks, followed by kTrackBytes per track and at least one track
    // slot; with three tracks that is kTracks + 3 × kTrackBytes.
    std::size_t bytes = at::kTracks + at::kTrackBytes * std::max<std::size_t>(tracks, 1);
    // The game frees it with CoTaskMemFree.
    auto* block = static_cast<BYTE*>(Qin_CoTaskMemAlloc(static_cast<SIZE_T>(bytes)));
    if (!block)
        return E_OUTOFMEMORY;
    // Zeroed so that track slots and unfilled fields read as zero.
    std::memset(block, 0, bytes);
    const XactCueTemplate& cue = Template();
    XACT_CUE_PROPERTIES cueProperties;
    XACT3SoundBank::FillCueProperties(cue, &cueProperties);
    std::memcpy(block + at::kCue, &cueProperties, sizeof cueProperties);
    // With no variation chosen, -1 is written as the WORD 0xFFFF, and the weight is left at zero.
    Put<WORD>(block, at::kVariationIndex, static_cast<WORD>(mVariation));
    if (mVariation >= 0)
        Put<BYTE>(block, at::kVariationWeight, cue.sounds[static_cast<std::size_t>(mVariation)].weight);
    if (mSound) {
        Put<WORD>(block, at::kSoundCategory, mSound->category);
        Put<BYTE>(block, at::kSoundPriority, mSound->priority);
        Put<SHORT>(block, at::kSoundPitch, mSound->pitch);
        // The sound's volume byte is written as decibels.
        Put<float>(block, at::kSoundVolume, Xact_VolumeByteToDb(mSound->volumeByte));
        Put<WORD>(block, at::kSoundTrackCount, static_cast<WORD>(tracks));
    }
    *properties = block;
    return S_OK;
}

HRESULT WINAPI XACT3Cue::SetOutputVoices(const void*)
{
    // Always refused; the same holds for SetOutputVoiceMatrix.
    Qin_Log(QIN_LOG_WARNING, "IXACT3Cue::SetOutputVoices() is not offered: cues play through the engine's own mixer");
    return XACT_E_REFUSED;
}

HRESULT WINAPI XACT3Cue::SetOutputVoiceMatrix(const void*, UINT, UINT, const float*)
{
    Qin_Log(QIN_LOG_WARNING, "IXACT3Cue::SetOutputVoiceMatrix() is not offered: cues play through the engine's own "
                             "mixer");
    return XACT_E_REFUSED;
}
