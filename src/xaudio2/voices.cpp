// What every voice shares: sends, volumes and output matrices, and the
// default matrices between speaker layouts.
#include "xaudio2/voices.h"

#include "common/logging.h"
#include "xaudio2/engine.h"

#include <algorithm>
#include <cmath>

namespace {

// The same bound holds for negative volumes, since SetVolume compares the level's size.
constexpr float kMostVolume = 16777216.0f; // 2^24, XAudio2's largest level
// Reaches treats a path deeper than this as a cycle, so such a send is refused.
constexpr int kDeepestPath = 64;

constexpr DWORD kFrontLeft = 0x1;
constexpr DWORD kFrontRight = 0x2;
constexpr DWORD kFrontCentre = 0x4;
constexpr DWORD kUnknownSpeakers = 0x7FFC0000;
// Ends each kPreferred row.
constexpr std::uint32_t kEnd = 0xFFFFFFFF;

// Per destination speaker (by bit), the source speakers that stand in for
// it when the source lacks it, in order of preference.
const std::uint32_t kPreferred[18][5] = {
    {6, 12, 9, 2, kEnd}, {7, 14, 10, 2, kEnd}, {13, kEnd},      {kEnd},          {15, 9, kEnd},
    {17, 10, kEnd},      {0, 12, kEnd},        {1, 14, kEnd},   {16, kEnd},      {0, 4, 12, 15, kEnd},
    {1, 5, 14, 17, kEnd}, {13, 16, kEnd},      {0, 6, 9, kEnd}, {13, 11, kEnd},  {1, 7, 10, kEnd},
    {4, 9, kEnd},        {8, 11, kEnd},        {5, 10, kEnd},
};

// A speaker's channel within a mask: the mask's speakers come in this
// order (back centre after the side pair), the rarer ones after them.
const std::uint32_t kChannelOrder[18] = {0, 1, 2, 3, 4, 5, 9, 10, 8, 6, 7, 11, 12, 13, 14, 15, 16, 17};

// Counts the mask's speakers that come before `speaker` in kChannelOrder, which gives its channel.
// Example: a mask holding bits 0 to 3 puts speaker 2 at channel 2. A speaker the mask lacks gets
// the slot it would have; the caller's range check drops anything past the channel count.
UINT IndexOf(DWORD mask, std::uint32_t speaker)
{
    UINT index = 0;
    for (std::uint32_t bit : kChannelOrder) {
        if (bit == speaker)
            return index;
        if (mask & (1u << bit))
            ++index;
    }
    return index;
}

// Depth-first over the sends: true when `target` can be reached from `from`, and
// ReplaceSendsLocked refuses a send that would close such a loop.
bool Reaches(const XAudio2VoiceImp* from, const XAudio2VoiceImp* target, int depth)
{
    if (depth > kDeepestPath)
        return true;
    for (const VoiceSend& send : from->Sends())
        if (send.destination == target || Reaches(send.destination, target, depth + 1))
            return true;
    return false;
}

} // namespace

DWORD XAudio2_DefaultChannelMask(UINT channels)
{
    // Any count outside 1 to 8 gives 0, a mask with no speakers, and so a matrix that is all zero
    // unless it feeds a single channel.
    switch (channels) {
    case 1: return 0x4;
    case 2: return 0x3;
    case 3: return 0xB;
    case 4: return 0x33;
    case 5: return 0x607;
    case 6: return 0x60F;
    case 7: return 0x70F;
    case 8: return 0x63F;
    default: return 0;
    }
}

