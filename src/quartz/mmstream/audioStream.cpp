/*
 * Serves the audio side of a multimedia stream from the owner's GraphMovie. The stream reports the
 * movie's sound as 16-bit PCM and binds each new sample to an IAudioData, refusing both until the
 * owner has a movie. A sample's Update first checks that audio data's format and buffer. It then
 * reads as many whole frames as fit through ReadSoundAs, which converts from the movie's
 * extraction position, records the sound positions before and after as the sample's times, and
 * sets the valid byte count. A short read marks the end and is passed to the owner through
 * StreamEnded.
 */
#include "quartz/mmstream/audioStream.h"

#include "common/guids.h"
#include "common/logging.h"
#include "quartz/mmstream/audioData.h"
#include "quartz/mmstream/multiMediaStream.h"

#include <algorithm>

namespace {

constexpr WORD kWaveFormatPcm = 1;

// Logs why an Update was turned down and passes the result back, so each refusal is a single
// return.
HRESULT Refused(HRESULT result, const char* why)
{
    Qin_Log(QIN_LOG_WARNING, "IAudioStreamSample::Update: %s", why);
    return result;
}

} // namespace

// --- The stream ---------------------------------------------------------------------------------------------------

AudioMediaStreamImp::AudioMediaStreamImp(void* wrapper, AMMultiMediaStreamImp* owner)
    : MediaStreamImp("AudioMediaStreamImp", wrapper, owner, MSPID_PrimaryAudio)
{
}

HRESULT AudioMediaStreamImp::QueryInterface(const IID* riid, void** object)
{
    if (AnswerAmong(riid, object, {&IID_IUnknown, &IID_IMediaStream, &IID_IAudioMediaStream}))
        return S_OK;
    // Nothing falls through to a base class here: a null out pointer gives E_POINTER, and any
    // other interface gives E_NOINTERFACE.
    return object ? E_NOINTERFACE : E_POINTER;
}

HRESULT AudioMediaStreamImp::GetFormat(WAVEFORMATEX* format)
{
    if (!format)
        return E_POINTER;
    GraphMovie* movie = Owner() ? Owner()->Movie() : nullptr;
    if (!movie) {
        Qin_Log(QIN_LOG_WARNING, "IAudioMediaStream::GetFormat before OpenFile");
        return E_UNEXPECTED;
    }
    int rate = 0;
    int channels = 0;
    if (!movie->SoundFormat(&rate, &channels))
        return MS_E_NOSTREAM;
    // The sound as the movie gives it: 16-bit PCM at its own rate.
    WORD blockAlign = static_cast<WORD>(channels * 2);
    *format = {kWaveFormatPcm, static_cast<WORD>(channels), static_cast<DWORD>(rate),
               static_cast<DWORD>(rate) * blockAlign, blockAlign, 16, 0};
    // For stereo at 44100 Hz this gives a 4-byte block, 176400 bytes a second, 16 bits and a
    // cbSize of 0.
    return S_OK;
}

HRESULT AudioMediaStreamImp::CreateSample(IUnknownQIN* audioData, DWORD flags, IAudioStreamSampleQIN** sample)
{
    Qin_Log(QIN_LOG_DEBUG, "AudioMediaStreamImp::CreateSample( pAudioData = %p, dwFlags = %u, ppSample = %p )",
            static_cast<void*>(audioData), static_cast<unsigned>(flags), static_cast<void*>(sample));
    if (!sample)
        return E_POINTER;
    *sample = nullptr;
    // The out pointer is already cleared, so every refusal from here on leaves it null.
    if (!audioData)
        return E_POINTER;
    // No creation flags are accepted.
    if (flags)
        return E_INVALIDARG;
    if (!Owner() || !Owner()->Movie()) {
        Qin_Log(QIN_LOG_WARNING, "IAudioMediaStream::CreateSample before OpenFile");
        return E_UNEXPECTED;
    }
    // The sample holds its own reference on the audio data and, through its base, on this stream.
    auto* made = new AudioStreamSample(this, static_cast<IAudioDataQIN*>(audioData));
    *sample = made;
    return made ? S_OK : E_OUTOFMEMORY;
}

// --- The sample ---------------------------------------------------------------------------------------------------

