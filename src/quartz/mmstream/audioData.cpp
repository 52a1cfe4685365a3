/*
 * Implements the runtime's IAudioData object. It records a pointer to the game's buffer, the
 * buffer's length, the count of valid bytes in it and a PCM wave format, and hands them back
 * unchanged. SetBuffer and SetActual keep the valid count no larger than the buffer. SetFormat
 * accepts only PCM whose block is one whole-byte sample per channel, so a reader can turn bytes
 * into frames by dividing by nBlockAlign.
 */
#include "quartz/mmstream/audioData.h"

#include "common/guids.h"
#include "common/logging.h"

#include <cstring>

namespace {

// The part of a wave format that integer PCM reads; cbSize is not one of
// them, and a game may hand in the 16-byte PCMWAVEFORMAT.
constexpr std::size_t kPcmFormatBytes = offsetof(WAVEFORMATEX, cbSize);

} // namespace

IUnknownQIN* Quartz_NewAudioData()
{
    return new AudioData;
}

HRESULT AudioDataImp::QueryInterface(const IID* riid, void** object)
{
    // Only IAudioData is answered here; every other interface is left to the ComImp base.
    if (AnswerAmong(riid, object, {&IID_IAudioData}))
        return S_OK;
    return ComImp::QueryInterface(riid, object);
}

HRESULT AudioDataImp::SetBuffer(DWORD length, BYTE* data, DWORD flags)
{
    Qin_Log(QIN_LOG_DEBUG, "AudioDataImp::SetBuffer( cbSize = %u, pbData = %p, dwFlags = %u )", length,
            static_cast<void*>(data), flags);
    if (length == 0 || !data) {
        Qin_Log(QIN_LOG_WARNING, "IAudioData::SetBuffer() without a buffer: the runtime makes none of its own");
        return E_INVALIDARG;
    }
    // Only the pointer is kept, so the game's memory has to stay alive while this object refers to
    // it.
    mBuffer = data;
    mLength = length;
    // A valid count larger than the new buffer is clipped. For example, 4096 valid bytes against a
    // new 1024-byte buffer become 1024.
    if (mActual > mLength)
        mActual = mLength;
    return S_OK;
}

HRESULT AudioDataImp::GetInfo(DWORD* length, BYTE** data, DWORD* actual)
{
    if (length)
        *length = mLength;
    if (data)
        *data = mBuffer;
    if (actual)
        *actual = mActual;
    return S_OK;
}

HRESULT AudioDataImp::SetActual(DWORD actual)
{
    // A count equal to the length is allowed and marks the whole buffer valid.
    if (actual > mLength) {
        Qin_Log(QIN_LOG_WARNING, "IAudioData::SetActual( %u ) beyond the buffer's %u bytes", actual, mLength);
        return E_INVALIDARG;
    }
    mActual = actual;
    return S_OK;
}

HRESULT AudioDataImp::GetFormat(WAVEFORMATEX* format)
{
    if (!format)
        return E_POINTER;
    // Copies the whole stored structure, whose cbSize is 0 after any accepted SetFormat.
    std::memcpy(format, &mFormat, sizeof mFormat);
    return S_OK;
}

HRESULT AudioDataImp::SetFormat(const WAVEFORMATEX* format)
{
    if (!format)
        return E_POINTER;
    WAVEFORMATEX given{};
    // Reads only the bytes before cbSize, so a 16-byte PCMWAVEFORMAT is not read past its end; the
    // rest of `given` stays zero.
    std::memcpy(&given, format, kPcmFormatBytes);
    // Bits round up to whole bytes: 16 bits give 2, 12 bits give 2, and 0 bits give 0, which is
    // refused. So 16-bit stereo must declare a block of 4.
    DWORD sampleBytes = (DWORD{given.wBitsPerSample} + 7) / 8;
    Qin_Log(QIN_LOG_DEBUG,
            "AudioDataImp::SetFormat( tag %u, %u channels, %u Hz, %u bytes a second, block %u, %u bits )",
            given.wFormatTag, given.nChannels, given.nSamplesPerSec, given.nAvgBytesPerSec, given.nBlockAlign,
            given.wBitsPerSample);
    // Samples are counted in blocks: a block that is not one sample of each
    // channel would misplace every sample, and an empty one divides by 0.
    if (given.wFormatTag != WAVE_FORMAT_PCM || given.nChannels == 0 || given.nSamplesPerSec == 0 ||
        sampleBytes == 0 || given.nBlockAlign != given.nChannels * sampleBytes) {
        Qin_Log(QIN_LOG_WARNING, "IAudioData::SetFormat() refuses the format: it must be PCM with channels, a rate "
                                 "and a block of one sample per channel");
        return E_INVALIDARG;
    }
    mFormat = given;
    // Keeps cbSize at 0 so GetFormat never reports extra format bytes.
    mFormat.cbSize = 0;
    return S_OK;
}
