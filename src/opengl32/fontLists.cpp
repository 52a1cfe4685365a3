// wglUseFontBitmapsA: one display list per character, each drawing the
// glyph of the DC's font with glBitmap at the raster position and moving it
// on by the glyph's advance, as text drawn with glCallLists expects.
#include "common/fail.h"
#include "common/runtimeAllocation.h"
#include "common/wintext.h"
#include "gdi32/text/textMetrics.h"
#include "kernel32/strings/localeTypes.h"
#include "kernel32/strings/strings.h"
#include "opengl32/glContexts.h"
#include "opengl32/wgl.h"

#include <vector>

namespace {

constexpr std::uint32_t GL_COMPILE = 0x1300;
constexpr std::uint32_t GL_UNPACK_ALIGNMENT = 0x0CF5;
constexpr std::uint32_t GL_UNPACK_ROW_LENGTH = 0x0CF2;
constexpr std::uint32_t GL_UNPACK_SKIP_ROWS = 0x0CF3;
constexpr std::uint32_t GL_UNPACK_SKIP_PIXELS = 0x0CF4;
constexpr std::uint32_t GL_UNPACK_LSB_FIRST = 0x0CF1;
constexpr std::uint32_t GL_UNPACK_SWAP_BYTES = 0x0CF0;
constexpr std::uint32_t GL_CLIENT_PIXEL_STORE_BIT = 0x1;
// GGO_GRAY8_BITMAP's levels run 0 to 64: half covered or more is ink.
constexpr BYTE kInkFrom = 32;

using NewList = void (*)(std::uint32_t, std::uint32_t);
using EndList = void (*)();
using Bitmap = void (*)(std::int32_t, std::int32_t, float, float, float, float, const void*);
using PixelStorei = void (*)(std::uint32_t, std::int32_t);
using PushClientAttrib = void (*)(std::uint32_t);
using PopClientAttrib = void (*)();

// A glyph as glBitmap takes it: bottom row first, each row 4-byte aligned,
// the leftmost pixel in the high bit.
struct GlyphBits {
    GLYPHMETRICS metrics{};
    std::vector<BYTE> rows;
};

bool LoadGlyph(HDC hdc, WCHAR character, GlyphBits* glyph)
{
    DWORD size = Qin_GetGlyphOutlineW(hdc, character, GGO_GRAY8_BITMAP, &glyph->metrics, 0, nullptr, nullptr);
    if (size == GDI_ERROR)
        return false;
    const GLYPHMETRICS& m = glyph->metrics;
    if (size == 0 || m.gmBlackBoxX == 0 || m.gmBlackBoxY == 0) {
        glyph->metrics.gmBlackBoxX = glyph->metrics.gmBlackBoxY = 0;
        return true;
    }
    std::vector<BYTE> coverage(size);
    if (Qin_GetGlyphOutlineW(hdc, character, GGO_GRAY8_BITMAP, &glyph->metrics, size, coverage.data(), nullptr) ==
        GDI_ERROR)
        return false;
    UINT width = m.gmBlackBoxX, height = m.gmBlackBoxY;
    UINT grayPitch = (width + 3) & ~3u;
    UINT bitPitch = ((width + 7) / 8 + 3) & ~3u;
    glyph->rows.assign(size_t(bitPitch) * height, 0);
    for (UINT y = 0; y < height; ++y) {
        const BYTE* from = &coverage[size_t(y) * grayPitch];
        BYTE* to = &glyph->rows[size_t(height - 1 - y) * bitPitch];
        for (UINT x = 0; x < width; ++x)
            if (from[x] >= kInkFrom)
                to[x / 8] |= BYTE(0x80 >> (x % 8));
    }
    return true;
}

} // namespace

BOOL WINAPI Qin_wglUseFontBitmapsA(HDC hdc, DWORD first, DWORD count, DWORD listBase)
{
    OpenGLContext* context = tCurrentOpenGLContext;
    if (!context)
        return Qin_Fail(FALSE_, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "wglUseFontBitmapsA(%p): no current context",
                        hdc);
    if (first > 0xFF || count > 0x100 - first)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "wglUseFontBitmapsA(%p, %u, %u): beyond the code page's 256 characters", hdc, first, count);
    // Every glyph is loaded before the first list is made, so that a
    // failure makes none. A large font's glyphs, as many as the game asks
    // for, may be more than the runtime's heap holds.
    std::vector<GlyphBits> glyphs;
    DWORD missing = count;
    if (!RuntimeAllocation_Try([&] {
            glyphs.resize(count);
            for (DWORD i = 0; i < count && missing == count; ++i) {
                char byte = char(first + i);
                WCHAR character = 0;
                if (Qin_MultiByteToWideChar(CP_ACP, 0, &byte, 1, &character, 1) != 1 ||
                    !LoadGlyph(hdc, character, &glyphs[i]))
                    missing = i;
            }
        }))
        return Qin_Fail(FALSE_, ERROR_NOT_ENOUGH_MEMORY, QIN_LOG_ERROR,
                        "wglUseFontBitmapsA(%p, %u, %u): no memory for the glyphs of the DC's font", hdc, first, count);
    if (missing != count)
        return Qin_Fail(FALSE_, ERROR_INVALID_HANDLE, QIN_LOG_WARNING,
                        "wglUseFontBitmapsA(%p): no glyph of character %u from the DC's font", hdc, first + missing);
    // The game's pixel-store settings stay as they were.
    context->Host<PushClientAttrib>(kGL_glPushClientAttrib)(GL_CLIENT_PIXEL_STORE_BIT);
    auto store = context->Host<PixelStorei>(kGL_glPixelStorei);
    store(GL_UNPACK_ALIGNMENT, 4);
    store(GL_UNPACK_ROW_LENGTH, 0);
    store(GL_UNPACK_SKIP_ROWS, 0);
    store(GL_UNPACK_SKIP_PIXELS, 0);
    store(GL_UNPACK_LSB_FIRST, 0);
    store(GL_UNPACK_SWAP_BYTES, 0);
    for (DWORD i = 0; i < count; ++i) {
        const GLYPHMETRICS& m = glyphs[i].metrics;
        int height = int(m.gmBlackBoxY);
        context->Host<NewList>(kGL_glNewList)(listBase + i, GL_COMPILE);
        context->Host<Bitmap>(kGL_glBitmap)(int(m.gmBlackBoxX), height, float(-m.gmptGlyphOrigin.x),
                                            float(height - m.gmptGlyphOrigin.y), float(m.gmCellIncX),
                                            float(m.gmCellIncY), glyphs[i].rows.empty() ? nullptr : glyphs[i].rows.data());
        context->Host<EndList>(kGL_glEndList)();
    }
    context->Host<PopClientAttrib>(kGL_glPopClientAttrib)();
    return TRUE_;
}
