/*
 * Splits UTF-16 text into runs of a few script numbers, marks break points after white space, and
 * answers script properties and digit substitution. ScriptItemize and ScriptItems_Break each walk
 * the text once, and each character's script depends on the one before it. The property table is
 * built once in game memory, so the pointers handed to the game stay valid for the whole run.
 * Digit substitution always answers English with no substitution.
 */
#include "usp10/scriptItems.h"

#include "common/logging.h"
#include "kernel32/memory/gameBlock.h"

#include <new>

namespace {

constexpr WORD kLanguageEnglish = 0x09;
constexpr WORD kLanguageArabic = 0x01;
constexpr BYTE kArabicCharset = 178;

constexpr SCRIPT_PROPERTIES Properties(WORD language, DWORD flags = 0, BYTE charSet = 0)
{
    // Packs the language into the low bits, ORs in the flags, and shifts the character set into
    // its own field.
    return SCRIPT_PROPERTIES{language | flags | DWORD(charSet) << SCRIPT_PROPERTIES_CHARSET_SHIFT, 0};
}

// One record per script number. The scripts ScriptItemize hands out carry
// what a caller asks of them (digits are numeric, Arabic is complex and
// needs caret information, line ends are control characters); the rest
// are plain.
struct PropertyTable {
    // Records and pointers live in one object, so when it is built inside the game block each
    // pointer aims at a record in that same block.
    SCRIPT_PROPERTIES records[kScriptCount]{};
    const SCRIPT_PROPERTIES* pointers[kScriptCount]{};

    constexpr PropertyTable()
    {
        records[3] = Properties(kLanguageEnglish);
        records[4] = Properties(kLanguageEnglish, SCRIPT_PROPERTIES_NUMERIC);
        records[kScriptDigits] = Properties(kLanguageEnglish, SCRIPT_PROPERTIES_NUMERIC);
        records[kScriptArabic] = Properties(kLanguageArabic, SCRIPT_PROPERTIES_COMPLEX |
                                                                 SCRIPT_PROPERTIES_NEEDS_CARET_INFO,
                                            kArabicCharset);
        records[kScriptCarriageReturn] = Properties(0, SCRIPT_PROPERTIES_CONTROL);
        records[kScriptLineFeed] = Properties(0, SCRIPT_PROPERTIES_CONTROL);
        for (int i = 0; i < kScriptCount; ++i)
            pointers[i] = &records[i];
    }
};

// The table as the game reads it, records and pointers in low memory;
// made once, null when there is no room.
const SCRIPT_PROPERTIES** GameScriptProperties()
{
    // The static is set up once, so a failed first allocation is kept and every later call also
    // answers null.
    static const SCRIPT_PROPERTIES** table = [] {
        void* block = GameMemory_Allocate(1, sizeof(PropertyTable));
        if (!block)
            return static_cast<const SCRIPT_PROPERTIES**>(nullptr);
        // The table is built in place in the block and never freed; only its pointer array is
        // returned.
        return (new (block) PropertyTable)->pointers;
    }();
    return table;
}

// A character's script, given the script of the one before it: a space
// stays with the digits or Arabic text it follows.
WORD ScriptOf(WCHAR c, int previous)
{
    if (c == 0x000A)
        return kScriptLineFeed;
    if (c == 0x000D)
        return kScriptCarriageReturn;
    // Digits are tested before the space rules, so with "12 ab" the space follows a digit and
    // joins the digit run; since previous then holds digits, further spaces stay with it too.
    if (c >= u'0' && c <= u'9')
        return kScriptDigits;
    if (c == u' ' && previous == kScriptDigits)
        return kScriptDigits;
    // A high byte of 0x06 covers U+0600 to U+06FF.
    if ((c >> 8) == 0x06)
        return kScriptArabic;
    if (c == u' ' && previous == kScriptArabic)
        return kScriptArabic;
    // Tab, space after other text and other control characters fall in this range and join Latin
    // runs; character 0 stays neutral.
    if (c >= 0x0001 && c <= 0x024F)
        return kScriptLatin;
    return kScriptNeutral;
}

SCRIPT_ITEM ItemAt(int position, WORD script)
{
    SCRIPT_ITEM item{};
    item.iCharPos = position;
    item.a.bits = script;
    if (script == kScriptArabic)
        item.a.s.bits = 1; // right-to-left embedding level, still drawn left to right
    return item;
}

bool IsWhiteSpace(WCHAR c)
{
    return c == 9 || c == 10 || c == 13 || c == 32;
}

} // namespace