std::vector<float> XAudio2_DefaultMatrix(UINT sourceChannels, DWORD sourceMask, UINT destinationChannels,
                                         DWORD destinationMask)
{
    const UINT s = sourceChannels, d = destinationChannels;
    std::vector<float> matrix(std::size_t{s} * d, 0.0f);
    if ((sourceMask | destinationMask) & kUnknownSpeakers)
        return matrix;
    // Skips any speaker whose channel falls outside the counts, so a mask with more speakers than
    // channels cannot write past the matrix.
    auto set = [&](std::uint32_t to, std::uint32_t from) {
        UINT row = IndexOf(destinationMask, to), column = IndexOf(sourceMask, from);
        if (row < d && column < s)
            matrix[std::size_t{row} * s + column] = 1.0f;
    };
    DWORD todo = destinationMask;
    if ((sourceMask & kFrontCentre) && s == 1) {
        for (DWORD side : {kFrontLeft, kFrontRight})
            if (destinationMask & side)
                set(side == kFrontLeft ? 0 : 1, 2);
        if (destinationMask & (kFrontLeft | kFrontRight))
            todo &= ~(kFrontLeft | kFrontRight);
    }
    for (std::uint32_t bit = 0; bit < 18; ++bit) {
        if ((todo & (1u << bit)) && (sourceMask & (1u << bit))) {
            set(bit, bit);
            todo &= ~(1u << bit);
        }
    }
    for (std::uint32_t bit = 0; bit < 18 && todo; ++bit) {
        if (!(todo & (1u << bit)))
            continue;
        for (const std::uint32_t* p = kPreferred[bit]; *p != kEnd; ++p) {
            if (sourceMask & (1u << *p)) {
                set(bit, *p);
                todo &= ~(1u << bit);
                break;
            }
        }
    }
    // Into a single channel every source channel counts alike: a stereo
    // voice sent to a mono submix is heard, not dropped.
    if (d == 1 && std::all_of(matrix.begin(), matrix.end(), [](float v) { return v == 0.0f; }))
        std::fill(matrix.begin(), matrix.end(), 1.0f / static_cast<float>(s));
    return matrix;
}

// --- VoiceEventList ------------------------------------------------------------------------------

namespace {

// Room for a few passes of a voice that starts and ends buffers at every
// pass, before anything is allocated on the render thread.
constexpr std::size_t kEventRoom = 256;

} // namespace

VoiceEventList::VoiceEventList()
{
    mEvents.reserve(kEventRoom);
}

void VoiceEventList::Push(VoiceEvent event)
{
    // Back-to-back LoopEnds of the same buffer merge into one entry with a count, so a short loop
    // over many passes does not grow the list; once a count reaches its maximum, a new entry
    // starts.
    if (event.kind == VoiceEvent::LoopEnd && !mEvents.empty()) {
        VoiceEvent& last = mEvents.back();
        if (last.kind == VoiceEvent::LoopEnd && last.context == event.context && last.count < 0xFFFFFFFFu) {
            ++last.count;
            return;
        }
    }
    mEvents.push_back(event);
}

// The swap gives out the filled list and keeps out's old storage, cleared first, so the two
// vectors trade storage back and forth; a reserve happens only when that storage is smaller than
// kEventRoom.
void VoiceEventList::TakeAll(std::vector<VoiceEvent>* out)
{
    out->clear();
    out->swap(mEvents);
    if (mEvents.capacity() < kEventRoom)
        mEvents.reserve(kEventRoom);
}

// --- XAudio2VoiceImp -------------------------------------------------------------------------------

XAudio2VoiceImp::XAudio2VoiceImp(XAudio2Imp* engine, IXAudio2VoiceQIN* wrapper, VoiceKind kind, UINT channels,
                                 UINT rate, UINT flags)
    : mKind(kind), mEngine(engine), mWrapper(wrapper), mFlags(flags), mChannels(channels), mRate(rate),
      mChannelMask(XAudio2_DefaultChannelMask(channels))
{
}

XAudio2VoiceImp::~XAudio2VoiceImp() = default;

// The wrapper's class follows the voice's kind: a source voice's wrapper is deleted as
// XAudio2SourceVoice, any other as XAudio2MixVoice.
void XAudio2VoiceImp::DeleteWrapper()
{
    if (mKind == VoiceKind::Source)
        delete static_cast<XAudio2SourceVoice*>(static_cast<IXAudio2SourceVoiceQIN*>(mWrapper));
    else
        delete static_cast<XAudio2MixVoice*>(mWrapper);
}

void XAudio2VoiceImp::GetVoiceDetails(XAUDIO2_VOICE_DETAILS* details)
{
    if (!details)
        return;
    std::lock_guard<std::recursive_mutex> guard(mEngine->Lock());
    *details = {mFlags, mChannels, mRate};
}

