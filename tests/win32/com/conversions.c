/* The automation conversions as a game reaches them: every Var<to>From<from>
   function found with GetProcAddress and called by its signature (the call
   checks that the function removes exactly its arguments), one table of
   rows {input, expected answer, expected output or untouched}, the export
   list against the conversion table, whole-variant changes, and rounding
   of doubles to integers against Python's (rounding_rows.txt, packed
   beside the program). */
#include "comtest.h"

#define OVERFLOW_ DISP_E_OVERFLOW
#define MISMATCH DISP_E_TYPEMISMATCH

/* The enum's order is the index into kNames and the column order of kTable, so one kind value
   picks both the name fragment and the table column. K_I1 through K_UI8 are contiguous, and
   rounding_oracle's target search relies on that. */
enum Kind { K_I1, K_UI1, K_I2, K_UI2, K_I4, K_UI4, K_I8, K_UI8, K_R4, K_R8, K_DATE, K_CY, K_DEC, K_BOOL, K_STR, K_DISP };
/* Same value as K_STR: when it is the target the export name is spelled "Bstr", and when it is the
   source it is spelled "Str", so VarBstrFromI4 and VarI4FromStr come from one kind. */
#define K_BSTR K_STR /* the text target */

/* Fragments of the export names, such as "Cy" for K_CY or "Disp" for K_DISP; call_conversion and
   conversion_rows join them as Var + target + From + source. */
static const char *const kNames[] = {"I1", "UI1", "I2", "UI2", "I4", "UI4", "I8", "UI8", "R4", "R8",
                                     "Date", "Cy", "Dec", "Bool", "Str", "Disp"};

/* The conversion table's cells by target (row) and source (column, in
   kNames order): '#' has a function, '=' the same type, 'x' only inside
   VariantChangeTypeEx. */
static const char *const kTable[15] = {
    "=x##############", "x=##############", "##=x############", "##x=##xx########", "####=x##########",
    "####x=##########", "####x#=x########", "####x#x=########", "########=#######", "#########=######",
    "##########=#####", "###########=####", "############=x##", "#############=##", "##############=#",
};

/* One input or expected output. Only the fields of `kind` are read: put_value and holds switch on
   it and ignore the rest. */
typedef struct {
    int kind;
    LONGLONG i; /* integers, BOOL, CY counts */
    double d;   /* R4, R8, DATE */
    /* Wide text, read only for K_STR. */
    const WCHAR *s;
    /* DECIMAL scale and sign byte, read only for K_DEC; 0x80 in sign marks a negative value. */
    BYTE scale, sign;
    /* The 96-bit DECIMAL mantissa: hi holds the top 32 bits and lo the low 64. */
    ULONG hi;
    ULONGLONG lo;
} Value;

/* Positional initialisers in field order (kind, i, d, s, scale, sign, hi, lo). UI8 casts to
   LONGLONG so that values above 2^63 keep their bit pattern in i. holds compares those bits, so
   UI8(0xFFFFFFFFFFFFFFFF) matches an output of all ones. */
#define I1(x) {K_I1, (x), 0, 0, 0, 0, 0, 0}
#define UI1(x) {K_UI1, (x), 0, 0, 0, 0, 0, 0}
#define I2(x) {K_I2, (x), 0, 0, 0, 0, 0, 0}
#define UI2(x) {K_UI2, (x), 0, 0, 0, 0, 0, 0}
#define I4(x) {K_I4, (x), 0, 0, 0, 0, 0, 0}
#define UI4(x) {K_UI4, (x), 0, 0, 0, 0, 0, 0}
#define I8(x) {K_I8, (x), 0, 0, 0, 0, 0, 0}
#define UI8(x) {K_UI8, (LONGLONG)(x), 0, 0, 0, 0, 0, 0}
#define R4(x) {K_R4, 0, (x), 0, 0, 0, 0, 0}
#define R8(x) {K_R8, 0, (x), 0, 0, 0, 0, 0}
#define DT(x) {K_DATE, 0, (x), 0, 0, 0, 0, 0}
#define CYV(count) {K_CY, (count), 0, 0, 0, 0, 0, 0}
#define DECV(scale, sign, hi, lo) {K_DEC, 0, 0, 0, (scale), (sign), (hi), (lo)}
#define BOOLV(x) {K_BOOL, (x), 0, 0, 0, 0, 0, 0}
#define STR(x) {K_STR, 0, 0, (x), 0, 0, 0, 0}
#define DISP {K_DISP, 0, 0, 0, 0, 0, 0, 0}
/* Sets only the kind, for failure rows: the kind still picks the function to call, and
   conversion_rows then requires all 16 output bytes to keep their sentinel. */
#define UNTOUCHED(kind) {kind, 0, 0, 0, 0, 0, 0, 0}

