/*
 * Implements the engine: it owns the host audio graph, every voice, and a graph-update thread.
 * Calls from the game queue their voice operations through Submit under the recursive mLock. While
 * the engine runs, these operations wait until CommitChanges marks them XAUDIO2_COMMIT_NOW, and a
 * stopped engine runs them at once. After each render, RenderNotify wakes UpdateThread. UpdatePass
 * then runs the ready operations and snapshots the sources and callbacks under the lock, calls the
 * game's code without the lock, and only then deletes destroyed voices. The engine itself is
 * deleted at the end of a pass when a callback released it during that pass.
 */
#include "xaudio2/engine.h"

#include "common/guids.h"
#include "common/logging.h"
#include "common/winsync.h"
#include "kernel32/threads/handles.h"
#include "kernel32/threads/synchronisationPrimitives.h"
#include "kernel32/threads/threads.h"

#include <algorithm>
#include <cstring>

namespace {

const char16_t kDeviceId[] = u"Custom Qin audio device";
const char16_t kDisplayName[] = u"Default audio output";
constexpr DWORD kGlobalDefaultDevice = 15;

// The copy runs up to and including the terminator, so out needs room for every character plus
// one.
void CopyText(WCHAR* out, const char16_t* text)
{
    std::size_t i = 0;
    for (; text[i]; ++i)
        out[i] = static_cast<WCHAR>(text[i]);
    out[i] = 0;
}

} // namespace

IUnknownQIN* XAudio2_NewEngine()
{
    return new XAudio2;
}

XAudio2Imp::XAudio2Imp(void* wrapper) : ComImp("XAudio2Imp", wrapper)
{
    // Both events are created before the thread; if either fails there is no thread, so no update
    // pass ever runs.
    mUpdateEvent = Qin_CreateEventA(nullptr, FALSE_, FALSE_, nullptr);
    mPassDoneEvent = Qin_CreateEventA(nullptr, FALSE_, FALSE_, nullptr);
    if (mUpdateEvent && mPassDoneEvent)
        mThread = Threads_CreateInternal(UpdateThread, this, kInternalThreadStack);
    if (!mThread)
        Qin_Log(QIN_LOG_ERROR, "XAudio2: the graph-update thread could not start");
}

XAudio2Imp::~XAudio2Imp()
{
    // No render pass is waited for: the thread ends, then the graph (which
    // waits for a pass in progress), and then nothing can reach a voice.
    if (mThread) {
        // mQuit is set before the event, so the woken thread sees it before any pass begins. When
        // this destructor runs on the update thread itself, waiting for that thread would never
        // return.
        mQuit.store(true);
        Qin_SetEvent(mUpdateEvent);
        if (!OnUpdateThread())
            Qin_WaitForSingleObject(mThread, INFINITE);
        Qin_CloseHandle(mThread);
    }
    if (mGraph) {
        // The notify is removed first, so no later render can signal events that are closed at the
        // end.
        mGraph->RemoveRenderNotify(RenderNotify, this);
        mGraph->Stop();
        mGraph.reset();
    }
    std::lock_guard<std::recursive_mutex> guard(mLock);
    mOperations.clear();
    // Sources first: they hold the submix voices' input counts.
    for (VoiceKind kind : {VoiceKind::Source, VoiceKind::Submix, VoiceKind::Mastering})
        for (XAudio2VoiceImp*& voice : mVoices)
            if (voice && voice->Kind() == kind) {
                // Each voice drops its sends before its wrapper is deleted, so the counts held on
                // the voices it fed are released.
                voice->DropSendsLocked();
                voice->DeleteWrapper();
                voice = nullptr;
            }
    mVoices.clear();
    mMastering = nullptr;
    for (HANDLE handle : {mUpdateEvent, mPassDoneEvent})
        if (handle)
            Qin_CloseHandle(handle);
}

HRESULT XAudio2Imp::QueryInterface(const IID* riid, void** object)
{
    // The object handed out is the wrapper, not this implementation.
    if (object && riid && (*riid == IID_IXAudio2 || *riid == IID_IUnknown)) {
        AddRef();
        *object = mWrapper;
        return S_OK;
    }
    return ComImp::QueryInterface(riid, object);
}

