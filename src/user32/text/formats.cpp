/*
 * Formats wsprintf-style text into a fixed window of 1024 places. Run walks the format, copying
 * plain characters and turning "%%" into one percent sign. For each conversion, ParseConversion
 * fills a PrintSubstitutionInfo, and GetSubstitutionLength renders any number into a scratch
 * buffer and settles the width and precision. Write then emits the padding and the text through
 * Put, which is the only writer and always keeps one place back for the terminator. Each
 * recognised conversion takes the next 32-bit slot from `arguments`, and an unknown one takes
 * none. The public wrappers answer a null buffer or format with 0 and report a cut output as 1024.
 */
#include "user32/text/formats.h"

#include "common/logging.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <type_traits>

// The variadic forms hand their own va_list on as the slots: on i386 it
// is a plain pointer to the caller's consecutive 32-bit arguments, as a
// Windows va_list is.
static_assert(std::is_pointer_v<va_list>);

namespace {

// Places for output, terminator included, so at most 1023 characters are ever written.
constexpr int kLimit = 1024;
// A null string argument prints as this.
constexpr char nullStringA[] = "(null)";
// Spelled out character by character so that the array has WCHAR elements, whatever the width of a
// wide literal.
constexpr WCHAR nullStringW[] = {'(', 'n', 'u', 'l', 'l', ')', 0};

// Unknown marks a conversion that ParseConversion did not recognise: it consumes no argument slot
// and writes only its width padding.
enum class Kind { Unknown, NarrowCharacter, WideCharacter, NarrowString, WideString, Signed, Unsigned, Hexadecimal };

namespace Flag {
// Prefix comes from '#', Upper from 'X' and 'p', Short, Wide and Long from the size letters 'h',
// 'w' and 'l', Left from '-' and Zero from '0'.
constexpr unsigned Prefix = 0x01;
constexpr unsigned Upper = 0x02;
constexpr unsigned Short = 0x04;
constexpr unsigned Long = 0x08;
constexpr unsigned Wide = 0x10;
constexpr unsigned Left = 0x20;
constexpr unsigned Zero = 0x40;
} // namespace Flag

// After GetSubstitutionLength, precision is the number of places the field body takes, zero
// padding included, and width is the whole field. Write pads with width minus precision spaces.
struct PrintSubstitutionInfo {
    Kind type = Kind::Unknown;
    unsigned width = 0;
    unsigned precision = 0;
    unsigned flags = 0;
};

template <typename Char>
unsigned LengthOf(const Char* text)
{
    unsigned length = 0;
    while (text[length])
        ++length;
    return length;
}

// Sizes one conversion and settles its precision (see the writer);
// `scratch` receives a number's text.
unsigned GetSubstitutionLength(PrintSubstitutionInfo& info, DWORD argument, char (&scratch)[20], unsigned limit)
{
    // A '-' outranks '0', so a left-justified field is padded with trailing spaces and never with
    // zeros.
    if (info.flags & Flag::Left)
        info.flags &= ~Flag::Zero;
    // Width is capped at what is left of the output, so padding never asks for more places than
    // remain.
    if (info.width > limit)
        info.width = limit;
    unsigned length = 0;
    switch (info.type) {
    case Kind::NarrowCharacter:
    case Kind::WideCharacter:
        // A character always fills exactly one place, so a "%5c" field gets four spaces of
        // padding.
        info.precision = 1;
        return 1;
    case Kind::NarrowString:
    case Kind::WideString: {
        if (info.type == Kind::NarrowString)
            length = argument ? LengthOf(reinterpret_cast<const char*>(argument)) : LengthOf(nullStringA);
        else
            length = argument ? LengthOf(reinterpret_cast<const WCHAR*>(argument)) : LengthOf(nullStringW);
        // A nonzero precision cuts the string: "%.3s" of "hello" gives length 3 and writes "hel".
        // A precision of 0 means no cut.
        if (info.precision && length > info.precision)
            length = info.precision;
        if (length > limit)
            length = limit;
        info.precision = length;
        return length;
    }
    case Kind::Signed:
    case Kind::Unsigned:
    case Kind::Hexadecimal: {
        const char* form = info.type == Kind::Signed     ? "%d"
                           : info.type == Kind::Unsigned ? "%u"
                           : (info.flags & Flag::Upper)  ? "%X"
                                                         : "%x";
        // The 32-bit slot is read as int for 'd' and 'i', so the slot 0xFFFFFFD6 prints "-42".
        // Every other number kind reads it as unsigned.
        if (info.type == Kind::Signed)
            std::snprintf(scratch, sizeof scratch, form, static_cast<int>(argument));
        else
            std::snprintf(scratch, sizeof scratch, form, static_cast<unsigned>(argument));
        length = std::strlen(scratch);
        if (length > limit)
            length = limit;
        // Precision becomes at least the length of scratch, and a minus sign counts as one of
        // those places.
        if (info.precision < length)
            info.precision = length;
        else if (info.precision > limit)
            info.precision = limit;
        // Zero padding turns the width into precision. For example, "%08x" of 0x1F has length 2
        // and precision 8, so Write emits six zeros and then "1f", with no spaces.
        if ((info.flags & Flag::Zero) && info.width > info.precision)
            info.precision = info.width;
        // The "0x" prefix is counted in the returned length but not in precision. Write takes the
        // two places back off before it uses the length.
        if (info.type == Kind::Hexadecimal && (info.flags & Flag::Prefix))
            length += 2;
        return length;
    }
    case Kind::Unknown:
        return 0;
    }
    return 0;
}

template <typename Char>
class Engine {
public:
    Engine(Char* output) : mOutput(output) {}