AudioStreamSampleImp::AudioStreamSampleImp(void* wrapper, MediaStreamImp* stream, IAudioDataQIN* audioData)
    : StreamSampleImp("AudioStreamSampleImp", wrapper, stream), mAudioData(audioData)
{
    // Balanced by the Release in the destructor, so the game may drop its own reference while the
    // sample lives.
    mAudioData->AddRef();
}

AudioStreamSampleImp::~AudioStreamSampleImp()
{
    mAudioData->Release();
}

HRESULT AudioStreamSampleImp::QueryInterface(const IID* riid, void** object)
{
    if (AnswerAmong(riid, object, {&IID_IUnknown, &IID_IStreamSample, &IID_IAudioStreamSample}))
        return S_OK;
    return object ? E_NOINTERFACE : E_POINTER;
}

HRESULT AudioStreamSampleImp::GetAudioData(IUnknownQIN** audioData)
{
    if (!audioData)
        return E_POINTER;
    // The caller receives its own reference and releases it.
    mAudioData->AddRef();
    *audioData = mAudioData;
    return S_OK;
}

HRESULT AudioStreamSampleImp::Update(DWORD flags, HANDLE event, void* apc, DWORD_PTR apcData)
{
    // Updates are filled before they return, asked to be asynchronous or not.
    if ((flags & ~SSUPDATE_ASYNC) || event || apc || apcData)
        return Refused(E_ABORT, "events, APCs and continuous updates are not offered");
    AMMultiMediaStreamImp* owner = Owner();
    // The owner is reached through the stream, so a detached stream yields no movie here.
    GraphMovie* movie = owner ? owner->Movie() : nullptr;
    if (!movie)
        return Refused(E_UNEXPECTED, "no open movie");
    if (!movie->HasSound())
        return Refused(E_UNEXPECTED, "the movie has no sound");

    WAVEFORMATEX format{};
    DWORD length = 0;
    BYTE* buffer = nullptr;
    // The format is read back through the interface and checked again, because a game's own
    // IAudioData need not have validated it. A zero block would divide by zero below.
    if (mAudioData->GetFormat(&format) < 0 || format.nBlockAlign == 0)
        return Refused(E_UNEXPECTED, "the audio data has no format");
    if (mAudioData->GetInfo(&length, &buffer, nullptr) < 0 || !buffer)
        return Refused(E_UNEXPECTED, "the audio data has no buffer");
    host::Movie::PcmFormat pcm;
    pcm.rate = static_cast<int>(format.nSamplesPerSec);
    pcm.channels = format.nChannels;
    pcm.bitsPerSample = format.wBitsPerSample;
    // The rate must fit the int in PcmFormat, and the block must match the format: 16-bit stereo
    // needs 4 bytes, 8-bit mono needs 1.
    if (format.wFormatTag != kWaveFormatPcm || format.nSamplesPerSec > 0x7FFFFFFF ||
        !host::Movie::PcmFormatSupported(pcm) || format.nBlockAlign != format.nChannels * format.wBitsPerSample / 8)
        return Refused(E_INVALIDARG, "the audio data's format is not 8- or 16-bit PCM of 1 or 2 channels");

    // Whole frames only: a partial one at the buffer's end stays unwritten.
    int frames = static_cast<int>(std::min<DWORD>(length / format.nBlockAlign, 0x7FFFFFFF));
    // The extraction position before the read becomes the sample's start.
    LONGLONG start = movie->SoundPosition();
    // For example, a 1002-byte buffer with a 4-byte block asks for 250 frames. A count of 0 reads
    // nothing and does not count as the end.
    int read = frames ? movie->ReadSoundAs(pcm, buffer, frames) : 0;
    if (read < 0)
        return Refused(E_FAIL, "the movie's sound cannot be read");
    mStart = start;
    // The position after the read becomes the end, which is also where the next Update will start
    // reading.
    mEnd = movie->SoundPosition();
    // ReadSoundAs returns at most `frames`, so the byte count stays within the buffer: 250 frames
    // of 4 bytes set 1000.
    mAudioData->SetActual(static_cast<DWORD>(read) * format.nBlockAlign);
    // Fewer frames than asked means the sound ran out. For example, 100 of 250 ends the stream,
    // and CompletionStatus keeps reporting that until the next Update.
    mEnded = read < frames;
    if (mEnded)
        owner->StreamEnded(MSPID_PrimaryAudio);
    return mEnded ? MS_S_ENDOFSTREAM : S_OK;
}
