// winmm.dll: multimedia timers, RIFF file access, wave input and output,
// the mixer's wave-input line, and the device entry points that answer with
// fixed values (aux, joystick, MCI, MIDI, PlaySound).
#pragma once

#include "common/winaudio.h"
#include "common/wintypes.h"

#include <cstddef>

// --- Timers ----------------------------------------------------------------------

struct TIMECAPS {
    // Shortest and longest timer period the timer functions accept.
    UINT wPeriodMin;
    UINT wPeriodMax;
};
// These static_asserts pin each structure to the byte layout a game compiled for Windows passes
// in. A field added, removed or resized here breaks the build rather than the game.
static_assert(sizeof(TIMECAPS) == 8);

using LPTIMECALLBACK = void(WINAPI*)(UINT timerId, UINT message, DWORD_PTR user, DWORD_PTR reserved1,
                                     DWORD_PTR reserved2);

// Timer result codes. Games compare against these numbers, so the values must stay as they are.
constexpr MMRESULT TIMERR_NOERROR = 0;
constexpr MMRESULT TIMERR_NOCANDO = 97;
constexpr MMRESULT TIMERR_STRUCT = 129;
constexpr UINT TIME_ONESHOT = 0x0000;
// TIME_ONESHOT and TIME_PERIODIC share the low bit, so a flags value without that bit is one-shot.
// The callback kinds and TIME_KILL_SYNCHRONOUS are separate bits that are combined with it by OR.
constexpr UINT TIME_PERIODIC = 0x0001;
constexpr UINT TIME_CALLBACK_EVENT_SET = 0x0010;
constexpr UINT TIME_CALLBACK_EVENT_PULSE = 0x0020;
constexpr UINT TIME_KILL_SYNCHRONOUS = 0x0100;

DWORD WINAPI Qin_timeGetTime();
MMRESULT WINAPI Qin_timeGetDevCaps(TIMECAPS* caps, UINT size);
MMRESULT WINAPI Qin_timeBeginPeriod(UINT period);
MMRESULT WINAPI Qin_timeEndPeriod(UINT period);
// A game passes a delay and resolution in milliseconds, its procedure, a user value echoed back to
// the procedure, and the flags above. The UINT returned is the timerId later given to
// Qin_timeKillEvent.
UINT WINAPI Qin_timeSetEvent(UINT delay, UINT resolution, LPTIMECALLBACK procedure, DWORD_PTR user, UINT flags);
MMRESULT WINAPI Qin_timeKillEvent(UINT timerId);

// --- RIFF files --------------------------------------------------------------------

using FOURCC = DWORD;
using HMMIO = void*;

// MMIOINFO mirrors the Windows structure field by field, including fields a caller only passes
// through, so that the offsets below match.
struct MMIOINFO {
    DWORD dwFlags;
    FOURCC fccIOProc;
    void* pIOProc;
    UINT wErrorRet;
    void* htask;
    LONG cchBuffer;
    char* pchBuffer;
    char* pchNext;
    char* pchEndRead;
    char* pchEndWrite;
    LONG lBufOffset;
    LONG lDiskOffset;
    DWORD adwInfo[3];
    DWORD dwReserved1;
    DWORD dwReserved2;
    HMMIO hmmio;
};
// The offsets follow from 4-byte fields and pointers. cchBuffer comes after five 4-byte fields at
// 20. hmmio is last at 72 - 4 = 68. These offsets hold only where pointers are 4 bytes.
static_assert(sizeof(MMIOINFO) == 72);
static_assert(offsetof(MMIOINFO, cchBuffer) == 20 && offsetof(MMIOINFO, pchNext) == 28 &&
              offsetof(MMIOINFO, pchEndWrite) == 36 && offsetof(MMIOINFO, hmmio) == 68);

// A RIFF chunk header: its id and size, the form or list type for RIFF and LIST chunks, where its
// data starts in the file, and flags.
struct MMCKINFO {
    FOURCC ckid;
    DWORD cksize;
    FOURCC fccType;
    DWORD dwDataOffset;
    DWORD dwFlags;
};
static_assert(sizeof(MMCKINFO) == 20);

