/*
 * Finds the desktop's sans-serif face through fontconfig, which is loaded only when first needed,
 * and opens it once with FreeType to measure, draw and wrap UTF-8 text on PanelCanvas pixel
 * buffers. SansSerifFontFile caches the lookup in statics. PanelText::Shared builds the single
 * instance on first use, and its constructor either sets mFace and the line metrics or leaves
 * mFace null and keeps the default metrics. Measure and Wrap go through Advance, which falls back
 * to a fixed width when there is no face, while Draw draws nothing then. Fill and Frame clip
 * rectangles to the canvas before writing.
 */
#include "host/paneltext.h"

#include "host/fonts.h"
#include "host/library.h"
#include "host/process.h"
#include "host/utf8.h"
#include "host/window.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <string>

namespace host {
namespace {

// Ordinary reading size on a desktop at 96 dots per inch.
constexpr int kPixelSize = 14;
// Without a face every character takes this much room.
constexpr int kFallbackAdvance = 7;

// One character from UTF-8 text at `at`, which moves past it; a byte that
// starts no valid sequence stands for itself as U+FFFD.
char32_t NextCharacter(std::string_view text, size_t& at)
{
    char32_t character = Utf8_Next(text, at);
    return character == kNotUtf8 ? 0xFFFD : character;
}

// fontconfig is loaded by the first panel, not at start-up: linking it
// costs every start its libraries, for a face most runs never draw.
#define QIN_FONTCONFIG_FUNCTIONS(F) \
    F(FcConfigSubstitute)           \
    F(FcDefaultSubstitute)          \
    F(FcFontMatch)                  \
    F(FcInit)                       \
    F(FcNameParse)                  \
    F(FcPatternDestroy)             \
    F(FcPatternGetInteger)          \
    F(FcPatternGetString)

// One pointer per listed function, typed from fontconfig's own declaration through decltype; all
// stay null until resolved.
struct Fontconfig {
#define QIN_DECLARE_FONTCONFIG(name) decltype(&::name) name = nullptr;
    QIN_FONTCONFIG_FUNCTIONS(QIN_DECLARE_FONTCONFIG)
#undef QIN_DECLARE_FONTCONFIG
};

// The file and face index fontconfig picks for "sans-serif"; empty when
// there is none or no fontconfig. Asked once.
std::string FindSansSerifNow(int* index)
{
    void* library = OpenLibrary(QIN_SONAME_FONTCONFIG);
    Fontconfig fc;
    bool complete = true;
// ResolveFunction sits left of the && so every name is still looked up after a failure; `complete`
// ends false if any one is missing.
#define QIN_LOAD_FONTCONFIG(name) complete = ResolveFunction(library, #name, fc.name) && complete;
    QIN_FONTCONFIG_FUNCTIONS(QIN_LOAD_FONTCONFIG)
#undef QIN_LOAD_FONTCONFIG
    if (!complete || !fc.FcInit())
        return {};
    FcPattern* pattern = fc.FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
    if (!pattern)
        return {};
    // Configuration and default substitution complete the pattern before it is matched, as
    // FcFontMatch expects.
    fc.FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    fc.FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = fc.FcFontMatch(nullptr, pattern, &result);
    fc.FcPatternDestroy(pattern);
    if (!match)
        return {};
    std::string path;
    FcChar8* file = nullptr;
    // `file` points into `match`, so it is copied into `path` before the match is destroyed below.
    if (fc.FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
        path = reinterpret_cast<const char*>(file);
    // A face that reports no index is taken as index 0.
    if (fc.FcPatternGetInteger(match, FC_INDEX, 0, index) != FcResultMatch)
        *index = 0;
    fc.FcPatternDestroy(match);
    return path;
}

} // namespace

std::string SansSerifFontFile(int* faceIndex)
{
    static int sIndex = 0;
    // Function-local statics: only the first call searches, and it writes sIndex while
    // initialising sPath; later calls return the cached pair.
    static const std::string sPath = FindSansSerifNow(&sIndex);
    *faceIndex = sIndex;
    return sPath;
}

void PanelCanvas::Fill(int x, int y, int w, int h, std::uint32_t colour)
{
    // Clipping to the canvas: Fill(-5, 2, 10, 3) on a canvas 8 wide covers columns 0 to 4 of rows
    // 2 to 4. When right falls below left, std::max(left, right) makes each row's range empty.
    int left = std::max(x, 0), top = std::max(y, 0);
    int right = std::min(x + w, width), bottom = std::min(y + h, height);
    for (int row = top; row < bottom; ++row)
        std::fill(pixels.begin() + row * width + left, pixels.begin() + row * width + std::max(left, right), colour);
}

void PanelCanvas::Frame(int x, int y, int w, int h, int thickness, std::uint32_t colour)
{
    // Top and bottom bands span the whole width and the side bands the whole height, so corners
    // are painted twice. With thickness 2 on a 10×6 rectangle the sides are columns x..x+1 and
    // x+8..x+9.
    Fill(x, y, w, thickness, colour);
    Fill(x, y + h - thickness, w, thickness, colour);
    Fill(x, y, thickness, h, colour);
    Fill(x + w - thickness, y, thickness, h, colour);
}

PanelText& PanelText::Shared()
{
    static PanelText text;
    return text;
}

PanelText::PanelText()
{
    int index = 0;
    std::string path = SansSerifFontFile(&index);
    if (path.empty()) {
        Process::Console("Panels are shown without text: fontconfig finds no sans-serif face");
        return;
    }
    if (FT_Init_FreeType(&mLibrary) != 0) {
        mLibrary = nullptr;
        Process::Console("Panels are shown without text: FreeType does not start");
        return;
    }
    // After either failure no face is kept: a face opened before the size failed is released, and
    // mFace is reset so Advance falls back and Draw returns at once.
    if (FT_New_Face(mLibrary, path.c_str(), index, &mFace) != 0 || FT_Set_Pixel_Sizes(mFace, 0, kPixelSize) != 0) {
        if (mFace)
            FT_Done_Face(mFace);
        mFace = nullptr;
        Process::Console(("Panels are shown without text: FreeType cannot read " + path).c_str());
        return;
    }
    // Size metrics are 26.6 fixed point; adding 63 before shifting rounds up to whole pixels, so a
    // height of 1090 (17.03 px) gives 18.
    mLineHeight = int((mFace->size->metrics.height + 63) >> 6);
    mAscent = int((mFace->size->metrics.ascender + 63) >> 6);
}

PanelText::~PanelText()
{
    if (mFace)
        FT_Done_Face(mFace);
    if (mLibrary)
        FT_Done_FreeType(mLibrary);
}

int PanelText::Advance(char32_t character)
{
    if (!mFace || FT_Load_Char(mFace, character, FT_LOAD_TARGET_LIGHT) != 0)
        return kFallbackAdvance;
    // Advances round to the nearest pixel: 450 (7.03 px) plus 32 is 482, shifted gives 7. Draw
    // steps its pen with the same rounding.
    return int((mFace->glyph->advance.x + 32) >> 6);
}

int PanelText::Measure(std::string_view text)
{
    int width = 0;
    for (size_t at = 0; at < text.size();)
        width += Advance(NextCharacter(text, at));
    return width;
}

void PanelText::Draw(PanelCanvas& canvas, int x, int baseline, std::string_view text, std::uint32_t colour)
{
    if (!mFace)
        return;
    for (size_t at = 0; at < text.size();) {
        // A character FreeType cannot load is skipped without moving the pen.
        if (FT_Load_Char(mFace, NextCharacter(text, at), FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0)
            continue;
        FT_GlyphSlot glyph = mFace->glyph;
        const FT_Bitmap& bitmap = glyph->bitmap;
        // Only 8-bit grey coverage is blended; a glyph in another mode still moves the pen.
        if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
            int left = x + glyph->bitmap_left;
            // bitmap_top counts upward from the baseline, so the glyph's first row lies that many
            // pixels above it.
            int top = baseline - glyph->bitmap_top;
            for (int row = 0; row < int(bitmap.rows); ++row) {
                int y = top + row;
                if (y < 0 || y >= canvas.height)
                    continue;
                // pitch is the byte length of one bitmap row.
                const unsigned char* coverage = bitmap.buffer + row * bitmap.pitch;
                for (int column = 0; column < int(bitmap.width); ++column) {
                    int px = left + column;
                    if (px < 0 || px >= canvas.width || coverage[column] == 0)
                        continue;
                    std::uint32_t& pixel = canvas.pixels[size_t(y) * canvas.width + px];
                    pixel = BlendPixel(pixel, colour, coverage[column]);
                }
            }
        }
        x += int((glyph->advance.x + 32) >> 6);
    }
}

// Each '\n' ends a paragraph, and every paragraph yields at least one line, so "" gives one empty
// line and "a\n" gives "a" and "".
std::vector<std::string> PanelText::Wrap(std::string_view text, int maxWidth)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        size_t end = text.find('\n', start);
        std::string_view paragraph = text.substr(start, end == std::string_view::npos ? end : end - start);
        std::string line;
        int width = 0;
        // Where the line may break: after its last space that follows
        // some words (an indent is no place to break).
        size_t breakAt = std::string::npos;
        for (size_t at = 0; at < paragraph.size();) {
            size_t from = at;
            char32_t character = NextCharacter(paragraph, at);
            int advance = Advance(character);
            // A character that would overflow moves to a new line only when the current line holds
            // something, so a character wider than maxWidth still gets a line of its own.
            if (width + advance > maxWidth && !line.empty()) {
                if (character == ' ') {
                    // The space the line breaks at is not drawn.
                    lines.push_back(line);
                    line.clear();
                    width = 0;
                    breakAt = std::string::npos;
                    continue;
                }
                // The words after the last break point move to the next line and the spaces before
                // them are dropped. With 7-pixel characters and maxWidth 30, "ab cde" breaks at
                // "d" into "ab" and then "cde". With no break point the word is split where it
                // overflows.
                std::string rest;
                if (breakAt != std::string::npos) {
                    rest = line.substr(breakAt);
                    line.erase(breakAt);
                    while (!line.empty() && line.back() == ' ')
                        line.pop_back();
                }
                lines.push_back(line);
                line = rest;
                // The carried-over words' width is not tracked on its own, so it is measured
                // again.
                width = Measure(line);
                breakAt = std::string::npos;
            }
            line.append(paragraph.substr(from, at - from));
            width += advance;
            if (character == ' ' && line.find_first_not_of(' ') != std::string::npos)
                breakAt = line.size();
        }
        lines.push_back(line);
        if (end == std::string_view::npos)
            return lines;
        start = end + 1;
    }
}

} // namespace host
