// The audio stream and its samples. A sample's Update fills the game's
// IAudioData with the movie's sound from where the last one stopped,
// converted to the format the game gave it: as many whole frames of that
// format as its buffer holds.
#pragma once

#include "quartz/mmstream/mediaStream.h"

class IAudioDataQIN;

class AudioMediaStreamImp : public MediaStreamImp {
public:
    AudioMediaStreamImp(void* wrapper, AMMultiMediaStreamImp* owner);
    HRESULT QueryInterface(const IID* riid, void** object);

    HRESULT GetFormat(WAVEFORMATEX* format);
    HRESULT CreateSample(IUnknownQIN* audioData, DWORD flags, IAudioStreamSampleQIN** sample);
};

class AudioMediaStream final : public MediaStreamWrapper<IAudioMediaStreamQIN, AudioMediaStreamImp> {
public:
    using MediaStreamWrapper::MediaStreamWrapper;
    HRESULT WINAPI AllocateSample(DWORD, IStreamSampleQIN** sample) override
    {
        return Com_Unoffered("IAudioMediaStream::AllocateSample", sample);
    }
    HRESULT WINAPI GetFormat(WAVEFORMATEX* format) override { return mImp.GetFormat(format); }
    // Samples convert to their audio data's format.
    HRESULT WINAPI SetFormat(const WAVEFORMATEX*) override { return S_OK; }
    HRESULT WINAPI CreateSample(IUnknownQIN* audioData, DWORD flags, IAudioStreamSampleQIN** sample) override
    {
        return mImp.CreateSample(audioData, flags, sample);
    }
};

class AudioStreamSampleImp : public StreamSampleImp {
public:
    // Holds a reference on the audio data, reached only through its
    // interface: it may be the game's own object.
    AudioStreamSampleImp(void* wrapper, MediaStreamImp* stream, IAudioDataQIN* audioData);
    ~AudioStreamSampleImp() override;
    HRESULT QueryInterface(const IID* riid, void** object);

    HRESULT Update(DWORD flags, HANDLE event, void* apc, DWORD_PTR apcData);
    HRESULT CompletionStatus() const { return mEnded ? MS_S_ENDOFSTREAM : S_OK; }
    HRESULT GetAudioData(IUnknownQIN** audioData);

private:
    IAudioDataQIN* mAudioData;
    bool mEnded = false; // the last Update reached the end of the sound
};

class AudioStreamSample final : public StreamSampleWrapper<IAudioStreamSampleQIN, AudioStreamSampleImp> {
public:
    using StreamSampleWrapper::StreamSampleWrapper;
    HRESULT WINAPI Update(DWORD flags, HANDLE event, void* apc, DWORD_PTR apcData) override
    {
        return mImp.Update(flags, event, apc, apcData);
    }
    HRESULT WINAPI CompletionStatus(DWORD, DWORD) override { return mImp.CompletionStatus(); }
    HRESULT WINAPI GetAudioData(IUnknownQIN** audioData) override { return mImp.GetAudioData(audioData); }
};