constexpr DWORD MMIO_ALLOCBUF = 0x00010000;
// The MMIO_FIND flags go to Qin_mmioDescend and name what kind of chunk to look for. MMIO_ALLOCBUF
// goes to the open call.
constexpr UINT MMIO_FINDCHUNK = 0x0010;
constexpr UINT MMIO_FINDRIFF = 0x0020;
constexpr UINT MMIO_FINDLIST = 0x0040;
constexpr MMRESULT MMIOERR_CANNOTSEEK = 263;
constexpr MMRESULT MMIOERR_CHUNKNOTFOUND = 265;

// Packs four characters with the first one in the lowest byte. For example, 'R','I','F','F' gives
// 0x46464952. The BYTE casts stop negative chars from sign-extending, and the last byte is widened
// to DWORD so that shifting it by 24 cannot overflow int.
constexpr FOURCC MakeFourCC(char a, char b, char c, char d)
{
    return static_cast<BYTE>(a) | static_cast<BYTE>(b) << 8 | static_cast<BYTE>(c) << 16 |
           static_cast<DWORD>(static_cast<BYTE>(d)) << 24;
}

HMMIO WINAPI Qin_mmioOpenA(LPSTR name, MMIOINFO* info, DWORD flags);
HMMIO WINAPI Qin_mmioOpenW(LPWSTR name, MMIOINFO* info, DWORD flags);
MMRESULT WINAPI Qin_mmioClose(HMMIO mmio, UINT flags);
LONG WINAPI Qin_mmioRead(HMMIO mmio, char* buffer, LONG count);
LONG WINAPI Qin_mmioWrite(HMMIO mmio, const char* buffer, LONG count);
LONG WINAPI Qin_mmioSeek(HMMIO mmio, LONG offset, int origin);
MMRESULT WINAPI Qin_mmioDescend(HMMIO mmio, MMCKINFO* chunk, const MMCKINFO* parent, UINT flags);
MMRESULT WINAPI Qin_mmioAscend(HMMIO mmio, MMCKINFO* chunk, UINT flags);
MMRESULT WINAPI Qin_mmioGetInfo(HMMIO mmio, MMIOINFO* info, UINT flags);
MMRESULT WINAPI Qin_mmioSetInfo(HMMIO mmio, const MMIOINFO* info, UINT flags);
MMRESULT WINAPI Qin_mmioAdvance(HMMIO mmio, MMIOINFO* info, UINT flags);
MMRESULT WINAPI Qin_mmioCreateChunk(HMMIO mmio, MMCKINFO* chunk, UINT flags);

// --- Wave input and output ------------------------------------------------------------

struct WaveInDevice;
// A wave handle is a pointer to the device structure itself, so a handle the game holds is exactly
// that pointer.
struct WaveOutDevice;
using HWAVEIN = WaveInDevice*;
using HWAVEOUT = WaveOutDevice*;

// The capability structures check out as 2 + 2 + 4 + 32 + 4 + 2 + 2 = 48 bytes. The W form's 32
// WCHARs take 64 bytes, giving 80. The output forms add a 4-byte dwSupport, giving 52 and 84.
struct WAVEINCAPSA {
    WORD wMid;
    WORD wPid;
    UINT vDriverVersion;
    CHAR szPname[32];
    DWORD dwFormats;
    WORD wChannels;
    WORD wReserved1;
};
static_assert(sizeof(WAVEINCAPSA) == 48);

struct WAVEINCAPSW {
    WORD wMid;
    WORD wPid;
    UINT vDriverVersion;
    WCHAR szPname[32];
    DWORD dwFormats;
    WORD wChannels;
    WORD wReserved1;
};
static_assert(sizeof(WAVEINCAPSW) == 80);

struct WAVEOUTCAPSA {
    WORD wMid;
    WORD wPid;
    UINT vDriverVersion;
    CHAR szPname[32];
    DWORD dwFormats;
    WORD wChannels;
    WORD wReserved1;
    DWORD dwSupport;
};
static_assert(sizeof(WAVEOUTCAPSA) == 52);

