// The three families font enumeration knows, as Windows describes them at
// its default size: each variant (regular, italic, bold, bold italic) in
// each of its character sets.
#include "gdi32/text/fonts.h"

#include <iterator>

namespace {

struct Variant {
    const char16_t* family;
    // The style ends the full name, except "Regular", which is left out, so Arial Regular is named
    // just "Arial".
    const char16_t* style;
    LONG weight;
    // Either 0 or 255, and copied to both lfItalic and tmItalic. A non-zero value also makes a
    // Times New Roman or Arial row enumerate kItalicSets.
    BYTE italic;
    LONG lfHeight, lfWidth;
    BYTE lfPitchAndFamily;
    LONG height, ascent, descent, internalLeading, externalLeading, averageWidth, maximumWidth;
    BYTE pitchAndFamily;
    UINT cellHeight, averageWidthUnits;
    DWORD flags;
    FONTSIGNATURE signature;
};

// Italic rows of Times New Roman and Arial share kItalic. Upright rows use their family's own
// signature, and both Tahoma rows use kTahoma.
constexpr FONTSIGNATURE kTimesUpright{{0xE0002AFF, 0xC0007841, 0x9, 0}, {0x400001FF, 0xFFFF0000}};
constexpr FONTSIGNATURE kItalic{{0xE0000AFF, 0x7843, 0x1, 0}, {0x400001BF, 0xDFF70000}};
constexpr FONTSIGNATURE kTahoma{{0xE1002EFF, 0xC000605B, 0x29, 0}, {0x200101FF, 0x20280000}};
constexpr FONTSIGNATURE kArialUpright{{0xE0002AFF, 0xC0007843, 0x9, 0}, {0x400001FF, 0xFFFF0000}};

// The ntmFlags of each style, passed on unchanged.
constexpr DWORD kRegular = 0x240040, kItalicFlags = 0x240001, kBold = 0x240020, kBoldItalic = 0x240021;

// Enumeration walks this table in order, so a family's variants reach the callback in row order,
// each across all its character sets. Tahoma has no italic rows.
constexpr Variant kVariants[] = {
    {u"Times New Roman", u"Regular", 400, 0, 35, 13, 18, 35, 28, 7, 3, 1, 13, 81, 0x17, 2268, 821, kRegular,
     kTimesUpright},
    {u"Times New Roman", u"Italic", 400, 255, 35, 13, 18, 35, 28, 7, 3, 1, 13, 58, 0x17, 2268, 823, kItalicFlags,
     kItalic},
    {u"Times New Roman", u"Bold", 700, 0, 35, 14, 18, 35, 28, 7, 3, 1, 13, 81, 0x17, 2268, 874, kBold,
     kTimesUpright},
    {u"Times New Roman", u"Bold Italic", 700, 255, 35, 13, 18, 35, 28, 7, 3, 1, 13, 62, 0x17, 2268, 844,
     kBoldItalic, kItalic},
    {u"Tahoma", u"Regular", 400, 0, 39, 14, 34, 39, 32, 7, 7, 0, 14, 68, 0x27, 2472, 910, kRegular, kTahoma},
    {u"Tahoma", u"Bold", 700, 0, 39, 16, 34, 39, 32, 7, 7, 0, 16, 75, 0x27, 2472, 1036, kBold, kTahoma},
    {u"Arial", u"Regular", 400, 0, 36, 14, 34, 36, 29, 7, 4, 1, 14, 86, 0x27, 2288, 904, kRegular, kArialUpright},
    {u"Arial", u"Italic", 400, 255, 36, 14, 34, 36, 29, 7, 4, 1, 14, 60, 0x27, 2288, 904, kItalicFlags, kItalic},
    {u"Arial", u"Bold", 700, 0, 36, 15, 34, 36, 29, 7, 4, 1, 15, 85, 0x27, 2288, 980, kBold, kArialUpright},
    {u"Arial", u"Bold Italic", 700, 255, 36, 15, 34, 36, 29, 7, 4, 1, 15, 63, 0x27, 2288, 980, kBoldItalic,
     kItalic},
};

struct Script {
    BYTE charSet;
    const char16_t* name;
};

// Upright variants enumerate nine sets, italic ones eight (no Arabic), and Tahoma ten (adding
// Thai). Each entry becomes one callback carrying that charset and script name.
constexpr Script kUprightSets[] = {{0, u"Western"},   {177, u"Hebrew"},         {178, u"Arabic"},
                                   {161, u"Greek"},   {162, u"Turkish"},        {186, u"Baltic"},
                                   {238, u"Central European"}, {204, u"Cyrillic"}, {163, u"Vietnamese"}};
constexpr Script kItalicSets[] = {{0, u"Western"},  {177, u"Hebrew"},   {161, u"Greek"},
                                  {162, u"Turkish"}, {186, u"Baltic"},   {238, u"Central European"},
                                  {204, u"Cyrillic"}, {163, u"Vietnamese"}};
constexpr Script kTahomaSets[] = {{0, u"Western"},   {177, u"Hebrew"},  {178, u"Arabic"},
                                  {161, u"Greek"},   {162, u"Turkish"}, {186, u"Baltic"},
                                  {238, u"Central European"}, {204, u"Cyrillic"}, {222, u"Thai"},
                                  {163, u"Vietnamese"}};

// Exact, case-sensitive match of two terminated strings. "Arial" matches "Arial" but neither
// "arial" nor "Arial Black", whose space meets the other's terminator.
bool SameText(const WCHAR* a, const char16_t* b)
{
    for (; *a && *a == *b; ++a, ++b) {
    }
    return *a == *b;
}

// Copies at most size - 1 units and always terminates, so a longer name is cut. size must be at
// least 1, as every caller's fixed array is.
void Copy(WCHAR* to, std::size_t size, const char16_t* from)
{
    std::size_t i = 0;
    for (; from[i] && i + 1 < size; ++i)
        to[i] = from[i];
    to[i] = 0;
}

// What the callback gets for one variant in one character set: the
// ENUMLOGFONTEXW and NEWTEXTMETRICEXW of a TrueType family.
void Describe(const Variant& v, const Script& script, ENUMLOGFONTEXW* font, NEWTEXTMETRICEXW* metrics)
{
    *font = ENUMLOGFONTEXW{};
    // Every variant gets the same precision and quality values. Only size, weight, italic, charset
    // and pitch come from the tables.
    LOGFONTW& lf = font->elfLogFont;
    lf.lfHeight = v.lfHeight;
    lf.lfWidth = v.lfWidth;
    lf.lfWeight = v.weight;
    lf.lfItalic = v.italic;
    lf.lfCharSet = script.charSet;
    lf.lfOutPrecision = 3;
    lf.lfClipPrecision = 2;
    lf.lfQuality = 1;
    lf.lfPitchAndFamily = v.lfPitchAndFamily;
    Copy(lf.lfFaceName, LF_FACESIZE, v.family);
    // The full name joins family and style, as in "Times New Roman Bold Italic", or is "Tahoma"
    // alone for Regular.
    std::u16string full = v.family;
    if (std::u16string_view(v.style) != u"Regular")
        full += u" " + std::u16string(v.style);
    Copy(font->elfFullName, std::size(font->elfFullName), full.c_str());
    Copy(font->elfStyle, std::size(font->elfStyle), v.style);
    Copy(font->elfScript, std::size(font->elfScript), script.name);

    *metrics = NEWTEXTMETRICEXW{};
    TEXTMETRICW& tm = metrics->ntmTm.tm;
    tm.tmHeight = v.height;
    tm.tmAscent = v.ascent;
    tm.tmDescent = v.descent;
    tm.tmInternalLeading = v.internalLeading;
    tm.tmExternalLeading = v.externalLeading;
    tm.tmAveCharWidth = v.averageWidth;
    tm.tmMaxCharWidth = v.maximumWidth;
    tm.tmWeight = v.weight;
    // The aspect and the first, last, default and break characters are the same for every variant.
    tm.tmDigitizedAspectX = 96;
    tm.tmDigitizedAspectY = 96;
    tm.tmFirstChar = 30;
    tm.tmLastChar = 255;
    tm.tmDefaultChar = 31;
    tm.tmBreakChar = 32;
    tm.tmItalic = v.italic;
    tm.tmPitchAndFamily = v.pitchAndFamily;
    tm.tmCharSet = script.charSet;
    metrics->ntmTm.ntmFlags = v.flags;
    metrics->ntmTm.ntmSizeEM = 2048;
    metrics->ntmTm.ntmCellHeight = v.cellHeight;
    metrics->ntmTm.ntmAvgWidth = v.averageWidthUnits;
    metrics->ntmFontSig = v.signature;
}

} // namespace