HRESULT WINAPI Qin_ScriptItemize(const WCHAR* chars, int count, int maxItems, const SCRIPT_CONTROL*,
                                 const SCRIPT_STATE*, SCRIPT_ITEM* items, int* itemCount)
{
    // maxItems must be at least 2, leaving room for one run plus the closing item.
    if (!chars || !items || count <= 0 || maxItems < 2) {
        Qin_Log(QIN_LOG_DEBUG, "ScriptItemize: %d characters into %d items refused", count, maxItems);
        return E_INVALIDARG;
    }
    int current = 0;
    items[0] = ItemAt(0, ScriptOf(chars[0], -1));
    int previous = items[0].a.bits;
    for (int i = 1; i < count; ++i) {
        WORD script = ScriptOf(chars[i], previous);
        previous = script;
        // Only the script bits are compared, because Arabic items also carry an embedding level.
        if (script == (items[current].a.bits & SCRIPT_ANALYSIS_SCRIPT_MASK))
            continue;
        // Opening item current+1 needs current+2 <= maxItems; with maxItems 3 the third run fits
        // and a fourth fails.
        if (current + 2 > maxItems)
            return E_OUTOFMEMORY;
        items[++current] = ItemAt(i, script);
    }
    int used = current + 1;
    // The closing item starts at count, so each run's length is the next item's position minus its
    // own. It is written only when there is room and is not counted; "ab 12" gives Latin at 0,
    // Digits at 3, closing at 5, itemCount 2.
    if (used < maxItems)
        items[used] = ItemAt(count, kScriptNeutral);
    if (itemCount)
        *itemCount = used;
    return S_OK;
}

// Every character is a character stop; a character right after white space is also a soft break
// and a word stop, so "a b" marks b. count characters must be readable and writable.
void ScriptItems_Break(const WCHAR* chars, int count, SCRIPT_LOGATTR* attributes)
{
    for (int i = 0; i < count; ++i) {
        BYTE bits = SCRIPT_LOGATTR_CHAR_STOP;
        if (IsWhiteSpace(chars[i]))
            bits |= SCRIPT_LOGATTR_WHITE_SPACE;
        if (i > 0 && IsWhiteSpace(chars[i - 1]))
            bits |= SCRIPT_LOGATTR_SOFT_BREAK | SCRIPT_LOGATTR_WORD_STOP;
        attributes[i].bits = bits;
    }
}

HRESULT WINAPI Qin_ScriptBreak(const WCHAR* chars, int count, const SCRIPT_ANALYSIS*, SCRIPT_LOGATTR* attributes)
{
    // Without an output array nothing is checked or written.
    if (!attributes)
        return S_FALSE;
    if (count <= 0)
        return S_OK;
    if (!chars) {
        Qin_Log(QIN_LOG_WARNING, "ScriptBreak: no text for %d characters", count);
        return E_INVALIDARG;
    }
    ScriptItems_Break(chars, count, attributes);
    return S_OK;
}

HRESULT WINAPI Qin_ScriptGetProperties(const SCRIPT_PROPERTIES*** properties, int* count)
{
    if (!properties && !count)
        return E_INVALIDARG;
    // Either pointer may be null, not both; count is reported even when the table cannot be made.
    if (properties && !(*properties = GameScriptProperties())) {
        Qin_Log(QIN_LOG_ERROR, "ScriptGetProperties: no memory for the table");
        return E_OUTOFMEMORY;
    }
    if (count)
        *count = kScriptCount;
    return S_OK;
}

HRESULT WINAPI Qin_ScriptRecordDigitSubstitution(LCID, SCRIPT_DIGITSUBSTITUTE* substitute)
{
    if (!substitute)
        return E_POINTER;
    substitute->languages = DWORD(kLanguageEnglish) | DWORD(kLanguageEnglish) << 16;
    substitute->substitute = SCRIPT_DIGITSUBSTITUTE_NONE;
    substitute->dwReserved = 0;
    return S_OK;
}

HRESULT WINAPI Qin_ScriptApplyDigitSubstitution(const SCRIPT_DIGITSUBSTITUTE*, SCRIPT_CONTROL* control,
                                                SCRIPT_STATE* state)
{
    if (!control || !state)
        return E_POINTER;
    // Clears the language and contextual-digit bits, then sets English; the substitute record is
    // not read.
    control->bits = (control->bits & ~(SCRIPT_CONTROL_LANGUAGE_MASK | SCRIPT_CONTROL_CONTEXT_DIGITS)) |
                    kLanguageEnglish;
    state->bits &= WORD(~SCRIPT_STATE_DIGIT_SUBSTITUTE);
    return S_OK;
}

HRESULT WINAPI Qin_ScriptJustify(const SCRIPT_VISATTR*, const int*, int, int, int, int*)
{
    // Nothing is written to justified.
    return S_OK;
}
