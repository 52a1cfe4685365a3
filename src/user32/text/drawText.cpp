/*
 * Lays out and draws UTF-16 text inside a rectangle; the DrawText and A forms all end in
 * `Qin_DrawTextExW`. It refuses some format bits and mis-sized parameters, reads the font metrics,
 * and splits the text into `Line`s: one line, one per newline, or word-wrapped by `BreakWords`. A
 * `Measurer` caches each character's ABC width and gives tabs a fixed width. With DT_CALCRECT the
 * rectangle is sized to the lines and nothing is drawn; otherwise each line goes to
 * `Qin_ExtTextOutW`, split at tabs when they are expanded. `TabParameters` moves the DrawText tab
 * length out of the format word into `DRAWTEXTPARAMS`.
 */
#include "user32/text/drawText.h"

#include "common/logging.h"
#include "gdi32/text/textDrawing.h"
#include "gdi32/text/textMetrics.h"
#include "kernel32/strings/strings.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// At most this many lines are laid out; text beyond them is not drawn.
constexpr std::size_t kMaxLines = 99;
// Any of these bits makes `DrawTextExW` log and return 0 before measuring anything.
constexpr UINT kRefusedFormats = DT_EDITCONTROL | DT_PATH_ELLIPSIS | DT_END_ELLIPSIS | DT_MODIFYSTRING |
                                 DT_RTLREADING | DT_WORD_ELLIPSIS | DT_HIDEPREFIX | DT_PREFIXONLY;
constexpr WCHAR kTab = 9;
constexpr WCHAR kNewline = 10;

// `start` and `count` index the UTF-16 text, in units; the newline that ends a paragraph is in no
// line. `width` is in the DC's logical units.
struct Line {
    int start;
    int count;
    LONG width;
};

// Words are separated by what the C library calls white space.
bool IsSpace(WCHAR c)
{
    // 9 to 13 are tab, line feed, vertical tab, form feed and carriage return, so word wrapping
    // may break at a tab or drop a CR before a newline.
    return c == ' ' || (c >= 9 && c <= 13);
}

// Lives for one `DrawTextExW` call and caches widths for its DC.
class Measurer {
public:
    Measurer(HDC hdc, LONG tabWidth, bool expandTabs) : mHdc(hdc), mTabWidth(tabWidth), mExpandTabs(expandTabs) {}

    // A character's A + B + C; false when the font cannot tell.
    bool Width(WCHAR c, LONG* width)
    {
        // Without DT_EXPANDTABS a tab is measured like any other character.
        if (c == kTab && mExpandTabs) {
            *width = mTabWidth;
            return true;
        }
        auto known = mWidths.find(c);
        if (known != mWidths.end()) {
            *width = known->second;
            return true;
        }
        // `abcA` and `abcC` may be negative overhangs, and `abcB` is unsigned, hence the cast: A =
        // -1, B = 8, C = 1 gives 8.
        ABC abc;
        if (!Qin_GetCharABCWidthsW(mHdc, c, c, &abc))
            return false;
        *width = abc.abcA + LONG(abc.abcB) + abc.abcC;
        // Only successful lookups are cached; a failed one is asked again next time.
        mWidths.emplace(c, *width);
        return true;
    }

    // Stops at the first unmeasurable character and leaves `*width` untouched on failure; a count
    // of 0 gives 0.
    bool Span(const WCHAR* text, int count, LONG* width)
    {
        LONG total = 0;
        for (int i = 0; i < count; ++i) {
            LONG one;
            if (!Width(text[i], &one))
                return false;
            total += one;
        }
        *width = total;
        return true;
    }

private:
    HDC mHdc;
    LONG mTabWidth;
    bool mExpandTabs;
    std::unordered_map<WCHAR, LONG> mWidths;
};