typedef struct {
    Value in;
    HRESULT expected;
    Value out; /* on failure only its kind counts: the output must be untouched */
} Row;

/* The stack words of a value passed to the function. */
static int put_value(const Value *v, DWORD *words, DECIMAL *decimal)
{
    /* Returns how many 32-bit stack words the value takes and writes them to `words`. Each case
       mirrors how the function's parameter of that type is laid out on the stack. */
    switch (v->kind) {
    /* A float argument takes one word that holds its single-precision bits, so the double is
       narrowed first. */
    case K_R4: {
        float f = (float)v->d;
        memcpy(words, &f, 4);
        return 1;
    }
    /* Doubles take two words; memcpy copies the low-order half first, as it lies in memory. */
    case K_R8:
    case K_DATE:
        memcpy(words, &v->d, 8);
        return 2;
    /* The 64-bit integers and the currency count are split into the low word, then the high word.
       For example, -1 gives 0xFFFFFFFF twice. */
    case K_I8:
    case K_UI8:
    case K_CY:
        words[0] = (DWORD)v->i;
        words[1] = (DWORD)((ULONGLONG)v->i >> 32);
        return 2;
    /* A DECIMAL is passed by pointer. The word holds the address of the caller's `decimal`, which
       must still be live when the call is made. call_conversion's local variable is. */
    case K_DEC:
        decimal->wReserved = 0;
        decimal->scale = v->scale;
        decimal->sign = v->sign;
        decimal->Hi32 = v->hi;
        decimal->Lo64 = v->lo;
        words[0] = (DWORD)decimal;
        return 1;
    case K_STR:
        words[0] = (DWORD)v->s;
        return 1;
    /* An IDispatch source is passed as a null pointer. */
    case K_DISP:
        words[0] = 0;
        return 1;
    /* I1, UI1, I2, UI2, I4, UI4 and BOOL are truncated to one word, and the callee reads only the
       low bytes of its type. For example, BOOLV(-1) pushes 0xFFFFFFFF. */
    default:
        words[0] = (DWORD)v->i;
        return 1;
    }
}

/* Calls Var<to>From<from> with its Windows signature; the output is
   written to `out` (16 bytes). */
static HRESULT call_conversion(const Value *in, int to, void *out, int *found, int *balanced)
{
    /* Builds the export name. For example, `to` K_STR with an I4 source gives "VarBstrFromI4". The
       longest name is 3+4+4+4 = 15 characters, so 32 bytes is enough. */
    char name[32] = "Var";
    int length = 3;
    const char *target = to == K_STR ? "Bstr" : kNames[to];
    while (*target)
        name[length++] = *target++;
    for (const char *from = "From"; *from;)
        name[length++] = *from++;
    for (const char *source = kNames[in->kind]; *source;)
        name[length++] = *source++;
    name[length] = 0;
    /* A missing export is reported through `found` and answers E_FAIL without making any call. */
    void *function = export_of("oleaut32.dll", name);
    *found = function != NULL;
    if (!function)
        return E_FAIL;
    /* At most 2 value words, 2 extra words and the output pointer are used, so 5 of the 8 words. */
    DWORD words[8];
    DECIMAL decimal;
    int count = put_value(in, words, &decimal);
    /* A text source is followed by a locale word and a flags word, both zero. */
    if (in->kind == K_STR) {
        words[count++] = 0; /* lcid */
        words[count++] = 0; /* flags */
    } else if (in->kind == K_DISP) {
        words[count++] = 0;
        if (to == K_BSTR)
            words[count++] = 0;
    } else if (to == K_BSTR) {
        words[count++] = 0;
        words[count++] = 0;
    }
    /* The output pointer always goes last. call_stdcall reports through `balanced` whether the
       callee removed exactly `count` words. */
    words[count++] = (DWORD)out;
    return (HRESULT)call_stdcall(function, words, count, balanced);
}

/* Whether the output holds the expected value of its kind. */
static int holds(const void *out, const Value *expected)
{
    /* Compares only the width of the expected kind, so bytes past it are ignored. For example,
       I1(-1) matches when the first byte is 0xFF. */
    switch (expected->kind) {
    case K_I1: case K_UI1: return *(const BYTE *)out == (BYTE)expected->i;
    /* VARIANT_BOOL is 16 bits, so BOOLV(-1) is compared as 0xFFFF. */
    case K_I2: case K_UI2: case K_BOOL: return *(const WORD *)out == (WORD)expected->i;
    case K_I4: case K_UI4: return *(const DWORD *)out == (DWORD)expected->i;
    /* A currency is compared as its raw 64-bit count, the value times 10,000. The rows give
       R8(1.5) to CYV(15000). */
    case K_I8: case K_UI8: case K_CY: return *(const LONGLONG *)out == expected->i;
    /* The expected double is narrowed to float before comparing, as put_value does for inputs. */
    case K_R4: return *(const float *)out == (float)expected->d;
    case K_R8: case K_DATE: return *(const double *)out == expected->d;
    case K_DEC: {
        const DECIMAL *d = out;
        return d->scale == expected->scale && d->sign == expected->sign && d->Hi32 == expected->hi &&
               d->Lo64 == expected->lo;
    }
    /* Only K_STR reaches this case. A null BSTR fails even against an empty expected string. The
       length-prefix check also rejects a string that has the right characters followed by extra
       ones. */
    default: {
        BSTR text = *(BSTR const *)out;
        return text && qintest_same_wide(text, expected->s) && SysStringLen(text) == (UINT)lstrlenW(expected->s);
    }
    }
}

