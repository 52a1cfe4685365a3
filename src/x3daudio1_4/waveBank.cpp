/*
 * Keeps a game's in-memory wave bank once XactWaveBank_Check has accepted it. Lookups are answered
 * from the copied entries and names, while play regions point back into the game's buffer.
 * Destroy, GetNumWaves and GetWaveIndex hold the engine's call lock.
 */
#include "x3daudio1_4/waveBank.h"

#include "x3daudio1_4/wave.h"

#include <algorithm>

XACT3WaveBank::~XACT3WaveBank() = default;

bool XACT3WaveBank::Load(const void* buffer, DWORD size)
{
    // Check empties mData before any test, so a refused buffer leaves no entries and mBuffer stays
    // unset.
    if (!XactWaveBank_Check(buffer, size, &mData))
        return false;
    mBuffer = static_cast<const BYTE*>(buffer);
    return true;
}

HRESULT WINAPI XACT3WaveBank::Destroy()
{
    XACTEngineImp::Call call(mEngine);
    mEngine->DestroyWaveBankLocked(this);
    return S_OK;
}

HRESULT WINAPI XACT3WaveBank::GetNumWaves(XACTINDEX* count)
{
    XACTEngineImp::Call call(mEngine);
    if (!count)
        return XACT_E_BADARGUMENT;
    *count = static_cast<XACTINDEX>(std::min<std::size_t>(mData.entries.size(), 0xFFFF));
    // The count above is capped because XACTINDEX is 16 bits: a bank of 70,000 entries reports
    // 65,535.
    return S_OK;
}

XACTINDEX WINAPI XACT3WaveBank::GetWaveIndex(const char* name)
{
    XACTEngineImp::Call call(mEngine);
    return mData.IndexOf(name);
}

HRESULT WINAPI XACT3WaveBank::Stop(XACTINDEX, DWORD)
{
    // The bank plays nothing of its own; cues stop their own waves.
    return S_OK;
}

const XactWaveEntry* XACT3WaveBank::Entry(std::uint32_t index) const
{
    return index < mData.entries.size() ? &mData.entries[index] : nullptr;
}

const std::string& XACT3WaveBank::EntryName(std::uint32_t index) const
{
    // A static empty name gives callers a valid reference both for out-of-range indices and for
    // banks without names.
    static const std::string kNone;
    return index < mData.names.size() ? mData.names[index] : kNone;
}

const BYTE* XACT3WaveBank::PlayRegion(const XactWaveEntry& entry) const
{
    // Both offsets were checked against the buffer when it was accepted.
    return mBuffer + mData.dataOffset + entry.playOffset;
}

void XACT3WaveBank::RemoveCueWave(XACT3Wave* wave)
{
    // A wave that is not found is ignored; otherwise the last wave moves into its place, so
    // mCueWaves keeps no order.
    auto found = std::find(mCueWaves.begin(), mCueWaves.end(), wave);
    if (found == mCueWaves.end())
        return;
    *found = mCueWaves.back();
    mCueWaves.pop_back();
}
