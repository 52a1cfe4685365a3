// A cue: one sound of its template, chosen when it is prepared, with one
// wave per track of that sound; its state is the combination of its
// waves'. A cue is counted among its template's instances from a
// successful Play until it is first found stopped, which also raises the
// cue-stopped notification once.
#pragma once

#include "x3daudio1_4/engine.h"
#include "x3daudio1_4/soundBankData.h"

class XACT3SoundBank;

class XACT3Cue final : public IXACT3CueQIN, public XactGameObject {
public:
    XACT3Cue(XACT3SoundBank* bank, XACTINDEX index, bool heldByGame);
    virtual ~XACT3Cue();

    HRESULT WINAPI Play() override;
    HRESULT WINAPI Stop(DWORD flags) override;
    HRESULT WINAPI GetState(DWORD* state) override;
    HRESULT WINAPI Destroy() override;
    HRESULT WINAPI SetMatrixCoefficients(UINT sourceChannels, UINT destinationChannels, float* matrix) override;
    XACTVARIABLEINDEX WINAPI GetVariableIndex(const char* name) override;
    HRESULT WINAPI SetVariable(XACTVARIABLEINDEX index, XACTVARIABLEVALUE value) override;
    HRESULT WINAPI GetVariable(XACTVARIABLEINDEX index, XACTVARIABLEVALUE* value) override;
    HRESULT WINAPI Pause(BOOL pause) override;
    HRESULT WINAPI GetProperties(BYTE** properties) override;
    HRESULT WINAPI SetOutputVoices(const void*) override;
    HRESULT WINAPI SetOutputVoiceMatrix(const void*, UINT, UINT, const float*) override;

    // For the bank (the call lock held).
    // Chooses the sound and prepares its waves; XACT_E_REFUSED (and a log
    // line) when one of them cannot play here.
    HRESULT PrepareLocked();
    HRESULT PlayLocked();
    void StopLocked(DWORD flags);
    HRESULT PauseLocked(bool pause);
    // Brings the state up to date from the waves (raising cue-stopped once)
    // and returns it without the pause bit.
    DWORD RefreshStateLocked();
    DWORD CueState() const { return mState; }
    // Stops the waves whose data has ended.
    void DoWorkLocked();
    // Stops what plays, raises cue-destroyed and lets the waves go; the
    // bank then deletes the cue.
    void TeardownLocked(bool notify);
    // The wave bank is going: the cue stops, and its waves forget it.
    void LoseWaveBankLocked(const XACT3WaveBank* bank);

    XACT3SoundBank* Bank() const { return mBank; }
    XACTINDEX Index() const { return mIndex; }
    const XactSound* Sound() const { return mSound; }
    bool HeldByGame() const { return mHeldByGame; }
    void SetHeldByGame(bool held) { mHeldByGame = held; }
    bool Destroying() const { return mDestroying; }
    void SetDestroying() { mDestroying = true; }
    // The cue's copy of the per-instance variable of that global index, or
    // null.
    XactVariable* VariableByIndex(std::uint16_t index);

private:
    XactCueTemplate& Template() const;
    XACTEngineImp* Engine() const;
    void RaiseCueNotification(BYTE type);

    XACT3SoundBank* mBank;
    XACTINDEX mIndex;
    bool mHeldByGame;
    DWORD mState = XACT_STATE_CREATED;
    bool mPaused = false;
    bool mCounted = false;
    bool mPlayed = false;
    bool mStopped = false;
    bool mDestroying = false;
    const XactSound* mSound = nullptr;
    int mVariation = -1;
    std::vector<XACT3Wave*> mWaves;
    std::vector<float> mMatrix;
    UINT mMatrixSources = 0;
    UINT mMatrixDestinations = 0;
    std::vector<XactVariable> mVariables;
};
