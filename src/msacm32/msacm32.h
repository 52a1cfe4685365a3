// msacm32.dll: the Audio Compression Manager's stream conversion for what
// games decode: PCM or MS-ADPCM in, PCM out, through host converters that a
// process-wide cache keeps between headers.
#pragma once

#include "common/winaudio.h"
#include "common/wintypes.h"

#include <cstddef>

using HACMSTREAM = void*;
using HACMDRIVER = void*;

// The 32-bit Windows layout; the asserts hold it, and it comes to 84 bytes only where pointers and
// `DWORD_PTR` are 4 bytes each.
struct ACMSTREAMHEADER {
    DWORD cbStruct;
    DWORD fdwStatus;
    DWORD_PTR dwUser;
    BYTE* pbSrc;
    DWORD cbSrcLength;
    DWORD cbSrcLengthUsed;
    DWORD_PTR dwSrcUser;
    BYTE* pbDst;
    DWORD cbDstLength;
    DWORD cbDstLengthUsed;
    DWORD_PTR dwDstUser;
    // The stream code clears these words when it prepares or unprepares a header, and keeps the
    // stream handle in the first one.
    DWORD dwReservedDriver[10];
};
static_assert(sizeof(ACMSTREAMHEADER) == 84);
static_assert(offsetof(ACMSTREAMHEADER, pbDst) == 28 && offsetof(ACMSTREAMHEADER, dwReservedDriver) == 44);

constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;
// ACM's own errors begin at 512, above the `MMSYSERR` range.
constexpr MMRESULT ACMERR_NOTPOSSIBLE = 512;
constexpr MMRESULT ACMERR_BUSY = 513;
constexpr MMRESULT ACMERR_UNPREPARED = 514;

// Prepare sets exactly PREPARED, convert adds DONE, and unprepare clears both; INQUEUE is only
// read, and a header carrying it is refused as busy.
constexpr DWORD ACMSTREAMHEADER_STATUSF_DONE = 0x00010000;
constexpr DWORD ACMSTREAMHEADER_STATUSF_PREPARED = 0x00020000;
constexpr DWORD ACMSTREAMHEADER_STATUSF_INQUEUE = 0x00100000;

// `acmStreamOpen` refuses any other bit, and refuses any bit of the callback mask as unsupported.
constexpr DWORD ACM_STREAMOPENF_QUERY = 0x1;
constexpr DWORD ACM_STREAMOPENF_ASYNC = 0x2;
constexpr DWORD ACM_STREAMOPENF_NONREALTIME = 0x4;
constexpr DWORD ACM_STREAMOPENF_CALLBACKMASK = 0x70000;
// A direction, not a bit set: `acmStreamSize` refuses any value above 1.
constexpr DWORD ACM_STREAMSIZEF_SOURCE = 0;
constexpr DWORD ACM_STREAMSIZEF_DESTINATION = 1;
// The only bits `acmStreamConvert` accepts.
constexpr DWORD ACM_STREAMCONVERTF_BLOCKALIGN = 0x4;
constexpr DWORD ACM_STREAMCONVERTF_START = 0x10;
constexpr DWORD ACM_STREAMCONVERTF_END = 0x20;
// `acmFormatSuggest` accepts exactly this value and no other combination.
constexpr DWORD ACM_FORMATSUGGESTF_WFORMATTAG = 0x10000;

MMRESULT WINAPI Qin_acmStreamOpen(HACMSTREAM* phas, HACMDRIVER had, const WAVEFORMATEX* pwfxSrc,
                                  const WAVEFORMATEX* pwfxDst, const void* pwfltr, DWORD_PTR dwCallback,
                                  DWORD_PTR dwInstance, DWORD fdwOpen);
MMRESULT WINAPI Qin_acmStreamClose(HACMSTREAM has, DWORD fdwClose);
MMRESULT WINAPI Qin_acmStreamSize(HACMSTREAM has, DWORD cbInput, DWORD* pdwOutputBytes, DWORD fdwSize);
MMRESULT WINAPI Qin_acmStreamPrepareHeader(HACMSTREAM has, ACMSTREAMHEADER* pash, DWORD fdwPrepare);
MMRESULT WINAPI Qin_acmStreamUnprepareHeader(HACMSTREAM has, ACMSTREAMHEADER* pash, DWORD fdwUnprepare);
MMRESULT WINAPI Qin_acmStreamConvert(HACMSTREAM has, ACMSTREAMHEADER* pash, DWORD fdwConvert);
MMRESULT WINAPI Qin_acmFormatSuggest(HACMDRIVER had, const WAVEFORMATEX* pwfxSrc, WAVEFORMATEX* pwfxDst,
                                     DWORD cbwfxDst, DWORD fdwSuggest);
