// Automation conversions: the scalar rules of the Var<to>From<from>
// functions (ranges, half-even rounding, currency, decimals, truth values,
// dates, text), whole-variant type changes, and the export list against the
// conversion table.
#include "common/comobject.h"
#include "kernel32/loader/libtable.h"
#include "memory_test_support.h"
#include "oleaut32/arithmetic.h"
#include "oleaut32/bstr.h"
#include "oleaut32/conversions.h"
#include "oleaut32/safearray.h"
#include "oleaut32/varExports.h"
#include "oleaut32/variant.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Every helper below starts from a zeroed variant, so the bytes beyond the member it sets stay
// zero and SameValue's wider compares (bVal, uiVal, ulVal, ullVal) see no leftovers.
VARIANT Make(VARTYPE vt)
{
    VARIANT v{};
    v.vt = vt;
    return v;
}

VARIANT I1(CHAR x) { VARIANT v = Make(VT_I1); v.cVal = x; return v; }
VARIANT UI1(BYTE x) { VARIANT v = Make(VT_UI1); v.bVal = x; return v; }
VARIANT I2(SHORT x) { VARIANT v = Make(VT_I2); v.iVal = x; return v; }
VARIANT UI2(USHORT x) { VARIANT v = Make(VT_UI2); v.uiVal = x; return v; }
VARIANT I4(LONG x) { VARIANT v = Make(VT_I4); v.lVal = x; return v; }
VARIANT UI4(ULONG x) { VARIANT v = Make(VT_UI4); v.ulVal = x; return v; }
VARIANT I8(LONGLONG x) { VARIANT v = Make(VT_I8); v.llVal = x; return v; }
VARIANT UI8(ULONGLONG x) { VARIANT v = Make(VT_UI8); v.ullVal = x; return v; }
VARIANT R4(float x) { VARIANT v = Make(VT_R4); v.fltVal = x; return v; }
VARIANT R8(double x) { VARIANT v = Make(VT_R8); v.dblVal = x; return v; }
VARIANT Date(double x) { VARIANT v = Make(VT_DATE); v.date = x; return v; }
// The count is in ten-thousandths, as CY stores it: Cy(15000) is 1.5 and Cy(25000) is 2.5.
VARIANT Cy(LONGLONG count) { VARIANT v = Make(VT_CY); v.cyVal.int64 = count; return v; }
VARIANT Bool(VARIANT_BOOL x) { VARIANT v = Make(VT_BOOL); v.boolVal = x; return v; }
// The magnitude is Hi32 over Lo64 with a power-of-ten scale, and DECIMAL_NEG marks a negative
// value; vt is set after the fields because the DECIMAL overlays the whole variant and its first
// word is the type word.
VARIANT Dec(BYTE scale, BYTE sign, ULONG hi, ULONGLONG lo)
{
    VARIANT v{};
    v.decVal.scale = scale;
    v.decVal.sign = sign;
    v.decVal.Hi32 = hi;
    v.decVal.SetLo64(lo);
    v.vt = VT_DECIMAL;
    return v;
}
// Text rows hold a literal; the test makes the BSTR.
VARIANT Text(const char16_t* text) { VARIANT v = Make(VT_BSTR); v.bstrVal = const_cast<BSTR>(text); return v; }

// Compares what the target type holds.
bool SameValue(const VARIANT& a, const VARIANT& b)
{
    // Variants of different types never match, so every row also checks the type of the result.
    if (a.vt != b.vt)
        return false;
    switch (a.vt) {
    // Signed and unsigned types of the same width compare their shared raw bits, as does BOOL with
    // the 16-bit pair; the zeroed helpers keep the unused bytes out of it.
    case VT_I1: case VT_UI1: return a.bVal == b.bVal;
    case VT_I2: case VT_UI2: case VT_BOOL: return a.uiVal == b.uiVal;
    case VT_I4: case VT_UI4: return a.ulVal == b.ulVal;
    // R4 compares as a float, so only its four value bytes count; floats and doubles compare
    // exactly.
    case VT_R4: return a.fltVal == b.fltVal;
    case VT_R8: case VT_DATE: return a.dblVal == b.dblVal;
    // The compare skips the two-byte type word at the start and covers the remaining 14 bytes,
    // which hold scale, sign, Hi32 and Lo64.
    case VT_DECIMAL: return std::memcmp(reinterpret_cast<const BYTE*>(&a) + 2, reinterpret_cast<const BYTE*>(&b) + 2, 14) == 0;
    case VT_BSTR:
        // Two null strings match each other; a null and a non-null string do not.
        if (!a.bstrVal || !b.bstrVal)
            return a.bstrVal == b.bstrVal;
        return std::u16string(a.bstrVal) == std::u16string(b.bstrVal);
    // Every other type, such as I8, UI8, CY, INT and EMPTY, compares all eight value bytes.
    default: return a.ullVal == b.ullVal;
    }
}

std::string Describe(const VARIANT& v)
{
    // Each UTF-16 unit is narrowed to a char, which is readable for the ASCII text these rows use.
    if (v.vt == VT_BSTR)
        return "BSTR " + (v.bstrVal ? std::string(v.bstrVal, v.bstrVal + Qin_SysStringLen(v.bstrVal)) : "(null)");
    char text[96];
    // The raw value bits are shown along with a floating view: fltVal for R4, dblVal otherwise,
    // which only means something for R8 and DATE.
    std::snprintf(text, sizeof text, "vt %u, value 0x%016llx (%g)", v.vt, static_cast<unsigned long long>(v.ullVal),
                  v.vt == VT_R4 ? v.fltVal : v.dblVal);
    return text;
}

constexpr HRESULT kUntouched = 1; // marks rows whose output must stay as it was