/* Exact powers of two as doubles, used for the bounds of the 64-bit integer targets. */
#define TWO_62 4611686018427387904.0
#define TWO_64 18446744073709551616.0

/* Each row calls Var<out.kind>From<in.kind> and states the HRESULT it should answer. For example,
   {I4(40000), OVERFLOW_, UNTOUCHED(K_I2)} calls VarI2FromI4 and expects DISP_E_OVERFLOW with the
   output left as it was. Among the doubles, 2.5 gives 2 and 3.5 gives 4 (ties round to even).
   Unsigned targets accept -0.5 as 0 but overflow at -0.6. */
static const Row kRows[] = {
    /* Integer ranges. */
    {I4(40000), OVERFLOW_, UNTOUCHED(K_I2)},
    {I4(-32768), S_OK, I2(-32768)},
    {I1(-1), OVERFLOW_, UNTOUCHED(K_UI2)},
    {I2(-1), OVERFLOW_, UNTOUCHED(K_UI4)},
    {UI8(0x100000000ull), OVERFLOW_, UNTOUCHED(K_UI4)},
    {UI4(0xFFFFFFFF), S_OK, I8(0xFFFFFFFF)},
    {UI8(0xFFFFFFFFFFFFFFFFull), S_OK, R8(TWO_64)},
    {I2(-32768), S_OK, DT(-32768.0)},
    /* Doubles to integers: the bounds, -0.5 for the unsigned, half to even. */
    {R8(-0.4), S_OK, UI1(0)},
    {R8(-0.5), S_OK, UI1(0)},
    {R8(-0.6), OVERFLOW_, UNTOUCHED(K_UI1)},
    {R8(-0.5), S_OK, UI2(0)},
    {R8(-0.5), S_OK, UI4(0)},
    {R8(-0.50001), OVERFLOW_, UNTOUCHED(K_UI4)},
    {R8(-0.5), S_OK, UI8(0)},
    {R8(2.5), S_OK, I4(2)},
    {R8(3.5), S_OK, I4(4)},
    {R8(-2.5), S_OK, I4(-2)},
    {R8(0.49999999999999994), S_OK, I4(0)},
    {R4(1.5), S_OK, I2(2)},
    {DT(2.5), S_OK, I1(2)},
    {R8(127.4), OVERFLOW_, UNTOUCHED(K_I1)},
    {R8(4294967295.0), S_OK, UI4(0xFFFFFFFF)},
    {R8(TWO_62), OVERFLOW_, UNTOUCHED(K_I8)},
    {R8(TWO_62 - 1024.0), S_OK, I8(4611686018427386880ll)},
    {R8(-TWO_62), S_OK, I8(-4611686018427387904ll)},
    {R8(TWO_64), OVERFLOW_, UNTOUCHED(K_UI8)},
    {R8(TWO_64 - 4096.0), S_OK, UI8(18446744073709547520ull)},
    {R8(3.5e38), OVERFLOW_, UNTOUCHED(K_R4)},
    {R8(1.5), S_OK, R4(1.5)},
    /* Currency. */
    {CYV(0), OVERFLOW_, UNTOUCHED(K_I2)},
    {I4(5), E_NOTIMPL, UNTOUCHED(K_CY)},
    {I8(922337203685477ll), OVERFLOW_, UNTOUCHED(K_CY)},
    {I8(922337203685476ll), S_OK, CYV(9223372036854760000ll)},
    {R8(1.5), S_OK, CYV(15000)},
    {R8(922337203685477.6), OVERFLOW_, UNTOUCHED(K_CY)},
    {CYV(25000), S_OK, I4(2)},
    {CYV(35000), S_OK, UI4(4)},
    {CYV(12345), S_OK, R8(1.2345)},
    {CYV(-12345), S_OK, DECV(4, 0x80, 0, 12345)},
    {CYV(1), E_NOTIMPL, UNTOUCHED(K_I8)},
    /* Decimals: scale and sign checked, scaled values through doubles. */
    {I4(-5), S_OK, DECV(0, 0x80, 0, 5)},
    {DECV(0, 0x80, 0, 5), S_OK, I4(-5)},
    {DECV(29, 0, 0, 5), E_INVALIDARG, UNTOUCHED(K_I4)},
    {DECV(0, 0x01, 0, 5), E_INVALIDARG, UNTOUCHED(K_I4)},
    {DECV(1, 0, 0, 25), S_OK, I4(2)},
    {DECV(1, 0, 0, 35), S_OK, I2(4)},
    {DECV(1, 0x80, 0, 25), S_OK, I4(-2)},
    {DECV(0, 0, 1, 0), OVERFLOW_, UNTOUCHED(K_I8)},
    {DECV(2, 0, 0, 12345), S_OK, R8(123.45)},
    {DECV(0, 0, 0, 1), E_NOTIMPL, UNTOUCHED(K_UI8)},
    {DECV(3, 0x80, 0, 0), S_OK, BOOLV(0)},
    {I8(1), E_NOTIMPL, UNTOUCHED(K_DEC)},
    /* Truth values. */
    {BOOLV(-1), S_OK, I1(-1)},
    {BOOLV(-1), S_OK, UI1(255)},
    {BOOLV(-1), S_OK, UI2(65535)},
    {BOOLV(-1), S_OK, UI4(0xFFFFFFFF)},
    {BOOLV(-1), S_OK, UI8(0xFFFFFFFFFFFFFFFFull)},
    {BOOLV(-1), S_OK, R8(-1.0)},
    {R8(0.1), S_OK, BOOLV(-1)},
    {UI8(0x10000000000ull), S_OK, BOOLV(-1)},
    {CYV(0), S_OK, BOOLV(0)},
    /* Dates. */
    {I4(2958466), OVERFLOW_, UNTOUCHED(K_DATE)},
    {I4(2958465), S_OK, DT(2958465.0)},
    {I8(-657435), OVERFLOW_, UNTOUCHED(K_DATE)},
    {R8(-657434.5), S_OK, DT(-657434.5)},
    {R8(-657435.0), OVERFLOW_, UNTOUCHED(K_DATE)},
    {R8(2958466.0), OVERFLOW_, UNTOUCHED(K_DATE)},
    {DT(1234.5), S_OK, R8(1234.5)},
    /* Text. */
    {I4(-1234), S_OK, STR(L"-1234")},
    {UI1(0), S_OK, STR(L"0")},
    {I8(-9223372036854775807ll - 1), S_OK, STR(L"-9223372036854775808")},
    {UI8(0xFFFFFFFFFFFFFFFFull), S_OK, STR(L"18446744073709551615")},
    {R8(2.0), E_NOTIMPL, UNTOUCHED(K_STR)},
    {BOOLV(-1), E_NOTIMPL, UNTOUCHED(K_STR)},
    {STR(L"true"), S_OK, BOOLV(-1)},
    {STR(L" FALSE "), S_OK, BOOLV(0)},
    {STR(L"0"), S_OK, BOOLV(0)},
    {STR(L"-2.5"), S_OK, BOOLV(-1)},
    {STR(L"maybe"), MISMATCH, UNTOUCHED(K_BOOL)},
    {STR(L" -42 "), S_OK, I4(-42)},
    {STR(L"+7"), S_OK, I1(7)},
    {STR(L"12a"), MISMATCH, UNTOUCHED(K_I4)},
    {STR(L""), MISMATCH, UNTOUCHED(K_I2)},
    {STR(L"4294967295"), S_OK, UI4(0xFFFFFFFF)},
    {STR(L"4294967296"), OVERFLOW_, UNTOUCHED(K_UI4)},
    {STR(L"-1"), OVERFLOW_, UNTOUCHED(K_UI8)},
    {STR(L"256"), OVERFLOW_, UNTOUCHED(K_UI1)},
    {STR(L"99999999999999999999"), OVERFLOW_, UNTOUCHED(K_I8)},
    {STR(L"1.5"), E_NOTIMPL, UNTOUCHED(K_R8)},
    {STR(L"1"), E_NOTIMPL, UNTOUCHED(K_CY)},
    {DISP, E_NOTIMPL, UNTOUCHED(K_I4)},
    {DISP, E_NOTIMPL, UNTOUCHED(K_STR)},
};

