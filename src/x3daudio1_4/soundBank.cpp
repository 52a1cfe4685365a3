/*
 * Implements the game-facing sound bank: cue lookup and properties, creating cues through Prepare
 * and Play, and destroying them. Each public method opens an XACTEngineImp::Call scope on the
 * engine before touching bank data. Live cues sit unordered in mCues, and removal swaps the cue
 * with the last entry and pops it. DoWorkLocked lets every cue work, then destroys stopped cues
 * the game does not hold. Category stop and pause reach cues whose sound's category is the given
 * one or lies beneath it.
 */
#include "x3daudio1_4/soundBank.h"

#include "common/logging.h"
#include "x3daudio1_4/cue.h"

#include <algorithm>
#include <cstring>

// Destroys every live cue with notification, including cues the game holds.
XACT3SoundBank::~XACT3SoundBank()
{
    DestroyAllCuesLocked();
}

// Needs the engine's settings to resolve curve offsets and sound categories; on failure mData is
// left empty.
bool XACT3SoundBank::Load(const void* buffer, DWORD size)
{
    return XactSoundBank_Load(buffer, size, mEngine->Settings(), &mData);
}

// The first cue with a matching name wins. Indices at XACTINDEX_INVALID or above are never
// searched, so a found index cannot be mistaken for failure.
XACTINDEX WINAPI XACT3SoundBank::GetCueIndex(const char* name)
{
    XACTEngineImp::Call call(mEngine);
    if (!name)
        return XACTINDEX_INVALID;
    for (std::size_t i = 0; i < mData.cues.size() && i < XACTINDEX_INVALID; ++i)
        if (mData.cues[i].name == name)
            return static_cast<XACTINDEX>(i);
    return XACTINDEX_INVALID;
}

HRESULT WINAPI XACT3SoundBank::GetNumCues(XACTINDEX* count)
{
    XACTEngineImp::Call call(mEngine);
    if (!count)
        return XACT_E_BADARGUMENT;
    *count = static_cast<XACTINDEX>(mData.cues.size());
    return S_OK;
}

// The name is cut to leave room for the terminating zero, so a long name keeps sizeof friendlyName
// - 1 characters.
void XACT3SoundBank::FillCueProperties(const XactCueTemplate& cue, XACT_CUE_PROPERTIES* properties)
{
    XACT_CUE_PROPERTIES filled;
    std::memset(&filled, 0, sizeof filled);
    std::size_t length = std::min<std::size_t>(cue.name.size(), sizeof filled.friendlyName - 1);
    std::memcpy(filled.friendlyName, cue.name.data(), length);
    filled.numVariations = static_cast<XACTINDEX>(cue.sounds.size());
    filled.maxInstances = cue.instanceLimit;
    filled.currentInstances = cue.numInstances;
    std::memcpy(properties, &filled, sizeof filled);
}

HRESULT WINAPI XACT3SoundBank::GetCueProperties(XACTINDEX index, XACT_CUE_PROPERTIES* properties)
{
    XACTEngineImp::Call call(mEngine);
    if (index >= mData.cues.size())
        return XACTENGINE_E_INVALIDCUEINDEX;
    if (!properties)
        return XACT_E_BADARGUMENT;
    FillCueProperties(mData.cues[index], properties);
    return S_OK;
}

// Checks the index first; any nonzero flags are refused, while a time offset is accepted and only
// logged.
HRESULT XACT3SoundBank::CheckCueRequest(XACTINDEX index, DWORD flags, XACTTIME timeOffset, const char* method) const
{
    if (index >= mData.cues.size())
        return XACTENGINE_E_INVALIDCUEINDEX;
    if (flags) {
        Qin_Log(QIN_LOG_WARNING, "IXACT3SoundBank::%s(%u) refused: flags 0x%x", method, index, flags);
        return XACT_E_BADARGUMENT;
    }
    if (timeOffset)
        Qin_Log(QIN_LOG_DEBUG, "IXACT3SoundBank::%s(%u): the time offset of %u ms is not offered; plays from the start",
                method, index, timeOffset);
    return S_OK;
}

// A cue joins mCues only after it prepares successfully, so a failed cue is freed without ever
// being listed.
XACT3Cue* XACT3SoundBank::PrepareLocked(XACTINDEX index, bool heldByGame, HRESULT* result)
{
    auto* cue = new XACT3Cue(this, index, heldByGame);
    if (!cue) {
        *result = E_OUTOFMEMORY;
        return nullptr;
    }
    *result = cue->PrepareLocked();
    if (*result != S_OK) {
        // Never seen by the game: it goes without a notification.
        cue->TeardownLocked(false);
        delete cue;
        return nullptr;
    }
    mCues.push_back(cue);
    return cue;
}