HRESULT XAudio2Imp::GetDeviceCount(UINT* count)
{
    if (!count)
        return XAUDIO2_INVALID_ARGUMENT;
    *count = 1;
    return S_OK;
}

HRESULT XAudio2Imp::GetDeviceDetails(UINT index, XAUDIO2_DEVICE_DETAILS* details)
{
    if (index != 0 || !details) {
        Qin_Log(QIN_LOG_WARNING, "IXAudio2::GetDeviceDetails(%u, %p): there is one device, 0", index,
                static_cast<void*>(details));
        return XAUDIO2_INVALID_ARGUMENT;
    }
    std::memset(details, 0, sizeof *details);
    CopyText(details->DeviceID, kDeviceId);
    CopyText(details->DisplayName, kDisplayName);
    details->Role = kGlobalDefaultDevice;
    WAVEFORMATEXTENSIBLE& format = details->OutputFormat;
    format.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    format.Format.nChannels = 2;
    format.Format.nSamplesPerSec = 44100;
    // These values follow from the lines around them: 44,100 frames of 2 channels x 2 bytes is
    // 176,400 bytes per second, with a 4-byte block.
    format.Format.nAvgBytesPerSec = 176400;
    format.Format.nBlockAlign = 4;
    format.Format.wBitsPerSample = 16;
    format.Format.cbSize = 22;
    format.wValidBitsPerSample = 16;
    format.dwChannelMask = 3;
    format.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
    return S_OK;
}

HRESULT XAudio2Imp::Initialize(UINT, UINT)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    // If the graph fails, S_OK is returned but mInitialized stays false. A later Initialize then
    // retries, and CreateMasteringVoice refuses because there is no graph.
    if (mInitialized)
        return XAUDIO2_ALREADY_INITIALIZED;
    host::AudioError error = host::AudioError::None;
    mGraph = host::AudioGraph::Create(kXAudio2FirstBuses, &error);
    if (!mGraph) {
        Qin_Log(QIN_LOG_ERROR, "XAudio2 error: no audio graph (%s); the engine stays without output",
                host::AudioErrorName(error));
        return S_OK;
    }
    // There is one flag per bus, and all start free; TakeBusLocked hands the buses out.
    mBusTaken.assign(mGraph->BusCount(), false);
    // A failure here is only logged. Without notifications the thread wakes only on the explicit
    // signals from StopEngine, CommitChanges, WaitForUpdatePass and the destructor.
    if ((error = mGraph->AddRenderNotify(RenderNotify, this)) != host::AudioError::None)
        Qin_Log(QIN_LOG_ERROR, "XAudio2 error: no render notification (%s)", host::AudioErrorName(error));
    mInitialized = true;
    return StartEngine();
}

HRESULT XAudio2Imp::RegisterForCallbacks(IXAudio2EngineCallbackQIN* callback)
{
    if (!callback)
        return XAUDIO2_INVALID_ARGUMENT;
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (std::find(mCallbacks.begin(), mCallbacks.end(), callback) == mCallbacks.end())
        mCallbacks.push_back(callback);
    return S_OK;
}

void XAudio2Imp::UnregisterForCallbacks(IXAudio2EngineCallbackQIN* callback)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    mCallbacks.erase(std::remove(mCallbacks.begin(), mCallbacks.end(), callback), mCallbacks.end());
}