// The new list is built in full before the old one is dropped, so a refused entry leaves the
// current sends alone. Null sends mean one send to mastering, which fails while there is none; a
// count of zero leaves the voice with no sends.
HRESULT XAudio2VoiceImp::ReplaceSendsLocked(const XAUDIO2_VOICE_SENDS* sends)
{
    std::vector<VoiceSend> fresh;
    if (!sends) {
        XAudio2VoiceImp* master = mEngine->Mastering();
        if (!master)
            return XAUDIO2_INVALID_ARGUMENT;
        fresh.push_back({master, 0, {}, {}});
    } else {
        if (sends->SendCount && !sends->pSends)
            return XAUDIO2_INVALID_ARGUMENT;
        for (UINT i = 0; i < sends->SendCount; ++i) {
            XAudio2VoiceImp* destination = mEngine->FindVoiceLocked(sends->pSends[i].pOutputVoice);
            bool repeated = std::any_of(fresh.begin(), fresh.end(),
                                        [destination](const VoiceSend& s) { return s.destination == destination; });
            // Refused: an unknown voice, this voice, a source voice, a repeat, or a voice from
            // which this one can already be reached.
            if (!destination || destination == this || destination->Kind() == VoiceKind::Source || repeated ||
                Reaches(destination, this, 0)) {
                Qin_Log(QIN_LOG_WARNING, "XAudio2: send %u of %u names %p, which cannot take this voice's output", i,
                        sends->SendCount, static_cast<void*>(sends->pSends[i].pOutputVoice));
                return XAUDIO2_INVALID_ARGUMENT;
            }
            fresh.push_back({destination, sends->pSends[i].Flags, {}, {}});
        }
    }
    DropSendsLocked();
    for (VoiceSend& send : fresh) {
        send.matrix = XAudio2_DefaultMatrix(mChannels, mChannelMask, send.destination->Channels(),
                                            send.destination->ChannelMask());
        send.applied = send.matrix;
        // mInputCount counts senders; DropSendsLocked takes them back off, and DestroyVoice keeps
        // a voice that still has any.
        ++send.destination->mInputCount;
    }
    mSends = std::move(fresh);
    return S_OK;
}

void XAudio2VoiceImp::DropSendsLocked()
{
    for (VoiceSend& send : mSends)
        --send.destination->mInputCount;
    mSends.clear();
}

HRESULT XAudio2VoiceImp::SetOutputVoices(const XAUDIO2_VOICE_SENDS* sends)
{
    std::lock_guard<std::recursive_mutex> guard(mEngine->Lock());
    if (Destroyed())
        return XAUDIO2_E_INVALID_CALL;
    // The mastering voice's sends are left alone, yet the call still succeeds.
    if (mKind == VoiceKind::Mastering) {
        Qin_Log(QIN_LOG_WARNING, "IXAudio2Voice::SetOutputVoices() on the mastering voice");
        return S_OK;
    }
    HRESULT result = ReplaceSendsLocked(sends);
    // A started path is heard through its new sends from the next pass on.
    if (result == S_OK)
        mEngine->Submit({XAUDIO2_COMMIT_NOW, XAudio2Operation::Reroute, this, nullptr, 0, 0, {}});
    return result;
}

void XAudio2VoiceImp::GetFilterParameters(XAUDIO2_FILTER_PARAMETERS* parameters)
{
    // The filter is never applied: what reads back is the neutral one.
    if (parameters)
        *parameters = {0, 1.0f, 1.0f};
}

HRESULT XAudio2VoiceImp::SetVolume(float volume, UINT operationSet)
{
    if (!std::isfinite(volume) || std::fabs(volume) > kMostVolume) {
        Qin_Log(QIN_LOG_WARNING, "IXAudio2Voice::SetVolume(%f) refused", static_cast<double>(volume));
        return XAUDIO2_INVALID_ARGUMENT;
    }
    std::lock_guard<std::recursive_mutex> guard(mEngine->Lock());
    if (Destroyed())
        return XAUDIO2_E_INVALID_CALL;
    // mVolume is what the game asked for; a repeated value queues nothing.
    if (volume == mVolume)
        return S_OK;
    mVolume = volume;
    mEngine->Submit({operationSet, XAudio2Operation::Volume, this, nullptr, volume, 0, {}});
    return S_OK;
}

void XAudio2VoiceImp::GetVolume(float* volume)
{
    if (!volume)
        return;
    std::lock_guard<std::recursive_mutex> guard(mEngine->Lock());
    *volume = mVolume;
}

void XAudio2VoiceImp::GetChannelVolumes(UINT channels, float* volumes)
{
    // Channel volumes are not kept: every channel plays at the voice's level.
    if (volumes && channels <= XAUDIO2_MAX_AUDIO_CHANNELS)
        std::fill(volumes, volumes + channels, 1.0f);
}

