/*
 * Implements the XACT engine's game-facing calls, its bank lists, its notification delivery and
 * its host audio graph of mixer buses. Each game call builds a Call, which takes the recursive
 * call lock and raises the depth. Notifications raised during the call are queued in mRaised and
 * handed to the game's callback by DeliverRaised as the outermost call leaves, with the lock
 * dropped around each callback. Wave-start notifications come from the render thread through
 * mQueued under the render lock, and DoWork moves them into mRaised. PreRender runs before each
 * render pass and pushes each used bus's changed gain, rate and azimuth into the graph.
 */
#include "x3daudio1_4/engine.h"

#include "common/guids.h"
#include "common/logging.h"
#include "common/runtimeAllocation.h"
#include "kernel32/threads/time.h"
#include "x3daudio1_4/cue.h"
#include "x3daudio1_4/soundBank.h"
#include "x3daudio1_4/wave.h"
#include "x3daudio1_4/waveBank.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The notification types the game may register for, by registration array.
int RegistrationSlot(BYTE type)
{
    // The slot indexes mRegistrations; -1 marks a type that can be neither raised nor registered.
    switch (type) {
    case XACTNOTIFICATIONTYPE_CUESTOP: return 0;
    case XACTNOTIFICATIONTYPE_CUEDESTROYED: return 1;
    case XACTNOTIFICATIONTYPE_WAVEPLAY: return 2;
    default: return -1;
    }
}

// Wave starts kept for a game that does not call DoWork for a long time.
constexpr std::size_t kMostQueued = 4096;

// Removes one occurrence in constant time by moving the last element into its place, so list order
// is not kept; an absent item leaves the list unchanged.
template <class T>
void RemoveSwapping(std::vector<T*>& list, T* item)
{
    auto found = std::find(list.begin(), list.end(), item);
    if (found == list.end())
        return;
    *found = list.back();
    list.pop_back();
}

// A new bank read from the game's buffer, taken into the engine's list of
// its kind. The list's room is made with the bank's records, so that
// running out of memory anywhere makes no bank and leaves the list as it
// was.
template <class Bank, class Interface>
HRESULT LoadBank(XACTEngineImp* engine, std::vector<Bank*>& banks, const void* buffer, DWORD size, const char* method,
                 Interface** out)
{
    // The null check covers an allocator that returns null instead of throwing.
    auto* bank = new Bank(engine);
    if (!bank)
        return E_OUTOFMEMORY;
    bool loaded = false;
    // The bank's parsing and the list's extra capacity are tried together, so the push_back below
    // cannot need memory; on failure the half-made bank is deleted and the list keeps its old
    // size.
    if (!RuntimeAllocation_Try([&] {
            loaded = bank->Load(buffer, size);
            if (loaded)
                RuntimeAllocation_ReserveOneMore(banks);
        })) {
        Qin_Log(QIN_LOG_ERROR, "IXACT3Engine::%s(): no memory for a %u-byte bank", method, size);
        delete bank;
        return E_OUTOFMEMORY;
    }
    // Malformed data is a separate outcome from lack of memory: it gives XACTENGINE_E_INVALIDDATA,
    // not E_OUTOFMEMORY.
    if (!loaded) {
        Qin_Log(QIN_LOG_WARNING, "IXACT3Engine::%s() refused the bank's data", method);
        delete bank;
        return XACTENGINE_E_INVALIDDATA;
    }
    banks.push_back(bank);
    *out = bank;
    return S_OK;
}

} // namespace

IUnknownQIN* XACT_NewEngine()
{
    return new XACTEngine;
}

XACTEngineImp::XACTEngineImp(void* wrapper) : ComImp("XACTEngineImp", wrapper)
{
}

XACTEngineImp::~XACTEngineImp()
{
    // Shutdown runs under a Call-like bracket, so Leave, being outermost, delivers whatever the
    // shutdown raised before the object goes.
    Enter();
    if (mInitialized)
        ShutDownLocked();
    Leave();
}

// --- Game calls and the delivery of what they raised ------------------------------------------------------

void XACTEngineImp::Enter()
{
    mCallLock.lock();
    ++mDepth;
}

void XACTEngineImp::Leave()
{
    // Only the outermost call delivers; mDepth is still 1 here, which DeliverRaised relies on when
    // it drops and retakes the lock.
    if (mDepth == 1)
        DeliverRaised();
    --mDepth;
    mCallLock.unlock();
}