// Breaks one paragraph (text without newlines) into lines no wider than
// maxWidth, at the white space before a word that would not fit. A word
// wider than maxWidth keeps a line of its own.
bool BreakWords(Measurer& measure, const WCHAR* text, int start, int end, LONG maxWidth, std::vector<Line>* lines)
{
    // Each pass reads one run of white space and then one word; the run's width joins the line
    // only together with the word after it.
    int lineStart = start;
    LONG lineWidth = 0;
    int lineEnd = start; // after the last word placed on the line
    int at = start;
    while (at < end) {
        int spaceStart = at;
        while (at < end && IsSpace(text[at]))
            ++at;
        int wordStart = at;
        while (at < end && !IsSpace(text[at]))
            ++at;
        LONG spaces, word;
        if (!measure.Span(text + spaceStart, wordStart - spaceStart, &spaces) ||
            !measure.Span(text + wordStart, at - wordStart, &word))
            return false;
        // No word follows, so the paragraph ends in white space or is empty. An empty paragraph
        // never enters the loop and still pushes a zero-width line.
        if (wordStart == at) {
            // White space that ends the paragraph stays on its line when it fits.
            if (lineWidth + spaces <= maxWidth) {
                lineWidth += spaces;
                lineEnd = at;
            }
            break;
        }
        // The `lineEnd > lineStart` test places the line's first word even when it is wider than
        // `maxWidth`. A new line starts at the word, dropping the white space before it. With a
        // space 5 wide, words 20 wide and `maxWidth` 40: 20 + 5 + 20 = 45 > 40, so "aa" closes a
        // line of width 20.
        if (lineEnd > lineStart && lineWidth + spaces + word > maxWidth) {
            lines->push_back(Line{lineStart, lineEnd - lineStart, lineWidth});
            lineStart = wordStart;
            lineWidth = word;
        } else {
            lineWidth += spaces + word;
        }
        lineEnd = at;
    }
    lines->push_back(Line{lineStart, lineEnd - lineStart, lineWidth});
    return true;
}

// White space is skipped and only words are measured; a word-less tail counts 0.
bool WidestWord(Measurer& measure, const WCHAR* text, int length, LONG* widest)
{
    *widest = 0;
    for (int at = 0; at < length;) {
        while (at < length && IsSpace(text[at]))
            ++at;
        int wordStart = at;
        while (at < length && !IsSpace(text[at]))
            ++at;
        LONG width;
        if (!measure.Span(text + wordStart, at - wordStart, &width))
            return false;
        *widest = std::max(*widest, width);
    }
    return true;
}

} // namespace