// One conversion case; when expected is not S_OK, result is left as {} and only the output's
// untouched bytes are checked.
struct ConversionRow {
    const char* name;
    VARIANT source;
    VARTYPE to;
    HRESULT expected;
    VARIANT result; // when expected is S_OK
};

class Conversions : public ::testing::Test {
protected:
    void SetUp() override { PrepareMemoryManagers(); }

    // Runs each row as the exported function would: the source held as its
    // type, text made a real BSTR.
    void Run(const ConversionRow* rows, size_t count, ConversionCaller caller)
    {
        for (size_t i = 0; i < count; ++i) {
            const ConversionRow& row = rows[i];
            // A copy is taken so that the row's literal is never handed to the conversion or
            // freed.
            VARIANT source = row.source;
            // Only a non-null literal becomes a real BSTR; a null one stays null, which the 'BOOL
            // from null' row relies on.
            if (source.vt == VT_BSTR && source.bstrVal)
                source.bstrVal = Qin_SysAllocString(row.source.bstrVal);
            // The output starts with a recognisable type and bit pattern and is saved in before,
            // so any write on a failing row shows up in the byte compare below.
            VARIANT result = Make(0x7777);
            result.ullVal = 0x5A5A5A5A5A5A5A5Aull;
            VARIANT before = result;
            HRESULT answer = Conversion_Convert(source, source.vt, row.to, 0, caller, &result);
            // HRESULTs are compared as unsigned so a mismatch prints the code as a plain number
            // rather than a negative one.
            EXPECT_EQ(static_cast<unsigned>(answer), static_cast<unsigned>(row.expected)) << row.name;
            if (answer == S_OK) {
                EXPECT_TRUE(SameValue(result, row.result))
                    << row.name << ": got " << Describe(result) << ", expected " << Describe(row.result);
                // A converted BSTR belongs to the test and is freed here; a failed row has none to
                // free.
                if (result.vt == VT_BSTR)
                    Qin_SysFreeString(result.bstrVal);
            } else {
                // A failure must leave every byte of the output as it was, the type word included.
                EXPECT_EQ(std::memcmp(&result, &before, sizeof result), 0) << row.name << ": output written";
            }
            // The BSTR made at the top of the loop is freed here; for a null literal a null BSTR
            // is passed.
            if (source.vt == VT_BSTR)
                Qin_SysFreeString(source.bstrVal);
        }
    }
};

// Powers of two, exact as doubles, used at the edges of the 64-bit rows: 2^62 =
// 4611686018427387904 and 2^64 = 18446744073709551616.
constexpr double kTwoTo62 = 4611686018427387904.0;
constexpr double kTwoTo64 = 18446744073709551616.0;

TEST_F(Conversions, IntegersKeepTheirRangesWhateverTheSourceSign)
{
    // Ranges are judged on the value, not the bit pattern: -1 overflows every unsigned target and
    // UI8 max overflows I4, while UI4 max widens unchanged into both I8 and UI8, and any nonzero
    // integer, however large, is TRUE as BOOL.
    const ConversionRow rows[] = {
        {"I2 from I4 40000", I4(40000), VT_I2, DISP_E_OVERFLOW, {}},
        {"I2 from I4 -32768", I4(-32768), VT_I2, S_OK, I2(-32768)},
        {"I1 from UI2 127", UI2(127), VT_I1, S_OK, I1(127)},
        {"I1 from I8 -129", I8(-129), VT_I1, DISP_E_OVERFLOW, {}},
        {"UI2 from I1 -1", I1(-1), VT_UI2, DISP_E_OVERFLOW, {}},
        {"UI4 from I2 -1", I2(-1), VT_UI4, DISP_E_OVERFLOW, {}},
        {"UI4 from UI8 2^32", UI8(1ull << 32), VT_UI4, DISP_E_OVERFLOW, {}},
        {"I4 from UI8 above I8", UI8(~0ull), VT_I4, DISP_E_OVERFLOW, {}},
        {"I4 from I8 min", I8(-2147483648ll), VT_I4, S_OK, I4(-2147483647 - 1)},
        {"UI8 from UI4 max", UI4(0xFFFFFFFF), VT_UI8, S_OK, UI8(0xFFFFFFFF)},
        {"I8 from UI4 max", UI4(0xFFFFFFFF), VT_I8, S_OK, I8(0xFFFFFFFF)},
        {"R4 from I8", I8(-3), VT_R4, S_OK, R4(-3.0f)},
        {"R8 from UI8 max", UI8(~0ull), VT_R8, S_OK, R8(kTwoTo64)},
        {"DATE from I2", I2(-32768), VT_DATE, S_OK, Date(-32768.0)},
        {"BOOL from UI8", UI8(1ull << 40), VT_BOOL, S_OK, Bool(VARIANT_TRUE)},
        {"BOOL from I1 0", I1(0), VT_BOOL, S_OK, Bool(VARIANT_FALSE)},
    };
    Run(rows, std::size(rows), ConversionCaller::Export);
}

