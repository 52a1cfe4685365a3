// A sound bank: its data (sounds, tracks, events, cue templates) and its
// live cues. Cues that the game holds (from Prepare, or Play with a cue
// pointer) stay until the game destroys them or the bank goes; the cues the
// bank's own Play makes for itself are destroyed by DoWork once stopped.
#pragma once

#include "x3daudio1_4/engine.h"
#include "x3daudio1_4/soundBankData.h"

class XACT3Cue;

class XACT3SoundBank final : public IXACT3SoundBankQIN, public XactGameObject {
public:
    explicit XACT3SoundBank(XACTEngineImp* engine) : mEngine(engine) {}
    virtual ~XACT3SoundBank();

    XACTINDEX WINAPI GetCueIndex(const char* name) override;
    HRESULT WINAPI GetNumCues(XACTINDEX* count) override;
    HRESULT WINAPI GetCueProperties(XACTINDEX index, XACT_CUE_PROPERTIES* properties) override;
    HRESULT WINAPI Prepare(XACTINDEX index, DWORD flags, XACTTIME timeOffset, IXACT3CueQIN** cue) override;
    HRESULT WINAPI Play(XACTINDEX index, DWORD flags, XACTTIME timeOffset, IXACT3CueQIN** cue) override;
    HRESULT WINAPI Stop(XACTINDEX, DWORD) override { return XACT_E_REFUSED; }
    HRESULT WINAPI Destroy() override;
    HRESULT WINAPI GetState(DWORD*) override { return XACT_E_REFUSED; }

    bool Load(const void* buffer, DWORD size);
    XACTEngineImp* Engine() const { return mEngine; }
    XactSoundBankData& Data() { return mData; }
    const std::vector<XACT3Cue*>& Cues() const { return mCues; }
    bool Destroying() const { return mDestroying; }
    void SetDestroying() { mDestroying = true; }

    void DoWorkLocked();
    void StopCategoryLocked(XACTCATEGORY category, DWORD flags);
    void PauseCategoryLocked(XACTCATEGORY category, bool pause);
    // Takes the cue out of the live cues and destroys it (notifying).
    void DestroyCueLocked(XACT3Cue* cue);
    void DestroyAllCuesLocked();
    static void FillCueProperties(const XactCueTemplate& cue, XACT_CUE_PROPERTIES* properties);

private:
    // A prepared cue appended to the live cues, or null with the reason.
    XACT3Cue* PrepareLocked(XACTINDEX index, bool heldByGame, HRESULT* result);
    HRESULT CheckCueRequest(XACTINDEX index, DWORD flags, XACTTIME timeOffset, const char* method) const;

    XACTEngineImp* mEngine;
    XactSoundBankData mData;
    std::vector<XACT3Cue*> mCues;
    bool mDestroying = false;
};
