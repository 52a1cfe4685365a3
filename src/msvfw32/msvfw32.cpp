// msvfw32.dll: DrawDib draws nothing (FALSE) and no installable compressor
// is found; a compressor call on a handle the game made up is refused with
// its outputs cleared.
#include "msvfw32/msvfw32.h"

#include "common/logging.h"

// Returns FALSE for every handle, as each DrawDib function in this file does.
BOOL WINAPI Qin_DrawDibClose(HDRAWDIB)
{
    return FALSE_;
}

BOOL WINAPI Qin_DrawDibStart(HDRAWDIB, LONG)
{
    return FALSE_;
}

BOOL WINAPI Qin_DrawDibBegin(HDRAWDIB, HDC, int, int, void*, int, int, UINT)
{
    return FALSE_;
}

BOOL WINAPI Qin_DrawDibDraw(HDRAWDIB, HDC, int, int, int, int, void*, void*, int, int, int, int, UINT)
{
    return FALSE_;
}

BOOL WINAPI Qin_DrawDibStop(HDRAWDIB)
{
    return FALSE_;
}

// A null handle: no compressor is found for any type or handler.
HIC WINAPI Qin_ICLocate(DWORD, DWORD, void*, void*, WORD)
{
    return nullptr;
}

// Both outputs are cleared when given, then the result is -1 cast to DWORD, all 32 bits set
// (0xFFFFFFFF).
DWORD WINAPIV Qin_ICCompress(HIC, DWORD, void*, void*, void*, void*, DWORD* chunkId, DWORD* outputFlags, LONG, DWORD,
                             DWORD, void*)
{
    Qin_Log(QIN_LOG_WARNING, "ICCompress: there are no compressors");
    if (chunkId)
        *chunkId = 0;
    if (outputFlags)
        *outputFlags = 0;
    return static_cast<DWORD>(ICERR_UNSUPPORTED);
}

DWORD WINAPIV Qin_ICDecompress(HIC, DWORD, void*, void*, void*, void*)
{
    Qin_Log(QIN_LOG_WARNING, "ICDecompress: there are no decompressors");
    return static_cast<DWORD>(ICERR_UNSUPPORTED);
}

// LRESULT is signed, so ICERR_UNSUPPORTED comes back as -1 without a cast.
LRESULT WINAPI Qin_ICSendMessage(HIC, UINT message, DWORD_PTR, DWORD_PTR)
{
    Qin_Log(QIN_LOG_WARNING, "ICSendMessage(0x%x): there are no compressors", message);
    return ICERR_UNSUPPORTED;
}

// Reports 0 bytes of information and leaves the buffer untouched.
LRESULT WINAPI Qin_ICGetInfo(HIC, void*, DWORD)
{
    return 0;
}