void XACTEngineImp::Raise(const XACT_NOTIFICATION& notification)
{
    // Nothing is queued without a callback or for a type that has no registration slot, so mRaised
    // holds only deliverable types.
    if (mNotificationCallback && RegistrationSlot(notification.type) >= 0)
        mRaised.push_back(notification);
}

bool XACTEngineImp::MatchesLocked(const XACT_NOTIFICATION_DESCRIPTION& registration,
                                  const XACT_NOTIFICATION& notification) const
{
    // Registrations are matched most-specific first: a cue pointer, then a cue index within a
    // sound bank, then a sound bank. For cue notifications, a registration with none of these
    // matches every cue.
    if (notification.type != XACTNOTIFICATIONTYPE_WAVEPLAY) {
        const XACT_NOTIFICATION_CUE& cue = notification.cue;
        if (registration.pCue)
            return registration.pCue == cue.pCue;
        if (registration.cueIndex != XACTINDEX_INVALID)
            return registration.cueIndex == cue.cueIndex && registration.pSoundBank == cue.pSoundBank;
        return !registration.pSoundBank || registration.pSoundBank == cue.pSoundBank;
    }
    const XACT_NOTIFICATION_WAVE& wave = notification.wave;
    if (registration.pCue)
        return registration.pCue == wave.pCue;
    if (registration.cueIndex != XACTINDEX_INVALID)
        return registration.cueIndex == wave.cueIndex && registration.pSoundBank == wave.pSoundBank;
    // Wave registrations also fall back to a wave pointer, then a wave bank; one with nothing set
    // matches every wave start.
    if (registration.pSoundBank)
        return registration.pSoundBank == wave.pSoundBank;
    if (registration.pWave)
        return registration.pWave == wave.pWave;
    if (registration.pWaveBank)
        return registration.pWaveBank == wave.pWaveBank;
    return true;
}

void XACTEngineImp::DeliverRaised()
{
    // Nothing here asks the runtime's heap for memory: this runs as the
    // game's call ends, where a failure could be neither answered nor
    // undone. What the game is handed lives in one block of its own memory;
    // without that block the notification waits for the end of a later
    // call.
    while (!mRaised.empty()) {
        // Copied out because the deque may change while the lock is dropped for the callback.
        XACT_NOTIFICATION notification = mRaised.front();
        XACT_NOTIFICATION_CALLBACK callback = mNotificationCallback;
        int slot = RegistrationSlot(notification.type);
        // A notification whose type has no slot still reads slot 0, but the slot check below keeps
        // it from firing anything.
        std::vector<XACT_NOTIFICATION_DESCRIPTION>& registrations = mRegistrations[slot < 0 ? 0 : slot];
        // Which registrations fire: persistent ones go on, the first other
        // one is used up and ends the visit.
        auto visit = [&](auto&& fire) {
            for (std::size_t i = 0; i < registrations.size(); ++i) {
                if (!MatchesLocked(registrations[i], notification))
                    continue;
                fire(registrations[i].pvContext);
                if (registrations[i].flags & XACT_FLAG_NOTIFICATION_PERSIST)
                    continue;
                return i;
            }
            return registrations.size();
        };
        std::size_t firing = 0;
        // First pass only counts the registrations that would fire, so the block can be sized
        // before anything is changed; with none, the notification is simply dropped.
        if (callback && slot >= 0)
            visit([&](void*) { ++firing; });
        if (!firing) {
            mRaised.pop_front();
            continue;
        }
        // Contexts start after the record plus 3 bytes, rounded up to pointer alignment: a 40-byte
        // record with 8-byte pointers gives (43 + 7) & ~7 = 48.
        constexpr std::size_t kContextsAt = (sizeof(XACT_NOTIFICATION) + 3 + alignof(void*) - 1) &
                                            ~(alignof(void*) - 1);
        auto* block = static_cast<std::uint8_t*>(Com_Allocate(kContextsAt + firing * sizeof(void*), true));
        // The notification stays at the front of mRaised and is retried by a later outermost Leave
        // or DoWork.
        if (!block) {
            Qin_Log(QIN_LOG_ERROR, "XACT: no memory for a notification of type %u; it waits for the next call",
                    notification.type);
            return;
        }
        mRaised.pop_front();
        auto* record = reinterpret_cast<XACT_NOTIFICATION*>(block);
        auto* contexts = reinterpret_cast<void**>(block + kContextsAt);
        std::size_t count = 0;
        // Second pass over the same registrations under the same lock, so it fills exactly
        // `firing` contexts; the returned index is the one non-persistent registration that was
        // used up, or size() when none was.
        std::size_t usedUp = visit([&](void* context) { contexts[count++] = context; });
        if (usedUp < registrations.size()) {
            // The used-up registration is removed before the lock drops, so a nested call cannot
            // deliver through it again.
            registrations[usedUp] = registrations.back();
            registrations.pop_back();
        }
        // Depth goes to 0 with the lock released, so a game call made from the callback is itself
        // outermost and delivers what it raises.
        --mDepth;
        mCallLock.unlock();
        for (std::size_t i = 0; i < count; ++i) {
            *record = notification;
            record->timeStamp = static_cast<LONG>(Qin_GetTickCount());
            record->pvContext = contexts[i];
            callback(record);
        }
        mCallLock.lock();
        ++mDepth;
        Com_Free(block);
    }
}

