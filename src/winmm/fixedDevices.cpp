// The aux, joystick, MCI, MIDI and PlaySound entry points: no such devices,
// nothing played; each answers as a system without them would let a game
// carry on.
#include "winmm/winmm.h"

#include <cstring>

// Reports no aux devices, yet the caps and volume calls below report success without writing to
// their outputs.
UINT WINAPI Qin_auxGetNumDevs()
{
    return 0;
}

MMRESULT WINAPI Qin_auxGetDevCapsA(UINT_PTR, void*, UINT)
{
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI Qin_auxSetVolume(UINT, DWORD)
{
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI Qin_auxGetVolume(UINT, DWORD*)
{
    return MMSYSERR_NOERROR;
}

UINT WINAPI Qin_joyGetNumDevs()
{
    return 0;
}

// Zeroes size bytes of the caller's caps and then reports that there is no driver.
MMRESULT WINAPI Qin_joyGetDevCapsA(UINT_PTR, void* caps, UINT size)
{
    if (caps)
        std::memset(caps, 0, size);
    return MMSYSERR_NODRIVER;
}

// Reports success but writes no position. joyGetPosEx reports no driver instead.
MMRESULT WINAPI Qin_joyGetPos(UINT, void*)
{
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI Qin_joyGetPosEx(UINT, void*)
{
    return MMSYSERR_NODRIVER;
}

MMRESULT WINAPI Qin_mciSendStringA(LPCSTR, LPSTR, UINT, HWND)
{
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI Qin_mciSendCommandA(UINT, UINT, DWORD_PTR, DWORD_PTR)
{
    return MMSYSERR_NOERROR;
}

// Return FALSE and leave the caller's buffer untouched.
BOOL WINAPI Qin_mciGetErrorStringA(MMRESULT, LPSTR, UINT)
{
    return FALSE_;
}

BOOL WINAPI Qin_mciGetErrorStringW(MMRESULT, LPWSTR, UINT)
{
    return FALSE_;
}

// Reports success without writing a handle, so the caller's handle variable keeps whatever it
// held.
MMRESULT WINAPI Qin_midiOutOpen(void**, UINT, DWORD_PTR, DWORD_PTR, DWORD)
{
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI Qin_midiOutClose(void*)
{
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI Qin_midiOutPrepareHeader(void*, void*, UINT)
{
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI Qin_midiOutUnprepareHeader(void*, void*, UINT)
{
    return MMSYSERR_NOERROR;
}

// Messages are accepted and dropped, so no MIDI output is ever produced.
MMRESULT WINAPI Qin_midiOutShortMsg(void*, DWORD)
{
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI Qin_midiOutLongMsg(void*, void*, UINT)
{
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI Qin_midiOutReset(void*)
{
    return MMSYSERR_NOERROR;
}

// Reports success without playing anything.
BOOL WINAPI Qin_PlaySoundA(LPCSTR, HMODULE, DWORD)
{
    return TRUE_;
}

BOOL WINAPI Qin_PlaySoundW(LPCWSTR, HMODULE, DWORD)
{
    return TRUE_;
}
