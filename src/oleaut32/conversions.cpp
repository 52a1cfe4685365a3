#include "oleaut32/conversions.h"

#include "oleaut32/bstr.h"

#include <cmath>
#include <cstring>

namespace {

// Rows (targets) and columns (sources) of the conversion table. Text is
// the VT_BSTR column and row; an object (VT_DISPATCH) is only a source.
enum Slot { kI1, kUI1, kI2, kUI2, kI4, kUI4, kI8, kUI8, kR4, kR8, kDate, kCy, kDec, kBool, kText, kDisp, kNoSlot };
constexpr int kTargets = 15;

// "=" same type (no conversion); "x" the same bits under the other
// signedness and "v" a conversion, each only inside VariantChangeTypeEx;
// "c" a conversion that is exported; "s" exported but not provided; "o"
// always overflows. What a conversion does follows from the pair of types
// (the From functions below).
// Each row is a target; its columns are the sources I1, UI1, I2, UI2, I4,
// UI4, I8, UI8, R4, R8, DATE, CY, DEC, BOOL, text and object, in order.
const char* const kTable[kTargets] = {
    "=xcccccccccoccss", // I1
    "x=cccccccccoccss", // UI1
    "cc=xcccccccoccss", // I2
    "ccx=ccvvcccoccss", // UI2
    "cccc=xccccccccss", // I4
    "ccccx=ccccccccss", // UI4
    "ccccvc=xcccsccss", // I8
    "ccccvcx=cccsscss", // UI8
    "cccccccc=cccccss", // R4
    "ccccccccc=ccccss", // R8
    "cccccccccc=cccss", // DATE
    "ssssssccccc=ssss", // CY
    "ccccccscsssc=vss", // DEC
    "ccccccccccccc=cs", // BOOL
    "ccccccccssssss=s", // Bstr
};

enum class Cell { Same, Reinterpret, Convert, Stub, Overflow };

Cell KindOf(char cell)
{
    switch (cell) {
    case '=': return Cell::Same;
    case 'x': return Cell::Reinterpret;
    case 's': return Cell::Stub;
    case 'o': return Cell::Overflow;
    default: return Cell::Convert;
    }
}

int SlotOf(VARTYPE vt)
{
    switch (vt) {
    case VT_I1: return kI1;
    case VT_UI1: return kUI1;
    case VT_I2: return kI2;
    case VT_UI2: return kUI2;
    case VT_I4: return kI4;
    case VT_UI4: return kUI4;
    case VT_I8: return kI8;
    case VT_UI8: return kUI8;
    case VT_R4: return kR4;
    case VT_R8: return kR8;
    case VT_DATE: return kDate;
    case VT_CY: return kCy;
    case VT_DECIMAL: return kDec;
    case VT_BOOL: return kBool;
    case VT_BSTR: return kText;
    case VT_DISPATCH: return kDisp;
    default: return kNoSlot;
    }
}

// The pair's cell, or 0 for types outside the table.
char CellOf(VARTYPE to, VARTYPE from)
{
    int row = SlotOf(to);
    int column = SlotOf(from);
    if (row == kNoSlot || row >= kTargets || column == kNoSlot)
        return 0;
    return kTable[row][column];
}

bool IsInteger(int slot)
{
    return slot <= kUI8;
}

bool IsFloating(int slot)
{
    return slot == kR4 || slot == kR8 || slot == kDate;
}

// An integer as sign and magnitude, so that every source and target range
// compares without wrapping.
struct Integer {
    bool negative;
    ULONGLONG magnitude;
};

Integer FromSigned(LONGLONG value)
{
    if (value < 0)
        return {true, 0 - static_cast<ULONGLONG>(value)};
    return {false, static_cast<ULONGLONG>(value)};
}

Integer IntegerOf(const VARIANT& v, int slot)
{
    switch (slot) {
    case kI1: return FromSigned(v.cVal);
    case kUI1: return {false, v.bVal};
    case kI2: return FromSigned(v.iVal);
    case kUI2: return {false, v.uiVal};
    case kI4: return FromSigned(v.lVal);
    case kUI4: return {false, v.ulVal};
    case kI8: return FromSigned(v.llVal);
    default: return {false, v.ullVal};
    }
}

struct Range {
    ULONGLONG negativeLimit; // largest magnitude below zero
    ULONGLONG positiveLimit;
};

Range RangeOf(int slot)
{
    switch (slot) {
    case kI1: return {128, 127};
    case kUI1: return {0, 255};
    case kI2: return {32768, 32767};
    case kUI2: return {0, 65535};
    case kI4: return {2147483648ull, 2147483647ull};
    case kUI4: return {0, 4294967295ull};
    case kI8: return {9223372036854775808ull, 9223372036854775807ull};
    default: return {0, ~0ull};
    }
}

// The value must lie in the target's range, whatever the source's sign.
bool StoreInteger(Integer value, int slot, VARIANT* out)
{
    Range range = RangeOf(slot);
    if (value.magnitude == 0)
        value.negative = false;
    if (value.negative ? value.magnitude > range.negativeLimit : value.magnitude > range.positiveLimit)
        return false;
    LONGLONG s = value.negative ? static_cast<LONGLONG>(0 - value.magnitude) : static_cast<LONGLONG>(value.magnitude);
    switch (slot) {
    case kI1: out->cVal = static_cast<CHAR>(s); break;
    case kUI1: out->bVal = static_cast<BYTE>(s); break;
    case kI2: out->iVal = static_cast<SHORT>(s); break;
    case kUI2: out->uiVal = static_cast<USHORT>(s); break;
    case kI4: out->lVal = static_cast<LONG>(s); break;
    case kUI4: out->ulVal = static_cast<ULONG>(s); break;
    case kI8: out->llVal = s; break;
    default: out->ullVal = value.magnitude; break;
    }
    return true;
}

double ToDouble(Integer value)
{
    double magnitude = static_cast<double>(value.magnitude);
    return value.negative ? -magnitude : magnitude;
}

float ToFloat(Integer value)
{
    float magnitude = static_cast<float>(value.magnitude);
    return value.negative ? -magnitude : magnitude;
}

double FloatingOf(const VARIANT& v, int slot)
{
    return slot == kR4 ? static_cast<double>(v.fltVal) : v.dblVal;
}

constexpr double kTwoTo62 = 4611686018427387904.0;
constexpr double kTwoTo63 = 9223372036854775808.0;
constexpr double kTwoTo64 = 18446744073709551616.0;
constexpr double kLargestCurrency = 922337203685477.6;
constexpr double kLargestFloat = 3.402823567797336e+38;
constexpr LONGLONG kOldestDate = -657434;
constexpr LONGLONG kLatestDate = 2958465;
constexpr LONGLONG kLargestWholeCurrency = 922337203685476;

// A floating value to an integer or currency, within the target's
// bounds (compared as doubles; NaN is outside every bound), rounded half
// to even.
HRESULT FloatingToInteger(double value, int slot, VARIANT* out)
{
    struct Bounds {
        double low;
        double high;
        bool highIncluded;
    };
    Bounds bounds;
    switch (slot) {
    case kI1: bounds = {-128.0, 127.0, true}; break;
    case kUI1: bounds = {-0.5, 255.0, true}; break;
    case kI2: bounds = {-32768.0, 32767.0, true}; break;
    case kUI2: bounds = {-0.5, 65535.0, true}; break;
    case kI4: bounds = {-2147483648.0, 2147483647.0, true}; break;
    case kUI4: bounds = {-0.5, 4294967295.0, true}; break;
    case kI8: bounds = {-kTwoTo62, kTwoTo62, false}; break;
    case kUI8: bounds = {-0.5, kTwoTo64, false}; break;
    default: bounds = {-kLargestCurrency, kLargestCurrency, false}; break;
    }
    bool inRange = value >= bounds.low && (bounds.highIncluded ? value <= bounds.high : value < bounds.high);
    if (!inRange)
        return DISP_E_OVERFLOW;
    if (slot == kCy) {
        double count = Conversion_RoundHalfEven(value * 10000.0);
        // The product of a value just inside the bounds may round to 2^63.
        if (!(count >= -kTwoTo63 && count < kTwoTo63))
            return DISP_E_OVERFLOW;
        out->cyVal.int64 = static_cast<LONGLONG>(count);
        return S_OK;
    }
    double rounded = Conversion_RoundHalfEven(value);
    Integer whole = rounded < 0 ? Integer{true, static_cast<ULONGLONG>(-rounded)}
                                : Integer{false, static_cast<ULONGLONG>(rounded)};
    return StoreInteger(whole, slot, out) ? S_OK : DISP_E_OVERFLOW;
}

// Decimal digits, "-" in front of a negative value or when the
// caller's flags ask for it with 0x1000.
HRESULT IntegerToText(Integer value, ULONG flags, VARIANT* out)
{
    OLECHAR digits[24];
    int position = 24;
    ULONGLONG magnitude = value.magnitude;
    do {
        digits[--position] = static_cast<OLECHAR>(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if ((value.negative && value.magnitude) || (flags & 0x1000))
        digits[--position] = u'-';
    BSTR text = Qin_SysAllocStringLen(digits + position, static_cast<UINT>(24 - position));
    if (!text)
        return E_OUTOFMEMORY;
    out->bstrVal = text;
    return S_OK;
}

bool DateInRange(Integer value)
{
    if (value.negative)
        return value.magnitude <= static_cast<ULONGLONG>(-kOldestDate);
    return value.magnitude <= static_cast<ULONGLONG>(kLatestDate);
}

HRESULT FromInteger(const VARIANT& source, int from, int to, ULONG flags, VARIANT* out)
{
    Integer value = IntegerOf(source, from);
    if (IsInteger(to))
        return StoreInteger(value, to, out) ? S_OK : DISP_E_OVERFLOW;
    switch (to) {
    case kR4:
        out->fltVal = ToFloat(value);
        return S_OK;
    case kR8:
        out->dblVal = ToDouble(value);
        return S_OK;
    case kDate:
        // The wide integers must name a day of the calendar; the narrow ones
        // always do.
        if (from >= kI4 && !DateInRange(value))
            return DISP_E_OVERFLOW;
        out->date = ToDouble(value);
        return S_OK;
    case kCy:
        // Only the 64-bit integers reach here.
        if (from == kUI8)
            return FloatingToInteger(static_cast<double>(value.magnitude), kCy, out);
        if (value.magnitude > static_cast<ULONGLONG>(kLargestWholeCurrency))
            return DISP_E_OVERFLOW;
        out->cyVal.int64 = source.llVal * 10000;
        return S_OK;
    case kDec:
        out->decVal.scale = 0;
        out->decVal.sign = value.negative && value.magnitude ? DECIMAL_NEG : 0;
        out->decVal.Hi32 = 0;
        out->decVal.SetLo64(value.magnitude);
        return S_OK;
    case kBool:
        out->boolVal = value.magnitude ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    default:
        return IntegerToText(value, flags, out);
    }
}

HRESULT FromFloating(const VARIANT& source, int from, int to, VARIANT* out)
{
    double value = FloatingOf(source, from);
    if (IsInteger(to) || to == kCy)
        return FloatingToInteger(value, to, out);
    switch (to) {
    case kR4:
        // Beyond the largest double that rounds to the largest float.
        if (std::fabs(value) > kLargestFloat)
            return DISP_E_OVERFLOW;
        out->fltVal = static_cast<float>(value);
        return S_OK;
    case kR8:
        out->dblVal = value;
        return S_OK;
    case kDate:
        // A double must lie strictly inside the calendar's days; a
        // float is taken as it is.
        if (from == kR8 && !(value > kOldestDate - 1 && value < kLatestDate + 1))
            return DISP_E_OVERFLOW;
        out->date = value;
        return S_OK;
    default: // kBool
        out->boolVal = value != 0.0 ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
}

// Currency: a count of 1/10000 units.
HRESULT FromCurrency(const VARIANT& source, int to, VARIANT* out)
{
    LONGLONG count = source.cyVal.int64;
    double value = static_cast<double>(count) / 10000.0;
    switch (to) {
    case kR4:
        out->fltVal = static_cast<float>(value);
        return S_OK;
    case kR8:
        out->dblVal = value;
        return S_OK;
    case kDate:
        out->date = value;
        return S_OK;
    case kDec: {
        Integer magnitude = FromSigned(count);
        out->decVal.scale = 4;
        out->decVal.sign = magnitude.negative ? DECIMAL_NEG : 0;
        out->decVal.Hi32 = 0;
        out->decVal.SetLo64(magnitude.magnitude);
        return S_OK;
    }
    case kBool:
        out->boolVal = count ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    default: // kI4, kUI4
        return FloatingToInteger(value, to, out);
    }
}

// The decimal's value as a double, the divisor built by repeated
// multiplication.
double DecimalValue(const DECIMAL& decimal)
{
    double divisor = 1.0;
    for (int i = 0; i < decimal.scale; ++i)
        divisor *= 10.0;
    if (decimal.sign)
        divisor = -divisor;
    double value = static_cast<double>(decimal.Lo64()) / divisor;
    if (decimal.Hi32)
        value += static_cast<double>(decimal.Hi32) / divisor * 4294967296.0 * 4294967296.0;
    return value;
}

HRESULT FromDecimal(const VARIANT& source, int to, VARIANT* out)
{
    const DECIMAL& decimal = source.decVal;
    if (decimal.scale > 28 || (decimal.sign & ~DECIMAL_NEG))
        return E_INVALIDARG;
    if (to == kBool) {
        out->boolVal = (decimal.Hi32 | decimal.Mid32 | decimal.Lo32) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    if (to == kR4) {
        out->fltVal = static_cast<float>(DecimalValue(decimal));
        return S_OK;
    }
    if (to == kR8 || to == kDate) {
        out->dblVal = DecimalValue(decimal);
        return S_OK;
    }
    // Integer targets.
    if (decimal.scale == 0) {
        if (decimal.Hi32 || (decimal.Lo64() >> 63))
            return DISP_E_OVERFLOW;
        Integer value{decimal.sign != 0, decimal.Lo64()};
        return StoreInteger(value, to, out) ? S_OK : DISP_E_OVERFLOW;
    }
    double value = DecimalValue(decimal);
    if (!(value >= -kTwoTo62 && value < kTwoTo62))
        return DISP_E_OVERFLOW;
    return FloatingToInteger(value, to, out);
}

// A truth value is its 16-bit value taken as signed, without a range check.
HRESULT FromBool(const VARIANT& source, int to, ULONG flags, ConversionCaller caller, VARIANT* out)
{
    SHORT value = source.boolVal;
    switch (to) {
    case kI1: out->cVal = static_cast<CHAR>(value); break;
    case kUI1: out->bVal = static_cast<BYTE>(value); break;
    case kI2: out->iVal = value; break;
    case kUI2: out->uiVal = static_cast<USHORT>(value); break;
    case kI4: out->lVal = value; break;
    case kUI4: out->ulVal = static_cast<ULONG>(static_cast<LONG>(value)); break;
    case kI8: out->llVal = value; break;
    case kUI8: out->ullVal = static_cast<ULONGLONG>(static_cast<LONGLONG>(value)); break;
    case kR4: out->fltVal = value; break;
    case kR8: out->dblVal = value; break;
    case kDate: out->date = value; break;
    case kDec: out->decVal.SetLo64(value ? 1 : 0); break;
    case kText:
        // Text of a truth value exists only as a whole-variant change, and
        // not in the alphabetic or localised forms.
        if (caller == ConversionCaller::Export)
            return E_NOTIMPL;
        if (flags & 0xA)
            return S_OK;
        return IntegerToText(FromSigned(value ? -1 : 0), 0, out);
    default: break;
    }
    return S_OK;
}

bool IsBlank(OLECHAR c)
{
    return c == u' ' || c == u'\t';
}

bool IsDigit(OLECHAR c)
{
    return c >= u'0' && c <= u'9';
}

OLECHAR Lower(OLECHAR c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<OLECHAR>(c + 32) : c;
}

// Whether `text` from `start` to the end is `word` (lower case) in any
// case, with only blanks after it.
bool IsWord(LPCOLESTR text, const char* word)
{
    size_t i = 0;
    for (; word[i]; ++i) {
        if (Lower(text[i]) != static_cast<OLECHAR>(word[i]))
            return false;
    }
    while (IsBlank(text[i]))
        ++i;
    return text[i] == 0;
}

// Text as the conversions read integers: blanks around, an optional sign,
// decimal digits; DISP_E_TYPEMISMATCH for other text.
HRESULT ParseInteger(LPCOLESTR text, bool* negative, ULONGLONG* magnitude, bool* tooLarge)
{
    if (!text)
        return DISP_E_TYPEMISMATCH;
    size_t i = 0;
    while (IsBlank(text[i]))
        ++i;
    *negative = false;
    if (text[i] == u'-' || text[i] == u'+')
        *negative = text[i++] == u'-';
    if (!IsDigit(text[i]))
        return DISP_E_TYPEMISMATCH;
    ULONGLONG value = 0;
    bool large = false;
    for (; IsDigit(text[i]); ++i) {
        unsigned digit = text[i] - u'0';
        if (value > (~0ull - digit) / 10)
            large = true;
        else
            value = value * 10 + digit;
    }
    while (IsBlank(text[i]))
        ++i;
    if (text[i] != 0)
        return DISP_E_TYPEMISMATCH;
    *magnitude = value;
    *tooLarge = large;
    return S_OK;
}

// "True" or "False" in any case, or a decimal number (non-zero is true).
HRESULT ParseBool(LPCOLESTR text, VARIANT_BOOL* value)
{
    if (!text)
        return DISP_E_TYPEMISMATCH;
    size_t i = 0;
    while (IsBlank(text[i]))
        ++i;
    if (IsWord(text + i, "true")) {
        *value = VARIANT_TRUE;
        return S_OK;
    }
    if (IsWord(text + i, "false")) {
        *value = VARIANT_FALSE;
        return S_OK;
    }
    // A number: sign, digits, optionally a fraction; true when any digit
    // is not zero, whatever its size.
    if (text[i] == u'-' || text[i] == u'+')
        ++i;
    bool anyDigit = false;
    bool nonZero = false;
    bool point = false;
    for (;; ++i) {
        if (IsDigit(text[i])) {
            anyDigit = true;
            nonZero = nonZero || text[i] != u'0';
        } else if (text[i] == u'.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    while (IsBlank(text[i]))
        ++i;
    if (!anyDigit || text[i] != 0)
        return DISP_E_TYPEMISMATCH;
    *value = nonZero ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT FromText(const VARIANT& source, int to, VARIANT* out)
{
    if (to == kBool)
        return ParseBool(source.bstrVal, &out->boolVal);
    bool negative = false;
    bool tooLarge = false;
    ULONGLONG magnitude = 0;
    HRESULT result = ParseInteger(source.bstrVal, &negative, &magnitude, &tooLarge);
    if (result != S_OK)
        return result;
    if (tooLarge || !StoreInteger({negative, magnitude}, to, out))
        return DISP_E_OVERFLOW;
    return S_OK;
}

} // namespace

double Conversion_RoundHalfEven(double value)
{
    double floor = std::floor(value);
    double fraction = value - floor;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(floor, 2.0) != 0.0))
        floor += 1.0;
    return floor;
}

bool Conversion_Exported(VARTYPE to, VARTYPE from)
{
    char cell = CellOf(to, from);
    return cell == 'c' || cell == 's' || cell == 'o';
}

HRESULT Conversion_Convert(const VARIANT& source, VARTYPE from, VARTYPE to, ULONG flags, ConversionCaller caller,
                           VARIANT* result)
{
    char cell = CellOf(to, from);
    if (!cell)
        return DISP_E_TYPEMISMATCH;
    int row = SlotOf(to);
    int column = SlotOf(from);
    VARIANT out{};
    HRESULT answer = S_OK;
    switch (KindOf(cell)) {
    case Cell::Same:
        return E_UNEXPECTED; // equal types are copied, not converted
    case Cell::Overflow:
        return DISP_E_OVERFLOW;
    case Cell::Reinterpret:
        out.ullVal = source.ullVal;
        break;
    case Cell::Stub:
        // Text is read as integers and truth values, by the exported
        // functions as well.
        if (column == kText && (IsInteger(row) || row == kBool)) {
            answer = FromText(source, row, &out);
            break;
        }
        if (column == kBool && row == kText) {
            answer = FromBool(source, row, flags, caller, &out);
            break;
        }
        // Not provided: exported functions say so; a whole-variant change
        // gives the target's zero (a null BSTR).
        if (caller == ConversionCaller::Export)
            return E_NOTIMPL;
        break;
    case Cell::Convert:
        if (column == kText)
            answer = FromText(source, row, &out);
        else if (IsInteger(column))
            answer = FromInteger(source, column, row, flags, &out);
        else if (IsFloating(column))
            answer = FromFloating(source, column, row, &out);
        else if (column == kCy)
            answer = FromCurrency(source, row, &out);
        else if (column == kDec)
            answer = FromDecimal(source, row, &out);
        else
            answer = FromBool(source, row, flags, caller, &out);
        break;
    }
    if (answer != S_OK)
        return answer;
    if (row == kDec) {
        // The decimal fills the variant; its first word is the type.
        std::memcpy(reinterpret_cast<BYTE*>(result) + 2, reinterpret_cast<BYTE*>(&out) + 2, sizeof(VARIANT) - 2);
    } else {
        std::memcpy(reinterpret_cast<BYTE*>(result) + 8, reinterpret_cast<BYTE*>(&out) + 8, 8);
    }
    result->vt = to;
    return S_OK;
}