/* For each row, fills the output with a sentinel, makes the call, then reports under a name made
   of the export name and a three-digit row index. */
static void conversion_rows(void)
{
    for (DWORD i = 0; i < sizeof kRows / sizeof kRows[0]; ++i) {
        const Row *row = &kRows[i];
        /* 16 bytes holds the largest output, a DECIMAL. */
        BYTE out[16];
        /* 0xA5 in every byte shows afterwards whether the function wrote anything. */
        for (int b = 0; b < 16; ++b)
            out[b] = 0xA5;
        int found = 0, balanced = 0;
        HRESULT answer = call_conversion(&row->in, row->out.kind, out, &found, &balanced);
        /* The report name has up to 15 name characters, a dash and three digits. For example, the
           seventh row, index 6, gives "VarR8FromUI8-006". */
        char name[48] = "Var";
        int length = 3;
        for (const char *t = row->out.kind == K_STR ? "Bstr" : kNames[row->out.kind]; *t;)
            name[length++] = *t++;
        for (const char *f = "From"; *f;)
            name[length++] = *f++;
        for (const char *f = kNames[row->in.kind]; *f;)
            name[length++] = *f++;
        name[length++] = '-';
        name[length++] = (char)('0' + i / 100);
        name[length++] = (char)('0' + i / 10 % 10);
        name[length++] = (char)('0' + i % 10);
        name[length] = 0;
        /* A missing export or an unbalanced stack ends the row's checks; the row index is passed
           as the detail. */
        if (!found || !balanced) {
            qintest_check(0, name, found ? "the stack was not balanced" : "not exported", i);
            continue;
        }
        /* A wrong HRESULT is reported with its value, and the output is not examined. */
        if (answer != row->expected) {
            qintest_check(0, name, "answered", (DWORD)answer);
            continue;
        }
        int untouched = 1;
        for (int b = 0; b < 16; ++b)
            untouched &= out[b] == 0xA5;
        /* On success the output must hold the expected value. A text output was allocated by the
           callee and is freed here. */
        if (answer == S_OK) {
            qintest_check(holds(out, &row->out), name, "wrong value", *(DWORD *)out);
            if (row->out.kind == K_STR)
                SysFreeString(*(BSTR *)out);
        } else {
            /* On failure all 16 bytes must still be 0xA5. */
            qintest_check(untouched, name, "output written on failure", *(DWORD *)out);
        }
    }
}