    int Run(const Char* format, const DWORD* arguments);

private:
    // Decides which character kind and string kind count as this engine's own in ParseConversion,
    // and how many bits survive in Write.
    static constexpr bool kWide = sizeof(Char) == 2;

    // Never past the limit: the last place is the terminator's.
    void Put(unsigned value)
    {
        // With fewer than two places left, the character is dropped. This keeps the last place
        // free for the terminator that Run writes.
        if (mRemaining < 2)
            return;
        mOutput[mWritten++] = Char(value);
        --mRemaining;
    }
    void Spaces(unsigned count)
    {
        for (unsigned i = 0; i < count; ++i)
            Put(' ');
    }
    bool ParseConversion(const Char*& at, PrintSubstitutionInfo& info);
    void Write(const PrintSubstitutionInfo& info, unsigned length, DWORD argument, const char* scratch);

    Char* mOutput;
    unsigned mWritten = 0;
    // Counts down from kLimit. Run treats a value under 2 as a cut output.
    unsigned mRemaining = kLimit;
};

// After '%': flags, width, precision, size and the conversion character.
// On an unknown conversion `at` stays on its character, which is then
// copied as text.
template <typename Char>
bool Engine<Char>::ParseConversion(const Char*& at, PrintSubstitutionInfo& info)
{
    // Each flag is matched at most once, and only in the order '-', '#', '0'. For "%0-5d", parsing
    // stops at '-', which is then treated as an unknown conversion.
    if (*at == '-') {
        info.flags |= Flag::Left;
        ++at;
    }
    if (*at == '#') {
        info.flags |= Flag::Prefix;
        ++at;
    }
    if (*at == '0') {
        info.flags |= Flag::Zero;
        ++at;
    }
    // Digits accumulate in base ten, so "%12d" gives width 12. There is no '*' form.
    while (*at >= '0' && *at <= '9')
        info.width = info.width * 10 + unsigned(*at++ - '0');
    if (*at == '.') {
        ++at;
        while (*at >= '0' && *at <= '9')
            info.precision = info.precision * 10 + unsigned(*at++ - '0');
    }
    if (*at == 'h') {
        info.flags |= Flag::Short;
        ++at;
    } else if (*at == 'w') {
        info.flags |= Flag::Wide;
        ++at;
    } else if (*at == 'l') {
        info.flags |= Flag::Long;
        ++at;
    }
    bool narrowSize = info.flags & Flag::Short;
    bool wideSize = info.flags & (Flag::Long | Flag::Wide);
    // The engine's own width is the plain form; upper case is the other one.
    Kind ownCharacter = kWide ? Kind::WideCharacter : Kind::NarrowCharacter;
    Kind otherCharacter = kWide ? Kind::NarrowCharacter : Kind::WideCharacter;
    Kind ownString = kWide ? Kind::WideString : Kind::NarrowString;
    Kind otherString = kWide ? Kind::NarrowString : Kind::WideString;
    switch (*at) {
    case 'c':
        // In the narrow engine, 'c' with 'l' takes a wide character; in the wide engine, 'c' with
        // 'h' takes a narrow one. 'C' takes the other width by default and takes the engine's own
        // only when the size letter names it.
        info.type = (kWide ? (info.flags & Flag::Short) : (info.flags & Flag::Long)) ? otherCharacter : ownCharacter;
        break;
    case 'C':
        info.type = (kWide ? (info.flags & Flag::Long) : (info.flags & Flag::Short)) ? ownCharacter : otherCharacter;
        break;
    // 's' reads a string of the engine's own width unless a size letter names the other width. So
    // "%ls" in the narrow engine reads a wide string, and "%hs" in the wide engine reads a narrow
    // one.
    case 's': info.type = (kWide ? narrowSize : wideSize) ? otherString : ownString; break;
    case 'S': info.type = (kWide ? wideSize : (narrowSize || (info.flags & Flag::Wide))) ? ownString : otherString; break;
    case 'd':
    case 'i': info.type = Kind::Signed; break;
    case 'u': info.type = Kind::Unsigned; break;
    case 'x': info.type = Kind::Hexadecimal; break;
    case 'X':
        info.type = Kind::Hexadecimal;
        info.flags |= Flag::Upper;
        break;
    // A pointer prints as eight upper-case hexadecimal digits: 0x1234 gives "00001234".
    case 'p':
        info.type = Kind::Hexadecimal;
        info.width = 8;
        info.flags |= Flag::Zero | Flag::Upper;
        break;
    default:
        Qin_Log(QIN_LOG_WARNING, kWide ? "WARNING: unknown substitution in wvsnprintfW - ignoring"
                                       : "WARNING: unknown substitution in wvsnprintfA - ignoring");
        // Returning false leaves `at` on the unknown character. Run copies that character as plain
        // text on its next turn, and no argument slot is consumed.
        return false;
    }
    ++at;
    return true;
}

template <typename Char>
void Engine<Char>::Write(const PrintSubstitutionInfo& info, unsigned length, DWORD argument, const char* scratch)
{
    // A right-justified field gets its spaces first. For example, "%5d" of 42 has precision 2, so
    // it writes three spaces and then "42".
    if (!(info.flags & Flag::Left) && info.precision < info.width)
        Spaces(info.width - info.precision);
    // Narrow to wide keeps each byte's value; wide to narrow keeps the low byte.
    auto unit = [](unsigned value) { return kWide ? value & 0xFFFF : value & 0xFF; };
    switch (info.type) {
    // Only the low byte of the slot is written.
    case Kind::NarrowCharacter: Put(argument & 0xFF); break;
    case Kind::WideCharacter: Put(unit(argument & 0xFFFF)); break;
    case Kind::NarrowString: {
        const char* text = argument ? reinterpret_cast<const char*>(argument) : nullStringA;
        for (unsigned i = 0; i < length; ++i)
            Put(static_cast<unsigned char>(text[i]));
        break;
    }
    case Kind::WideString: {
        const WCHAR* text = argument ? reinterpret_cast<const WCHAR*>(argument) : nullStringW;
        for (unsigned i = 0; i < length; ++i)
            Put(unit(text[i]));
        break;
    }
    case Kind::Hexadecimal:
    case Kind::Signed:
    case Kind::Unsigned: {
        // The prefix is written only while at least four places remain. The two places are removed
        // from the length either way, so the zero-padding count below stays correct.
        if (info.type == Kind::Hexadecimal && (info.flags & Flag::Prefix)) {
            length -= 2;
            if (mRemaining > 3) {
                Put('0');
                Put((info.flags & Flag::Upper) ? 'X' : 'x');
            }
        }
        const char* digits = scratch;
        // The sign goes before any zero padding. For "%05d" of -42 the length is 3 and the
        // precision 5, which gives "-", two zeros, then "42".
        if (*digits == '-') {
            Put('-');
            ++digits;
        }
        for (unsigned i = length; i < info.precision; ++i)
            Put('0');
        // The sign has already been written, so only the remaining characters of scratch are
        // copied. The loop also stops at scratch's terminator.
        unsigned count = length - unsigned(digits - scratch);
        for (unsigned i = 0; i < count && digits[i]; ++i)
            Put(static_cast<unsigned char>(digits[i]));
        break;
    }
    case Kind::Unknown: break;
    }
    // A left-justified field gets its spaces after the text: "%-5d" of -42 writes "-42" and then
    // two spaces.
    if ((info.flags & Flag::Left) && info.precision < info.width)
        Spaces(info.width - info.precision);
}

template <typename Char>
int Engine<Char>::Run(const Char* format, const DWORD* arguments)
{
    const Char* at = format;
    // The loop also stops once the output is full, and the rest of the format is never read.
    while (*at && mRemaining >= 2) {
        if (*at != '%') {
            Put(*at++);
            continue;
        }
        if (at[1] == '%') {
            Put('%');
            at += 2;
            continue;
        }
        ++at;
        PrintSubstitutionInfo info;
        DWORD argument = 0;
        if (ParseConversion(at, info))
            argument = *arguments++;
        char scratch[20] = {};
        // The limit passed down is the number of places left, minus the terminator's place.
        unsigned length = GetSubstitutionLength(info, argument, scratch, mRemaining - 1);
        Write(info, length, argument, scratch);
    }
    mOutput[mWritten] = 0;
    // Once 1023 characters have been written, mRemaining is 1, so the result is -1. The text is
    // still terminated.
    return mRemaining < 2 ? -1 : int(mWritten);
}

int Result(int written)
{
    // A cut output is reported as kLimit, the full size of the window.
    return written < 0 ? kLimit : written;
}

} // namespace