HRESULT XAudio2Imp::CreateSourceVoice(IXAudio2SourceVoiceQIN** voice, const WAVEFORMATEX* format, UINT flags,
                                      float maxFrequencyRatio, IXAudio2VoiceCallbackQIN* callback,
                                      const XAUDIO2_VOICE_SENDS* sends, const XAUDIO2_EFFECT_CHAIN*)
{
    if (!voice)
        return XAUDIO2_INVALID_ARGUMENT;
    *voice = nullptr;
    const char* why = nullptr;
    // The format is checked before taking the lock, since the check depends on nothing the engine
    // shares.
    if (!VoiceDecoder::CheckFormat(format, &why)) {
        Qin_Log(QIN_LOG_WARNING, "IXAudio2::CreateSourceVoice() refused: %s", why);
        return XAUDIO2_INVALID_ARGUMENT;
    }
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (!mMastering) {
        Qin_Log(QIN_LOG_WARNING, "IXAudio2::CreateSourceVoice() before CreateMasteringVoice()");
        return XAUDIO2_INVALID_ARGUMENT;
    }
    auto* created = new XAudio2SourceVoice(this, format, flags, maxFrequencyRatio, callback);
    if (!created)
        return E_OUTOFMEMORY;
    XAudio2SourceVoiceImp& imp = created->GetImplementation();
    // A voice enters mVoices only after its sends are in place. On failure, DropSendsLocked undoes
    // any sends that were made before the voice is deleted.
    HRESULT result = imp.Ready() ? imp.ReplaceSendsLocked(sends) : XAUDIO2_E_DEVICE_INVALIDATED;
    if (result != S_OK) {
        imp.DropSendsLocked();
        delete created;
        return result;
    }
    mVoices.push_back(&imp);
    *voice = created;
    return S_OK;
}

HRESULT XAudio2Imp::CreateSubmixVoice(IXAudio2VoiceQIN** voice, UINT channels, UINT rate, UINT flags, UINT,
                                      const XAUDIO2_VOICE_SENDS* sends, const XAUDIO2_EFFECT_CHAIN*)
{
    if (!voice)
        return XAUDIO2_INVALID_ARGUMENT;
    *voice = nullptr;
    if (channels < 1 || channels > XAUDIO2_MAX_AUDIO_CHANNELS || rate < XAUDIO2_MIN_SAMPLE_RATE ||
        rate > XAUDIO2_MAX_SAMPLE_RATE) {
        Qin_Log(QIN_LOG_WARNING, "IXAudio2::CreateSubmixVoice(%u channels, %u Hz) refused", channels, rate);
        return XAUDIO2_INVALID_ARGUMENT;
    }
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (!mMastering) {
        Qin_Log(QIN_LOG_WARNING, "IXAudio2::CreateSubmixVoice() before CreateMasteringVoice()");
        return XAUDIO2_INVALID_ARGUMENT;
    }
    auto* created = new XAudio2MixVoice(this, VoiceKind::Submix, channels, rate, flags);
    if (!created)
        return E_OUTOFMEMORY;
    HRESULT result = created->GetImplementation().ReplaceSendsLocked(sends);
    if (result != S_OK) {
        created->GetImplementation().DropSendsLocked();
        delete created;
        return result;
    }
    mVoices.push_back(&created->GetImplementation());
    *voice = created;
    return S_OK;
}

HRESULT XAudio2Imp::CreateMasteringVoice(IXAudio2VoiceQIN** voice, UINT channels, UINT rate, UINT flags, UINT,
                                         const XAUDIO2_EFFECT_CHAIN*)
{
    if (!voice)
        return XAUDIO2_INVALID_ARGUMENT;
    *voice = nullptr;
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (mMastering) {
        Qin_Log(QIN_LOG_WARNING, "IXAudio2::CreateMasteringVoice(): there is one already");
        return XAUDIO2_INVALID_ARGUMENT;
    }
    if (!mGraph) {
        Qin_Log(QIN_LOG_WARNING, "IXAudio2::CreateMasteringVoice() on an engine without output");
        return XAUDIO2_E_DEVICE_INVALIDATED;
    }
    // Other requested channel counts or rates are only logged: the mastering voice is always
    // stereo at kXAudio2MixerRate.
    if (channels != XAUDIO2_DEFAULT_CHANNELS && channels != 2)
        Qin_Log(QIN_LOG_DEBUG, "IXAudio2::CreateMasteringVoice(%u channels): the mastering voice is stereo", channels);
    if (rate != XAUDIO2_DEFAULT_SAMPLERATE && rate != kXAudio2MixerRate)
        Qin_Log(QIN_LOG_DEBUG, "IXAudio2::CreateMasteringVoice(%u Hz): the mastering voice runs at 44,100 Hz", rate);
    auto* created = new XAudio2MixVoice(this, VoiceKind::Mastering, 2u, static_cast<UINT>(kXAudio2MixerRate), flags);
    if (!created)
        return E_OUTOFMEMORY;
    // The mastering voice is also listed in mVoices, so the destructor and DeleteDestroyedLocked
    // handle it like any other voice.
    mMastering = &created->GetImplementation();
    mVoices.push_back(mMastering);
    *voice = created;
    return S_OK;
}

