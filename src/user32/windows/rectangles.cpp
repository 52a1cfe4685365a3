// Rectangle arithmetic as Windows computes it: an empty rectangle (no
// width or no height) takes part in no intersection or union.
#include "user32/windows/rectangles.h"

#include <algorithm>

namespace {

// Any rectangle with no positive width or height is empty, inverted ones included: {10,0,10,5} and
// {10,0,5,5} both count as empty.
bool Empty(const RECT& rect)
{
    return rect.left >= rect.right || rect.top >= rect.bottom;
}

} // namespace

BOOL WINAPI Qin_SetRect(RECT* rect, int left, int top, int right, int bottom)
{
    if (!rect)
        return FALSE_;
    *rect = {left, top, right, bottom};
    return TRUE_;
}

BOOL WINAPI Qin_SetRectEmpty(RECT* rect)
{
    if (!rect)
        return FALSE_;
    *rect = {};
    return TRUE_;
}

BOOL WINAPI Qin_CopyRect(RECT* destination, const RECT* source)
{
    if (!destination || !source)
        return FALSE_;
    *destination = *source;
    return TRUE_;
}

BOOL WINAPI Qin_OffsetRect(RECT* rect, int dx, int dy)
{
    if (!rect)
        return FALSE_;
    rect->left += dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom += dy;
    return TRUE_;
}

BOOL WINAPI Qin_InflateRect(RECT* rect, int dx, int dy)
{
    if (!rect)
        return FALSE_;
    // A negative dx or dy shrinks the rectangle and can invert it: {0,0,4,4} inflated by -3
    // becomes {3,3,1,1}, which Empty then treats as empty.
    rect->left -= dx;
    rect->right += dx;
    rect->top -= dy;
    rect->bottom += dy;
    return TRUE_;
}

// Rectangles that only touch share no pixel: their intersection is empty.
BOOL WINAPI Qin_IntersectRect(RECT* destination, const RECT* a, const RECT* b)
{
    if (!destination)
        return FALSE_;
    *destination = {};
    // The destination was zeroed just above, so every FALSE return leaves it empty.
    if (!a || !b || Empty(*a) || Empty(*b))
        return FALSE_;
    // {0,0,10,10} with {5,5,20,20} gives {5,5,10,10}; {0,0,10,10} with {10,0,20,10} gives left 10
    // and right 10, which is empty, so the call answers FALSE.
    RECT overlap{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
                 std::min(a->bottom, b->bottom)};
    if (Empty(overlap))
        return FALSE_;
    *destination = overlap;
    return TRUE_;
}

BOOL WINAPI Qin_UnionRect(RECT* destination, const RECT* a, const RECT* b)
{
    if (!destination)
        return FALSE_;
    *destination = {};
    if (!a || !b)
        return FALSE_;
    bool aEmpty = Empty(*a);
    bool bEmpty = Empty(*b);
    if (aEmpty && bEmpty)
        return FALSE_;
    // With one empty input the other is copied as it is: {0,0,0,0} with {5,5,8,8} gives {5,5,8,8},
    // not {0,0,8,8}.
    if (aEmpty || bEmpty) {
        *destination = aEmpty ? *b : *a;
        return TRUE_;
    }
    *destination = {std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                    std::max(a->bottom, b->bottom)};
    return TRUE_;
}

BOOL WINAPI Qin_EqualRect(const RECT* a, const RECT* b)
{
    if (!a || !b)
        return FALSE_;
    return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom ? TRUE_ : FALSE_;
}

BOOL WINAPI Qin_SubtractRect(RECT*, const RECT*, const RECT*)
{
    return FALSE_;
}

BOOL WINAPI Qin_PtInRect(const RECT* rect, POINT point)
{
    if (!rect)
        return FALSE_;
    // Left and top are inside, right and bottom are not: (10,5) is not in {0,0,10,10}, while (0,0)
    // is.
    return point.x >= rect->left && point.x < rect->right && point.y >= rect->top && point.y < rect->bottom ? TRUE_
                                                                                                          : FALSE_;
}

BOOL WINAPI Qin_IsRectEmpty(const RECT* rect)
{
    // A null pointer counts as empty.
    return !rect || Empty(*rect) ? TRUE_ : FALSE_;
}

BOOL WINAPI Qin_InvertRect(HDC, const RECT*)
{
    return TRUE_;
}

// Each X entry of the list becomes a definition through QIN_USER32_DEFINE_FIXED_RESULT, matching
// the declarations in rectangles.h.
QIN_USER32_DRAWING_FIXED_RESULTS(QIN_USER32_DEFINE_FIXED_RESULT)