/* Every function of the table is found and removes exactly its arguments;
   the names of the other cells are not found. */
static void export_list(void)
{
    /* The stack check itself: a one-argument function called with two. */
    DWORD words[2] = {0, 0};
    /* Starts at 1 so the check has to clear it. SysStringLen removes one word while two are
       pushed, so call_stdcall must report an imbalance; otherwise the balance results below would
       prove nothing. */
    int balanced = 1;
    call_stdcall(export_of("oleaut32.dll", "SysStringLen"), words, 2, &balanced);
    CHECK(!balanced, "stack-check-sees-a-wrong-count");

    int found = 0, missing = 0, unbalanced = 0, extra = 0;
    /* Tries every cell of kTable, 15 targets by 16 sources. The last target row is text, so index
       14 is passed as K_STR. */
    for (int to = 0; to < 15; ++to) {
        for (int from = 0; from < 16; ++from) {
            /* One input that is valid for every source kind: integer 1, double 1.0, text "1", and
               the DECIMAL 1 (scale 0, sign 0, lo 1). */
            Value in = {from, 1, 1.0, L"1", 0, 0, 0, 1};
            BYTE out[16] = {0};
            int here = 0, balanced = 0;
            HRESULT answer = call_conversion(&in, to == 14 ? K_STR : to, out, &here, &balanced);
            /* '#' cells must be exported and stack-balanced. Any other cell, '=' or 'x', must have
               no export. */
            if (kTable[to][from] == '#') {
                found += here;
                missing += !here;
                unbalanced += here && !balanced;
                /* Only a successful text conversion has allocated a BSTR to free. */
                if (here && answer == S_OK && to == 14)
                    SysFreeString(*(BSTR *)out);
            } else {
                extra += here;
            }
        }
    }
    /* 240 cells, minus 15 '=' cells, minus 13 'x' cells, leaves 212 '#' cells. */
    CHECK_EQ(found, 212, "exports-found");
    CHECK_EQ(missing, 0, "exports-missing");
    CHECK_EQ(unbalanced, 0, "exports-stack-balanced");
    CHECK_EQ(extra, 0, "exports-none-for-other-cells");
    /* Names of an 'x' cell and an '=' cell, looked up directly. */
    CHECK(export_of("oleaut32.dll", "VarUI1FromI1") == NULL && export_of("oleaut32.dll", "VarBstrFromStr") == NULL,
          "exports-absent-names");
}

/* One VariantChangeTypeEx case: the source type and value, the requested type, and the expected
   answer and result. */
typedef struct {
    const char *name;
    VARTYPE vt;
    /* Stored into llVal, so all 8 bytes of the source are defined. */
    LONGLONG value;
    /* When non-null, a BSTR of this text replaces the value. */
    const WCHAR *text;
    USHORT flags;
    VARTYPE to;
    HRESULT expected;
    VARTYPE resultType;
    LONGLONG result; /* the result's first eight bytes, or its text */
    const WCHAR *resultText;
} ChangeRow;

/* For example, "change-ui2-as-i2" turns VT_UI2 65535 into VT_I2 and expects the bits 0xFFFF,
   compared under a 16-bit mask. */
