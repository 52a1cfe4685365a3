/* wsprintf: the conversion language as a table, both widths of text, the
   1024-character limit and the conversions it does not know. */
#include "qintest.h"

typedef struct {
    const char *name;
    const char *format;
    DWORD arguments[4];
    const char *expected;
} NarrowCase;

static const char kAbc[] = "abc";
static const char kXyz[] = "xyz";
/* Wide text whose third character lies above the byte range, so it shows whether a conversion
   keeps the whole wide character or only part of it. */
static const WCHAR kWideHi[] = {'h', 'i', 0x263A, 0};

static void NarrowTable(void)
{
    /* Some rows show that a conversion wsprintf does not know is printed as text and takes no
       argument: "%*d|%d" with 5 gives "*d|5", because the star is printed and the second %d gets
       the first argument. */
    const NarrowCase cases[] = {
        {"flags-width-hex-pointer", "%05d|%-4d|%x|%#X|%p", {42, (DWORD)-7, 255, 255}, NULL},
        {"precision-cuts-a-string", "%.2s", {(DWORD)kAbc}, "ab"},
        {"null-string", "%s", {0}, "(null)"},
        {"width-and-precision-of-a-string", "%5.1s", {(DWORD)kXyz}, "    x"},
        {"prefix-outside-zero-padding", "%#06x", {255}, "0x0000ff"},
        {"left-alignment-wins-over-zeros", "%-05d|", {3}, "3    |"},
        {"unsigned-and-signed", "%u %i %d", {0xFFFFFFFF, (DWORD)-1, 0x80000000}, "4294967295 -1 -2147483648"},
        {"zero-padded-negative", "%05d", {(DWORD)-7}, "-0007"},
        {"percent-sign", "100%%", {0}, "100%"},
        {"wide-string-in-narrow", "%S|%ls|%ws", {(DWORD)L"ab", (DWORD)L"cd", (DWORD)L"ef"}, "ab|cd|ef"},
        {"narrow-string-with-h", "%hS", {(DWORD)kAbc}, "abc"},
        {"wide-character-low-byte", "%lc%C", {0x263A, 0x41}, ":A"},
        {"star-width-is-text", "%*d|%d", {5}, "*d|5"},
        {"64-bit-size-is-text", "%I64d", {5}, "I64d"},
        {"unknown-conversion-keeps-its-padding", "%5y", {0}, "     y"},
        {"precision-of-a-number", "%.4d|%8.3x", {5, 0xab}, "0005|     0ab"},
    };
    for (unsigned i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        char buffer[1100];
        const NarrowCase *c = &cases[i];
        /* The fifth argument, 0x1234, is read only by the first row: it has five conversions, so
           %p prints 00001234. */
        int written = wsprintfA(buffer, c->format, c->arguments[0], c->arguments[1], c->arguments[2],
                                c->arguments[3], 0x1234);
        /* Each return value must equal the length of the expected text, so a stray terminator or a
           lost character fails the row. */
        const char *expected = c->expected ? c->expected : "00042|-7  |ff|0XFF|00001234";
        int length = lstrlenA(expected);
        qintest_check(written == length && qintest_same(buffer, expected), c->name, "wrong text or length",
                      (DWORD)written);
    }
}

static void WideForms(void)
{
    WCHAR buffer[64];
    /* %s takes wide text and %S narrow text in the wide version, while %hs and %hc are always
       narrow; 4+1+6+1+1+1+1+1+1 gives the 17 characters checked below. */
    int written = wsprintfW(buffer, L"%s|%S|%hs|%c|%hc", L"wide", "narrow", "h", (WCHAR)0x263A, 'q');
    const WCHAR expected[] = {'w', 'i', 'd', 'e', '|', 'n', 'a', 'r', 'r', 'o', 'w', '|', 'h', '|', 0x263A, '|',
                              'q', 0};
    CHECK(written == 17 && qintest_same_wide(buffer, expected), "wide-engine-string-forms");
    written = wsprintfW(buffer, L"%ls %05d %X", kWideHi, 42, 0xBEEF);
    const WCHAR numbers[] = {'h', 'i', 0x263A, ' ', '0', '0', '0', '4', '2', ' ', 'B', 'E', 'E', 'F', 0};
    CHECK(written == 14 && qintest_same_wide(buffer, numbers), "wide-engine-numbers");
    /* Each 32-bit slot stands for one argument in order, so wvsprintfA reads 7 for %d and the
       pointer to "x" for %s. */
    DWORD slots[2] = {7, (DWORD)"x"};
    char narrow[16];
    CHECK(wvsprintfA(narrow, "%d%s", (va_list)slots) == 2 && qintest_same(narrow, "7x"), "wvsprintf-takes-slots");
}

static void Limit(void)
{
    static char format[1200];
    static char buffer[1200];
    for (int i = 0; i < 1023; ++i)
        format[i] = 'a';
    /* With 1023 characters the text fills the 1024-character buffer limit: 1023 characters are
       stored, the return is 1024, and index 1024 keeps its '#'. */
    format[1023] = 0;
    for (int i = 0; i < 1200; ++i)
        buffer[i] = '#';
    int written = wsprintfA(buffer, format);
    CHECK(written == 1024 && lstrlenA(buffer) == 1023 && buffer[1024] == '#', "1023-characters-report-1024");
    /* One character shorter, 1022, is reported as its real length. */
    format[1022] = 0;
    CHECK_EQ(wsprintfA(buffer, format), 1022, "1022-characters-fit");
    /* A long conversion stops at the limit too. */
    static char longText[2000];
    for (int i = 0; i < 1999; ++i)
        longText[i] = 'z';
    for (int i = 0; i < 1200; ++i)
        buffer[i] = '#';
    written = wsprintfA(buffer, "%s", longText);
    CHECK(written == 1024 && lstrlenA(buffer) == 1023 && buffer[1024] == '#', "long-string-cut-at-the-limit");
    written = wsprintfA(buffer, "%2000d", 5);
    /* A 2000-wide field is also cut, and the test expects the digit in the last stored position,
       index 1022. */
    CHECK(written == 1024 && lstrlenA(buffer) == 1023 && buffer[1022] == '5', "wide-field-cut-at-the-limit");
}

void entry(void)
{
    NarrowTable();
    WideForms();
    Limit();
    qintest_finish();
}