int FontEnumeration_Family(const WCHAR* face, FONTENUMPROCW callback, LPARAM lParam, bool* known)
{
    int result = 0;
    *known = false;
    // Each matching row is described once per character set. "Arial" yields 9 + 8 + 9 + 8 = 34
    // callbacks, and "Tahoma" 2 × 10 = 20.
    for (const Variant& variant : kVariants) {
        if (!SameText(face, variant.family))
            continue;
        *known = true;
        // Tahoma's rows take their own list whatever italic says; the other families choose by
        // italic.
        bool tahoma = SameText(face, u"Tahoma");
        const Script* sets = tahoma ? kTahomaSets : variant.italic ? kItalicSets : kUprightSets;
        std::size_t count = tahoma ? std::size(kTahomaSets) : variant.italic ? std::size(kItalicSets)
                                                                             : std::size(kUprightSets);
        for (std::size_t i = 0; i < count; ++i) {
            ENUMLOGFONTEXW font;
            NEWTEXTMETRICEXW metrics;
            Describe(variant, sets[i], &font, &metrics);
            // A zero from the callback stops the whole enumeration and returns 0 at once.
            // Otherwise the result is the last callback's value. A face matching no row returns 0
            // with known left false.
            result = callback(&font.elfLogFont, &metrics.ntmTm.tm, TRUETYPE_FONTTYPE, lParam);
            if (result == 0)
                return 0;
        }
    }
    return result;
}