HRESULT XAudio2Imp::StartEngine()
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (mStarted)
        return S_OK;
    if (!mGraph || mGraph->Start() != host::AudioError::None) {
        Qin_Log(QIN_LOG_ERROR, "XAudio2 error: the audio graph does not start");
        return XAUDIO2_E_DEVICE_INVALIDATED;
    }
    mStarted = true;
    return S_OK;
}

void XAudio2Imp::StopEngine()
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (!mStarted)
        return;
    mGraph->Stop();
    mStarted = false;
    // What was queued for now runs on the thread's next pass.
    CommitChanges(XAUDIO2_COMMIT_ALL);
    Qin_SetEvent(mUpdateEvent);
}

HRESULT XAudio2Imp::CommitChanges(UINT operationSet)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    // Matched operations become COMMIT_NOW and run on the next UpdatePass in the order they were
    // submitted. Operations with other sets keep waiting.
    for (XAudio2PendingOperation& operation : mOperations)
        if (operationSet == XAUDIO2_COMMIT_ALL || operation.operationSet == operationSet)
            operation.operationSet = XAUDIO2_COMMIT_NOW;
    // A stopped engine has no passes to carry them out.
    if (!mStarted)
        Qin_SetEvent(mUpdateEvent);
    return S_OK;
}

void XAudio2Imp::GetPerformanceData(XAUDIO2_PERFORMANCE_DATA* data)
{
    if (!data)
        return;
    std::memset(data, 0, sizeof *data);
    std::lock_guard<std::recursive_mutex> guard(mLock);
    // Destroyed voices still waiting for deletion are counted. The active source count is the
    // number of taken buses, not the number of voices.
    for (XAudio2VoiceImp* voice : mVoices) {
        if (voice->Kind() == VoiceKind::Source)
            ++data->TotalSourceVoiceCount;
        else if (voice->Kind() == VoiceKind::Submix)
            ++data->ActiveSubmixVoiceCount;
    }
    data->ActiveSourceVoiceCount =
        static_cast<UINT>(std::count(mBusTaken.begin(), mBusTaken.end(), true));
}

// --- For the voices -----------------------------------------------------------------------------

XAudio2VoiceImp* XAudio2Imp::FindVoiceLocked(IXAudio2VoiceQIN* wrapper) const
{
    // Destroyed voices are passed over, so a wrapper is no longer found once its voice is
    // destroyed.
    for (XAudio2VoiceImp* voice : mVoices)
        if (voice->Wrapper() == wrapper && !voice->Destroyed())
            return voice;
    return nullptr;
}

void XAudio2Imp::Submit(XAudio2PendingOperation operation)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    // A stopped engine has no render passes to drive the thread, so the operation is applied at
    // once under the lock.
    if (!mStarted) {
        RunLocked(operation);
        return;
    }
    mOperations.push_back(std::move(operation));
}

void XAudio2Imp::DropOperationsLocked(XAudio2VoiceImp* voice)
{
    // This removes operations from the voice and those that send to it, so none can run against it
    // after deletion.
    mOperations.erase(std::remove_if(mOperations.begin(), mOperations.end(),
                                     [voice](const XAudio2PendingOperation& operation) {
                                         return operation.voice == voice || operation.destination == voice;
                                     }),
                      mOperations.end());
}

// Matrix and volume changes recompute the path of every live source, not just this voice's. This
// way a change on a submix or mastering voice also reaches the sources feeding it. Playback
// operations on a non-source voice do nothing.
void XAudio2Imp::RunLocked(XAudio2PendingOperation& operation)
{
    XAudio2VoiceImp* voice = operation.voice;
    if (voice->Destroyed())
        return;
    auto* source = voice->Kind() == VoiceKind::Source ? static_cast<XAudio2SourceVoiceImp*>(voice) : nullptr;
    switch (operation.kind) {
    case XAudio2Operation::Matrix:
        voice->ApplyMatrix(operation.destination, operation.matrix);
        ApplyAllPathsLocked();
        break;
    case XAudio2Operation::Volume:
        voice->ApplyVolume(operation.value);
        ApplyAllPathsLocked();
        break;
    case XAudio2Operation::Reroute: ApplyAllPathsLocked(); break;
    case XAudio2Operation::ExitLoop:
        if (source)
            source->RealExitLoop();
        break;
    case XAudio2Operation::Start:
        if (source)
            source->RealStart();
        break;
    case XAudio2Operation::Stop:
        if (source)
            source->RealStop((operation.flags & XAUDIO2_PLAY_TAILS) != 0);
        break;
    case XAudio2Operation::FrequencyRatio:
        if (source)
            source->ApplyFrequencyRatio(operation.value);
        break;
    }
}