// --- IXACT3Engine ----------------------------------------------------------------------------------------------

HRESULT XACTEngineImp::GetFinalMixFormat(WAVEFORMATEXTENSIBLE* format)
{
    // Reports a fixed 44.1 kHz, 16-bit stereo PCM format, whatever rate the graph actually
    // outputs.
    Call call(this);
    if (!mInitialized)
        return XACTENGINE_E_NOTINITIALIZED;
    if (!format)
        return E_INVALIDARG;
    std::memset(format, 0, sizeof *format);
    format->Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    format->Format.nChannels = 2;
    format->Format.nSamplesPerSec = 44100;
    // 44100 frames × 4 bytes per frame (2 channels × 2 bytes) = 176400 bytes per second; cbSize 22
    // is the extensible format's extra bytes, and mask 3 is front left plus front right.
    format->Format.nAvgBytesPerSec = 176400;
    format->Format.nBlockAlign = 4;
    format->Format.wBitsPerSample = 16;
    format->Format.cbSize = 22;
    format->wValidBitsPerSample = 16;
    format->dwChannelMask = 3;
    format->SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
    return S_OK;
}

HRESULT XACTEngineImp::Initialize(const XACT_RUNTIME_PARAMETERS* parameters)
{
    Call call(this);
    if (mInitialized)
        return XACTENGINE_E_ALREADYINITIALIZED;
    if (!parameters)
        return E_INVALIDARG;
    XACT_RUNTIME_PARAMETERS p;
    // The parameters are read once from a copy, so later checks and use see the same values.
    std::memcpy(&p, parameters, sizeof p);
    // Only a settings buffer and a notification callback are supported; any file I/O callback,
    // renderer, XAudio2 engine or mastering voice is refused.
    if (!p.pGlobalSettingsBuffer || !p.globalSettingsBufferSize || p.fileIOCallbacks.readFileCallback ||
        p.fileIOCallbacks.getOverlappedResultCallback || p.pRendererID || p.pXAudio2 || p.pMasteringVoice) {
        Qin_Log(QIN_LOG_WARNING, "IXACT3Engine::Initialize() refused: no global settings, or file callbacks, a "
                                 "renderer, an XAudio2 engine or a mastering voice of the game's own");
        return E_FAIL;
    }
    XactGlobalSettings settings;
    if (!XactGlobalSettings_Load(p.pGlobalSettingsBuffer, p.globalSettingsBufferSize, &settings)) {
        Qin_Log(QIN_LOG_WARNING, "IXACT3Engine::Initialize() refused the global settings");
        return E_FAIL;
    }
    if (p.globalSettingsAllocAttributes & 1)
        Qin_Log(QIN_LOG_WARNING, "Release pGlobalSettingsBuffer, or you'll have a memory leak");
    // Settings and callback are stored only after the graph is running, so any failure leaves the
    // engine uninitialized with nothing to undo.
    if (!BuildGraph())
        return E_FAIL;
    mSettings = std::move(settings);
    mNotificationCallback = p.fnNotificationCallback;
    mInitialized = true;
    return S_OK;
}