// A null destination means the one send; ambiguous is set when there are none or several. A named
// destination is matched by its wrapper.
VoiceSend* XAudio2VoiceImp::FindSendLocked(IXAudio2VoiceQIN* destination, bool* ambiguous)
{
    *ambiguous = false;
    if (!destination) {
        *ambiguous = mSends.size() != 1;
        return mSends.size() == 1 ? &mSends[0] : nullptr;
    }
    for (VoiceSend& send : mSends)
        if (send.destination->Wrapper() == destination)
            return &send;
    return nullptr;
}

HRESULT XAudio2VoiceImp::SetOutputMatrix(IXAudio2VoiceQIN* destination, UINT sourceChannels,
                                         UINT destinationChannels, const float* levels, UINT operationSet)
{
    std::lock_guard<std::recursive_mutex> guard(mEngine->Lock());
    if (Destroyed())
        return XAUDIO2_E_INVALID_CALL;
    if (mKind == VoiceKind::Mastering) {
        Qin_Log(QIN_LOG_WARNING, "IXAudio2Voice::SetOutputMatrix() on the mastering voice");
        return XAUDIO2_INVALID_ARGUMENT;
    }
    bool ambiguous = false;
    VoiceSend* send = FindSendLocked(destination, &ambiguous);
    if (!levels || !send || sourceChannels != mChannels || destinationChannels != send->destination->Channels()) {
        Qin_Log(QIN_LOG_WARNING,
                "IXAudio2Voice::SetOutputMatrix(%p, %u x %u, %p) refused: no such send, or other channel counts",
                static_cast<void*>(destination), sourceChannels, destinationChannels, static_cast<const void*>(levels));
        return XAUDIO2_INVALID_ARGUMENT;
    }
    // The requested matrix is stored at once for GetOutputMatrix, and a copy of it goes with the
    // operation.
    send->matrix.assign(levels, levels + std::size_t{sourceChannels} * destinationChannels);
    mEngine->Submit({operationSet, XAudio2Operation::Matrix, this, send->destination, 0, 0, send->matrix});
    return S_OK;
}

void XAudio2VoiceImp::GetOutputMatrix(IXAudio2VoiceQIN* destination, UINT sourceChannels, UINT destinationChannels,
                                      float* levels)
{
    std::lock_guard<std::recursive_mutex> guard(mEngine->Lock());
    bool ambiguous = false;
    // Reads back the requested matrix, even when it has not been applied yet.
    VoiceSend* send = FindSendLocked(destination, &ambiguous);
    if (!levels || !send || sourceChannels != mChannels || destinationChannels != send->destination->Channels() ||
        send->matrix.size() != std::size_t{sourceChannels} * destinationChannels) {
        Qin_Log(QIN_LOG_WARNING, "IXAudio2Voice::GetOutputMatrix(%p, %u x %u): no such send", static_cast<void*>(destination),
                sourceChannels, destinationChannels);
        return;
    }
    std::copy(send->matrix.begin(), send->matrix.end(), levels);
}

// The operation's copy becomes the applied matrix for the send to that destination; if the sends
// were replaced meanwhile and none names it, nothing changes.
void XAudio2VoiceImp::ApplyMatrix(XAudio2VoiceImp* destination, const std::vector<float>& matrix)
{
    for (VoiceSend& send : mSends)
        if (send.destination == destination)
            send.applied = matrix;
}

void XAudio2VoiceImp::DestroyVoice()
{
    // Once it is marked and the lock let go, the update thread may delete
    // this voice at any moment: what follows reads nothing of it.
    XAudio2Imp* engine = mEngine;
    bool sentTo;
    {
        std::lock_guard<std::recursive_mutex> guard(engine->Lock());
        // Only the input count is read here; the wait happens outside the lock.
        sentTo = !Destroyed() && mInputCount != 0;
    }
    // Voices that send here may be on their way out already.
    if (sentTo)
        engine->WaitForUpdatePass();
    {
        std::lock_guard<std::recursive_mutex> guard(engine->Lock());
        if (Destroyed())
            return;
        // A voice that still has senders is kept and stays usable; the void call gives the game no
        // error.
        if (mInputCount != 0) {
            Qin_Log(QIN_LOG_WARNING, "IXAudio2Voice::DestroyVoice(): %d voices still send to this one; it stays",
                    mInputCount);
            return;
        }
        // Marked before its operations are dropped, under the same lock, so no queued change is
        // carried out on it afterwards.
        MarkDestroyed();
        engine->DropOperationsLocked(this);
    }
    engine->WaitForUpdatePass();
}
