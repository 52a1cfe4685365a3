/* What every DirectDraw program starts with: a window made through user32,
   the DirectDraw object and its cooperative level on that window. */
#ifndef DDRAWTEST_H
#define DDRAWTEST_H

#define COBJMACROS
#include "qincalls.h"

#include <initguid.h>
#include <ddraw.h>

/* Null (the failure already reported) without an object. */
static IDirectDraw7 *open_directdraw(const char *title, int width, int height, DWORD cooperation, HWND *window)
{
    *window = CreateWindowExA(0, "STATIC", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, width, height, NULL, NULL,
                              NULL, NULL);
    CHECK(*window != NULL, "window");
    IDirectDraw7 *dd = NULL;
    CHECK_EQ(DirectDrawCreateEx(NULL, (void **)&dd, &IID_IDirectDraw7, NULL), DD_OK, "create");
    if (dd)
        CHECK_EQ(IDirectDraw7_SetCooperativeLevel(dd, *window, cooperation), DD_OK, "cooperative-level");
    return dd;
}

#endif