TEST_F(Conversions, FloatingValuesRoundHalfToEvenWithinTheirBounds)
{
    // Halfway values go to the even neighbour (2.5 gives 2, 3.5 gives 4, -2.5 gives -2) and
    // anything past half rounds away; bounds are checked on the unrounded value, so 127.4
    // overflows I1 though it would round to 127, and -0.5 fits every unsigned target as 0 while
    // -0.6 does not.
    const ConversionRow rows[] = {
        {"I4 2.5", R8(2.5), VT_I4, S_OK, I4(2)},
        {"I4 3.5", R8(3.5), VT_I4, S_OK, I4(4)},
        {"I4 -2.5", R8(-2.5), VT_I4, S_OK, I4(-2)},
        {"I4 -3.5", R8(-3.5), VT_I4, S_OK, I4(-4)},
        {"I4 2.5000001", R8(2.5000001), VT_I4, S_OK, I4(3)},
        {"I4 -0.5", R8(-0.5), VT_I4, S_OK, I4(0)},
        {"I2 from R4 1.5", R4(1.5f), VT_I2, S_OK, I2(2)},
        {"I1 127", R8(127.0), VT_I1, S_OK, I1(127)},
        {"I1 127.4 beyond the bound", R8(127.4), VT_I1, DISP_E_OVERFLOW, {}},
        {"I1 -128", R8(-128.0), VT_I1, S_OK, I1(-128)},
        {"I1 -128.1", R8(-128.1), VT_I1, DISP_E_OVERFLOW, {}},
        {"UI1 -0.4", R8(-0.4), VT_UI1, S_OK, UI1(0)},
        {"UI1 -0.5", R8(-0.5), VT_UI1, S_OK, UI1(0)},
        {"UI1 -0.6", R8(-0.6), VT_UI1, DISP_E_OVERFLOW, {}},
        {"UI2 -0.5", Date(-0.5), VT_UI2, S_OK, UI2(0)},
        {"UI4 -0.5", R8(-0.5), VT_UI4, S_OK, UI4(0)},
        {"UI4 -0.50001", R8(-0.50001), VT_UI4, DISP_E_OVERFLOW, {}},
        {"UI4 4294967295", R8(4294967295.0), VT_UI4, S_OK, UI4(0xFFFFFFFF)},
        {"UI4 4294967295.5", R8(4294967295.5), VT_UI4, DISP_E_OVERFLOW, {}},
        {"I8 2^62", R8(kTwoTo62), VT_I8, DISP_E_OVERFLOW, {}},
        {"I8 below 2^62", R8(kTwoTo62 - 1024.0), VT_I8, S_OK, I8(4611686018427386880ll)},
        {"I8 -2^62", R8(-kTwoTo62), VT_I8, S_OK, I8(-4611686018427387904ll)},
        {"I8 below -2^62", R8(-kTwoTo62 - 1024.0), VT_I8, DISP_E_OVERFLOW, {}},
        {"UI8 2^64", R8(kTwoTo64), VT_UI8, DISP_E_OVERFLOW, {}},
        {"UI8 below 2^64", R8(kTwoTo64 - 4096.0), VT_UI8, S_OK, UI8(18446744073709547520ull)},
        {"UI8 -0.5", R8(-0.5), VT_UI8, S_OK, UI8(0)},
        {"I4 NaN", R8(__builtin_nan("")), VT_I4, DISP_E_OVERFLOW, {}},
        {"R4 from R8 beyond float", R8(3.5e38), VT_R4, DISP_E_OVERFLOW, {}},
        {"R4 from DATE -1e39", Date(-1e39), VT_R4, DISP_E_OVERFLOW, {}},
        {"R4 from R8 largest float", R8(3.4028234663852886e38), VT_R4, S_OK, R4(3.4028234663852886e38f)},
        {"BOOL from R8 0.1", R8(0.1), VT_BOOL, S_OK, Bool(VARIANT_TRUE)},
        {"BOOL from R8 -0.0", R8(-0.0), VT_BOOL, S_OK, Bool(VARIANT_FALSE)},
        {"R8 from DATE copies", Date(1234.5678), VT_R8, S_OK, R8(1234.5678)},
    };
    // The I8 rows accept -2^62 but refuse 2^62 itself, UI8 refuses 2^64, NaN overflows, and R4
    // targets overflow past the largest float whatever the source type.
    Run(rows, std::size(rows), ConversionCaller::Export);
}

TEST_F(Conversions, CurrencyAndDates)
{
    // CY holds ten-thousandths in 64 bits, so an integer converts only while value times 10000
    // fits: 922337203685476 gives 9223372036854760000, while 922337203685477 overflows. DATE takes
    // whole days from -657434 to 2958465 and doubles up to just below 2958466, but an R4 source is
    // not range-checked.
    const ConversionRow rows[] = {
        {"I2 from CY always overflows", Cy(0), VT_I2, DISP_E_OVERFLOW, {}},
        {"CY from I4 is not provided", I4(5), VT_CY, E_NOTIMPL, {}},
        {"CY from I8 922337203685477", I8(922337203685477ll), VT_CY, DISP_E_OVERFLOW, {}},
        {"CY from I8 922337203685476", I8(922337203685476ll), VT_CY, S_OK, Cy(9223372036854760000ll)},
        {"CY from I8 -922337203685476", I8(-922337203685476ll), VT_CY, S_OK, Cy(-9223372036854760000ll)},
        {"CY from R8 1.5", R8(1.5), VT_CY, S_OK, Cy(15000)},
        {"CY from R8 bound", R8(922337203685477.6), VT_CY, DISP_E_OVERFLOW, {}},
        {"CY from R8 just inside", R8(922337203685477.5), VT_CY, S_OK, Cy(9223372036854774784ll)},
        {"CY from UI8", UI8(5), VT_CY, S_OK, Cy(50000)},
        {"I4 from CY 2.5", Cy(25000), VT_I4, S_OK, I4(2)},
        {"I4 from CY 3.5", Cy(35000), VT_I4, S_OK, I4(4)},
        {"UI4 from CY -0.5", Cy(-5000), VT_UI4, S_OK, UI4(0)},
        {"R8 from CY", Cy(12345), VT_R8, S_OK, R8(1.2345)},
        {"DEC from CY", Cy(-12345), VT_DECIMAL, S_OK, Dec(4, DECIMAL_NEG, 0, 12345)},
        {"BOOL from CY", Cy(1), VT_BOOL, S_OK, Bool(VARIANT_TRUE)},
        {"DATE from I4 2958466", I4(2958466), VT_DATE, DISP_E_OVERFLOW, {}},
        {"DATE from I4 2958465", I4(2958465), VT_DATE, S_OK, Date(2958465.0)},
        {"DATE from I8 -657434", I8(-657434), VT_DATE, S_OK, Date(-657434.0)},
        {"DATE from I8 -657435", I8(-657435), VT_DATE, DISP_E_OVERFLOW, {}},
        {"DATE from R8 -657434.5", R8(-657434.5), VT_DATE, S_OK, Date(-657434.5)},
        {"DATE from R8 -657435", R8(-657435.0), VT_DATE, DISP_E_OVERFLOW, {}},
        {"DATE from R8 2958465.99", R8(2958465.99), VT_DATE, S_OK, Date(2958465.99)},
        {"DATE from R8 2958466", R8(2958466.0), VT_DATE, DISP_E_OVERFLOW, {}},
        {"DATE from R4 unchecked", R4(1e30f), VT_DATE, S_OK, Date(static_cast<double>(1e30f))},
        {"I2 from DATE 1.5", Date(1.5), VT_I2, S_OK, I2(2)},
    };
    // CY to integer rounds half-even too: 25000 (2.5) gives 2, 35000 (3.5) gives 4, and -5000
    // (-0.5) becomes 0 for UI4.
    Run(rows, std::size(rows), ConversionCaller::Export);
}

