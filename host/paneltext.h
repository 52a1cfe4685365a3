// Text for the runtime's own panels: the desktop's sans-serif face, found
// through fontconfig and drawn with FreeType into 32-bit pixels. Never
// included outside host/.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// A picture of 0xAARRGGBB pixels, rows from the top.
struct PanelCanvas {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    void Fill(int x, int y, int w, int h, std::uint32_t colour);
    // A frame `thickness` pixels wide just inside the rectangle.
    void Frame(int x, int y, int w, int h, int thickness, std::uint32_t colour);
};

// Main thread only, as the panels. Without a usable face the measures
// still hold (a fixed advance per character) and nothing is drawn: a
// panel stays answerable on a machine without fonts.
class PanelText {
public:
    static PanelText& Shared();

    int LineHeight() const { return mLineHeight; }
    int Ascent() const { return mAscent; }
    // Width in pixels of UTF-8 text on one line.
    int Measure(std::string_view text);
    void Draw(PanelCanvas& canvas, int x, int baseline, std::string_view text, std::uint32_t colour);
    // The text broken into lines no wider than maxWidth: at its line
    // breaks, between words, and inside a word too long for a line.
    std::vector<std::string> Wrap(std::string_view text, int maxWidth);

    ~PanelText();

private:
    PanelText();
    int Advance(char32_t character);

    FT_Library mLibrary = nullptr;
    FT_Face mFace = nullptr;
    int mLineHeight = 17;
    int mAscent = 13;
};

} // namespace host
