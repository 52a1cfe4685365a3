// Windows multimedia audio types shared by winmm, dsound, msacm32 and the
// other audio DLLs: wave formats, wave headers and the MMRESULT codes.
#pragma once

#include "common/wintypes.h"

#include <cstddef>

using MMRESULT = UINT;

// 0 means success; any other value is an error code.
constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
// WAVERR codes start at 32, above the MMSYSERR range.
constexpr MMRESULT WAVERR_BADFORMAT = 32;
constexpr MMRESULT WAVERR_STILLPLAYING = 33;
constexpr MMRESULT WAVERR_UNPREPARED = 34;

constexpr WORD WAVE_FORMAT_PCM = 1;
constexpr WORD WAVE_FORMAT_ADPCM = 2;
constexpr WORD WAVE_FORMAT_IEEE_FLOAT = 3;
// The tag for a record whose real format is given by its SubFormat GUID.
constexpr WORD WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

// The all-ones device ID asks the system to pick a device.
constexpr UINT WAVE_MAPPER = 0xFFFFFFFF;

#pragma pack(push, 2)
// Packed to 2 so the size is 18 rather than 20. cbSize counts the bytes that follow the structure.
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);
static_assert(offsetof(WAVEFORMATEX, nBlockAlign) == 12 && offsetof(WAVEFORMATEX, cbSize) == 16);

#pragma pack(push, 2)
// 22 bytes follow the base record, and SubFormat starts at offset 24.
struct WAVEFORMATEXTENSIBLE {
    WAVEFORMATEX Format;
    WORD wValidBitsPerSample;
    DWORD dwChannelMask;
    GUID SubFormat;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEXTENSIBLE) == 40 && offsetof(WAVEFORMATEXTENSIBLE, SubFormat) == 24);

struct WAVEHDR {
    LPSTR lpData;
    DWORD dwBufferLength;
    DWORD dwBytesRecorded;
    DWORD_PTR dwUser;
    DWORD dwFlags;
    DWORD dwLoops;
    WAVEHDR* lpNext;
    DWORD_PTR reserved;
};
// Pins the 32-byte layout that game code sees.
static_assert(sizeof(WAVEHDR) == 32);
static_assert(offsetof(WAVEHDR, dwFlags) == 16 && offsetof(WAVEHDR, lpNext) == 24);

// These are flag bits in dwFlags and may be combined.
constexpr DWORD WHDR_DONE = 0x01;
constexpr DWORD WHDR_PREPARED = 0x02;
constexpr DWORD WHDR_BEGINLOOP = 0x04;
constexpr DWORD WHDR_ENDLOOP = 0x08;
constexpr DWORD WHDR_INQUEUE = 0x10;