int Formats_FormatA(char* output, const char* format, const DWORD* arguments)
{
    return Engine<char>(output).Run(format, arguments);
}

int Formats_FormatW(WCHAR* output, const WCHAR* format, const DWORD* arguments)
{
    return Engine<WCHAR>(output).Run(format, arguments);
}

int WINAPIV Qin_wsprintfA(LPSTR buffer, LPCSTR format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    // The function forwards its own va_list as the slot pointer, which the static_assert above
    // relies on.
    int written = Qin_wvsprintfA(buffer, format, reinterpret_cast<const DWORD*>(arguments));
    va_end(arguments);
    return written;
}

int WINAPIV Qin_wsprintfW(LPWSTR buffer, LPCWSTR format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    int written = Qin_wvsprintfW(buffer, format, reinterpret_cast<const DWORD*>(arguments));
    va_end(arguments);
    return written;
}

int WINAPI Qin_wvsprintfA(LPSTR buffer, LPCSTR format, const DWORD* arguments)
{
    // A null buffer or format writes nothing and returns 0.
    if (!buffer || !format)
        return 0;
    return Result(Formats_FormatA(buffer, format, arguments));
}

int WINAPI Qin_wvsprintfW(LPWSTR buffer, LPCWSTR format, const DWORD* arguments)
{
    if (!buffer || !format)
        return 0;
    return Result(Formats_FormatW(buffer, format, arguments));
}