void XAudio2Imp::ApplyAllPathsLocked()
{
    for (XAudio2VoiceImp* voice : mVoices)
        if (voice->Kind() == VoiceKind::Source && !voice->Destroyed())
            static_cast<XAudio2SourceVoiceImp*>(voice)->ApplyPath();
}

// The first free bus is taken. When all are taken, the count doubles up to kMaxBuses: with 16
// buses all taken it grows to 32 and returns 16. It returns -1 when there is no graph, at the
// maximum, or when the graph refuses.
int XAudio2Imp::TakeBusLocked()
{
    if (!mGraph)
        return -1;
    auto free = std::find(mBusTaken.begin(), mBusTaken.end(), false);
    if (free == mBusTaken.end()) {
        auto count = static_cast<std::uint32_t>(mBusTaken.size());
        if (count >= host::AudioGraph::kMaxBuses)
            return -1;
        std::uint32_t grown = std::min(host::AudioGraph::kMaxBuses, count * 2);
        if (mGraph->SetBusCount(grown) != host::AudioError::None) {
            Qin_Log(QIN_LOG_ERROR, "XAudio2: the mixer refused %u buses", grown);
            return -1;
        }
        mBusTaken.resize(grown, false);
        free = mBusTaken.begin() + count;
    }
    *free = true;
    return static_cast<int>(free - mBusTaken.begin());
}

void XAudio2Imp::GiveBusLocked(int bus)
{
    // Out-of-range values, such as -1 from a failed TakeBusLocked, are ignored.
    if (bus >= 0 && static_cast<std::size_t>(bus) < mBusTaken.size())
        mBusTaken[static_cast<std::size_t>(bus)] = false;
}

bool XAudio2Imp::OnUpdateThread() const
{
    return mThreadId.load() == Qin_GetCurrentThreadId();
}

void XAudio2Imp::WaitForUpdatePass()
{
    // The update thread waiting on itself would never return.
    if (!mThread || OnUpdateThread())
        return;
    // Taking begun + 1 excludes a pass already running, which may have read the state before the
    // caller's change. For example, with 7 begun and 6 done, the wait lasts until 8 are done.
    std::uint64_t target = mPassesBegun.load() + 1;
    Qin_SetEvent(mUpdateEvent);
    // A pass that began after the call has seen what the caller changed.
    while (mPassesDone.load() < target)
        Qin_WaitForSingleObject(mPassDoneEvent, 50);
}

// --- The graph-update thread ------------------------------------------------------------------------

std::int32_t XAudio2Imp::RenderNotify(void* context, std::uint32_t* flags, const host::AudioTimeStamp*,
                                      std::uint32_t, std::uint32_t, host::AudioBufferList*)
{
    auto* self = static_cast<XAudio2Imp*>(context);
    // Only the post-render phase signals. Because the event auto-resets, several renders before
    // the thread waits again merge into one pass.
    if (*flags & host::kRenderPostRender) {
        self->mRenderPasses.fetch_add(1);
        Qin_SetEvent(self->mUpdateEvent);
    }
    return 0;
}

// The loop ends when the wait fails, on quit, or when UpdatePass has deleted the engine; in that
// last case self must not be touched again.
DWORD WINAPI XAudio2Imp::UpdateThread(LPVOID engine)
{
    auto* self = static_cast<XAudio2Imp*>(engine);
    self->mThreadId.store(Qin_GetCurrentThreadId());
    for (;;) {
        if (Qin_WaitForSingleObject(self->mUpdateEvent, INFINITE) != WAIT_OBJECT_0)
            return 0;
        if (self->mQuit.load())
            return 0;
        if (!self->UpdatePass())
            return 0;
    }
}