bool XACTEngineImp::BuildGraph()
{
    host::AudioError error = host::AudioError::None;
    std::unique_ptr<host::AudioGraph> graph = host::AudioGraph::Create(kXactMixerBuses, &error);
    // Create reports its own error; the render notification is added before Start so the first
    // pass already runs PreRender.
    if (graph && (error = graph->AddRenderNotify(RenderNotify, this)) == host::AudioError::None)
        error = graph->Start();
    if (!graph || error != host::AudioError::None) {
        Qin_Log(QIN_LOG_ERROR, "IXACT3Engine::Initialize() failed: no audio graph (%s)", host::AudioErrorName(error));
        return false;
    }
    // The graph is published last, under the render lock, with an empty bus table and queue, so
    // PreRender never sees a half-set state.
    std::lock_guard<std::mutex> guard(mRenderLock);
    mOutputRate = graph->OutputFormat().sampleRate;
    mBusWaves.fill(nullptr);
    mQueued.clear();
    mQueued.reserve(64);
    mGraph = std::move(graph);
    return true;
}

HRESULT XACTEngineImp::ShutDown()
{
    Call call(this);
    if (!mInitialized)
        return XACTENGINE_E_NOTINITIALIZED;
    ShutDownLocked();
    return S_OK;
}

void XACTEngineImp::ShutDownLocked()
{
    // Each destroy removes its bank from the list, which is what ends these loops; sound banks,
    // with their cues, go before wave banks.
    while (!mSoundBanks.empty())
        DestroySoundBankLocked(mSoundBanks.back());
    while (!mWaveBanks.empty())
        DestroyWaveBankLocked(mWaveBanks.back());
    std::unique_ptr<host::AudioGraph> graph;
    {
        std::lock_guard<std::mutex> guard(mRenderLock);
        // Taken out under the render lock so PreRender returns early. It is stopped and destroyed
        // only after the lock is released, because destruction waits for a pass that itself takes
        // the render lock.
        graph = std::move(mGraph);
        mQueued.clear();
    }
    if (graph) {
        graph->RemoveRenderNotify(RenderNotify, this);
        if (graph->Stop() != host::AudioError::None)
            Qin_Log(QIN_LOG_WARNING, "XACT: AUGraphStop() failed!");
        // Its destruction waits for a pass in progress.
        graph.reset();
    }
    // The callback is kept, so a later Initialize replaces it while notifications raised here can
    // still be delivered as the call ends.
    mSettings = XactGlobalSettings();
    mInitialized = false;
}

HRESULT XACTEngineImp::DoWork()
{
    Call call(this);
    if (!mInitialized)
        return XACTENGINE_E_NOTINITIALIZED;
    std::vector<XACT_NOTIFICATION> queued;
    {
        std::lock_guard<std::mutex> guard(mRenderLock);
        // Swapping empties the render queue while holding the lock only briefly; raising happens
        // outside it, keeping the call lock before the render lock.
        queued.swap(mQueued);
    }
    for (const XACT_NOTIFICATION& notification : queued)
        Raise(notification);
    // The waves' start notifications reach the game before the banks' work.
    if (mDepth == 1)
        DeliverRaised();
    // A callback run during delivery may have shut the engine down.
    if (!mInitialized)
        return S_OK;
    // Iterates a copy and checks each bank is still listed, since callbacks or bank work may
    // destroy banks meanwhile.
    std::vector<XACT3SoundBank*> banks = mSoundBanks;
    for (XACT3SoundBank* bank : banks)
        if (std::find(mSoundBanks.begin(), mSoundBanks.end(), bank) != mSoundBanks.end())
            bank->DoWorkLocked();
    return S_OK;
}

HRESULT XACTEngineImp::CreateSoundBank(const void* buffer, DWORD size, DWORD flags, IXACT3SoundBankQIN** soundBank)
{
    Call call(this);
    if (!mInitialized)
        return XACTENGINE_E_NOTINITIALIZED;
    if (!buffer || !size || !soundBank)
        return E_INVALIDARG;
    if (flags)
        Qin_Log(QIN_LOG_WARNING, "Make sure to free given buffer in a special way, or you'll be leaking memory!");
    return LoadBank(this, mSoundBanks, buffer, size, "CreateSoundBank", soundBank);
}

HRESULT XACTEngineImp::CreateInMemoryWaveBank(const void* buffer, DWORD size, DWORD flags, DWORD allocAttributes,
                                              IXACT3WaveBankQIN** waveBank)
{
    Call call(this);
    if (!mInitialized)
        return XACTENGINE_E_NOTINITIALIZED;
    if (!buffer || !size || !waveBank)
        return E_INVALIDARG;
    if (flags || allocAttributes)
        Qin_Log(QIN_LOG_DEBUG, "IXACT3Engine::CreateInMemoryWaveBank(): flags 0x%x and attributes 0x%x ignored", flags,
                allocAttributes);
    return LoadBank(this, mWaveBanks, buffer, size, "CreateInMemoryWaveBank", waveBank);
}