int WINAPI Qin_DrawTextExW(HDC hdc, LPWSTR text, int length, RECT* rect, UINT format, DRAWTEXTPARAMS* params)
{
    // A wrong `cbSize` is refused before anything is read from or written to `params`.
    if (params && params->cbSize != sizeof(DRAWTEXTPARAMS)) {
        Qin_Log(QIN_LOG_WARNING, "DrawTextExW: DRAWTEXTPARAMS of %u bytes refused", params->cbSize);
        return 0;
    }
    if (format & kRefusedFormats) {
        Qin_Log(QIN_LOG_WARNING, "DrawTextExW: format 0x%x asks for ellipses, edit-control or prefix handling",
                format);
        return 0;
    }
    if (!(format & DT_NOPREFIX))
        Qin_Log(QIN_LOG_WARNING, "DrawTextW without NOPREFIX flag unhandled - if & shows up in text, it won't be "
                                 "omitted and next char correctly underscored!");
    if (!text || !rect) {
        Qin_Log(QIN_LOG_WARNING, "DrawTextExW without %s", text ? "a rectangle" : "text");
        return 0;
    }
    TEXTMETRICW metrics;
    if (!Qin_GetTextMetricsW(hdc, &metrics)) {
        Qin_Log(QIN_LOG_WARNING, "DrawTextExW: the DC's font has no metrics");
        return 0;
    }
    // A negative length means the text is NUL-terminated.
    if (length < 0)
        length = int(Qin_wcslen(text));
    LONG lineHeight = metrics.tmHeight + ((format & DT_EXTERNALLEADING) ? metrics.tmExternalLeading : 0);
    // Empty text returns one line height even when nothing is drawn. With DT_CALCRECT the width
    // becomes 0, and the height becomes one line only for DT_SINGLELINE.
    if (length == 0) {
        if (format & DT_CALCRECT) {
            rect->right = rect->left;
            rect->bottom = rect->top + ((format & DT_SINGLELINE) ? lineHeight : 0);
        }
        return lineHeight;
    }
    LONG leftMargin = 0, rightMargin = 0;
    if (params) {
        leftMargin = params->iLeftMargin;
        rightMargin = params->iRightMargin;
        // Reset so an early failure below leaves 0 units reported as drawn.
        params->uiLengthDrawn = 0;
    }
    bool expandTabs = (format & DT_EXPANDTABS) != 0;
    // The tab length comes from `params` only with DT_TABSTOP, otherwise 8 cells; 8 cells at a
    // `tmAveCharWidth` of 7 make tabs 56 wide. DT_TABSTOP with a length of 0 makes tabs
    // zero-width.
    LONG tabCells = (format & DT_TABSTOP) && params ? params->iTabLength : 8;
    Measurer measure(hdc, tabCells * metrics.tmAveCharWidth, expandTabs);

    std::vector<Line> lines;
    // Newlines are not split here; they are measured and drawn like other characters.
    if (format & DT_SINGLELINE) {
        LONG width;
        if (!measure.Span(text, length, &width))
            return 0;
        lines.push_back(Line{0, length, width});
    } else {
        // Widens the rectangle so the widest word fits before breaking: left 0, right 30 and a
        // widest word of 45 give right 45.
        if ((format & DT_CALCRECT) && (format & DT_WORDBREAK)) {
            LONG widest;
            if (!WidestWord(measure, text, length, &widest))
                return 0;
            if (widest + leftMargin + rightMargin > rect->right - rect->left)
                rect->right = rect->left + widest + leftMargin + rightMargin;
        }
        LONG maxWidth = rect->right - rect->left - leftMargin - rightMargin;
        for (int start = 0; start <= length && lines.size() < kMaxLines;) {
            int end = start;
            while (end < length && text[end] != kNewline)
                ++end;
            bool ok = true;
            if (format & DT_WORDBREAK) {
                ok = BreakWords(measure, text, start, end, maxWidth, &lines);
            } else {
                LONG width = 0;
                ok = measure.Span(text + start, end - start, &width);
                lines.push_back(Line{start, end - start, width});
            }
            if (!ok)
                return 0;
            if (end >= length)
                break;
            start = end + 1;
        }
        if (lines.size() > kMaxLines)
            lines.resize(kMaxLines);
    }
    // Both edges are set from the laid-out lines, so `rect->right` may shrink as well as grow. The
    // returned value is the new height.
    if (format & DT_CALCRECT) {
        LONG widest = 0;
        for (const Line& line : lines)
            widest = std::max(widest, line.width);
        rect->right = rect->left + widest + (params ? leftMargin + rightMargin : 0);
        rect->bottom = rect->top + LONG((format & DT_SINGLELINE) ? 1 : lines.size()) * lineHeight;
        return rect->bottom - rect->top;
    }

    UINT options = 0;
    // The whole rectangle becomes `ExtTextOut`'s clip rectangle.
    if (!(format & DT_NOCLIP)) {
        Qin_Log(QIN_LOG_WARNING, "Drawing clipped texts not supported in DrawTextW! Add it.");
        options = ETO_CLIPPED;
    }
    LONG bottom = rect->top;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        LONG x = rect->left + leftMargin;
        if (format & DT_CENTER)
            x = (rect->left + rect->right - line.width) / 2;
        else if (format & DT_RIGHT)
            x = rect->right - rightMargin - line.width;
        LONG y = rect->top + LONG(i) * lineHeight;
        if (format & DT_SINGLELINE) {
            // Only single-line text is placed vertically: top 0, bottom 50 and a line height of 16
            // put it at y 17.
            if (format & DT_VCENTER)
                y = (rect->top + rect->bottom - lineHeight) / 2;
            else if (format & DT_BOTTOM)
                y = rect->bottom - lineHeight;
        }
        const WCHAR* chars = text + line.start;
        bool drawn = true;
        // Text runs between tabs are drawn one by one. Each tab adds its fixed width to the offset
        // rather than moving to the next tab stop: "ab\tc" with 7-wide letters and a 56-wide tab
        // puts "c" at x + 70.
        if (expandTabs && std::find(chars, chars + line.count, kTab) != chars + line.count) {
            LONG offset = 0;
            for (int run = 0; run <= line.count;) {
                int runEnd = run;
                while (runEnd < line.count && chars[runEnd] != kTab)
                    ++runEnd;
                LONG width = 0;
                // Its result is ignored; a run that cannot be measured adds 0 to the offset.
                measure.Span(chars + run, runEnd - run, &width);
                // Empty runs, as between two adjacent tabs, are skipped. The call is written first
                // so it runs even after an earlier run failed.
                if (runEnd > run)
                    drawn = Qin_ExtTextOutW(hdc, x + offset, y, options, rect, chars + run, UINT(runEnd - run),
                                            nullptr) &&
                            drawn;
                offset += width;
                if (runEnd >= line.count)
                    break;
                LONG tab = 0;
                measure.Width(kTab, &tab);
                offset += tab;
                run = runEnd + 1;
            }
        } else if (line.count > 0) {
            drawn = Qin_ExtTextOutW(hdc, x, y, options, rect, chars, UINT(line.count), nullptr);
        }
        if (!drawn)
            Qin_Log(QIN_LOG_WARNING, "Rendering part of text drawn with DrawTextW through ExtTextOut failed!");
        bottom = y + lineHeight;
        // Reports the end of the last line handed to `ExtTextOut`, as an index into the text
        // excluding that line's newline, whether or not drawing it succeeded.
        if (params)
            params->uiLengthDrawn = UINT(line.start + line.count);
    }
    // Measures from the top to the last line's bottom, so the vertically centred example above
    // returns 17 + 16 = 33.
    return bottom - rect->top;
}

