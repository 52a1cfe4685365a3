/*
 * Software drawing for the controls. ControlCanvas holds a width-by-height block of 32-bit pixels,
 * and each of its shapes ends in Fill, which clips to the canvas, so drawing past the edges is
 * harmless. ControlFont is one shared sans-serif face that measures text and blends glyph coverage
 * into a canvas. Control_Present hands the finished pixels to a host view.
 * Qin_Int_CreateImageFromHBITMAP copies a game's GDI bitmap into a ControlImage, which Image
 * scales onto a canvas.
 */
#include "user32/controls/controlCanvas.h"

#include "common/logging.h"
#include "gdi32/bitmaps.h"
#include "gdi32/gdiObjects.h"
#include "gdi32/text/fontFace.h"
#include "host/files.h"
#include "host/fonts.h"
#include "host/window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>

namespace {

// The em of control text in pixels: the size of Windows' dialog font.
constexpr LONG kControlTextHeight = -12;
// Without a face every character takes this much room.
constexpr int kFallbackAdvance = 7;

} // namespace

// --- Canvas -------------------------------------------------------------------------

ControlCanvas::ControlCanvas(int w, int h, std::uint32_t background) : width(w), height(h)
{
    // A control as large as a game's template may ask for is drawn as far
    // as a view can show it.
    if (!host::FitPicture(&width, &height) && w > 0 && h > 0)
        Qin_Log(QIN_LOG_WARNING, "A control of %dx%d pixels is drawn only in its top left %dx%d", w, h, width, height);
    // When allocation fails, width and height become zero, so every later Fill clips to nothing.
    try {
        pixels.assign(std::size_t(width) * std::size_t(height), background);
    } catch (const std::bad_alloc&) {
        Qin_Log(QIN_LOG_WARNING, "No memory to draw a control of %dx%d pixels: it is not drawn", width, height);
        width = 0;
        height = 0;
    }
}

void ControlCanvas::Fill(int x, int y, int w, int h, std::uint32_t colour)
{
    // Sums in 64 bits: a control's far corner may lie past the int range.
    auto left = std::size_t(std::clamp<std::int64_t>(x, 0, width));
    // Both edges are clamped to the canvas. For example, x -5 with w 10 on a canvas 8 wide gives
    // columns 0 to 5, and a negative w leaves right at or below left, so nothing is filled.
    auto right = std::size_t(std::clamp<std::int64_t>(std::int64_t(x) + w, 0, width));
    auto top = std::size_t(std::clamp<std::int64_t>(y, 0, height));
    auto bottom = std::size_t(std::clamp<std::int64_t>(std::int64_t(y) + h, 0, height));
    if (left >= right)
        return;
    for (std::size_t row = top; row < bottom; ++row)
        std::fill(pixels.begin() + row * width + left, pixels.begin() + row * width + right, colour);
}

void ControlCanvas::Frame(int x, int y, int w, int h, std::uint32_t colour, int thickness)
{
    // The border lies inside the rectangle, and the four strips overlap at the corners.
    Fill(x, y, w, thickness, colour);
    Fill(x, y + h - thickness, w, thickness, colour);
    Fill(x, y, thickness, h, colour);
    Fill(x + w - thickness, y, thickness, h, colour);
}

// A one-pixel bevel: raised has the light colour at top and left and the dark shadow at bottom and
// right, and sunken swaps in shadow and light. The bottom and right strips are drawn last, so they
// own the corners they share.
void ControlCanvas::Edge(int x, int y, int w, int h, bool sunken)
{
    std::uint32_t topLeft = sunken ? ControlColour::Shadow : ControlColour::Light;
    std::uint32_t bottomRight = sunken ? ControlColour::Light : ControlColour::DarkShadow;
    Fill(x, y, w, 1, topLeft);
    Fill(x, y, 1, h, topLeft);
    Fill(x, y + h - 1, w, 1, bottomRight);
    Fill(x + w - 1, y, 1, h, bottomRight);
}

// An integer line that covers every direction and ends exactly on its last point. For example,
// from (0,0) to (3,1) it plots (0,0), (1,0), (2,1) and (3,1).
void ControlCanvas::Line(int x0, int y0, int x1, int y1, std::uint32_t colour)
{
    int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int error = dx + dy;
    for (;;) {
        Fill(x0, y0, 1, 1, colour);
        if (x0 == x1 && y0 == y1)
            return;
        int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x0 += sx;
        }
        if (twice <= dx) {
            error += dx;
            y0 += sy;
        }
    }
}

// A pixel is filled when its centre lies within the radius; a size of 0 draws nothing.
void ControlCanvas::Disc(int x, int y, int size, std::uint32_t colour)
{
    double radius = size / 2.0;
    for (int row = 0; row < size; ++row)
        for (int column = 0; column < size; ++column) {
            double dx = column + 0.5 - radius, dy = row + 0.5 - radius;
            if (dx * dx + dy * dy <= radius * radius)
                Fill(x + column, y + row, 1, 1, colour);
        }
}