struct WAVEOUTCAPSW {
    WORD wMid;
    WORD wPid;
    UINT vDriverVersion;
    WCHAR szPname[32];
    DWORD dwFormats;
    WORD wChannels;
    WORD wReserved1;
    DWORD dwSupport;
};
static_assert(sizeof(WAVEOUTCAPSW) == 84);

// wType says how u is to be read. u stands in for the union, two DWORDs wide, which gives the 12
// bytes asserted.
struct MMTIME {
    UINT wType;
    DWORD u[2];
};
static_assert(sizeof(MMTIME) == 12);

constexpr DWORD WAVE_FORMAT_QUERY = 0x0001;
// CALLBACK_TYPEMASK picks the callback kind out of an open call's flags. For example, flags
// 0x00030001 & 0x00070000 gives CALLBACK_FUNCTION, leaving WAVE_FORMAT_QUERY in the low bits.
constexpr DWORD CALLBACK_TYPEMASK = 0x00070000;
constexpr DWORD CALLBACK_NULL = 0x00000000;
constexpr DWORD CALLBACK_WINDOW = 0x00010000;
constexpr DWORD CALLBACK_TASK = 0x00020000;
constexpr DWORD CALLBACK_FUNCTION = 0x00030000;
constexpr DWORD CALLBACK_EVENT = 0x00050000;
// WIM_ messages go to wave-input callbacks and WOM_ messages to wave-output callbacks, through
// WaveCallbacks::Deliver.
constexpr UINT WIM_OPEN = 0x3BE;
constexpr UINT WIM_CLOSE = 0x3BF;
constexpr UINT WIM_DATA = 0x3C0;
constexpr UINT WOM_OPEN = 0x3BB;
constexpr UINT WOM_CLOSE = 0x3BC;
constexpr UINT WOM_DONE = 0x3BD;

// The game's waveInProc and waveOutProc.
using WAVECALLBACK = void(WINAPI*)(void* device, UINT message, DWORD_PTR instance, DWORD_PTR parameter1,
                                   DWORD_PTR parameter2);

UINT WINAPI Qin_waveInGetNumDevs();
MMRESULT WINAPI Qin_waveInGetDevCapsA(UINT_PTR device, WAVEINCAPSA* caps, UINT size);
MMRESULT WINAPI Qin_waveInGetDevCapsW(UINT_PTR device, WAVEINCAPSW* caps, UINT size);
// callback is read according to the CALLBACK_ kind in flags: a function address for
// CALLBACK_FUNCTION, an event handle for CALLBACK_EVENT.
MMRESULT WINAPI Qin_waveInOpen(HWAVEIN* handle, UINT device, const WAVEFORMATEX* format, DWORD_PTR callback,
                               DWORD_PTR instance, DWORD flags);
MMRESULT WINAPI Qin_waveInClose(HWAVEIN handle);
MMRESULT WINAPI Qin_waveInPrepareHeader(HWAVEIN handle, WAVEHDR* header, UINT size);
MMRESULT WINAPI Qin_waveInUnprepareHeader(HWAVEIN handle, WAVEHDR* header, UINT size);
MMRESULT WINAPI Qin_waveInAddBuffer(HWAVEIN handle, WAVEHDR* header, UINT size);
MMRESULT WINAPI Qin_waveInStart(HWAVEIN handle);
MMRESULT WINAPI Qin_waveInStop(HWAVEIN handle);
MMRESULT WINAPI Qin_waveInReset(HWAVEIN handle);
MMRESULT WINAPI Qin_waveInGetPosition(HWAVEIN handle, MMTIME* time, UINT size);
MMRESULT WINAPI Qin_waveInMessage(HWAVEIN handle, UINT message, DWORD_PTR parameter1, DWORD_PTR parameter2);

UINT WINAPI Qin_waveOutGetNumDevs();
MMRESULT WINAPI Qin_waveOutGetDevCapsA(UINT_PTR device, WAVEOUTCAPSA* caps, UINT size);
MMRESULT WINAPI Qin_waveOutGetDevCapsW(UINT_PTR device, WAVEOUTCAPSW* caps, UINT size);
MMRESULT WINAPI Qin_waveOutOpen(HWAVEOUT* handle, UINT device, const WAVEFORMATEX* format, DWORD_PTR callback,
                                DWORD_PTR instance, DWORD flags);
