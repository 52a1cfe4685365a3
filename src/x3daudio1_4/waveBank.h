// An in-memory wave bank: checked when the engine makes it, then played
// straight out of the game's buffer, which must stay valid while the bank
// lives. The waves of cues that play its entries register here, so that
// destroying the bank stops them first.
#pragma once

#include "x3daudio1_4/engine.h"
#include "x3daudio1_4/waveBankData.h"

class XACT3WaveBank final : public IXACT3WaveBankQIN, public XactGameObject {
public:
    explicit XACT3WaveBank(XACTEngineImp* engine) : mEngine(engine) {}
    virtual ~XACT3WaveBank();

    HRESULT WINAPI Destroy() override;
    HRESULT WINAPI GetNumWaves(XACTINDEX* count) override;
    XACTINDEX WINAPI GetWaveIndex(const char* name) override;
    HRESULT WINAPI GetWaveProperties(XACTINDEX, XACT_WAVE_PROPERTIES*) override { return XACT_E_REFUSED; }
    HRESULT WINAPI Prepare(XACTINDEX, DWORD, DWORD, XACTLOOPCOUNT, IXACT3WaveQIN**) override { return XACT_E_REFUSED; }
    HRESULT WINAPI Play(XACTINDEX, DWORD, DWORD, XACTLOOPCOUNT, IXACT3WaveQIN**) override { return XACT_E_REFUSED; }
    HRESULT WINAPI Stop(XACTINDEX index, DWORD flags) override;
    HRESULT WINAPI GetState(DWORD*) override { return XACT_E_REFUSED; }

    bool Load(const void* buffer, DWORD size);
    const std::string& Name() const { return mData.name; }
    // The entry, or null when there is none of that index.
    const XactWaveEntry* Entry(std::uint32_t index) const;
    const std::string& EntryName(std::uint32_t index) const;
    // The start of the entry's play region in the game's buffer.
    const BYTE* PlayRegion(const XactWaveEntry& entry) const;

    void AddCueWave(XACT3Wave* wave) { mCueWaves.push_back(wave); }
    void RemoveCueWave(XACT3Wave* wave);
    const std::vector<XACT3Wave*>& CueWaves() const { return mCueWaves; }
    bool Destroying() const { return mDestroying; }
    void SetDestroying() { mDestroying = true; }

private:
    XACTEngineImp* mEngine;
    const BYTE* mBuffer = nullptr;
    XactWaveBankData mData;
    bool mDestroying = false;
    std::vector<XACT3Wave*> mCueWaves;
};
