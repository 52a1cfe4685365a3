// The WGL pixel-format functions: the descriptor a game hands in becomes
// what its OpenGL drawable must have, checked against what the host can
// make and kept for the OpenGL library, which makes its contexts on it.
// There is one display and one pixel format at a time.
#pragma once

#include "common/wingdi.h"

struct WindowPixelFormat {
    bool doubleBuffer = false;
    bool stereo = false;
    int colourBits = 0;
    // Negative: no depth buffer asked for either way.
    int depthBits = -1;
    int stencilBits = 0;
};

// The format of the last SetPixelFormat that the host could make; false
// before there is one. Any thread.
bool PixelFormats_Current(WindowPixelFormat* format);

int WINAPI Qin_ChoosePixelFormat(HDC hdc, const PIXELFORMATDESCRIPTOR* descriptor);
BOOL WINAPI Qin_SetPixelFormat(HDC hdc, int format, const PIXELFORMATDESCRIPTOR* descriptor);
int WINAPI Qin_GetPixelFormat(HDC hdc);
int WINAPI Qin_DescribePixelFormat(HDC hdc, int format, UINT size, PIXELFORMATDESCRIPTOR* descriptor);
BOOL WINAPI Qin_SwapBuffers(HDC hdc);
