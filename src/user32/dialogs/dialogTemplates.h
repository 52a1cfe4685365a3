// Dialog templates (RT_DIALOG resources) in their standard (DLGTEMPLATE)
// and extended (DLGTEMPLATEEX) forms. A template is outside input: every
// read stays within the resource's size, and a template whose header,
// strings, items or creation data run past its end is refused.
#pragma once

#include "common/wintypes.h"

#include <cstddef>
#include <string>
#include <vector>

// A class, a menu or a title: a name, or a number (an ordinal).
struct DialogName {
    bool isOrdinal = false;
    WORD ordinal = 0;
    std::u16string text;

    bool Empty() const { return !isOrdinal && text.empty(); }
};

struct DialogItemTemplate {
    DWORD style = 0;
    DWORD exStyle = 0;
    // Dialog units; negative values place an item left of or above the
    // dialog's client area.
    short x = 0;
    short y = 0;
    short cx = 0;
    short cy = 0;
    DWORD id = 0;
    DialogName className;
    // An ordinal title gives an empty text.
    std::u16string title;
};

struct DialogTemplate {
    bool extended = false;
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0;
    short y = 0;
    short cx = 0;
    short cy = 0;
    DialogName menu;
    // Empty: the dialog class.
    DialogName className;
    std::u16string title;
    std::vector<DialogItemTemplate> items;
};

// Reads a template of `size` bytes. False, with `why` set, when it runs
// past its end anywhere.
bool DialogTemplate_Parse(const void* data, std::size_t size, DialogTemplate* parsed, std::string* why);

// The class name a built-in class ordinal stands for (0x80-0x85, and 0-5
// for the same classes); null for any other ordinal.
const char* DialogTemplate_BuiltInClassName(WORD ordinal);

// Dialog units to pixels: both directions twice the units (base units 8
// horizontally over 4, 16 vertically over 8).
inline int DialogTemplate_ToPixelsX(int units)
{
    return units * 8 / 4;
}
inline int DialogTemplate_ToPixelsY(int units)
{
    return units * 16 / 8;
}
