// The one locale the runtime offers, English (United Kingdom), and its
// information texts.
#include "common/logging.h"
#include "common/winerror.h"
#include "kernel32/strings/strings.h"
#include "kernel32/threads/threads.h"

#include <cstdio>
#include <cstring>

namespace {

// Pairs an LCTYPE with its text. Locale_GetText returns the first entry whose type matches.
struct LocaleText {
    LCTYPE type;
    const WCHAR* text;
};

// Kept as UTF-16: the W forms hand them out as they are, the A forms in the
// ANSI code page.
constexpr LocaleText kLocaleTexts[] = {
    {LOCALE_ILANGUAGE, u"0809"},
    {LOCALE_SLANGUAGE, u"English (United Kingdom)"},
    {LOCALE_SABBREVLANGNAME, u"ENG"},
    {LOCALE_IDEFAULTCODEPAGE, u"850"},
    {LOCALE_SLIST, u","},
    {LOCALE_SDECIMAL, u"."},
    {LOCALE_STHOUSAND, u","},
    {LOCALE_SGROUPING, u"3;0"},
    {LOCALE_IDIGITS, u"2"},
    {LOCALE_ILZERO, u"1"},
    {LOCALE_SCURRENCY, u"\u00A3"},
    {LOCALE_SMONDECIMALSEP, u"."},
    {LOCALE_SMONTHOUSANDSEP, u","},
    {LOCALE_SMONGROUPING, u"3;0"},
    {LOCALE_ICURRDIGITS, u"2"},
    {LOCALE_ICURRENCY, u"0"},
    {LOCALE_INEGCURR, u"1"},
    {0x1D, u"/"},  // LOCALE_SDATE
    {0x1E, u":"},  // LOCALE_STIME
    {LOCALE_SSHORTDATE, u"dd/MM/yyyy"},
    {LOCALE_SLONGDATE, u"dd MMMM yyyy"},
    {0x22, u"1"},  // LOCALE_ILDATE
    {0x23, u"1"},  // LOCALE_ITIME
    {0x25, u"1"},  // LOCALE_ITLZERO
    {LOCALE_S1159, u"AM"},
    {LOCALE_S2359, u"PM"},
    {LOCALE_SDAYNAME1 + 0, u"Monday"},
    {LOCALE_SDAYNAME1 + 1, u"Tuesday"},
    {LOCALE_SDAYNAME1 + 2, u"Wednesday"},
    {LOCALE_SDAYNAME1 + 3, u"Thursday"},
    {LOCALE_SDAYNAME1 + 4, u"Friday"},
    {LOCALE_SDAYNAME1 + 5, u"Saturday"},
    {LOCALE_SDAYNAME1 + 6, u"Sunday"},
    {LOCALE_SABBREVDAYNAME1 + 0, u"Mon"},
    {LOCALE_SABBREVDAYNAME1 + 1, u"Tue"},
    {LOCALE_SABBREVDAYNAME1 + 2, u"Wed"},
    {LOCALE_SABBREVDAYNAME1 + 3, u"Thu"},
    {LOCALE_SABBREVDAYNAME1 + 4, u"Fri"},
    {LOCALE_SABBREVDAYNAME1 + 5, u"Sat"},
    {LOCALE_SABBREVDAYNAME1 + 6, u"Sun"},
    {LOCALE_SMONTHNAME1 + 0, u"January"},
    {LOCALE_SMONTHNAME1 + 1, u"February"},
    {LOCALE_SMONTHNAME1 + 2, u"March"},
    {LOCALE_SMONTHNAME1 + 3, u"April"},
    {LOCALE_SMONTHNAME1 + 4, u"May"},
    {LOCALE_SMONTHNAME1 + 5, u"June"},
    {LOCALE_SMONTHNAME1 + 6, u"July"},
    {LOCALE_SMONTHNAME1 + 7, u"August"},
    {LOCALE_SMONTHNAME1 + 8, u"September"},
    {LOCALE_SMONTHNAME1 + 9, u"October"},
    {LOCALE_SMONTHNAME1 + 10, u"November"},
    {LOCALE_SMONTHNAME1 + 11, u"December"},
    {LOCALE_SABBREVMONTHNAME1 + 0, u"Jan"},
    {LOCALE_SABBREVMONTHNAME1 + 1, u"Feb"},
    {LOCALE_SABBREVMONTHNAME1 + 2, u"Mar"},
    {LOCALE_SABBREVMONTHNAME1 + 3, u"Apr"},
    {LOCALE_SABBREVMONTHNAME1 + 4, u"May"},
    {LOCALE_SABBREVMONTHNAME1 + 5, u"Jun"},
    {LOCALE_SABBREVMONTHNAME1 + 6, u"Jul"},
    {LOCALE_SABBREVMONTHNAME1 + 7, u"Aug"},
    {LOCALE_SABBREVMONTHNAME1 + 8, u"Sep"},
    {LOCALE_SABBREVMONTHNAME1 + 9, u"Oct"},
    {LOCALE_SABBREVMONTHNAME1 + 10, u"Nov"},
    {LOCALE_SABBREVMONTHNAME1 + 11, u"Dec"},
    {LOCALE_SNEGATIVESIGN, u"-"},
    {0x1001, u"English"},        // LOCALE_SENGLANGUAGE
    {0x1002, u"United Kingdom"}, // LOCALE_SENGCOUNTRY
    {LOCALE_STIMEFORMAT, u"HH:mm:ss"},
    {LOCALE_IDEFAULTANSICODEPAGE, u"1252"},
    {0x1005, u"0"}, // LOCALE_ITIMEMARKPOSN
    {LOCALE_SYEARMONTH, u"MMMM yyyy"},
    {0x1009, u"1"}, // LOCALE_ICALENDARTYPE
    {LOCALE_INEGNUMBER, u"1"},
};

// The values that LOCALE_RETURN_NUMBER requests answer, kept apart from the texts. A type found
// only in kLocaleTexts is refused as a number.
struct LocaleNumber {
    LCTYPE type;
    DWORD value;
};

// Searched linearly by FindNumber, so each type must appear once; only the first match is ever
// found.
constexpr LocaleNumber kLocaleNumbers[] = {
    {LOCALE_IDEFAULTCODEPAGE, 850}, {LOCALE_SLIST, 44},   {LOCALE_IDIGITS, 2},
    {LOCALE_ILZERO, 1},             {LOCALE_ICURRENCY, 0}, {LOCALE_INEGCURR, 1},
    {LOCALE_IDEFAULTANSICODEPAGE, 1252}, {LOCALE_INEGNUMBER, 1},
};

// Flags that change nothing for this locale: its values are the defaults,
// and the A forms always answer in the ANSI code page.
constexpr LCTYPE kIgnoredTypeFlags = LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP | LOCALE_RETURN_GENITIVE_NAMES;

// Returns null for a type with no number.
const LocaleNumber* FindNumber(LCTYPE type)
{
    for (const LocaleNumber& number : kLocaleNumbers)
        if (number.type == type)
            return &number;
    return nullptr;
}

// Names of the LANG_ constants by primary language; values without one are
// null. Shared values are spelled together.
const char* const kLanguageNames[143] = {
    "LANG_NEUTRAL", "LANG_ARABIC", "LANG_BULGARIAN", "LANG_CATALAN", "LANG_CHINESE", "LANG_CZECH",
    "LANG_DANISH", "LANG_GERMAN", "LANG_GREEK", "LANG_ENGLISH", "LANG_SPANISH", "LANG_FINNISH",
    "LANG_FRENCH", "LANG_HEBREW", "LANG_HUNGARIAN", "LANG_ICELANDIC", "LANG_ITALIAN", "LANG_JAPANESE",
    "LANG_KOREAN", "LANG_DUTCH", "LANG_NORWEGIAN", "LANG_POLISH", "LANG_PORTUGUESE", "LANG_ROMANSH",
    "LANG_ROMANIAN", "LANG_RUSSIAN", "LANG_CROATIAN/LANG_SERBIAN/LANG_BOSNIAN", "LANG_SLOVAK",
    "LANG_ALBANIAN", "LANG_SWEDISH", "LANG_THAI", "LANG_TURKISH", "LANG_URDU", "LANG_INDONESIAN",
    "LANG_UKRAINIAN", "LANG_BELARUSIAN", "LANG_SLOVENIAN", "LANG_ESTONIAN", "LANG_LATVIAN",
    "LANG_LITHUANIAN", "LANG_TAJIK", "LANG_PERSIAN/LANG_FARSI", "LANG_VIETNAMESE", "LANG_ARMENIAN",
    "LANG_AZERI", "LANG_BASQUE", "LANG_LOWER/UPPER_SORBIAN", "LANG_MACEDONIAN", nullptr, nullptr,
    "LANG_TSWANA", nullptr, "LANG_XHOSA", "LANG_ZULU", "LANG_AFRIKAANS", "LANG_GEORGIAN", "LANG_FAEROESE",
    "LANG_HINDI", "LANG_MALTESE", "LANG_SAMI", "LANG_IRISH", nullptr, "LANG_MALAY", "LANG_KAZAK",
    "LANG_KYRGYZ", "LANG_SWAHILI", "LANG_TURKMEN", "LANG_UZBEK", "LANG_TATAR", "LANG_BENGALI",
    "LANG_PUNJABI", "LANG_GUJARATI", "LANG_ORIYA", "LANG_TAMIL", "LANG_TELUGU", "LANG_KANNADA",
    "LANG_MALAYALAM", "LANG_ASSAMESE", "LANG_MARATHI", "LANG_SANSKRIT", "LANG_MONGOLIAN", "LANG_TIBETAN",
    "LANG_WELSH", "LANG_KHMER", "LANG_LAO", nullptr, "LANG_GALICIAN", "LANG_KONKANI", "LANG_MANIPURI",
    "LANG_SINDHI", "LANG_SYRIAC", "LANG_SINHALESE", "LANG_CHEROKEE", "LANG_INUKTITUT", "LANG_AMHARIC",
    "LANG_TAMAZIGHT", "LANG_KASHMIRI", "LANG_NEPALI", "LANG_FRISIAN", "LANG_PASHTO", "LANG_FILIPINO",
    "LANG_DIVEHI", nullptr, "LANG_FULAH", "LANG_HAUSA", nullptr, "LANG_YORUBA", "LANG_QUECHUA",
    "LANG_SOTHO", "LANG_BASHKIR", "LANG_LUXEMBOURGISH", "LANG_GREENLANDIC", "LANG_IGBO", nullptr, nullptr,
    "LANG_TIGRIGNA", nullptr, "LANG_HAWAIIAN", nullptr, nullptr, "LANG_YI", nullptr, "LANG_MAPUDUNGUN",
    nullptr, "LANG_MOHAWK", nullptr, "LANG_BRETON", "LANG_INVARIANT", "LANG_UIGHUR", "LANG_MAORI",
    "LANG_OCCITAN", "LANG_CORSICAN", "LANG_ALSATIAN", "LANG_YAKUT", "LANG_KICHE", "LANG_KINYARWANDA",
    "LANG_WOLOF", nullptr, nullptr, nullptr, "LANG_DARI", nullptr, nullptr,
};

// Checks an LCID for GetLocaleInfo, logging one it cannot answer.
bool AcceptLocale(LCID lcid)
{
    // Accepts the same LCIDs as the formatters, through Locale_IsServed.
    if (Locale_IsServed(lcid))
        return true;
    Qin_Log(QIN_LOG_DEBUG, "GetLocaleInfo asking for %s, failing.", Qin_Int_GetLCIDString(lcid).c_str());
    Qin_SetLastError(ERROR_INVALID_PARAMETER);
    return false;
}

// The number of a LOCALE_RETURN_NUMBER request, or null (logged, last error
// set) when the locale has none.
const LocaleNumber* NumberForRequest(LCTYPE type)
{
    // The type arrives with LOCALE_RETURN_NUMBER and the ignored flags already removed.
    const LocaleNumber* number = FindNumber(type);
    if (!number) {
        Qin_Log(QIN_LOG_WARNING, "GetLocaleInfoA - unhandled LCType = %u for number return. Add handling.", type);
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
    }
    return number;
}

const WCHAR* TextForRequest(LCTYPE type)
{
    // Locale_GetText strips the flags itself, so the type may still carry them.
    const WCHAR* text = Locale_GetText(type);
    if (!text) {
        Qin_Log(QIN_LOG_WARNING, "GetLocaleInfoA - unhandled LCType = %u for text return . Add handling.", type);
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
    }
    return text;
}

// Copies `count` elements with their terminator when `size` holds them.
template <typename Char>
int CopyLocaleAnswer(const Char* answer, int count, Char* buffer, int size)
{
    // Size 0 asks for the count: the characters with their terminator, or the Chars that make up a
    // number.
    if (size == 0)
        return count;
    // Nothing is written when the buffer is short or null. A null buffer with a positive size
    // reports ERROR_INSUFFICIENT_BUFFER, not ERROR_INVALID_PARAMETER.
    if (!buffer || size < count) {
        Qin_SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // For texts, `count` already includes the terminator.
    std::memcpy(buffer, answer, count * sizeof(Char));
    return count;
}

// GetLocaleInfoA (Char = char, texts in the ANSI code page) and
// GetLocaleInfoW (Char = WCHAR). Sizes count Chars; a number takes 4 bytes.
template <typename Char>
int GetLocaleInfoAs(LCID lcid, LCTYPE type, Char* buffer, int size)
{
    // Only a negative size is refused here; a null buffer is left to CopyLocaleAnswer.
    if (size < 0) {
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The locale is checked before the type, so an unserved LCID fails even for a known type.
    if (!AcceptLocale(lcid))
        return 0;
    // Removing the ignored flags first means LOCALE_NOUSEROVERRIDE combined with any type answers
    // as the bare type.
    const LCTYPE request = type & ~kIgnoredTypeFlags;
    // A number request answers with the DWORD's raw bytes. sizeof(DWORD) / sizeof(Char) is 4 chars
    // for the A form and 2 WCHARs for the W form.
    if (request & LOCALE_RETURN_NUMBER) {
        const LocaleNumber* number = NumberForRequest(request & ~LOCALE_RETURN_NUMBER);
        if (!number)
            return 0;
        return CopyLocaleAnswer(reinterpret_cast<const Char*>(&number->value), sizeof(DWORD) / sizeof(Char),
                                buffer, size);
    }
    // A plain request answers with text, even for types that also have a number.
    const WCHAR* text = TextForRequest(request);
    if (!text)
        return 0;
    std::basic_string<Char> answer;
    // The A form converts from UTF-16 to the ANSI code page, so its count is in bytes of the
    // converted text.
    if constexpr (sizeof(Char) == 1)
        answer = CodePage_WideToAnsi(text);
    else
        answer = text;
    // The count includes the terminator, so LOCALE_SABBREVLANGNAME answers 4.
    return CopyLocaleAnswer(answer.c_str(), static_cast<int>(answer.size()) + 1, buffer, size);
}

} // namespace

bool Locale_IsServed(LCID lcid)
{
    // The three aliases stand for the emulated locale. Every other LCID, LOCALE_INVARIANT
    // included, is not served.
    return lcid == LOCALE_NEUTRAL || lcid == LOCALE_USER_DEFAULT || lcid == LOCALE_SYSTEM_DEFAULT ||
           lcid == kEmulatedLCID;
}

const WCHAR* Locale_GetText(LCTYPE type)
{
    // Ignored flags and LOCALE_RETURN_NUMBER are removed, so any form of a request finds the same
    // text.
    type &= ~(kIgnoredTypeFlags | LOCALE_RETURN_NUMBER);
    for (const LocaleText& entry : kLocaleTexts)
        if (entry.type == type)
            return entry.text;
    return nullptr;
}

std::string Qin_Int_GetLCIDString(LCID lcid)
{
    // Special LCIDs print by name; any other is split into language, sublanguage and sort.
    switch (lcid) {
    case LOCALE_NEUTRAL: return "LOCALE_NEUTRAL";
    case LOCALE_INVARIANT: return "LOCALE_INVARIANT";
    case LOCALE_USER_DEFAULT: return "LOCALE_USER_DEFAULT";
    case LOCALE_SYSTEM_DEFAULT: return "LOCALE_SYSTEM_DEFAULT";
    case LOCALE_CUSTOM_DEFAULT: return "LOCALE_CUSTOM_DEFAULT";
    case LOCALE_CUSTOM_UNSPECIFIED: return "LOCALE_CUSTOM_UNSPECIFIED";
    case LOCALE_CUSTOM_UI_DEFAULT: return "LOCALE_CUSTOM_UI_DEFAULT";
    default: break;
    }
    const unsigned language = lcid & 0x3FF;
    char unknown[32];
    // A language beyond the table, or with a null entry, prints in hex: language 200 gives
    // "(unknown - 0xc8)".
    const char* name = language < std::size(kLanguageNames) ? kLanguageNames[language] : nullptr;
    if (!name) {
        std::snprintf(unknown, sizeof(unknown), "(unknown - 0x%x)", language);
        name = unknown;
    }
    char text[128];
    // The sublanguage is bits 10 to 15 and the sort bits 16 to 19, as in Qin_IsValidLocale.
    std::snprintf(text, sizeof(text), "LCID[Language = %s, sublanguage = %u, sort = %u]", name,
                  (lcid >> 10) & 0x3F, (lcid >> 16) & 0xF);
    return text;
}

int WINAPI Qin_GetLocaleInfoA(LCID lcid, LCTYPE type, LPSTR buffer, int size)
{
    // Both forms share GetLocaleInfoAs and differ only in the Char type.
    return GetLocaleInfoAs(lcid, type, buffer, size);
}

int WINAPI Qin_GetLocaleInfoW(LCID lcid, LCTYPE type, LPWSTR buffer, int size)
{
    return GetLocaleInfoAs(lcid, type, buffer, size);
}

BOOL WINAPI Qin_SetThreadLocale(LCID)
{
    // Accepts any LCID without storing it. The formatters read the same locale table whatever LCID
    // they are given.
    return TRUE_;
}

LCID WINAPI Qin_ConvertDefaultLocale(LCID lcid)
{
    // Only the three aliases map to the emulated locale. Any other LCID comes back unchanged,
    // served or not.
    if (lcid == LOCALE_NEUTRAL || lcid == LOCALE_USER_DEFAULT || lcid == LOCALE_SYSTEM_DEFAULT)
        return kEmulatedLCID;
    return lcid;
}
