#include "gdi32/systemColours.h"

#include "common/fail.h"
#include "gdi32/gdiObjects.h"
#include "user32/display/display.h"

COLORREF Gdi_SystemColour(int index)
{
    return Qin_GetSysColor(index);
}

HBRUSH WINAPI Qin_GetSysColorBrush(int index)
{
    if (index < 0 || index >= kSystemColourCount)
        return Qin_Fail<HBRUSH>(nullptr, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                                "GetSysColorBrush(%d): no such system colour", index);
    static GdiBrush* brushes[kSystemColourCount];
    GdiLock lock;
    GdiBrush*& brush = brushes[index];
    if (!brush) {
        brush = Gdi_New<GdiBrush>(BS_SOLID, Qin_GetSysColor(index), 0);
        if (!brush)
            return Qin_Fail<HBRUSH>(nullptr, ERROR_NOT_ENOUGH_MEMORY, QIN_LOG_ERROR,
                                    "GetSysColorBrush(%d): out of memory", index);
        brush->stock = 1;
    }
    return brush->Handle();
}