HRESULT XACTEngineImp::RegisterNotification(const XACT_NOTIFICATION_DESCRIPTION* description)
{
    Call call(this);
    if (!mInitialized)
        return XACTENGINE_E_NOTINITIALIZED;
    if (!description)
        return E_INVALIDARG;
    XACT_NOTIFICATION_DESCRIPTION copy;
    std::memcpy(&copy, description, sizeof copy);
    // Types outside 1..LAST are accepted and dropped with S_OK; types inside that range but
    // without a slot fail.
    if (copy.type < 1 || copy.type > XACTNOTIFICATIONTYPE_LAST)
        return S_OK;
    int slot = RegistrationSlot(copy.type);
    if (slot < 0) {
        Qin_Log(QIN_LOG_WARNING, "IXACT3Engine::RegisterNotification(): type %u is not offered", copy.type);
        return E_FAIL;
    }
    // Stored by value, and identical registrations are all kept; each fires separately.
    mRegistrations[slot].push_back(copy);
    return S_OK;
}

XACTCATEGORY XACTEngineImp::GetCategory(const char* name)
{
    Call call(this);
    if (!name)
        return kXactNone;
    // A category is its position in the settings list; the first one with that name wins.
    for (std::size_t i = 0; i < mSettings.categories.size(); ++i)
        if (mSettings.categories[i].name == name)
            return static_cast<XACTCATEGORY>(i);
    return kXactNone;
}

void XACTEngineImp::StopCategoryLocked(XACTCATEGORY category, DWORD flags)
{
    // Iterates a copy because stopping may destroy cues and, through them, change the bank list.
    std::vector<XACT3SoundBank*> banks = mSoundBanks;
    for (XACT3SoundBank* bank : banks)
        bank->StopCategoryLocked(category, flags);
}

HRESULT XACTEngineImp::Stop(XACTCATEGORY category, DWORD flags)
{
    Call call(this);
    if (!mInitialized)
        return XACTENGINE_E_NOTINITIALIZED;
    if (category >= mSettings.categories.size())
        return XACTENGINE_E_INVALIDCATEGORY;
    StopCategoryLocked(category, flags);
    return S_OK;
}

HRESULT XACTEngineImp::SetVolume(XACTCATEGORY category, XACTVOLUME volume)
{
    Call call(this);
    if (!mInitialized)
        return XACTENGINE_E_NOTINITIALIZED;
    if (category >= mSettings.categories.size())
        return XACTENGINE_E_INVALIDCATEGORY;
    if (!std::isfinite(volume) || volume < 0) {
        Qin_Log(QIN_LOG_WARNING, "IXACT3Engine::SetVolume(%u, %f) refused: not a linear volume", category,
                static_cast<double>(volume));
        return E_INVALIDARG;
    }
    // The game gives a linear volume (1 unity, 0 silence); categories hold
    // decibels.
    float decibels = volume > 0 ? static_cast<float>(20.0 * std::log10(double{volume})) : -INFINITY;
    mSettings.categories[category].volumeDb.Set(decibels);
    return S_OK;
}

HRESULT XACTEngineImp::Pause(XACTCATEGORY category, BOOL pause)
{
    Call call(this);
    if (!mInitialized)
        return XACTENGINE_E_NOTINITIALIZED;
    if (category >= mSettings.categories.size())
        return XACTENGINE_E_INVALIDCATEGORY;
    std::vector<XACT3SoundBank*> banks = mSoundBanks;
    for (XACT3SoundBank* bank : banks)
        bank->PauseCategoryLocked(category, pause != 0);
    return S_OK;
}

XACTVARIABLEINDEX XACTEngineImp::GetGlobalVariableIndex(const char* name)
{
    Call call(this);
    if (!name)
        return kXactNone;
    // Returns the variable's own index field, skipping per-instance variables.
    for (const XactVariable& variable : mSettings.variables)
        if (!variable.PerInstance() && variable.name == name)
            return variable.index;
    return kXactNone;
}

