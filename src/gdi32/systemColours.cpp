/*
 * Answers COLOR_* indexes from a fixed table of 32 colours and hands out one solid brush per
 * index. Each brush is made on its first request under the GDI lock, then marked stock so the same
 * brush is returned from then on.
 */
#include "gdi32/systemColours.h"

#include "common/fail.h"
#include "gdi32/gdiObjects.h"

namespace {

// The colours of Windows XP's classic scheme, COLOR_SCROLLBAR to
// COLOR_MENUBAR.
constexpr COLORREF kSystemColours[kSystemColourCount] = {
    0xC8D0D4, 0xA56E3A, 0x6A240A, 0x808080, 0xC8D0D4, 0xFFFFFF, 0x000000, 0x000000, 0x000000, 0xFFFFFF, 0xC8D0D4,
    0xC8D0D4, 0x808080, 0x6A240A, 0xFFFFFF, 0xC8D0D4, 0x808080, 0x808080, 0x000000, 0xC8D0D4, 0xFFFFFF, 0x404040,
    0xC8D0D4, 0x000000, 0xE1FFFF, 0xB5B5B5, 0x800000, 0xF0CAA6, 0xC0C0C0, 0xC56A31, 0xD8E9EC, 0x000000,
};

} // namespace

COLORREF Gdi_SystemColour(int index)
{
    // Any index out of range, negative ones included, reads as 0 rather than touching the table.
    return index >= 0 && index < kSystemColourCount ? kSystemColours[index] : 0;
}

HBRUSH WINAPI Qin_GetSysColorBrush(int index)
{
    if (index < 0 || index >= kSystemColourCount)
        return Qin_Fail<HBRUSH>(nullptr, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                                "GetSysColorBrush(%d): no such system colour", index);
    // One slot per colour, shared by every caller and filled lazily; a slot whose allocation
    // failed stays null, so a later call tries again.
    static GdiBrush* brushes[kSystemColourCount];
    GdiLock lock;
    GdiBrush*& brush = brushes[index];
    if (!brush) {
        brush = Gdi_New<GdiBrush>(BS_SOLID, Gdi_SystemColour(index), 0);
        if (!brush)
            return Qin_Fail<HBRUSH>(nullptr, ERROR_NOT_ENOUGH_MEMORY, QIN_LOG_ERROR,
                                    "GetSysColorBrush(%d): out of memory", index);
        // The stock mark is what makes DeleteObject refuse this brush, so the cached pointer stays
        // valid.
        brush->stock = 1;
    }
    return brush->Handle();
}
