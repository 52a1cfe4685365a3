// opengl32's rendering-context (wgl) functions: contexts over host OpenGL
// contexts on the view of a window's device context, their current-context
// rules, the function lookup, the extension strings and swap interval, the
// 3dfx gamma pair, font display lists and the layer-plane functions that
// are refused.
#pragma once

#include "common/wingdi.h"

HGLRC WINAPI Qin_wglCreateContext(HDC hdc);
BOOL WINAPI Qin_wglMakeCurrent(HDC hdc, HGLRC context);
BOOL WINAPI Qin_wglDeleteContext(HGLRC context);
HGLRC WINAPI Qin_wglGetCurrentContext();
HDC WINAPI Qin_wglGetCurrentDC();
void* WINAPI Qin_wglGetProcAddress(LPCSTR name);
const char* WINAPI Qin_wglGetExtensionsStringEXT();
const char* WINAPI Qin_wglGetExtensionsStringARB(HDC hdc);
BOOL WINAPI Qin_wglSwapIntervalEXT(int interval);
int WINAPI Qin_wglGetSwapIntervalEXT();
BOOL WINAPI Qin_wglSetDeviceGammaRamp3DFX(HDC hdc, const void* ramp);
BOOL WINAPI Qin_wglGetDeviceGammaRamp3DFX(HDC hdc, void* ramp);
BOOL WINAPI Qin_wglCopyContext(HGLRC source, HGLRC destination, UINT mask);
BOOL WINAPI Qin_wglUseFontBitmapsA(HDC hdc, DWORD first, DWORD count, DWORD listBase);
BOOL WINAPI Qin_wglUseFontOutlinesA(HDC hdc, DWORD first, DWORD count, DWORD listBase, float deviation,
                                    float extrusion, int format, void* metrics);
BOOL WINAPI Qin_wglShareLists(HGLRC first, HGLRC second);
HGLRC WINAPI Qin_wglCreateLayerContext(HDC hdc, int plane);
BOOL WINAPI Qin_wglDescribeLayerPlane(HDC hdc, int pixelFormat, int plane, UINT size, void* descriptor);
int WINAPI Qin_wglGetLayerPaletteEntries(HDC hdc, int plane, int first, int count, COLORREF* colours);
int WINAPI Qin_wglSetLayerPaletteEntries(HDC hdc, int plane, int first, int count, const COLORREF* colours);
BOOL WINAPI Qin_wglRealizeLayerPalette(HDC hdc, int plane, BOOL realize);
BOOL WINAPI Qin_wglSwapLayerBuffers(HDC hdc, UINT planes);