// Returns true when the caller may delete the engine now. It returns false when the release
// happens inside a pass on the update thread, which then deletes the engine at the end of that
// pass.
bool XAudio2Imp::DeleteNowOrAfterPass()
{
    if (!OnUpdateThread() || !mInPass)
        return true;
    mReleasedInPass.store(true);
    return false;
}

bool XAudio2Imp::UpdatePass()
{
    std::vector<XAudio2SourceVoiceImp*> sources;
    std::vector<IXAudio2EngineCallbackQIN*> callbacks;
    mInPass = true;
    {
        std::lock_guard<std::recursive_mutex> guard(mLock);
        // The begun count rises before the ready operations run, which is what lets
        // WaitForUpdatePass rely on it.
        mPassesBegun.fetch_add(1);
        // Ready operations run in order; the others keep theirs.
        std::vector<XAudio2PendingOperation> waiting;
        std::vector<XAudio2PendingOperation> ready;
        for (XAudio2PendingOperation& operation : mOperations)
            (operation.operationSet == XAUDIO2_COMMIT_NOW ? ready : waiting).push_back(std::move(operation));
        // Operations submitted later, including those from callbacks in this pass, append to the
        // rebuilt queue behind the ones still waiting.
        mOperations = std::move(waiting);
        for (XAudio2PendingOperation& operation : ready)
            RunLocked(operation);
        for (XAudio2VoiceImp* voice : mVoices)
            if (voice->Kind() == VoiceKind::Source && !voice->Destroyed())
                sources.push_back(static_cast<XAudio2SourceVoiceImp*>(voice));
        // The callbacks are copied, so they may register or unregister during the pass without
        // disturbing this loop.
        callbacks = mCallbacks;
    }
    // The game's code runs without the engine's lock: it may call the
    // engine from its callbacks, and its other threads may too. Voices are
    // deleted only here, further down, and the engine too when a callback
    // released it: after that the game hears nothing more.
    for (IXAudio2EngineCallbackQIN* callback : callbacks)
        if (!ReleasedInPass())
            callback->OnProcessingPassStart();
    for (XAudio2SourceVoiceImp* source : sources)
        if (!ReleasedInPass())
            source->DeliverCallbacks();
    for (IXAudio2EngineCallbackQIN* callback : callbacks)
        if (!ReleasedInPass())
            callback->OnProcessingPassEnd();
    mInPass = false;
    if (ReleasedInPass()) {
        // The wrapper is deleted, which takes this implementation with it. Returning false stops
        // UpdateThread, and mPassesDone is not touched afterwards.
        delete static_cast<XAudio2*>(static_cast<IXAudio2QIN*>(mWrapper));
        return false;
    }
    {
        std::lock_guard<std::recursive_mutex> guard(mLock);
        // Deletion waits until after DeliverCallbacks, so no voice in sources is freed while it is
        // being used.
        DeleteDestroyedLocked();
    }
    mPassesDone.fetch_add(1);
    // This wakes any thread blocked in WaitForUpdatePass.
    Qin_SetEvent(mPassDoneEvent);
    return true;
}

void XAudio2Imp::DeleteDestroyedLocked()
{
    bool any = false;
    // The scan avoids waiting on the graph when nothing needs deleting.
    for (XAudio2VoiceImp* voice : mVoices)
        any = any || voice->Destroyed();
    if (!any)
        return;
    // A destroyed voice left its bus when it was destroyed; a pass that
    // began before that may still be pulling it.
    if (mGraph)
        mGraph->WaitForPass();
    std::vector<XAudio2VoiceImp*> kept;
    for (XAudio2VoiceImp* voice : mVoices) {
        if (!voice->Destroyed()) {
            kept.push_back(voice);
            continue;
        }
        // Clearing mMastering allows a new mastering voice, and refuses new source and submix
        // voices until one exists.
        if (voice == mMastering)
            mMastering = nullptr;
        voice->DropSendsLocked();
        voice->DeleteWrapper();
    }
    mVoices = std::move(kept);
}