MMRESULT WINAPI Qin_waveOutClose(HWAVEOUT handle);
MMRESULT WINAPI Qin_waveOutPrepareHeader(HWAVEOUT handle, WAVEHDR* header, UINT size);
MMRESULT WINAPI Qin_waveOutUnprepareHeader(HWAVEOUT handle, WAVEHDR* header, UINT size);
MMRESULT WINAPI Qin_waveOutWrite(HWAVEOUT handle, WAVEHDR* header, UINT size);
MMRESULT WINAPI Qin_waveOutReset(HWAVEOUT handle);
MMRESULT WINAPI Qin_waveOutPause(HWAVEOUT handle);
MMRESULT WINAPI Qin_waveOutRestart(HWAVEOUT handle);
MMRESULT WINAPI Qin_waveOutSetVolume(HWAVEOUT handle, DWORD volume);
MMRESULT WINAPI Qin_waveOutGetID(HWAVEOUT handle, UINT* device);
MMRESULT WINAPI Qin_waveOutGetPosition(HWAVEOUT handle, MMTIME* time, UINT size);
MMRESULT WINAPI Qin_waveOutGetErrorTextA(MMRESULT error, LPSTR text, UINT size);
MMRESULT WINAPI Qin_waveOutGetErrorTextW(MMRESULT error, LPWSTR text, UINT size);
MMRESULT WINAPI Qin_waveOutMessage(HWAVEOUT handle, UINT message, DWORD_PTR parameter1, DWORD_PTR parameter2);

// --- Mixer ----------------------------------------------------------------------

using HMIXER = void*;
using HMIXEROBJ = void*;

// Mixer result codes, flags, component types and control types, with the values games compare
// against.
constexpr MMRESULT MIXERR_INVALLINE = 1024;
constexpr MMRESULT MIXERR_INVALCONTROL = 1025;
constexpr DWORD MIXER_OBJECTF_WAVEIN = 0x20000000;
constexpr DWORD MIXER_GETLINEINFOF_SOURCE = 1;
constexpr DWORD MIXER_GETLINEINFOF_COMPONENTTYPE = 3;
// The low four bits of the flags select one query. SOURCE (1) and COMPONENTTYPE (3) are values
// compared after masking, not bits tested one by one: 3 & 1 is also 1.
constexpr DWORD MIXER_GETLINEINFOF_QUERYMASK = 0xF;
constexpr DWORD MIXER_GETLINECONTROLSF_ALL = 0;
constexpr DWORD MIXERLINE_COMPONENTTYPE_DST_WAVEIN = 7;
constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE = 0x1003;
constexpr DWORD MIXERLINE_TARGETTYPE_WAVEIN = 2;
constexpr DWORD MIXERCONTROL_CONTROLTYPE_MUTE = 0x20010002;
constexpr DWORD MIXERCONTROL_CONTROLTYPE_VOLUME = 0x50030001;
constexpr DWORD MIXERCONTROL_CONTROLF_UNIFORM = 1;

// Counting 4-byte fields, cbStruct through cControls fill 40 bytes, so szShortName sits at 40 and
// Target at 40 + 16 + 64 = 120. Target adds 4 + 4 + 2 + 2 + 4 + 32 = 48 bytes, giving 168.
struct MIXERLINEA {
    DWORD cbStruct;
    DWORD dwDestination;
    DWORD dwSource;
    DWORD dwLineID;
    DWORD fdwLine;
    DWORD_PTR dwUser;
    DWORD dwComponentType;
    DWORD cChannels;
    DWORD cConnections;
    DWORD cControls;
    CHAR szShortName[16];
    CHAR szName[64];
    struct {
        DWORD dwType;
        DWORD dwDeviceID;
        WORD wMid;
        WORD wPid;
        UINT vDriverVersion;
        CHAR szPname[32];
    } Target;
};
static_assert(sizeof(MIXERLINEA) == 168);
static_assert(offsetof(MIXERLINEA, szShortName) == 40 && offsetof(MIXERLINEA, Target) == 120);