void ControlCanvas::Circle(int x, int y, int size, std::uint32_t colour)
{
    double radius = size / 2.0;
    for (int row = 0; row < size; ++row)
        for (int column = 0; column < size; ++column) {
            double dx = column + 0.5 - radius, dy = row + 0.5 - radius;
            double distance = std::sqrt(dx * dx + dy * dy);
            // Only pixels whose centres lie in a band about one pixel wide just inside the radius
            // are filled, which makes a ring.
            if (distance <= radius && distance > radius - 1.2)
                Fill(x + column, y + row, 1, 1, colour);
        }
}

void ControlCanvas::CheckMark(int x, int y, int size, std::uint32_t colour)
{
    // Two strokes, two pixels thick: down to the lowest point, then up.
    int lowX = x + size * 2 / 5, lowY = y + size * 4 / 5;
    // The second pass repeats both strokes one row lower. For a size of 10 the strokes run from
    // (2,5) to (4,8) and then up to (8,2), offset by x and y.
    for (int thick = 0; thick < 2; ++thick) {
        Line(x + size / 5, y + size / 2 + thick, lowX, lowY + thick, colour);
        Line(lowX, lowY + thick, x + size * 4 / 5, y + size / 5 + thick, colour);
    }
}

void ControlCanvas::DownArrow(int cx, int cy, std::uint32_t colour)
{
    // Rows of 7, 5, 3 and 1 pixels, each starting one column further right, so the point ends at
    // column cx on row cy+1.
    for (int row = 0; row < 4; ++row)
        Fill(cx - 3 + row, cy - 2 + row, 7 - 2 * row, 1, colour);
}

void ControlCanvas::Image(const ControlImage& image, int x, int y, int w, int h)
{
    if (image.Empty() || w <= 0 || h <= 0)
        return;
    // Nearest-neighbour scaling by integer division, with the product taken in 64 bits. For a
    // source 4 wide drawn 8 wide, column 5 takes source column 5*4/8 = 2. Source pixels replace
    // the canvas pixels without blending.
    for (int row = 0; row < h; ++row) {
        int py = y + row;
        if (py < 0 || py >= height)
            continue;
        int sourceRow = int(std::int64_t(row) * image.height / h);
        for (int column = 0; column < w; ++column) {
            int px = x + column;
            if (px < 0 || px >= width)
                continue;
            int sourceColumn = int(std::int64_t(column) * image.width / w);
            pixels[size_t(py) * width + px] = image.pixels[size_t(sourceRow) * image.width + sourceColumn];
        }
    }
}

void Control_Present(host::View* view, const ControlCanvas& canvas)
{
    if (canvas.pixels.empty())
        return;
    // The row stride is the canvas width. A refused picture leaves the view showing its previous
    // one.
    if (view->PresentPixels(canvas.pixels.data(), canvas.width, canvas.height, canvas.width, false) ==
        host::PictureTaken::Refused)
        Qin_Log(QIN_LOG_WARNING, "No memory to show a control of %dx%d pixels: it keeps its last picture",
                canvas.width, canvas.height);
}

// An ampersand hides itself and keeps the next character, so "&&" becomes one literal ampersand
// and a trailing lone one is dropped. Only the first marked character is underlined: "a&b&c"
// becomes "abc" with index 1, and "A&&B" becomes "A&B" with no underline.
Mnemonic Control_ParseMnemonic(std::u16string_view title)
{
    Mnemonic parsed;
    for (size_t i = 0; i < title.size(); ++i) {
        if (title[i] == u'&' && i + 1 < title.size()) {
            ++i;
            if (title[i] != u'&' && parsed.underlined < 0)
                parsed.underlined = int(parsed.text.size());
        } else if (title[i] == u'&') {
            continue;
        }
        parsed.text += title[i];
    }
    return parsed;
}

// --- Text ---------------------------------------------------------------------------

struct ControlFont::Face {
    std::unique_ptr<FontFace> face;
};

ControlFont& ControlFont::Shared()
{
    // Built once on first use and shared by every control for the rest of the process.
    static ControlFont font;
    return font;
}

ControlFont::ControlFont()
{
    int index = 0;
    std::string path = host::SansSerifFontFile(&index);
    auto bytes = std::make_shared<std::vector<BYTE>>();
    // On any failure the constructor returns without setting a face, so Draw draws nothing and
    // every character measures the fallback advance.
    if (path.empty() || host::ReadWholeFile(path.c_str(), bytes.get()) != host::FileRead::Done ||
        !FontCache_IsWholeSfnt(bytes->data(), bytes->size())) {
        Qin_Log(QIN_LOG_WARNING, "Controls show no text: the desktop has no usable sans-serif face ('%s')",
                path.c_str());
        return;
    }
    auto resource = std::make_shared<FontResource>();
    resource->family = "sans-serif";
    resource->bytes = bytes;
    std::unique_ptr<FontFace> face = FontFace::Open(resource, kControlTextHeight, 0);
    TEXTMETRICW metrics{};
    if (!face || !face->Metrics(&metrics)) {
        Qin_Log(QIN_LOG_WARNING, "Controls show no text: FreeType cannot use '%s'", path.c_str());
        return;
    }
    mFace = new Face{std::move(face)};
    mAscent = metrics.tmAscent;
    mLineHeight = metrics.tmHeight;
}