HRESULT XACTEngineImp::SetGlobalVariable(XACTVARIABLEINDEX index, XACTVARIABLEVALUE value)
{
    Call call(this);
    if (!mInitialized)
        return XACTENGINE_E_NOTINITIALIZED;
    // The index is a position in the settings list; per-instance variables are refused as if out
    // of range.
    if (index >= mSettings.variables.size() || mSettings.variables[index].PerInstance())
        return XACTENGINE_E_INVALIDVARIABLEINDEX;
    if (!std::isfinite(value)) {
        Qin_Log(QIN_LOG_WARNING, "IXACT3Engine::SetGlobalVariable(%u): the value is not a number", index);
        return E_INVALIDARG;
    }
    XactVariable& variable = mSettings.variables[index];
    // Checked after the value test, so a read-only variable given a non-finite value reports
    // E_INVALIDARG.
    if (variable.ReadOnly())
        return E_FAIL;
    variable.Set(value);
    return S_OK;
}

HRESULT XACTEngineImp::GetGlobalVariable(XACTVARIABLEINDEX index, XACTVARIABLEVALUE* value)
{
    Call call(this);
    if (!mInitialized)
        return XACTENGINE_E_NOTINITIALIZED;
    if (!value)
        return E_INVALIDARG;
    if (index >= mSettings.variables.size() || mSettings.variables[index].PerInstance())
        return XACTENGINE_E_INVALIDVARIABLEINDEX;
    *value = mSettings.variables[index].value.Get();
    return S_OK;
}

// --- For the banks, cues and waves ----------------------------------------------------------------------------

XACT3WaveBank* XACTEngineImp::WaveBankByName(const std::string& name) const
{
    for (XACT3WaveBank* bank : mWaveBanks)
        if (!bank->Destroying() && bank->Name() == name)
            return bank;
    return nullptr;
}

void XACTEngineImp::DestroySoundBankLocked(XACT3SoundBank* bank)
{
    // The destroying flag makes a nested or repeated destroy of the same bank a no-op.
    if (bank->Destroying())
        return;
    bank->SetDestroying();
    // Cues go before the bank leaves the list and is freed, while they can still reach it.
    bank->DestroyAllCuesLocked();
    RemoveSwapping(mSoundBanks, bank);
    delete bank;
}

void XACTEngineImp::DestroyWaveBankLocked(XACT3WaveBank* bank)
{
    if (bank->Destroying())
        return;
    bank->SetDestroying();
    // The cues that play from it stop; those only the bank's own Play knew
    // go at once, the game's stay, stopped.
    std::vector<XACT3Cue*> cues;
    // Collected first, without duplicates since one cue may play several waves, because destroying
    // cues changes the bank's wave list.
    for (XACT3Wave* wave : bank->CueWaves())
        if (XACT3Cue* cue = wave->Cue(); std::find(cues.begin(), cues.end(), cue) == cues.end())
            cues.push_back(cue);
    for (XACT3Cue* cue : cues) {
        if (!cue->HeldByGame())
            cue->Bank()->DestroyCueLocked(cue);
        else
            cue->LoseWaveBankLocked(bank);
    }
    RemoveSwapping(mWaveBanks, bank);
    delete bank;
}

int XACTEngineImp::TakeBusLocked(XACT3Wave* wave, double rate, std::uint32_t channels, const XactBusValues& start)
{
    std::lock_guard<std::mutex> guard(mRenderLock);
    if (!mGraph)
        return -1;
    // Takes the lowest free bus; -1 with all 50 taken or after shutdown.
    auto free = std::find(mBusWaves.begin(), mBusWaves.end(), nullptr);
    if (free == mBusWaves.end())
        return -1;
    auto bus = static_cast<std::uint32_t>(free - mBusWaves.begin());
    host::AudioError error = mGraph->SetMixerInputFormat(bus, host::AudioFormat::MixerInput(rate, channels));
    if (error == host::AudioError::None)
        error = mGraph->SetParameter(bus, host::MixerParameter::Gain, start.gainDb);
    if (error == host::AudioError::None)
        error = mGraph->SetParameter(bus, host::MixerParameter::PlaybackRate, start.rate);
    if (error == host::AudioError::None)
        error = mGraph->SetParameter(bus, host::MixerParameter::Azimuth, start.pan * 180.0f - 90.0f);
    if (error == host::AudioError::None)
        error = mGraph->SetBusCallback(bus, XACT3Wave::Render, wave);
    if (error != host::AudioError::None) {
        Qin_Log(QIN_LOG_ERROR, "Error in GetCoreAudioMixerInputSlot()!!! The mixer refused bus %u (%s)", bus,
                host::AudioErrorName(error));
        // On any failure the bus callback is detached and the slot stays free.
        mGraph->SetBusCallback(bus, nullptr, nullptr);
        return -1;
    }
    *free = wave;
    return static_cast<int>(bus);
}

