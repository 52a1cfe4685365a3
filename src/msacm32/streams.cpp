// ACM streams. A handle is a number in the table of live streams, so a
// closed or invented one is refused without anything being read through
// it. A prepared header holds a host converter, taken from the process-wide
// cache when the same pair of formats was converted before and given back
// to it when the header is unprepared.
#include "msacm32/msacm32.h"

#include "common/converterCache.h"
#include "common/logging.h"
#include "host/audio.h"
#include "msacm32/formats.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace {

// The callback mask is among the known bits, so those bits get past the unknown-flag test and are
// refused later as unsupported instead.
constexpr DWORD kKnownOpenFlags = ACM_STREAMOPENF_QUERY | ACM_STREAMOPENF_ASYNC | ACM_STREAMOPENF_NONREALTIME |
                                  ACM_STREAMOPENF_CALLBACKMASK;
constexpr DWORD kKnownConvertFlags = ACM_STREAMCONVERTF_BLOCKALIGN | ACM_STREAMCONVERTF_START |
                                     ACM_STREAMCONVERTF_END;
// The first handle is not zero, so a null handle never matches a live stream; each open takes the
// next value up.
constexpr DWORD kFirstHandle = 0xAC000010;
constexpr DWORD kHandleStep = 0x10;

// The formats are fixed at open. `lock` guards `prepared`, which maps each prepared header's
// address to the converter it holds.
struct Stream {
    AcmFormat source;
    AcmFormat destination;
    std::mutex lock;
    std::map<ACMSTREAMHEADER*, std::unique_ptr<host::Converter>> prepared;
};

// `lock` guards both the map and `next`.
struct StreamTable {
    std::mutex lock;
    std::map<DWORD, std::shared_ptr<Stream>> streams;
    DWORD next = kFirstHandle;
};

StreamTable& Streams()
{
    // Allocated once and never destroyed, so calls made while other statics are being destroyed
    // still find a live table.
    static StreamTable* table = new StreamTable;
    return *table;
}

// Returns a shared copy, so the stream outlives the table lock and stays valid even if another
// thread closes the handle meanwhile.
std::shared_ptr<Stream> FindStream(HACMSTREAM handle)
{
    StreamTable& table = Streams();
    std::lock_guard<std::mutex> guard(table.lock);
    auto found = table.streams.find(static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(handle)));
    return found == table.streams.end() ? nullptr : found->second;
}

// The cache key includes the source cookie, so MS-ADPCM sources with different coefficient tables
// never share a converter.
ConverterKey KeyOf(const Stream& stream)
{
    return {stream.source.host, stream.destination.host, stream.source.cookie};
}

// Only checks that the header is at least the known size; larger `cbStruct` values are accepted.
bool HeaderShapeValid(const ACMSTREAMHEADER* header)
{
    return header && header->cbStruct >= sizeof(ACMSTREAMHEADER);
}

// The source blocks a conversion hands the converter, then the end.
struct ConvertSource {
    const BYTE* data;
    DWORD packetsLeft;
    DWORD packetBytes;
    std::uint32_t channels;
};

// The converter's input callback. It hands over at most the requested number of packets and moves
// past them; once none are left it reports 0 packets and null data. It always returns 0.
std::int32_t FeedSource(host::Converter*, std::uint32_t* packets, host::AudioBufferList* data,
                        host::AudioPacketDescription**, void* context)
{
    auto* source = static_cast<ConvertSource*>(context);
    std::uint32_t count = std::min<std::uint32_t>(*packets, source->packetsLeft);
    data->buffers[0].data = count ? const_cast<BYTE*>(source->data) : nullptr;
    data->buffers[0].bytes = count * source->packetBytes;
    data->buffers[0].channels = source->channels;
    source->data += count * source->packetBytes;
    source->packetsLeft -= count;
    *packets = count;
    return 0;
}

} // namespace

