// What the built-in controls draw with: a picture of 32-bit pixels the
// size of the control's view, plain fills and frames, the small marks
// (check, radio dot, arrow), pictures converted from game bitmaps, and
// text in the desktop's sans-serif face through the runtime's FreeType
// path. Drawing happens on the main thread only.
#pragma once

#include "common/wingdi.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Colours as 0xAARRGGBB, which is also how a view takes its pixels
// (bytes blue, green, red, alpha).
namespace ControlColour {
constexpr std::uint32_t Face = 0xFFD4D0C8;
constexpr std::uint32_t Light = 0xFFFFFFFF;
constexpr std::uint32_t Shadow = 0xFF808080;
constexpr std::uint32_t DarkShadow = 0xFF404040;
constexpr std::uint32_t Text = 0xFF000000;
constexpr std::uint32_t GrayText = 0xFF808080;
constexpr std::uint32_t Field = 0xFFFFFFFF;
constexpr std::uint32_t Highlight = 0xFF0A246A;
constexpr std::uint32_t HighlightText = 0xFFFFFFFF;
constexpr std::uint32_t Progress = 0xFF2F6FD0;
} // namespace ControlColour

// A picture converted from a game bitmap, rows from the top.
struct ControlImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    bool Empty() const { return pixels.empty(); }
};

struct ControlCanvas {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    // At most the largest picture a view takes (a log line says when the
    // control is larger); empty, with a log line, when there is no memory
    // for it.
    ControlCanvas(int w, int h, std::uint32_t background);

    void Fill(int x, int y, int w, int h, std::uint32_t colour);
    // A frame `thickness` pixels wide just inside the rectangle.
    void Frame(int x, int y, int w, int h, std::uint32_t colour, int thickness = 1);
    // A raised or sunken edge: light and shadow lines on opposite sides.
    void Edge(int x, int y, int w, int h, bool sunken);
    void Line(int x0, int y0, int x1, int y1, std::uint32_t colour);
    // A filled disc inside the square at (x, y).
    void Disc(int x, int y, int size, std::uint32_t colour);
    void Circle(int x, int y, int size, std::uint32_t colour);
    void CheckMark(int x, int y, int size, std::uint32_t colour);
    // A small triangle pointing down, centred on (cx, cy).
    void DownArrow(int cx, int cy, std::uint32_t colour);
    // The image scaled to the rectangle (nearest pixel).
    void Image(const ControlImage& image, int x, int y, int w, int h);
};

namespace host {
class View;
}
// Shows the canvas in the view; a log line when the view could not take it.
void Control_Present(host::View* view, const ControlCanvas& canvas);

// The text of a control's title: a single "&" marks the next character as
// the mnemonic (drawn underlined) and "&&" stands for "&".
struct Mnemonic {
    std::u16string text;
    int underlined = -1;
};
Mnemonic Control_ParseMnemonic(std::u16string_view title);

// The face controls write with; main thread only. Without a usable face
// the measures still hold (a fixed advance per character) and nothing is
// drawn.
class ControlFont {
public:
    static ControlFont& Shared();

    int Ascent() const { return mAscent; }
    int LineHeight() const { return mLineHeight; }
    int Measure(std::u16string_view text);
    // Draws one line with its baseline at `baseline`, cut to the canvas.
    void Draw(ControlCanvas& canvas, int x, int baseline, std::u16string_view text, std::uint32_t colour);
    // The baseline that centres a line vertically in a box of `height`.
    int CentredBaseline(int top, int height) const { return top + (height - mLineHeight) / 2 + mAscent; }

    ~ControlFont();
    ControlFont(const ControlFont&) = delete;
    ControlFont& operator=(const ControlFont&) = delete;

private:
    ControlFont();
    int Advance(char16_t unit);

    struct Face;
    Face* mFace = nullptr;
    int mAscent = 11;
    int mLineHeight = 15;
};

// The picture of a game bitmap (8-bit with a palette of 256 entries, 24 or
// 32 bits), rows from the top; empty, with a log line, for anything else.
ControlImage Qin_Int_CreateImageFromHBITMAP(HBITMAP bitmap);