// Five DWORDs and the two names put Bounds at 20 + 16 + 64 = 100. Each union is 24 bytes, so
// Metrics is at 124 and the structure ends at 148.
struct MIXERCONTROLA {
    DWORD cbStruct;
    DWORD dwControlID;
    DWORD dwControlType;
    DWORD fdwControl;
    DWORD cMultipleItems;
    CHAR szShortName[16];
    CHAR szName[64];
    DWORD Bounds[6];  // dwMinimum, dwMaximum for the controls here
    DWORD Metrics[6]; // cSteps
};
static_assert(sizeof(MIXERCONTROLA) == 148);
static_assert(offsetof(MIXERCONTROLA, Bounds) == 100 && offsetof(MIXERCONTROLA, Metrics) == 124);

// cbmxctrl gives the size of each MIXERCONTROLA entry in the array pamxctrl points to, and
// cControls gives how many entries there are.
struct MIXERLINECONTROLSA {
    DWORD cbStruct;
    DWORD dwLineID;
    DWORD dwControlID; // or dwControlType
    DWORD cControls;
    DWORD cbmxctrl;
    MIXERCONTROLA* pamxctrl;
};
static_assert(sizeof(MIXERLINECONTROLSA) == 24);

UINT WINAPI Qin_mixerGetNumDevs();
MMRESULT WINAPI Qin_mixerOpen(HMIXER* handle, UINT device, DWORD_PTR callback, DWORD_PTR instance, DWORD flags);
MMRESULT WINAPI Qin_mixerClose(HMIXER handle);
MMRESULT WINAPI Qin_mixerGetLineInfoA(HMIXEROBJ handle, MIXERLINEA* line, DWORD flags);
MMRESULT WINAPI Qin_mixerGetLineControlsA(HMIXEROBJ handle, MIXERLINECONTROLSA* controls, DWORD flags);
MMRESULT WINAPI Qin_mixerGetControlDetailsA(HMIXEROBJ handle, void* details, DWORD flags);
MMRESULT WINAPI Qin_mixerSetControlDetails(HMIXEROBJ handle, void* details, DWORD flags);

// --- Devices that answer with fixed values -------------------------------------------

UINT WINAPI Qin_auxGetNumDevs();
MMRESULT WINAPI Qin_auxGetDevCapsA(UINT_PTR device, void* caps, UINT size);
MMRESULT WINAPI Qin_auxSetVolume(UINT device, DWORD volume);
MMRESULT WINAPI Qin_auxGetVolume(UINT device, DWORD* volume);
UINT WINAPI Qin_joyGetNumDevs();
MMRESULT WINAPI Qin_joyGetDevCapsA(UINT_PTR device, void* caps, UINT size);
MMRESULT WINAPI Qin_joyGetPos(UINT device, void* info);
MMRESULT WINAPI Qin_joyGetPosEx(UINT device, void* info);
MMRESULT WINAPI Qin_mciSendStringA(LPCSTR command, LPSTR returned, UINT size, HWND callback);
MMRESULT WINAPI Qin_mciSendCommandA(UINT device, UINT message, DWORD_PTR flags, DWORD_PTR parameter);
BOOL WINAPI Qin_mciGetErrorStringA(MMRESULT error, LPSTR text, UINT size);
BOOL WINAPI Qin_mciGetErrorStringW(MMRESULT error, LPWSTR text, UINT size);
MMRESULT WINAPI Qin_midiOutOpen(void** handle, UINT device, DWORD_PTR callback, DWORD_PTR instance, DWORD flags);
MMRESULT WINAPI Qin_midiOutClose(void* handle);
MMRESULT WINAPI Qin_midiOutPrepareHeader(void* handle, void* header, UINT size);
MMRESULT WINAPI Qin_midiOutUnprepareHeader(void* handle, void* header, UINT size);
MMRESULT WINAPI Qin_midiOutShortMsg(void* handle, DWORD message);
MMRESULT WINAPI Qin_midiOutLongMsg(void* handle, void* header, UINT size);
MMRESULT WINAPI Qin_midiOutReset(void* handle);
BOOL WINAPI Qin_PlaySoundA(LPCSTR sound, HMODULE module, DWORD flags);
BOOL WINAPI Qin_PlaySoundW(LPCWSTR sound, HMODULE module, DWORD flags);