static const ChangeRow kChanges[] = {
    {"change-ui2-as-i2", VT_UI2, 65535, NULL, 0, VT_I2, S_OK, VT_I2, 0xFFFF, NULL},
    {"change-i1-as-ui1", VT_I1, 0xFF, NULL, 0, VT_UI1, S_OK, VT_UI1, 0xFF, NULL},
    {"change-i4-as-ui4", VT_I4, 0xFFFFFFFF, NULL, 0, VT_UI4, S_OK, VT_UI4, 0xFFFFFFFF, NULL},
    {"change-ui8-as-i8", VT_UI8, -1, NULL, 0, VT_I8, S_OK, VT_I8, -1, NULL},
    {"change-i8-as-ui2-overflow", VT_I8, 70000, NULL, 0, VT_UI2, OVERFLOW_, 0, 0, NULL},
    {"change-i4-as-i8", VT_I4, 0xFFFFFFFF, NULL, 0, VT_I8, S_OK, VT_I8, -1, NULL},
    {"change-i2-as-int", VT_I2, 5, NULL, 0, VT_INT, S_OK, VT_INT, 5, NULL},
    {"change-uint-as-i1", VT_UINT, 100, NULL, 0, VT_I1, S_OK, VT_I1, 100, NULL},
    {"change-text-as-i4", VT_BSTR, 0, L"12", 0, VT_I4, S_OK, VT_I4, 12, NULL},
    {"change-bad-text-as-i4", VT_BSTR, 0, L"twelve", 0, VT_I4, MISMATCH, 0, 0, NULL},
    {"change-i4-as-text", VT_I4, -77, NULL, 0, VT_BSTR, S_OK, VT_BSTR, 0, L"-77"},
    {"change-bool-as-text", VT_BOOL, 0xFFFF, NULL, 0, VT_BSTR, S_OK, VT_BSTR, 0, L"-1"},
    {"change-empty-as-text", VT_EMPTY, 0, NULL, 0, VT_BSTR, S_OK, VT_BSTR, 0, L""},
    {"change-empty-as-bool", VT_EMPTY, 0, NULL, 0, VT_BOOL, S_OK, VT_BOOL, 0, NULL},
    {"change-i4-as-dispatch", VT_I4, 1, NULL, 0, VT_DISPATCH, MISMATCH, 0, 0, NULL},
    {"change-null-as-i4", VT_NULL, 0, NULL, 0, VT_I4, MISMATCH, 0, 0, NULL},
    {"change-i4-as-clsid", VT_I4, 1, NULL, 0, VT_CLSID, DISP_E_BADVARTYPE, 0, 0, NULL},
};