void XACTEngineImp::ReleaseBusLocked(int bus)
{
    std::lock_guard<std::mutex> guard(mRenderLock);
    // Out-of-range buses, including the -1 from a failed take, are ignored.
    if (bus < 0 || static_cast<std::uint32_t>(bus) >= kXactMixerBuses)
        return;
    // The slot is freed even without a graph; with one, the bus is reset to 0 dB gain, unit rate
    // and centred azimuth for its next wave.
    mBusWaves[static_cast<std::size_t>(bus)] = nullptr;
    if (!mGraph)
        return;
    auto index = static_cast<std::uint32_t>(bus);
    mGraph->SetBusCallback(index, nullptr, nullptr);
    mGraph->SetParameter(index, host::MixerParameter::PlaybackRate, 1.0f);
    mGraph->SetParameter(index, host::MixerParameter::Gain, 0.0f);
    mGraph->SetParameter(index, host::MixerParameter::Azimuth, 0.0f);
}

void XACTEngineImp::WaitForRender()
{
    // Takes no lock; it must be called without the render lock held, since a pass in progress
    // needs that lock.
    if (mGraph)
        mGraph->WaitForPass();
}

void XACTEngineImp::QueueFromRender(const XACT_NOTIFICATION& notification)
{
    std::lock_guard<std::mutex> guard(mRenderLock);
    // Beyond 4096 queued starts, further ones are silently dropped until DoWork empties the queue.
    if (mQueued.size() < kMostQueued)
        mQueued.push_back(notification);
}

void XACTEngineImp::ForgetQueuedFor(const XACT3Wave* wave)
{
    std::lock_guard<std::mutex> guard(mRenderLock);
    // Compares only the wave pointer, so every queued start of that wave is removed.
    mQueued.erase(std::remove_if(mQueued.begin(), mQueued.end(),
                                 [wave](const XACT_NOTIFICATION& n) { return n.wave.pWave == wave; }),
                  mQueued.end());
}

// --- The render thread -------------------------------------------------------------------------------------------

std::int32_t XACTEngineImp::RenderNotify(void* context, std::uint32_t* flags, const host::AudioTimeStamp*,
                                         std::uint32_t, std::uint32_t frames, host::AudioBufferList*)
{
    // Only the pre-render phase is acted on; the returned 0 reports no error to the graph.
    if (*flags & host::kRenderPreRender)
        static_cast<XACTEngineImp*>(context)->PreRender(frames);
    return 0;
}

void XACTEngineImp::PreRender(std::uint32_t frames)
{
    std::lock_guard<std::mutex> guard(mRenderLock);
    if (!mGraph)
        return;
    // Runs under the render lock, so buses cannot be taken or released mid-pass; each wave reports
    // which of gain, rate and pan changed for these frames.
    for (std::uint32_t bus = 0; bus < kXactMixerBuses; ++bus) {
        XACT3Wave* wave = mBusWaves[bus];
        if (!wave)
            continue;
        XactBusValues values;
        XACT3Wave::Changes changes = wave->MixerValues(frames, &values);
        host::AudioError error;
        // Only changed values are sent; a refused setting is logged and the rest are still tried.
        if (changes.gain && (error = mGraph->SetParameter(bus, host::MixerParameter::Gain, values.gainDb)) !=
                                host::AudioError::None)
            Qin_Log(QIN_LOG_WARNING, "Setting volume to mixer unit input slot failed with error %d",
                    static_cast<int>(error));
        if (changes.rate && (error = mGraph->SetParameter(bus, host::MixerParameter::PlaybackRate, values.rate)) !=
                                host::AudioError::None)
            Qin_Log(QIN_LOG_WARNING, "Setting pitch to mixer unit input slot failed with error %d",
                    static_cast<int>(error));
        if (changes.pan && (error = mGraph->SetParameter(bus, host::MixerParameter::Azimuth,
                                                         values.pan * 180.0f - 90.0f)) != host::AudioError::None)
            Qin_Log(QIN_LOG_WARNING, "Setting azimuth to mixer unit input slot failed with error %d",
                    static_cast<int>(error));
    }
}
