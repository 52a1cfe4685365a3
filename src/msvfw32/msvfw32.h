// msvfw32.dll: Video for Windows drawing and compression. No DIB is drawn
// and no compressor exists.
#pragma once

#include "common/winuser.h"
#include "common/wintypes.h"

using HDRAWDIB = HANDLE;
using HIC = HANDLE;

// Answer of the compressor functions when no compressor can do the job.
constexpr LONG ICERR_UNSUPPORTED = -1;

BOOL WINAPI Qin_DrawDibClose(HDRAWDIB drawDib);
BOOL WINAPI Qin_DrawDibStart(HDRAWDIB drawDib, LONG rate);
BOOL WINAPI Qin_DrawDibBegin(HDRAWDIB drawDib, HDC dc, int destinationWidth, int destinationHeight, void* header,
                             int sourceWidth, int sourceHeight, UINT flags);
BOOL WINAPI Qin_DrawDibDraw(HDRAWDIB drawDib, HDC dc, int destinationX, int destinationY, int destinationWidth,
                            int destinationHeight, void* header, void* bits, int sourceX, int sourceY,
                            int sourceWidth, int sourceHeight, UINT flags);
BOOL WINAPI Qin_DrawDibStop(HDRAWDIB drawDib);
HIC WINAPI Qin_ICLocate(DWORD type, DWORD handler, void* input, void* output, WORD flags);
// The caller removes the arguments of these two, as Windows declares them.
DWORD WINAPIV Qin_ICCompress(HIC compressor, DWORD flags, void* outputHeader, void* data, void* inputHeader,
                             void* bits, DWORD* chunkId, DWORD* outputFlags, LONG frame, DWORD frameSize,
                             DWORD quality, void* previousHeader);
DWORD WINAPIV Qin_ICDecompress(HIC compressor, DWORD flags, void* format, void* data, void* header, void* bits);
LRESULT WINAPI Qin_ICSendMessage(HIC compressor, UINT message, DWORD_PTR first, DWORD_PTR second);
LRESULT WINAPI Qin_ICGetInfo(HIC compressor, void* info, DWORD bytes);