static void variant_changes(void)
{
    for (DWORD i = 0; i < sizeof kChanges / sizeof kChanges[0]; ++i) {
        const ChangeRow *row = &kChanges[i];
        VARIANT source, dest;
        source.vt = row->vt;
        source.llVal = row->value;
        /* bstrVal shares storage with llVal, so the text overwrites the value just stored. */
        if (row->text)
            source.bstrVal = SysAllocString(row->text);
        /* A VT_I4 0x7171 marker that a failing change must leave in place. */
        dest.vt = VT_I4;
        dest.lVal = 0x7171;
        /* 0x409 is the English (United States) locale. */
        HRESULT answer = VariantChangeTypeEx(&dest, &source, 0x409, row->flags, row->to);
        if (answer != row->expected) {
            qintest_check(0, row->name, "answered", (DWORD)answer);
        } else if (answer != S_OK) {
            qintest_check(dest.vt == VT_I4 && dest.lVal == 0x7171, row->name, "destination changed", dest.vt);
        } else if (row->resultText) {
            qintest_check(dest.vt == VT_BSTR && dest.bstrVal && qintest_same_wide(dest.bstrVal, row->resultText),
                          row->name, "wrong text", dest.vt);
        } else {
            /* Compares only the result type's width, because the bytes above it in llVal are not
               defined by the change. For example, "change-uint-as-i1" checks only llVal & 0xFF ==
               100. */
            LONGLONG mask = 0xFFFFFFFFll;
            if (row->resultType == VT_I8 || row->resultType == VT_UI8)
                mask = -1ll;
            else if (row->resultType == VT_I2 || row->resultType == VT_UI2 || row->resultType == VT_BOOL)
                mask = 0xFFFFll;
            else if (row->resultType == VT_I1 || row->resultType == VT_UI1)
                mask = 0xFFll;
            qintest_check(dest.vt == row->resultType && (dest.llVal & mask) == (row->result & mask), row->name,
                          "wrong value", (DWORD)dest.llVal);
        }
        /* Frees BSTR results and the source text; the other types hold nothing to free. */
        VariantClear(&dest);
        VariantClear(&source);
    }

    /* A failed text conversion's output is a null string, not an empty one. */
    VARIANT value, text;
    /* The conversion table's row for this case has VarBstrFromR8 answering E_NOTIMPL, while this
       whole-variant path answers S_OK. */
    value.vt = VT_R8;
    value.dblVal = 2.0;
    VariantInit(&text);
    CHECK_EQ(VariantChangeType(&text, &value, 0, VT_BSTR), S_OK, "change-r8-as-text");
    CHECK(text.vt == VT_BSTR && text.bstrVal == NULL, "change-r8-as-text-null");

    /* In place, by reference, arrays and back. */
    VARIANT v;
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(L"41");
    /* Source and destination are the same variant: the BSTR "41" must become VT_I2 41. */
    CHECK_EQ(VariantChangeType(&v, &v, 0, VT_I2), S_OK, "change-in-place");
    CHECK(v.vt == VT_I2 && v.iVal == 41, "change-in-place-value");
    LONG referenced = -3;
    VARIANT byRef, out;
    /* A by-reference source: the value is read through plVal. */
    byRef.vt = VT_I4 | VT_BYREF;
    byRef.plVal = &referenced;
    VariantInit(&out);
    CHECK_EQ(VariantChangeType(&out, &byRef, 0, VT_R8), S_OK, "change-by-reference");
    CHECK(out.vt == VT_R8 && out.dblVal == -3.0, "change-by-reference-value");
    /* The same change, with the reference pointing at nothing, must answer a type mismatch. */
    byRef.plVal = NULL;
    CHECK_EQ(VariantChangeType(&out, &byRef, 0, VT_R8), MISMATCH, "change-null-reference");

    VARIANT bytes, array, back;
    bytes.vt = VT_BSTR;
    /* A BSTR of three bytes, an odd byte length, with no wide terminator inside the three bytes. */
    bytes.bstrVal = SysAllocStringByteLen("xyz", 3);
    VariantInit(&array);
    VariantInit(&back);
    /* Text becomes a one-dimensional byte array of the same three raw bytes. */
    CHECK_EQ(VariantChangeType(&array, &bytes, 0, VT_ARRAY | VT_UI1), S_OK, "change-text-as-bytes");
    CHECK(array.vt == (VT_ARRAY | VT_UI1) && array.parray->rgsabound[0].cElements == 3 &&
              same_bytes(array.parray->pvData, "xyz", 3),
          "change-text-as-bytes-value");
    CHECK_LOW(array.parray, "change-text-as-bytes-low");
    /* The way back must keep the odd byte length of 3, not round it to whole characters. */
    CHECK_EQ(VariantChangeType(&back, &array, 0, VT_BSTR), S_OK, "change-bytes-as-text");
    CHECK(back.vt == VT_BSTR && SysStringByteLen(back.bstrVal) == 3 && same_bytes(back.bstrVal, "xyz", 3),
          "change-bytes-as-text-value");
    CHECK_EQ(VariantChangeType(&out, &array, 0, VT_I4), MISMATCH, "change-bytes-as-i4");
    VariantClear(&bytes);
    VariantClear(&array);
    VariantClear(&back);
    VariantClear(&out);
}

/* A string of three bytes ends in half a character, which conversions read
   as whole characters up to a zero one: the answer must not depend on what
   the process heap held where the string's block was made. Freed blocks
   full of 'A', then of zeros, in turn. */
static void odd_length_text(void)
{
    /* Each trial first allocates, fills and frees 32 small heap blocks, so that later small
       allocations may reuse memory holding that fill. */
    static const char bytes[] = {'-', 0, '0'}; /* "-", then the low half of "0" */
    const int trials = 16;
    DWORD differing = 0;
    for (int trial = 0; trial < trials; ++trial) {
        void *blocks[32];
        for (int i = 0; i < 32; ++i) {
            blocks[i] = HeapAlloc(GetProcessHeap(), 0, 16);
            /* Written through a volatile pointer so the stores are kept even though the blocks are
               freed unread. */
            volatile BYTE *fill = blocks[i];
            for (int at = 0; at < 16; ++at)
                fill[at] = trial % 2 ? 0 : 'A';
        }
        for (int i = 0; i < 32; ++i)
            HeapFree(GetProcessHeap(), 0, blocks[i]);
        VARIANT text, copy, number;
        text.vt = VT_BSTR;
        text.bstrVal = SysAllocStringByteLen(bytes, 3);
        VariantInit(&copy);
        VariantInit(&number);
        /* Starts nonzero so that an answer of 0 shows the function wrote it. */
        LONG direct = 0x5A5A;
        /* Three routes must agree: the direct function, a VariantCopy of the string, and a change
           of that copy. */
        HRESULT directAnswer = VarI4FromStr(text.bstrVal, 0, 0, &direct);
        HRESULT copyAnswer = VariantCopy(&copy, &text);
        HRESULT changeAnswer = VariantChangeType(&number, &copy, 0, VT_I4);
        /* Any route that differs counts the trial once, so `differing` is at most `trials`. */
        if (SysStringByteLen(text.bstrVal) != 3 || directAnswer != S_OK || direct != 0 || copyAnswer != S_OK ||
            changeAnswer != S_OK || number.vt != VT_I4 || number.lVal != 0)
            ++differing;
        VariantClear(&text);
        VariantClear(&copy);
        VariantClear(&number);
    }
    qintest_check(differing == 0, "odd-length-text-one-answer-over-any-old-heap",
                  "trials of 16 not answering S_OK and 0", differing);
}