TEST_F(Conversions, DecimalsCheckScaleAndSignAndRoundThroughDoubles)
{
    // A scale of 29 or 30, or a sign byte other than 0 and DECIMAL_NEG (here 0x01), gives
    // E_INVALIDARG, even for a zero magnitude as the scale 30 BOOL row shows; scaled values round
    // half-even, so 25 at scale 1 (2.5) gives 2 and 35 gives 4.
    const ConversionRow rows[] = {
        {"DEC from I4 -5", I4(-5), VT_DECIMAL, S_OK, Dec(0, DECIMAL_NEG, 0, 5)},
        {"DEC from UI8 max", UI8(~0ull), VT_DECIMAL, S_OK, Dec(0, 0, 0, ~0ull)},
        {"DEC from I8 is not provided", I8(1), VT_DECIMAL, E_NOTIMPL, {}},
        {"I4 from DEC -5", Dec(0, DECIMAL_NEG, 0, 5), VT_I4, S_OK, I4(-5)},
        {"I4 from DEC scale 29", Dec(29, 0, 0, 5), VT_I4, E_INVALIDARG, {}},
        {"I4 from DEC stray sign bit", Dec(0, 0x01, 0, 5), VT_I4, E_INVALIDARG, {}},
        {"I4 from DEC 2.5", Dec(1, 0, 0, 25), VT_I4, S_OK, I4(2)},
        {"I4 from DEC 3.5", Dec(1, 0, 0, 35), VT_I4, S_OK, I4(4)},
        {"I4 from DEC -2.5", Dec(1, DECIMAL_NEG, 0, 25), VT_I4, S_OK, I4(-2)},
        {"UI1 from DEC -0.5", Dec(1, DECIMAL_NEG, 0, 5), VT_UI1, S_OK, UI1(0)},
        {"I8 from DEC high word", Dec(0, 0, 1, 0), VT_I8, DISP_E_OVERFLOW, {}},
        {"I8 from DEC top bit", Dec(0, 0, 0, 1ull << 63), VT_I8, DISP_E_OVERFLOW, {}},
        {"I8 from DEC above 2^62 scaled", Dec(1, 0, 3, 0), VT_I8, DISP_E_OVERFLOW, {}},
        {"UI2 from DEC 70000", Dec(0, 0, 0, 70000), VT_UI2, DISP_E_OVERFLOW, {}},
        {"R8 from DEC 123.45", Dec(2, 0, 0, 12345), VT_R8, S_OK, R8(12345 / 100.0)},
        {"R8 from DEC 2^64", Dec(0, 0, 1, 0), VT_R8, S_OK, R8(kTwoTo64)},
        {"R4 from DEC", Dec(1, DECIMAL_NEG, 0, 15), VT_R4, S_OK, R4(-1.5f)},
        {"BOOL from DEC zero", Dec(3, DECIMAL_NEG, 0, 0), VT_BOOL, S_OK, Bool(VARIANT_FALSE)},
        {"BOOL from DEC scale 30", Dec(30, 0, 0, 0), VT_BOOL, E_INVALIDARG, {}},
        {"UI8 from DEC is not provided", Dec(0, 0, 0, 1), VT_UI8, E_NOTIMPL, {}},
        {"CY from DEC is not provided", Dec(0, 0, 0, 1), VT_CY, E_NOTIMPL, {}},
    };
    // Dec(1, 0, 3, 0) is 3 times 2^64 divided by 10, about 5.53e18, which is above 2^62 and so
    // overflows I8 like the two I8 rows before it.
    Run(rows, std::size(rows), ConversionCaller::Export);
}