ControlFont::~ControlFont()
{
    delete mFace;
}

int ControlFont::Advance(char16_t unit)
{
    LONG advance = 0;
    // The fallback also covers a face that cannot give this glyph's advance.
    if (!mFace || !mFace->face->Advance(mFace->face->GlyphOfUnit(unit), &advance))
        return kFallbackAdvance;
    return advance;
}

// Only advances are summed, with no kerning; an empty text measures 0.
int ControlFont::Measure(std::u16string_view text)
{
    int width = 0;
    for (char16_t unit : text)
        width += Advance(unit);
    return width;
}

void ControlFont::Draw(ControlCanvas& canvas, int x, int baseline, std::u16string_view text, std::uint32_t colour)
{
    if (!mFace)
        return;
    FontFace& face = *mFace->face;
    for (char16_t unit : text) {
        UINT glyph = face.GlyphOfUnit(unit);
        FontFace::Coverage coverage{};
        // A glyph that does not render still moves the pen by its advance, so spaces keep their
        // width.
        if (face.RenderGlyph(glyph, &coverage)) {
            int left = x + coverage.left;
            // The coverage's top is measured upward from the baseline, so a larger top places the
            // glyph higher.
            int top = baseline - coverage.top;
            for (int row = 0; row < coverage.height; ++row) {
                int y = top + row;
                if (y < 0 || y >= canvas.height)
                    continue;
                const BYTE* line = coverage.rows + std::ptrdiff_t(row) * coverage.pitch;
                for (int column = 0; column < coverage.width; ++column) {
                    int px = left + column;
                    // Pixels with zero coverage are skipped, and the others are blended toward the
                    // colour by their coverage.
                    if (px < 0 || px >= canvas.width || line[column] == 0)
                        continue;
                    std::uint32_t& pixel = canvas.pixels[size_t(y) * canvas.width + px];
                    pixel = host::BlendPixel(pixel, colour, line[column]);
                }
            }
        }
        x += Advance(unit);
    }
}

// --- Game bitmaps -------------------------------------------------------------------

ControlImage Qin_Int_CreateImageFromHBITMAP(HBITMAP handle)
{
    ControlImage image;
    if (!handle)
        return image;
    // The GDI lock is held for the whole copy, so the bitmap cannot change or vanish while it is
    // read.
    GdiLock lock;
    GdiObject* object = Gdi_Find(handle);
    if (!object || object->type != OBJ_BITMAP) {
        Qin_Log(QIN_LOG_WARNING, "Incompatible resource passed to Qin_Int_CreateImageFromHBITMAP!");
        return image;
    }
    auto* bitmap = static_cast<GdiBitmap*>(object);
    const BITMAP& info = bitmap->bitmap;
    if (info.bmPlanes != 1) {
        Qin_Log(QIN_LOG_ERROR, "Planar bitmaps unhandled in Qin_Int_CreateImageFromHBITMAP! Add it.");
        return image;
    }
    WORD depth = info.bmBitsPixel;
    if (depth != 8 && depth != 24 && depth != 32) {
        Qin_Log(QIN_LOG_ERROR, "Unhandled bits per pixel in Qin_Int_CreateImageFromHBITMAP! Add it.");
        return image;
    }
    // An 8-bit bitmap needs 256 colour entries so that every index byte it holds has an entry.
    if (depth == 8 && bitmap->colourTable.size() < 256) {
        Qin_Log(QIN_LOG_ERROR, "Problem with bitmap palette in Qin_Int_CreateImageFromHBITMAP! Fix it.");
        return image;
    }
    PixelSurface surface;
    // Any rejection returns an empty image, which Image then draws as nothing.
    if (info.bmWidth <= 0 || info.bmHeight == 0 || !Bitmap_Surface(bitmap, &surface)) {
        Qin_Log(QIN_LOG_ERROR, "Failed to create image representation in Qin_Int_CreateImageFromHBITMAP!");
        return image;
    }
    image.width = surface.width;
    image.height = surface.height;
    image.pixels.resize(size_t(image.width) * size_t(image.height));
    for (LONG y = 0; y < surface.height; ++y) {
        const BYTE* row = surface.Row(y);
        std::uint32_t* out = &image.pixels[size_t(y) * image.width];
        for (LONG x = 0; x < surface.width; ++x) {
            BYTE blue, green, red;
            if (depth == 8) {
                const auto& entry = bitmap->colourTable[row[x]];
                blue = entry.blue;
                green = entry.green;
                red = entry.red;
            } else {
                // Non-palette pixels store blue, green and red in that order; for 32-bit pixels
                // the step is 4 bytes and the fourth is skipped.
                const BYTE* pixel = row + x * (depth / 8);
                blue = pixel[0];
                green = pixel[1];
                red = pixel[2];
            }
            // GDI leaves the fourth byte unused: every pixel is opaque.
            out[x] = 0xFF000000u | std::uint32_t(red) << 16 | std::uint32_t(green) << 8 | blue;
        }
    }
    return image;
}