HRESULT WINAPI XACT3SoundBank::Prepare(XACTINDEX index, DWORD flags, XACTTIME timeOffset, IXACT3CueQIN** cue)
{
    XACTEngineImp::Call call(mEngine);
    HRESULT result = CheckCueRequest(index, flags, timeOffset, "Prepare");
    if (result != S_OK)
        return result;
    if (!cue)
        return XACT_E_BADARGUMENT;
    XACT3Cue* prepared = PrepareLocked(index, true, &result);
    if (prepared)
        *cue = prepared;
    return result;
}

HRESULT WINAPI XACT3SoundBank::Play(XACTINDEX index, DWORD flags, XACTTIME timeOffset, IXACT3CueQIN** cue)
{
    XACTEngineImp::Call call(mEngine);
    HRESULT result = CheckCueRequest(index, flags, timeOffset, "Play");
    if (result != S_OK)
        return result;
    // Without a cue pointer the cue is the bank's: DoWork lets it go once
    // it has stopped.
    XACT3Cue* played = PrepareLocked(index, cue != nullptr, &result);
    if (!played)
        return result;
    result = played->PlayLocked();
    if (result != S_OK) {
        // A cue the game never received goes at once, unheard of.
        auto found = std::find(mCues.begin(), mCues.end(), played);
        *found = mCues.back();
        mCues.pop_back();
        played->TeardownLocked(false);
        delete played;
        return result;
    }
    if (cue)
        *cue = played;
    return S_OK;
}

HRESULT WINAPI XACT3SoundBank::Destroy()
{
    XACTEngineImp::Call call(mEngine);
    mEngine->DestroySoundBankLocked(this);
    return S_OK;
}

// Marking the cue as destroying before teardown makes a repeat call for the same cue return at
// once.
void XACT3SoundBank::DestroyCueLocked(XACT3Cue* cue)
{
    if (cue->Destroying())
        return;
    cue->SetDestroying();
    auto found = std::find(mCues.begin(), mCues.end(), cue);
    if (found != mCues.end()) {
        *found = mCues.back();
        mCues.pop_back();
    }
    cue->TeardownLocked(true);
    delete cue;
}

// Always passes the last cue, so each removal pops it without a swap.
void XACT3SoundBank::DestroyAllCuesLocked()
{
    while (!mCues.empty())
        DestroyCueLocked(mCues.back());
}

// Stopped cues are collected first because destroying them during the loop would reorder and
// shrink mCues.
void XACT3SoundBank::DoWorkLocked()
{
    for (XACT3Cue* cue : mCues)
        cue->DoWorkLocked();
    std::vector<XACT3Cue*> stopped;
    for (XACT3Cue* cue : mCues)
        if (cue->RefreshStateLocked() == XACT_STATE_STOPPED && !cue->HeldByGame())
            stopped.push_back(cue);
    // Only cues no game pointer names go: the game's stay, stopped.
    for (XACT3Cue* cue : stopped)
        DestroyCueLocked(cue);
}

// Iterates a copy of mCues. Playing cues are stopped; cues already stopping are stopped again only
// when flags are nonzero.
void XACT3SoundBank::StopCategoryLocked(XACTCATEGORY category, DWORD flags)
{
    const XactGlobalSettings& settings = mEngine->Settings();
    std::vector<XACT3Cue*> cues = mCues;
    for (XACT3Cue* cue : cues) {
        const XactSound* sound = cue->Sound();
        if (!sound || sound->category == kXactNone || !settings.CategoryWithin(sound->category, category))
            continue;
        DWORD state = cue->CueState();
        if (state == XACT_STATE_PLAYING || (flags && state == XACT_STATE_STOPPING))
            cue->StopLocked(flags);
    }
}

void XACT3SoundBank::PauseCategoryLocked(XACTCATEGORY category, bool pause)
{
    const XactGlobalSettings& settings = mEngine->Settings();
    for (XACT3Cue* cue : mCues) {
        const XactSound* sound = cue->Sound();
        if (sound && sound->category != kXactNone && settings.CategoryWithin(sound->category, category))
            cue->PauseLocked(pause);
    }
}