namespace {

// DrawText's parameters: with DT_TABSTOP, the tab length rides in bits 8 to
// 15 of the format, which are then no format bits.
DRAWTEXTPARAMS TabParameters(UINT* format)
{
    // `cbSize` is filled in so `DrawTextExW`'s size check passes; the margins stay 0.
    DRAWTEXTPARAMS params{sizeof(DRAWTEXTPARAMS), 0, 0, 0, 0};
    if (*format & DT_TABSTOP) {
        // A format of 0x0480 carries DT_TABSTOP (0x80) and a tab length of 4, and is left as
        // 0x0080.
        params.iTabLength = int(*format >> 8 & 0xFF);
        *format &= ~0xFF00u;
    }
    return params;
}

} // namespace

int WINAPI Qin_DrawTextW(HDC hdc, LPCWSTR text, int length, RECT* rect, UINT format)
{
    DRAWTEXTPARAMS params = TabParameters(&format);
    // The cast does not lead to writes, since DT_MODIFYSTRING is among the refused formats.
    return Qin_DrawTextExW(hdc, const_cast<LPWSTR>(text), length, rect, format, &params);
}

int WINAPI Qin_DrawTextExA(HDC hdc, LPSTR text, int length, RECT* rect, UINT format, DRAWTEXTPARAMS* params)
{
    // Forwarded so the W form logs the missing text and returns 0.
    if (!text)
        return Qin_DrawTextExW(hdc, nullptr, length, rect, format, params);
    std::size_t bytes = length < 0 ? std::strlen(text) : std::size_t(length);
    // The converted length is in UTF-16 units, so `uiLengthDrawn` counts wide units, not the
    // caller's bytes.
    std::u16string wide = CodePage_ToWide(CodePage_Ansi(), std::string_view(text, bytes));
    return Qin_DrawTextExW(hdc, wide.data(), int(wide.size()), rect, format, params);
}

int WINAPI Qin_DrawTextA(HDC hdc, LPCSTR text, int length, RECT* rect, UINT format)
{
    // Because parameters are always passed, DT_TABSTOP's length is honoured and `uiLengthDrawn` is
    // written into this local copy.
    DRAWTEXTPARAMS params = TabParameters(&format);
    return Qin_DrawTextExA(hdc, const_cast<LPSTR>(text), length, rect, format, &params);
}
