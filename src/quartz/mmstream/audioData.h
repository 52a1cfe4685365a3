// The game's PCM buffer for multimedia-stream sound (IAudioData): a buffer
// of the game's own, its valid length and the wave format it is to hold.
// The object keeps the game's pointer only; the memory stays the game's.
#pragma once

#include "common/comobject.h"
#include "common/winaudio.h"

// IMemoryData's methods, then IAudioData's, in their published order.
class IAudioDataQIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI SetBuffer(DWORD length, BYTE* data, DWORD flags) = 0;
    virtual HRESULT WINAPI GetInfo(DWORD* length, BYTE** data, DWORD* actual) = 0;
    virtual HRESULT WINAPI SetActual(DWORD actual) = 0;
    virtual HRESULT WINAPI GetFormat(WAVEFORMATEX* format) = 0;
    virtual HRESULT WINAPI SetFormat(const WAVEFORMATEX* format) = 0;

protected:
    ~IAudioDataQIN() = default;
};

class AudioDataImp : public ComImp {
public:
    explicit AudioDataImp(void* wrapper) : ComImp("AudioDataImp", wrapper) {}
    HRESULT QueryInterface(const IID* riid, void** object);

    // A length of 0 or no memory: E_INVALIDARG, the old buffer kept. The
    // valid length shrinks to fit the new buffer.
    HRESULT SetBuffer(DWORD length, BYTE* data, DWORD flags);
    // Each output optional.
    HRESULT GetInfo(DWORD* length, BYTE** data, DWORD* actual);
    // More than the buffer holds: E_INVALIDARG, nothing changed.
    HRESULT SetActual(DWORD actual);
    // All zero until SetFormat.
    HRESULT GetFormat(WAVEFORMATEX* format);
    // Integer PCM with channels, a rate, and a block of channels x whole
    // bytes per sample; anything else E_INVALIDARG, the old format kept.
    // Only the 16 bytes PCM reads are taken: cbSize is 0 after.
    HRESULT SetFormat(const WAVEFORMATEX* format);

private:
    WAVEFORMATEX mFormat{};
    BYTE* mBuffer = nullptr;
    DWORD mLength = 0;
    DWORD mActual = 0;
};

class AudioData final : public ComWrapper<IAudioDataQIN, AudioDataImp> {
public:
    HRESULT WINAPI SetBuffer(DWORD length, BYTE* data, DWORD flags) override
    {
        return mImp.SetBuffer(length, data, flags);
    }
    HRESULT WINAPI GetInfo(DWORD* length, BYTE** data, DWORD* actual) override
    {
        return mImp.GetInfo(length, data, actual);
    }
    HRESULT WINAPI SetActual(DWORD actual) override { return mImp.SetActual(actual); }
    HRESULT WINAPI GetFormat(WAVEFORMATEX* format) override { return mImp.GetFormat(format); }
    HRESULT WINAPI SetFormat(const WAVEFORMATEX* format) override { return mImp.SetFormat(format); }
};

// A new object for the class table, count 1; null when memory ran out.
IUnknownQIN* Quartz_NewAudioData();