/* "BITS TARGET OK VALUE" or "BITS TARGET OVERFLOW": a double's 16 hex
   digits, the integer target and Python's half-even answer within the
   target's bounds. */
static ULONGLONG parse_hex64(const char **text)
{
    /* Reads lowercase hex digits up to a space or the end, and leaves the caller's pointer on that
       space. For example, "3ff8000000000000" gives the bits of 1.5. */
    ULONGLONG value = 0;
    for (; **text && **text != ' '; ++*text) {
        char c = **text;
        value = (value << 4) | (ULONGLONG)(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    return value;
}

static void rounding_oracle(void)
{
    /* The loop below stops at a zero byte, so the buffer must end in one. */
    char *rows = read_beside("rounding_rows.txt", NULL);
    CHECK(rows != NULL, "rounding-rows-read");
    if (!rows)
        return;
    int count = 0, wrong = 0, unbalanced = 0;
    DWORD firstWrong = 0;
    for (const char *line = rows; *line;) {
        ULONGLONG bits = parse_hex64(&line);
        /* Steps past the space after the bits. */
        ++line;
        int target = -1;
        /* Matches a name from I1 to UI8 followed by a space. "UI4 " fails on "UI1" at its third
           character and then matches K_UI4. */
        for (int k = K_I1; k <= K_UI8; ++k) {
            int n = 0;
            while (kNames[k][n] && kNames[k][n] == line[n])
                ++n;
            if (!kNames[k][n] && line[n] == ' ') {
                target = k;
                line += n + 1;
                break;
            }
        }
        /* "OK" or "OVERFLOW" is told apart by its first two letters, then the whole word is
           skipped. */
        int ok = line[0] == 'O' && line[1] == 'K';
        while (*line && *line != ' ' && *line != '\n')
            ++line;
        int negative = 0;
        ULONGLONG magnitude = 0;
        /* OK rows carry an optional '-' and decimal digits. The magnitude is unsigned, so
           18446744073709551615 fits. */
        if (*line == ' ') {
            ++line;
            if (*line == '-') {
                negative = 1;
                ++line;
            }
            while (*line >= '0' && *line <= '9')
                magnitude = magnitude * 10 + (ULONGLONG)(*line++ - '0');
        }
        /* Skips the rest of the line and steps past its newline, if there is one. */
        while (*line && *line != '\n')
            ++line;
        if (*line)
            ++line;
        /* A line with an unknown target counts as wrong but not toward `count`, and does not set
           firstWrong. */
        if (target < 0) {
            ++wrong;
            continue;
        }
        ++count;
        Value in = {K_R8, 0, 0, 0, 0, 0, 0, 0};
        /* The double is made from its exact bits, with no decimal rounding. */
        memcpy(&in.d, &bits, 8);
        BYTE out[16];
        for (int b = 0; b < 16; ++b)
            out[b] = 0xA5;
        int found = 0, balanced = 0;
        HRESULT answer = call_conversion(&in, target, out, &found, &balanced);
        unbalanced += !balanced;
        /* Negation is done in unsigned arithmetic. For example, "-5" gives 0xFFFFFFFFFFFFFFFB,
           which is -5 as LONGLONG. */
        Value expected = {target, negative ? (LONGLONG)(0 - magnitude) : (LONGLONG)magnitude, 0, 0, 0, 0, 0, 0};
        /* An OK row needs S_OK and the value. An OVERFLOW row needs DISP_E_OVERFLOW and the first
           output byte still 0xA5. */
        int right = ok ? answer == S_OK && holds(out, &expected) : answer == OVERFLOW_ && out[0] == 0xA5;
        /* `count` has already been incremented, so this records the 1-based number of the first
           failing row. */
        if (!right && !wrong)
            firstWrong = (DWORD)count;
        wrong += !right;
    }
    CHECK_EQ(count, 2000, "rounding-rows-count");
    CHECK_EQ(unbalanced, 0, "rounding-stack-balanced");
    qintest_check(wrong == 0, "rounding-against-python", "first wrong row", firstWrong);
}

void entry(void)
{
    export_list();
    conversion_rows();
    variant_changes();
    odd_length_text();
    rounding_oracle();
    qintest_finish();
}