MMRESULT WINAPI Qin_acmStreamOpen(HACMSTREAM* phas, HACMDRIVER, const WAVEFORMATEX* pwfxSrc,
                                  const WAVEFORMATEX* pwfxDst, const void* pwfltr, DWORD_PTR dwCallback, DWORD_PTR,
                                  DWORD fdwOpen)
{
    // Checks run in this order: both formats, the flags, a place for the handle unless this is a
    // query, filters and callbacks, and then the formats themselves.
    if (!pwfxSrc || !pwfxDst) {
        Qin_Log(QIN_LOG_WARNING, "acmStreamOpen() without a source or a destination format");
        return MMSYSERR_INVALPARAM;
    }
    if (fdwOpen & ~kKnownOpenFlags) {
        Qin_Log(QIN_LOG_WARNING, "acmStreamOpen() with unknown flags 0x%x", fdwOpen);
        return MMSYSERR_INVALFLAG;
    }
    bool query = (fdwOpen & ACM_STREAMOPENF_QUERY) != 0;
    if (!phas && !query) {
        Qin_Log(QIN_LOG_WARNING, "acmStreamOpen() without a place for the stream");
        return MMSYSERR_INVALPARAM;
    }
    // Cleared early, so every later failure leaves the caller with a null handle.
    if (phas)
        *phas = nullptr;
    if (pwfltr || dwCallback || (fdwOpen & ACM_STREAMOPENF_CALLBACKMASK)) {
        Qin_Log(QIN_LOG_WARNING, "acmStreamOpen() with a filter or a callback: conversions here are synchronous "
                                 "and unfiltered");
        return MMSYSERR_NOTSUPPORTED;
    }
    auto stream = std::make_shared<Stream>();
    // Only the source may be MS-ADPCM; the destination is checked as PCM only.
    stream->source = AcmFormat_Check(pwfxSrc, true);
    stream->destination = AcmFormat_Check(pwfxDst, false);
    if (!stream->source.valid || !stream->destination.valid) {
        Qin_Log(QIN_LOG_WARNING,
                "acmStreamOpen(): no conversion from tag 0x%x (%u channels, %u bits, %u Hz, block %u) to tag 0x%x "
                "(%u channels, %u bits, %u Hz, block %u)",
                pwfxSrc->wFormatTag, pwfxSrc->nChannels, pwfxSrc->wBitsPerSample, pwfxSrc->nSamplesPerSec,
                pwfxSrc->nBlockAlign, pwfxDst->wFormatTag, pwfxDst->nChannels, pwfxDst->wBitsPerSample,
                pwfxDst->nSamplesPerSec, pwfxDst->nBlockAlign);
        return ACMERR_NOTPOSSIBLE;
    }
    // A query builds and checks the stream, then drops it without using a handle number.
    if (query)
        return MMSYSERR_NOERROR;
    StreamTable& table = Streams();
    std::lock_guard<std::mutex> guard(table.lock);
    // The number is taken and advanced under the table lock, so two opens on different threads
    // never get the same handle.
    DWORD handle = table.next;
    table.next += kHandleStep;
    table.streams.emplace(handle, std::move(stream));
    *phas = reinterpret_cast<HACMSTREAM>(static_cast<std::uintptr_t>(handle));
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI Qin_acmStreamClose(HACMSTREAM has, DWORD fdwClose)
{
    if (fdwClose) {
        Qin_Log(QIN_LOG_WARNING, "acmStreamClose() with flags 0x%x", fdwClose);
        return MMSYSERR_INVALFLAG;
    }
    StreamTable& table = Streams();
    std::lock_guard<std::mutex> guard(table.lock);
    auto found = table.streams.find(static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(has)));
    if (found == table.streams.end()) {
        Qin_Log(QIN_LOG_WARNING, "acmStreamClose(%p): no such stream", has);
        return MMSYSERR_INVALHANDLE;
    }
    {
        // The stream lock is taken while the table lock is held; the other functions take the
        // stream lock only after `FindStream` has released the table lock, so the locks are never
        // taken in the opposite order.
        std::lock_guard<std::mutex> streamGuard(found->second->lock);
        if (!found->second->prepared.empty()) {
            Qin_Log(QIN_LOG_WARNING, "acmStreamClose(%p) while a header is prepared on it", has);
            return ACMERR_BUSY;
        }
    }
    // Erasing drops only the table's reference; a call already holding a copy from `FindStream`
    // finishes on a live stream.
    table.streams.erase(found);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI Qin_acmStreamSize(HACMSTREAM has, DWORD cbInput, DWORD* pdwOutputBytes, DWORD fdwSize)
{
    std::shared_ptr<Stream> stream = FindStream(has);
    if (!stream) {
        Qin_Log(QIN_LOG_WARNING, "acmStreamSize(%p): no such stream", has);
        return MMSYSERR_INVALHANDLE;
    }
    // Zero input bytes are refused as an invalid parameter rather than answered with zero.
    if (!cbInput || !pdwOutputBytes) {
        Qin_Log(QIN_LOG_WARNING, "acmStreamSize() of no bytes, or without a place for the answer");
        return MMSYSERR_INVALPARAM;
    }
    if (fdwSize > ACM_STREAMSIZEF_DESTINATION) {
        Qin_Log(QIN_LOG_WARNING, "acmStreamSize() with flags 0x%x", fdwSize);
        return MMSYSERR_INVALFLAG;
    }
    // SOURCE gives the destination bytes that `cbInput` source bytes become; DESTINATION gives the
    // source bytes needed to fill `cbInput` destination bytes.
    bool fits = fdwSize == ACM_STREAMSIZEF_SOURCE
                    ? AcmFormat_ConvertedSize(stream->source, stream->destination, cbInput, pdwOutputBytes)
                    : AcmFormat_SourceSize(stream->source, stream->destination, cbInput, pdwOutputBytes);
    if (!fits) {
        Qin_Log(QIN_LOG_WARNING, "acmStreamSize(%u bytes): the answer does not fit 32 bits", cbInput);
        return MMSYSERR_INVALPARAM;
    }
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI Qin_acmFormatSuggest(HACMDRIVER, const WAVEFORMATEX* pwfxSrc, WAVEFORMATEX* pwfxDst, DWORD cbwfxDst,
                                     DWORD fdwSuggest)
{
    if (!pwfxSrc || !pwfxDst || cbwfxDst < sizeof(WAVEFORMATEX)) {
        Qin_Log(QIN_LOG_WARNING, "acmFormatSuggest() without formats, or with room for %u bytes", cbwfxDst);
        return MMSYSERR_INVALPARAM;
    }
    // The caller must ask for a PCM tag with exactly the tag flag; the channels and rate then come
    // from the source.
    if (fdwSuggest != ACM_FORMATSUGGESTF_WFORMATTAG || pwfxDst->wFormatTag != WAVE_FORMAT_PCM) {
        Qin_Log(QIN_LOG_WARNING, "acmFormatSuggest() with flags 0x%x for tag 0x%x: only PCM is suggested",
                fdwSuggest, pwfxDst->wFormatTag);
        return MMSYSERR_INVALFLAG;
    }
    // Checking the source first ensures the channel count copied below is 1 or 2.
    AcmFormat source = AcmFormat_Check(pwfxSrc, true);
    if (!source.valid) {
        Qin_Log(QIN_LOG_WARNING, "acmFormatSuggest() from a format that cannot be converted (tag 0x%x)",
                pwfxSrc->wFormatTag);
        return ACMERR_NOTPOSSIBLE;
    }
    pwfxDst->wFormatTag = WAVE_FORMAT_PCM;
    pwfxDst->nChannels = pwfxSrc->nChannels;
    pwfxDst->wBitsPerSample = 16;
    // Example: a stereo 22050 Hz source gives a block of 4 bytes and an average of 88200 bytes per
    // second.
    pwfxDst->nBlockAlign = static_cast<WORD>(2 * pwfxSrc->nChannels);
    pwfxDst->nSamplesPerSec = pwfxSrc->nSamplesPerSec;
    pwfxDst->nAvgBytesPerSec = pwfxDst->nBlockAlign * pwfxSrc->nSamplesPerSec;
    pwfxDst->cbSize = 0;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI Qin_acmStreamPrepareHeader(HACMSTREAM has, ACMSTREAMHEADER* pash, DWORD fdwPrepare)
{
    if (fdwPrepare) {
        Qin_Log(QIN_LOG_WARNING, "acmStreamPrepareHeader() with flags 0x%x", fdwPrepare);
        return MMSYSERR_INVALFLAG;
    }
    std::shared_ptr<Stream> stream = FindStream(has);
    if (!stream) {
        Qin_Log(QIN_LOG_WARNING, "acmStreamPrepareHeader(%p): no such stream", has);
        return MMSYSERR_INVALHANDLE;
    }
    // Both buffers must be present and non-empty before a converter is taken.
    if (!HeaderShapeValid(pash) || !pash->pbSrc || !pash->pbDst || !pash->cbSrcLength || !pash->cbDstLength) {
        Qin_Log(QIN_LOG_WARNING, "acmStreamPrepareHeader() with a header that names no source or destination");
        return MMSYSERR_INVALPARAM;
    }
    std::lock_guard<std::mutex> guard(stream->lock);
    // Preparing the same header twice on the same stream succeeds without taking a second
    // converter and leaves the header's fields as they are.
    if (stream->prepared.count(pash))
        return MMSYSERR_NOERROR;
    // Returns null when no converter can be had for this pair of formats, which is reported as not
    // possible.
    std::unique_ptr<host::Converter> converter = ConverterCache_Take(KeyOf(*stream), "msacm32");
    if (!converter)
        return ACMERR_NOTPOSSIBLE;
    stream->prepared.emplace(pash, std::move(converter));
    pash->cbSrcLengthUsed = 0;
    pash->cbDstLengthUsed = 0;
    // Assignment rather than OR, so any earlier status bits are dropped.
    pash->fdwStatus = ACMSTREAMHEADER_STATUSF_PREPARED;
    std::memset(pash->dwReservedDriver, 0, sizeof pash->dwReservedDriver);
    pash->dwReservedDriver[0] = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(has));
    return MMSYSERR_NOERROR;
}

namespace {

// The header's state on the stream: 0 when it may be converted or unprepared.
MMRESULT PreparedState(const Stream& stream, ACMSTREAMHEADER* header, const char* function)
{
    if (!stream.prepared.count(header)) {
        bool elsewhere = (header->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED) != 0;
        Qin_Log(QIN_LOG_WARNING, "%s() with a header %s", function,
                elsewhere ? "prepared on another stream" : "that is not prepared");
        return elsewhere ? MMSYSERR_INVALPARAM : ACMERR_UNPREPARED;
    }
    if (header->fdwStatus & ACMSTREAMHEADER_STATUSF_INQUEUE) {
        Qin_Log(QIN_LOG_WARNING, "%s() with a header still queued", function);
        return ACMERR_BUSY;
    }
    if (!(header->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED)) {
        Qin_Log(QIN_LOG_WARNING, "%s() with a header whose status (0x%x) says it is not prepared", function,
                header->fdwStatus);
        return ACMERR_UNPREPARED;
    }
    return MMSYSERR_NOERROR;
}

} // namespace

MMRESULT WINAPI Qin_acmStreamUnprepareHeader(HACMSTREAM has, ACMSTREAMHEADER* pash, DWORD fdwUnprepare)
{
    if (fdwUnprepare) {
        Qin_Log(QIN_LOG_WARNING, "acmStreamUnprepareHeader() with flags 0x%x", fdwUnprepare);
        return MMSYSERR_INVALFLAG;
    }
    std::shared_ptr<Stream> stream = FindStream(has);
    if (!stream) {
        Qin_Log(QIN_LOG_WARNING, "acmStreamUnprepareHeader(%p): no such stream", has);
        return MMSYSERR_INVALHANDLE;
    }
    if (!HeaderShapeValid(pash)) {
        Qin_Log(QIN_LOG_WARNING, "acmStreamUnprepareHeader() without a whole header");
        return MMSYSERR_INVALPARAM;
    }
    std::lock_guard<std::mutex> guard(stream->lock);
    if (MMRESULT state = PreparedState(*stream, pash, "acmStreamUnprepareHeader"))
        return state;
    auto found = stream->prepared.find(pash);
    // The converter goes back to the cache under the key it was taken with, since the stream's
    // formats never change after open.
    ConverterCache_GiveBack(KeyOf(*stream), std::move(found->second));
    stream->prepared.erase(found);
    // Only PREPARED and DONE are cleared; any other status bits stay as they were.
    pash->fdwStatus &= ~(ACMSTREAMHEADER_STATUSF_PREPARED | ACMSTREAMHEADER_STATUSF_DONE);
    std::memset(pash->dwReservedDriver, 0, sizeof pash->dwReservedDriver);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI Qin_acmStreamConvert(HACMSTREAM has, ACMSTREAMHEADER* pash, DWORD fdwConvert)
{
    std::shared_ptr<Stream> stream = FindStream(has);
    if (!stream) {
        Qin_Log(QIN_LOG_WARNING, "acmStreamConvert(%p): no such stream", has);
        return MMSYSERR_INVALHANDLE;
    }
    if (!HeaderShapeValid(pash)) {
        Qin_Log(QIN_LOG_WARNING, "acmStreamConvert() without a whole header");
        return MMSYSERR_INVALPARAM;
    }
    // Flags are checked only after the handle and the header.
    if (fdwConvert & ~kKnownConvertFlags) {
        Qin_Log(QIN_LOG_WARNING, "acmStreamConvert() with flags 0x%x", fdwConvert);
        return MMSYSERR_INVALFLAG;
    }
    std::lock_guard<std::mutex> guard(stream->lock);
    if (MMRESULT state = PreparedState(*stream, pash, "acmStreamConvert"))
        return state;
    // `PreparedState` has already found the header in the map, so `operator[]` never inserts here.
    host::Converter& converter = *stream->prepared[pash];
    const AcmFormat& from = stream->source;
    const AcmFormat& to = stream->destination;

    // Only the whole source blocks whose output fits what is left of the
    // destination; each conversion stands on its own.
    DWORD packets = std::min(pash->cbSrcLength / from.packetBytes,
                             AcmFormat_PacketsFitting(from, to, pash->cbDstLength));
    ConvertSource source{pash->pbSrc, packets, from.packetBytes, from.host.channelsPerFrame};
    // Resetting before the conversion drops anything left from an earlier header, and resetting
    // after leaves the converter empty between calls.
    converter.Reset();
    DWORD written = 0;
    for (;;) {
        // Measured in whole destination packets; the loop ends when not even one more fits.
        DWORD room = (pash->cbDstLength - written) / to.packetBytes;
        if (!room)
            break;
        host::AudioBufferList out{};
        out.count = 1;
        out.buffers[0] = {to.host.channelsPerFrame, room * to.packetBytes, pash->pbDst + written};
        // On the way in, the number of packets there is room for; on the way out, the number the
        // converter produced.
        std::uint32_t produced = room;
        host::AudioError error = converter.Fill(FeedSource, &source, &produced, &out);
        if (error != host::AudioError::None)
            Qin_Log(QIN_LOG_WARNING, "Problem decoding sound: err = %s", host::AudioErrorName(error));
        // A host error is logged and ends the loop, but the call still reports success with the
        // bytes written up to that point.
        written += produced * to.packetBytes;
        if (!produced || error != host::AudioError::None)
            break;
    }
    converter.Reset();
    // The packets `FeedSource` actually handed over, so the source bytes counted as used can be
    // fewer than the planned `packets`.
    pash->cbSrcLengthUsed = (packets - source.packetsLeft) * from.packetBytes;
    pash->cbDstLengthUsed = written;
    // DONE is OR'd in, so PREPARED stays set and the header can be converted again or unprepared.
    pash->fdwStatus |= ACMSTREAMHEADER_STATUSF_DONE;
    return MMSYSERR_NOERROR;
}