TEST_F(Conversions, TruthValuesAndText)
{
    // TRUE is -1, so it gives all bits set in each unsigned target (255, 65535, 0xFFFFFFFF, ~0)
    // and -1.0 as R8; text becomes BOOL from true or false in any case with surrounding spaces, or
    // from a number by whether it is zero, and other words, trailing letters and a null string are
    // type mismatches.
    const ConversionRow rows[] = {
        {"I1 from TRUE", Bool(VARIANT_TRUE), VT_I1, S_OK, I1(-1)},
        {"UI1 from TRUE", Bool(VARIANT_TRUE), VT_UI1, S_OK, UI1(255)},
        {"UI2 from TRUE", Bool(VARIANT_TRUE), VT_UI2, S_OK, UI2(65535)},
        {"UI4 from TRUE", Bool(VARIANT_TRUE), VT_UI4, S_OK, UI4(0xFFFFFFFF)},
        {"UI8 from TRUE", Bool(VARIANT_TRUE), VT_UI8, S_OK, UI8(~0ull)},
        {"R8 from TRUE", Bool(VARIANT_TRUE), VT_R8, S_OK, R8(-1.0)},
        {"DATE from FALSE", Bool(VARIANT_FALSE), VT_DATE, S_OK, Date(0.0)},
        {"CY from BOOL is not provided", Bool(VARIANT_TRUE), VT_CY, E_NOTIMPL, {}},
        {"BSTR from BOOL is not provided", Bool(VARIANT_TRUE), VT_BSTR, E_NOTIMPL, {}},
        {"BSTR from I4 -1234", I4(-1234), VT_BSTR, S_OK, Text(u"-1234")},
        {"BSTR from UI1 0", UI1(0), VT_BSTR, S_OK, Text(u"0")},
        {"BSTR from I8 min", I8(-9223372036854775807ll - 1), VT_BSTR, S_OK, Text(u"-9223372036854775808")},
        {"BSTR from UI8 max", UI8(~0ull), VT_BSTR, S_OK, Text(u"18446744073709551615")},
        {"BSTR from R8 is not provided", R8(2.0), VT_BSTR, E_NOTIMPL, {}},
        {"BOOL from 'true'", Text(u"true"), VT_BOOL, S_OK, Bool(VARIANT_TRUE)},
        {"BOOL from ' FALSE '", Text(u" FALSE "), VT_BOOL, S_OK, Bool(VARIANT_FALSE)},
        {"BOOL from 'TrUe'", Text(u"TrUe"), VT_BOOL, S_OK, Bool(VARIANT_TRUE)},
        {"BOOL from '0'", Text(u"0"), VT_BOOL, S_OK, Bool(VARIANT_FALSE)},
        {"BOOL from '-2.5'", Text(u"-2.5"), VT_BOOL, S_OK, Bool(VARIANT_TRUE)},
        {"BOOL from '0.000'", Text(u"0.000"), VT_BOOL, S_OK, Bool(VARIANT_FALSE)},
        {"BOOL from 'yes'", Text(u"yes"), VT_BOOL, DISP_E_TYPEMISMATCH, {}},
        {"BOOL from 'truest'", Text(u"truest"), VT_BOOL, DISP_E_TYPEMISMATCH, {}},
        {"BOOL from null", Text(nullptr), VT_BOOL, DISP_E_TYPEMISMATCH, {}},
        {"I4 from ' -42 '", Text(u" -42 "), VT_I4, S_OK, I4(-42)},
        {"I4 from '+7'", Text(u"+7"), VT_I4, S_OK, I4(7)},
        {"I4 from '12a'", Text(u"12a"), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {"I4 from '1 2'", Text(u"1 2"), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {"I4 from ''", Text(u""), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {"I4 from '-'", Text(u"-"), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {"I4 from '2147483648'", Text(u"2147483648"), VT_I4, DISP_E_OVERFLOW, {}},
        {"I4 from '-2147483648'", Text(u"-2147483648"), VT_I4, S_OK, I4(-2147483647 - 1)},
        {"UI4 from '4294967295'", Text(u"4294967295"), VT_UI4, S_OK, UI4(0xFFFFFFFF)},
        {"UI4 from '-1'", Text(u"-1"), VT_UI4, DISP_E_OVERFLOW, {}},
        {"UI1 from '-0'", Text(u"-0"), VT_UI1, S_OK, UI1(0)},
        {"UI8 from twenty digits", Text(u"99999999999999999999"), VT_UI8, DISP_E_OVERFLOW, {}},
        {"UI8 from '18446744073709551615'", Text(u"18446744073709551615"), VT_UI8, S_OK, UI8(~0ull)},
        {"R8 from text is not provided", Text(u"1.5"), VT_R8, E_NOTIMPL, {}},
        {"DEC from text is not provided", Text(u"1"), VT_DECIMAL, E_NOTIMPL, {}},
        {"I4 from an object is not provided", Make(VT_DISPATCH), VT_I4, E_NOTIMPL, {}},
    };
    // Integer text may have surrounding spaces and one sign but no inner space, letter or bare
    // sign; the range is checked on the parsed value, so "-2147483648" fits I4 and "-1" overflows
    // UI4, yet "-0" is 0 for UI1.
    Run(rows, std::size(rows), ConversionCaller::Export);
}

TEST_F(Conversions, ExportedFunctionsWriteOnlyOnSuccess)
{
    // The starting values are sentinels: a failed export must leave its output as it was, while a
    // successful one replaces it, as -3.5 rounding half-even to -4 shows.
    CHAR c = 0x11;
    EXPECT_EQ(Qin_VarI1FromR8(200.0, &c), DISP_E_OVERFLOW);
    EXPECT_EQ(c, 0x11);
    EXPECT_EQ(Qin_VarI1FromR8(-3.5, &c), S_OK);
    EXPECT_EQ(c, -4);
    // A null output pointer is refused with E_INVALIDARG rather than written through.
    EXPECT_EQ(Qin_VarI4FromR8(1.0, nullptr), E_INVALIDARG);

    // A decimal written into a variant keeps the variant's type word.
    VARIANT v = Make(VT_DECIMAL);
    EXPECT_EQ(Qin_VarDecFromI4(-5, &v.decVal), S_OK);
    EXPECT_EQ(v.vt, VT_DECIMAL);
    EXPECT_EQ(v.decVal.sign, DECIMAL_NEG);
    EXPECT_EQ(v.decVal.Lo32, 5u);
    LONG back = 0;
    // Reading the decimal back gives the signed value again, and a null decimal pointer is
    // refused.
    EXPECT_EQ(Qin_VarI4FromDec(&v.decVal, &back), S_OK);
    EXPECT_EQ(back, -5);
    EXPECT_EQ(Qin_VarI4FromDec(nullptr, &back), E_INVALIDARG);

    // The pointer value is only compared, to show that the E_NOTIMPL call leaves the output as it
    // was.
    BSTR text = reinterpret_cast<BSTR>(0x1234);
    EXPECT_EQ(Qin_VarBstrFromR8(2.0, 0, 0, &text), E_NOTIMPL);
    EXPECT_EQ(text, reinterpret_cast<BSTR>(0x1234));
    EXPECT_EQ(Qin_VarBstrFromI2(-7, 0, 0, nullptr), E_INVALIDARG);
    // The successful call allocates a BSTR, which the test frees after checking it.
    EXPECT_EQ(Qin_VarBstrFromI2(-7, 0, 0, &text), S_OK);
    EXPECT_EQ(std::u16string(text), u"-7");
    Qin_SysFreeString(text);

    ULONG number = 9;
    // Spaces around the number are allowed and 4000000000 fits UI4; exponent notation is a type
    // mismatch and leaves the earlier value in place.
    EXPECT_EQ(Qin_VarUI4FromStr(u" 4000000000 ", 0, 0, &number), S_OK);
    EXPECT_EQ(number, 4000000000u);
    EXPECT_EQ(Qin_VarUI4FromStr(u"4e9", 0, 0, &number), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(number, 4000000000u);
    CY money{};
    EXPECT_EQ(Qin_VarCyFromI4(5, &money), E_NOTIMPL);
}

// The export table follows the conversion table: every exported cell has
// its function, and the pairs a whole-variant change alone converts (and
// the same-type pairs) are absent, so GetProcAddress does not find them.
TEST_F(Conversions, ExportTableIsTheConversionTable)
{
    struct Name {
        VARTYPE vt;
        const char* name;
    };
    // The fifteen types serve as both targets and sources, so 225 names are looked up, plus one
    // FromDisp name per target.
    const Name targets[] = {{VT_I1, "I1"}, {VT_UI1, "UI1"}, {VT_I2, "I2"}, {VT_UI2, "UI2"}, {VT_I4, "I4"},
                            {VT_UI4, "UI4"}, {VT_I8, "I8"}, {VT_UI8, "UI8"}, {VT_R4, "R4"}, {VT_R8, "R8"},
                            {VT_DATE, "Date"}, {VT_CY, "Cy"}, {VT_DECIMAL, "Dec"}, {VT_BOOL, "Bool"},
                            {VT_BSTR, "Bstr"}};
    int exported = 0;
    for (const Name& to : targets) {
        for (const Name& from : targets) {
            // A BSTR source uses the suffix Str, so the name built is VarI4FromStr rather than
            // VarI4FromBstr.
            const Name source = from.vt == VT_BSTR ? Name{VT_BSTR, "Str"} : from;
            std::string name = std::string("Var") + to.name + "From" + source.name;
            // Every name must have an entry: pairs that are not exported are listed with a null
            // function rather than left out of the table.
            const Qin_ExportedSyms* entry = Qin_GetSymByName(oleaut32_syms, name.c_str());
            ASSERT_NE(entry, nullptr) << name << " is neither exported nor marked absent";
            // A cell has a function exactly when Conversion_Exported says its pair is exported,
            // which is checked for the same-type pairs as well.
            EXPECT_EQ(entry->function != nullptr, Conversion_Exported(to.vt, source.vt)) << name;
            exported += entry->function != nullptr;
        }
        // Each target also has a FromDisp export, and it must always carry a function.
        std::string fromObject = std::string("Var") + to.name + "FromDisp";
        const Qin_ExportedSyms* entry = Qin_GetSymByName(oleaut32_syms, fromObject.c_str());
        ASSERT_NE(entry, nullptr) << fromObject;
        EXPECT_NE(entry->function, nullptr) << fromObject;
        ++exported;
    }
    // 212 counts the exported cells plus the 15 FromDisp entries, so the cells alone number 197.
    EXPECT_EQ(exported, 212);
    // Ordinal 277 must lead to Qin_VarUI4FromStr, checking lookup by number as well as by name.
    EXPECT_EQ(Qin_GetSymByOrdinal(oleaut32_syms, 277)->function, reinterpret_cast<void*>(&Qin_VarUI4FromStr));
}

// Like ConversionRow, plus the flags passed to VariantChangeType.
struct ChangeRow {
    const char* name;
    VARIANT source;
    USHORT flags;
    VARTYPE to;
    HRESULT expected;
    VARIANT result;
};

TEST_F(Conversions, ChangeTypeConvertsWholeVariants)
{
    // Expected results the helpers cannot build directly: a null BSTR, an EMPTY variant, an I4
    // value retyped as INT, the decimal 1 and zero currency.
    VARIANT nullText = Make(VT_BSTR);
    VARIANT emptyValue = Make(VT_EMPTY);
    VARIANT intFive = I4(5);
    intFive.vt = VT_INT;
    VARIANT decimalOne = Dec(0, 0, 0, 1);
    VARIANT currencyZero = Cy(0);
    // Whole-variant changes differ from the scalar exports: integers of one width keep their bits
    // (65535 gives -1, -1 gives 255), widening and narrowing still check the value, and pairs
    // without a scalar export give a default result (a null BSTR, zero currency, 0.0) instead of
    // E_NOTIMPL.
    const ChangeRow rows[] = {
        {"UI2 65535 as I2", UI2(65535), 0, VT_I2, S_OK, I2(-1)},
        {"I1 -1 as UI1", I1(-1), 0, VT_UI1, S_OK, UI1(255)},
        {"I4 -1 as UI4", I4(-1), 0, VT_UI4, S_OK, UI4(0xFFFFFFFF)},
        {"I8 70000 as UI2", I8(70000), 0, VT_UI2, DISP_E_OVERFLOW, {}},
        {"I4 -1 as I8", I4(-1), 0, VT_I8, S_OK, I8(-1)},
        {"I4 -1 as UI8", I4(-1), 0, VT_UI8, DISP_E_OVERFLOW, {}},
        {"TRUE as DECIMAL", Bool(VARIANT_TRUE), 0, VT_DECIMAL, S_OK, decimalOne},
        {"R8 2.0 as BSTR gives a null string", R8(2.0), 0, VT_BSTR, S_OK, nullText},
        {"I4 as CY gives zero", I4(5), 0, VT_CY, S_OK, currencyZero},
        {"TRUE as BSTR", Bool(VARIANT_TRUE), 0, VT_BSTR, S_OK, Text(u"-1")},
        {"TRUE as alphabetic BSTR", Bool(VARIANT_TRUE), 0x2, VT_BSTR, S_OK, nullText},
        {"BSTR '12' as I4", Text(u"12"), 0, VT_I4, S_OK, I4(12)},
        {"BSTR 'x' as I4", Text(u"x"), 0, VT_I4, DISP_E_TYPEMISMATCH, {}},
        {"BSTR '1.5' as R8 gives zero", Text(u"1.5"), 0, VT_R8, S_OK, R8(0.0)},
        {"EMPTY as BSTR", Make(VT_EMPTY), 0, VT_BSTR, S_OK, Text(u"")},
        {"EMPTY as BOOL", Make(VT_EMPTY), 0, VT_BOOL, S_OK, Bool(VARIANT_FALSE)},
        {"I4 as EMPTY", I4(3), 0, VT_EMPTY, S_OK, emptyValue},
        {"NULL as EMPTY", Make(VT_NULL), 0, VT_EMPTY, DISP_E_TYPEMISMATCH, {}},
        {"NULL as I4", Make(VT_NULL), 0, VT_I4, DISP_E_TYPEMISMATCH, {}},
        {"I4 as DISPATCH", I4(3), 0, VT_DISPATCH, DISP_E_TYPEMISMATCH, {}},
        {"I4 as CLSID", I4(3), 0, VT_CLSID, DISP_E_BADVARTYPE, {}},
        {"I2 as INT", I2(5), 0, VT_INT, S_OK, intFive},
        {"DISPATCH without value property", Make(VT_DISPATCH), VARIANT_NOVALUEPROP, VT_I4, DISP_E_TYPEMISMATCH, {}},
    };
    for (const ChangeRow& row : rows) {
        VARIANT source = row.source;
        if (source.vt == VT_BSTR && source.bstrVal)
            source.bstrVal = Qin_SysAllocString(row.source.bstrVal);
        // The destination starts as I4 0x7171, so a failed change can be checked for leaving it
        // unchanged.
        VARIANT dest = I4(0x7171);
        HRESULT answer = Qin_VariantChangeType(&dest, &source, row.flags, row.to);
        EXPECT_EQ(static_cast<unsigned>(answer), static_cast<unsigned>(row.expected)) << row.name;
        if (answer == S_OK) {
            VARIANT expected = row.result;
            // The requested type overrides the expected variant's vt, so every result is compared
            // as the type that was asked for.
            expected.vt = row.to;
            EXPECT_TRUE(SameValue(dest, expected)) << row.name << ": got " << Describe(dest);
        } else {
            EXPECT_TRUE(SameValue(dest, I4(0x7171))) << row.name << ": destination changed";
        }
        // Both variants are cleared on each pass: the destination may own a new BSTR, and the
        // source owns the BSTR made at the top of the loop.
        Qin_VariantClear(&dest);
        Qin_VariantClear(&source);
    }
}

TEST_F(Conversions, ChangeTypeInPlaceByReferenceAndArrays)
{
    // Source and destination may be the same variant; the BSTR is replaced by its I4 value.
    VARIANT v = Make(VT_BSTR);
    v.bstrVal = Qin_SysAllocString(u"7");
    ASSERT_EQ(Qin_VariantChangeType(&v, &v, 0, VT_I4), S_OK);
    EXPECT_TRUE(SameValue(v, I4(7)));

    LONG referenced = 9;
    // A by-reference I4 is read through its pointer; with a null pointer the change is a type
    // mismatch.
    VARIANT byRef = Make(VT_I4 | VT_BYREF);
    byRef.byref = &referenced;
    VARIANT dest{};
    ASSERT_EQ(Qin_VariantChangeType(&dest, &byRef, 0, VT_R8), S_OK);
    EXPECT_TRUE(SameValue(dest, R8(9.0)));
    byRef.byref = nullptr;
    EXPECT_EQ(Qin_VariantChangeType(&dest, &byRef, 0, VT_R8), DISP_E_TYPEMISMATCH);

    // Bytes of a string to an array and back.
    VARIANT text = Make(VT_BSTR);
    // Three bytes give an odd byte length, and that byte length, not a character count, sets the
    // array size.
    text.bstrVal = Qin_SysAllocStringByteLen("abc", 3);
    VARIANT bytes{};
    // A BSTR changed to VT_ARRAY | VT_UI1 copies its bytes into a one-dimensional array of 3
    // elements, and changing that array back to BSTR keeps the byte length 3.
    ASSERT_EQ(Qin_VariantChangeType(&bytes, &text, 0, VT_ARRAY | VT_UI1), S_OK);
    ASSERT_EQ(bytes.vt, VT_ARRAY | VT_UI1);
    EXPECT_EQ(bytes.parray->rgsabound[0].cElements, 3u);
    EXPECT_EQ(std::memcmp(bytes.parray->pvData, "abc", 3), 0);
    VARIANT again{};
    ASSERT_EQ(Qin_VariantChangeType(&again, &bytes, 0, VT_BSTR), S_OK);
    EXPECT_EQ(Qin_SysStringByteLen(again.bstrVal), 3u);
    EXPECT_EQ(std::memcmp(again.bstrVal, "abc", 3), 0);
    // A byte array has no I4 value and is a type mismatch.
    EXPECT_EQ(Qin_VariantChangeType(&dest, &bytes, 0, VT_I4), DISP_E_TYPEMISMATCH);
    // Every variant that may own a string or array is cleared, dest included since it holds the R8
    // from the by-reference change.
    for (VARIANT* each : {&text, &bytes, &again, &dest})
        Qin_VariantClear(each);
}

// Freed blocks of the size a short string's block takes, every byte
// `fill`: the next small blocks are made where they were.
void LeaveFreedBlocks(BYTE fill)
{
    // Thirty-two blocks are filled and then freed, more than the strings of one trial need.
    void* blocks[32];
    for (void*& block : blocks) {
        block = Com_Allocate(16, false);
        ASSERT_NE(block, nullptr);
        std::memset(block, fill, 16);
    }
    for (void* block : blocks)
        Com_Free(block);
}

// A BSTR of odd byte length ends in half a character, and readers walk
// whole characters up to a zero one: if its block does not hold that zero,
// the answer depends on what the heap left after it. Each way of making
// such a string, over freed blocks full of 'A' and of zeros in turn, and
// read directly and as a copied variant.
TEST_F(Conversions, OddByteLengthTextGivesOneAnswerOverAnyOldHeapContents)
{
    static const char kBytes[] = {'-', 0, '0'}; // "-", then the low half of "0"
    // Three ways to build the same 3-byte string: directly, by joining a 1-byte and a 2-byte
    // string, and from a 3-element byte array.
    const struct {
        const char* name;
        BSTR (*make)();
    } makers[] = {
        {"SysAllocStringByteLen", [] { return Qin_SysAllocStringByteLen(kBytes, 3); }},
        {"VarBstrCat",
         [] {
             // The two parts have byte lengths 1 and 2, so the joined string is 3 bytes long and
             // odd as well, which the check below confirms.
             BSTR left = Qin_SysAllocStringByteLen(kBytes, 1);
             BSTR right = Qin_SysAllocStringByteLen(kBytes + 1, 2);
             BSTR joined = nullptr;
             Qin_VarBstrCat(left, right, &joined);
             Qin_SysFreeString(left);
             Qin_SysFreeString(right);
             return joined;
         }},
        {"BstrFromVector",
         [] {
             SAFEARRAY* vector = nullptr;
             BSTR text = nullptr;
             // If the descriptor cannot be made, null is returned and the ASSERT in the loop
             // reports it.
             if (Qin_SafeArrayAllocDescriptorEx(VT_UI1, 1, &vector) != S_OK)
                 return text;
             // The bound is set before the data is allocated, which sizes the data as 3 one-byte
             // elements.
             vector->rgsabound[0].cElements = 3;
             if (Qin_SafeArrayAllocData(vector) == S_OK) {
                 std::memcpy(vector->pvData, kBytes, 3);
                 Qin_BstrFromVector(vector, &text);
             }
             // The array is destroyed whether or not a string was made; the BSTR from
             // BstrFromVector is a separate allocation.
             Qin_SafeArrayDestroy(vector);
             return text;
         }},
    };
    // Trials alternate between fills of 'A' and of zero, eight of each.
    constexpr int kTrials = 16;
    for (const auto& maker : makers) {
        int differing = 0;
        for (int trial = 0; trial < kTrials; ++trial) {
            // Even trials fill the freed blocks with 'A', odd trials with zeros.
            BYTE fill = trial % 2 ? 0 : 'A';
            LeaveFreedBlocks(fill);
            VARIANT text = Make(VT_BSTR);
            text.bstrVal = maker.make();
            ASSERT_NE(text.bstrVal, nullptr) << maker.name;
            EXPECT_EQ(Qin_SysStringByteLen(text.bstrVal), 3u) << maker.name;
            // Only a zero byte after the third byte completes the character "0", making the text
            // "-0", which parses as 0; this is the answer every trial must give.
            LONG direct = 0x5A5A;
            HRESULT directAnswer = Qin_VarI4FromStr(text.bstrVal, 0, 0, &direct);
            VARIANT copy{};
            VARIANT number{};
            // The same text read through a copied variant and VariantChangeType must agree with
            // the direct read.
            HRESULT copyAnswer = Qin_VariantCopy(&copy, &text);
            HRESULT changeAnswer = Qin_VariantChangeType(&number, &copy, 0, VT_I4);
            // A failed call, a nonzero value or a result other than I4 0 counts the trial as
            // differing and reports it along with its fill.
            if (directAnswer != S_OK || direct != 0 || copyAnswer != S_OK || changeAnswer != S_OK ||
                !SameValue(number, I4(0))) {
                ++differing;
                ADD_FAILURE() << maker.name << " over freed blocks of 0x" << std::hex << int(fill)
                              << ": VarI4FromStr 0x" << static_cast<unsigned>(directAnswer) << " value " << direct
                              << ", VariantChangeType of a copy 0x" << static_cast<unsigned>(changeAnswer);
            }
            for (VARIANT* each : {&text, &copy, &number})
                Qin_VariantClear(each);
        }
        EXPECT_EQ(differing, 0) << maker.name << ": trials of " << kTrials << " whose answer was not 0";
    }
}

TEST_F(Conversions, RoundHalfEvenIgnoresTheRoundingMode)
{
    // The function must give these results without regard to the rounding mode: 2.49999999 stays
    // below half and gives 2, while 4503599627370497 (2^52 + 1) and 1e300 are already whole and
    // come back unchanged.
    const struct {
        double value, rounded;
    } rows[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-1.5, -2}, {-2.5, -2}, {2.49999999, 2}, {1e300, 1e300},
                {4503599627370497.0, 4503599627370497.0}};
    for (const auto& row : rows)
        EXPECT_EQ(Conversion_RoundHalfEven(row.value), row.rounded) << row.value;
}

} // namespace
