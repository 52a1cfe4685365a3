// FormatMessage: message texts with numbered inserts.
#include "common/logging.h"
#include "common/winerror.h"
#include "kernel32/memory/memoryHeap.h"
#include "kernel32/strings/formatting.h"
#include "kernel32/strings/strings.h"
#include "kernel32/threads/threads.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// One built-in system message: its ID and its UTF-16 text.
struct SystemMessage {
    DWORD id;
    const char16_t* text;
};

// These IDs are the only ones FROM_SYSTEM can serve; any other fails in FindMessage with
// ERROR_MR_MID_NOT_FOUND.
constexpr SystemMessage kSystemMessages[] = {
    {0, u"The operation completed successfully."},
    {1, u"Incorrect function."},
    {2, u"File not found."},
    {3, u"The system cannot find the path specified."},
    {122, u"The data area passed to a system call is too small."},
};

// The cap applied to every width and precision, whether written in the message or taken from a
// star argument.
constexpr unsigned long kLargestInsert = 0xFFFF;

// One insert's printf format, split into its parts.
struct InsertFormat {
    std::string flags;
    // One extra argument is read before the value.
    bool widthStar = false; // a star takes its number from the insert before the value's
    std::string width;      // digits, when not a star
    bool hasPrecision = false;
    bool precisionStar = false;
    std::string precision; // digits, when not a star
    // Makes the value take 8 bytes in the argument list instead of 4.
    bool wide64 = false;   // I64 or ll
    // Chooses between a byte string and a UTF-16 string for s/S/c/C, overriding the caller's own
    // width.
    char sizePrefix = 0;   // 'h', 'l' or 'w'
    char conversion = 's';

    // 0 to 2: the number of arguments that come before the value itself.
    int StarCount() const { return int(widthStar) + int(precisionStar); }
};

// Parses the text between the two "!" marks. For example, "-8.3I64d" gives flags "-", width "8",
// precision "3", wide64 and conversion 'd'. Returns false when anything follows the conversion or
// the conversion is not in the list.
bool ParseInsertFormat(const std::u16string& text, InsertFormat& format)
{
    size_t i = 0;
    // Returns 0 past the end, so each scan stops at the end of the text without reading beyond it.
    auto at = [&](size_t k) -> char16_t { return k < text.size() ? text[k] : u'\0'; };
    while (std::u16string_view(u"-+ #0").find(at(i)) != std::u16string_view::npos && at(i))
        format.flags.push_back(static_cast<char>(text[i++]));
    if (at(i) == u'*') {
        format.widthStar = true;
        ++i;
    } else {
        while (at(i) >= u'0' && at(i) <= u'9')
            format.width.push_back(static_cast<char>(text[i++]));
    }
    if (at(i) == u'.') {
        format.hasPrecision = true;
        ++i;
        if (at(i) == u'*') {
            format.precisionStar = true;
            ++i;
        } else {
            while (at(i) >= u'0' && at(i) <= u'9')
                format.precision.push_back(static_cast<char>(text[i++]));
        }
    }
    if (text.compare(i, 3, u"I64") == 0) {
        format.wide64 = true;
        i += 3;
    } else if (text.compare(i, 3, u"I32") == 0) {
        i += 3;
    } else if (text.compare(i, 2, u"ll") == 0) {
        format.wide64 = true;
        i += 2;
    } else if (at(i) == u'h' || at(i) == u'l' || at(i) == u'w') {
        format.sizePrefix = static_cast<char>(text[i++]);
    }
    // The conversion has to be the very last character. "5" alone (i == size) and "5dx" both fail.
    if (i + 1 != text.size())
        return false;
    format.conversion = static_cast<char>(text[i]);
    return std::string_view("diuxXocCsSp").find(format.conversion) != std::string_view::npos;
}

// One element of a parsed message: literal text, or an insert.
struct Piece {
    // Literal text, with %n, %r, %t and the escaped characters already turned into their output.
    std::u16string literal;
    int insert = 0; // the value's insert number; 0 for literal text
    InsertFormat format;
};

// The message split into literal text and inserts. False for a message the
// runtime cannot expand (an insert format it does not know).
bool ParseMessage(const std::u16string& source, std::vector<Piece>& pieces)
{
    // Collects consecutive literal characters, so that a run of text becomes a single piece.
    std::u16string literal;
    auto flush = [&] {
        if (!literal.empty()) {
            pieces.push_back({literal, 0, {}});
            literal.clear();
        }
    };
    for (size_t i = 0; i < source.size(); ++i) {
        const char16_t c = source[i];
        if (c != u'%') {
            literal.push_back(c);
            continue;
        }
        // A "%" at the very end is dropped, along with nothing else.
        if (++i >= source.size())
            break;
        const char16_t next = source[i];
        // An insert number has at most two digits, so "%123" is insert 12 followed by the literal
        // "3".
        if (next >= u'1' && next <= u'9') {
            int number = next - u'0';
            if (i + 1 < source.size() && source[i + 1] >= u'0' && source[i + 1] <= u'9')
                number = number * 10 + (source[++i] - u'0');
            Piece piece;
            piece.insert = number;
            // The format runs up to the next "!". An empty "%1!!" keeps the default 's', and a "!"
            // with no closing mark makes the whole message fail.
            if (i + 1 < source.size() && source[i + 1] == u'!') {
                const size_t close = source.find(u'!', i + 2);
                if (close == std::u16string::npos)
                    return false;
                const std::u16string spec = source.substr(i + 2, close - (i + 2));
                if (!spec.empty() && !ParseInsertFormat(spec, piece.format))
                    return false;
                // Leaves i on the closing "!", and the loop's increment then moves past it.
                i = close;
            }
            // As in printf, the stars' numbers come first: %1!*.*s! takes its
            // width from insert 1, its precision from 2 and its text from 3.
            piece.insert += piece.format.StarCount();
            flush();
            pieces.push_back(piece);
        } else if (next == u'0') {
            break; // ends the message, without a line break
        } else if (next == u'n') {
            literal += u"\r\n";
        } else if (next == u'r') {
            literal.push_back(u'\r');
        } else if (next == u't') {
            literal.push_back(u'\t');
        } else {
            // Any other character stands for itself, so "%%" gives "%", "%." gives "." and "%!"
            // gives "!".
            literal.push_back(next);
        }
    }
    flush();
    return true;
}

// Each byte becomes one UTF-16 unit. The numeric text that snprintf prints here is ASCII, so this
// matches its meaning.
std::u16string Widen(const std::string& ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

// Text of a byte or UTF-16 string argument, at most `limit` units read.
std::u16string StringArgument(DWORD pointer, bool wide, size_t limit)
{
    // A null string argument prints as "(null)" instead of being read.
    if (pointer == 0)
        return u"(null)";
    if (wide) {
        const auto* text = reinterpret_cast<const WCHAR*>(pointer);
        size_t length = 0;
        // Stops at the limit, which is the precision, so the text needs no terminator within that
        // many units.
        while (length < limit && text[length])
            ++length;
        return std::u16string(text, length);
    }
    const auto* text = reinterpret_cast<const char*>(pointer);
    size_t length = 0;
    while (length < limit && text[length])
        ++length;
    // Byte strings are read in the ANSI code page.
    return CodePage_ToWide(CP_ACP, std::string_view(text, length));
}

// ReadArguments has to run before Expand, because Expand indexes mValues by insert number.
class MessageExpander {
public:
    MessageExpander(bool wideCaller, std::vector<Piece> pieces) : mWideCaller(wideCaller), mPieces(std::move(pieces)) {}

    // Reads every argument the inserts use, once, in insert order: 8 bytes
    // for a 64-bit insert, 4 for any other (and for a number no insert uses).
    bool ReadArguments(const char* cursor)
    {
        // emplace keeps the first width seen for a number. If %1!I64d! and %1!d! both appear, the
        // first decides how many bytes insert 1 takes.
        std::map<int, size_t> widths;
        int highest = 0;
        for (const Piece& piece : mPieces) {
            if (piece.insert == 0)
                continue;
            highest = std::max(highest, piece.insert);
            widths.emplace(piece.insert, piece.format.wide64 ? 8 : 4);
        }
        // A message without inserts needs no arguments, even when the cursor is null.
        if (highest == 0)
            return true;
        if (!cursor)
            return false;
        // Index 0 is never used; slot n holds insert n.
        mValues.assign(highest + 1, 0);
        for (int number = 1; number <= highest; ++number) {
            const auto it = widths.find(number);
            // Numbers that no insert names still take 4 bytes. "%1 %3" reads 12 bytes, and a
            // star's width argument below its value is read the same way.
            const size_t width = it == widths.end() ? 4 : it->second;
            if (width == 8) {
                std::uint64_t value;
                // Read with memcpy, so the argument list needs no particular alignment.
                std::memcpy(&value, cursor, 8);
                mValues[number] = value;
            } else {
                std::uint32_t value;
                std::memcpy(&value, cursor, 4);
                mValues[number] = value;
            }
            cursor += width;
        }
        return true;
    }

    std::u16string Expand() const
    {
        std::u16string out;
        for (const Piece& piece : mPieces)
            out += piece.insert ? FormatInsert(piece) : piece.literal;
        return out;
    }

private:
    // 'h' means a byte string and 'l' or 'w' a UTF-16 string. Without a prefix, s/c follow the
    // caller and S/C take the other width, so %1!S! in FormatMessageA reads UTF-16.
    bool IsWideString(const InsertFormat& format) const
    {
        if (format.sizePrefix == 'l' || format.sizePrefix == 'w')
            return true;
        if (format.sizePrefix == 'h')
            return false;
        const bool upper = format.conversion == 'S' || format.conversion == 'C';
        return mWideCaller != upper;
    }

    std::u16string FormatInsert(const Piece& piece) const
    {
        InsertFormat format = piece.format;
        // Goes back to the first star argument, which sits just below the value's number.
        int next = piece.insert - format.StarCount();
        if (format.widthStar) {
            const int width = static_cast<int>(mValues[next++]);
            // As in printf, a negative width means left-justify with its magnitude.
            if (width < 0)
                format.flags.push_back('-');
            format.width = std::to_string(width < 0 ? -width : width);
        }
        if (format.precisionStar)
            format.precision = std::to_string(std::max(0, static_cast<int>(mValues[next++])));
        // A width or precision from the game never makes an insert larger
        // than a message can be.
        for (std::string* digits : {&format.width, &format.precision})
            if (!digits->empty() && std::strtoul(digits->c_str(), nullptr, 10) > kLargestInsert)
                *digits = std::to_string(kLargestInsert);
        const std::string& width = format.width;
        const std::string& precision = format.precision;
        // Widened to 64 bits when read, so a 32-bit insert has zeros in its upper half.
        const std::uint64_t value = mValues[piece.insert];

        // Strings and characters are padded by hand instead of with snprintf, because the result
        // is UTF-16.
        if (format.conversion == 's' || format.conversion == 'S' || format.conversion == 'c' ||
            format.conversion == 'C') {
            std::u16string text;
            const bool wide = IsWideString(format);
            if (format.conversion == 's' || format.conversion == 'S') {
                // The precision limits how many units are read. Without one, the string is read up
                // to its terminator.
                const size_t limit = format.hasPrecision ? std::strtoul(precision.c_str(), nullptr, 10) : SIZE_MAX;
                text = StringArgument(static_cast<DWORD>(value), wide, limit);
            } else {
                // A wide character keeps the low 16 bits, while a narrow one keeps the low byte
                // and converts it from the ANSI code page.
                text = wide ? std::u16string(1, static_cast<char16_t>(value))
                            : CodePage_ToWide(CP_ACP, std::string(1, static_cast<char>(value)));
            }
            // Pads with spaces, on the right when the '-' flag is set: "%1!5s!" with "ab" gives "
            // ab". The '0' flag has no effect here.
            const size_t minimum = std::strtoul(width.c_str(), nullptr, 10);
            if (text.size() < minimum) {
                const std::u16string padding(minimum - text.size(), u' ');
                text = format.flags.find('-') != std::string::npos ? text + padding : padding + text;
            }
            return text;
        }
        // Numbers go through snprintf, with the format put back together from its parsed parts.
        std::string spec = "%" + format.flags + width;
        if (format.hasPrecision)
            spec += "." + precision;
        char conversion = format.conversion;
        if (conversion == 'p') {
            spec = "%08"; // a pointer shows as eight hexadecimal digits, whatever the format asks
            conversion = 'X';
        }
        char printed[128];
        if (format.wide64)
            std::snprintf(printed, sizeof(printed), (spec + "ll" + conversion).c_str(), value);
        else if (conversion == 'd' || conversion == 'i')
            std::snprintf(printed, sizeof(printed), (spec + conversion).c_str(),
                          static_cast<int>(static_cast<std::uint32_t>(value)));
        else
            std::snprintf(printed, sizeof(printed), (spec + conversion).c_str(), static_cast<unsigned>(value));
        return Widen(printed);
    }

    bool mWideCaller;
    std::vector<Piece> mPieces;
    std::vector<std::uint64_t> mValues;
};

// The primary language is the low 10 bits of the id. 0x0409 gives 9 and is served, while 0x0407
// gives 7 and is refused.
bool IsServedLanguage(DWORD languageId)
{
    const DWORD primary = languageId & 0x3FF;
    return primary == 0 || primary == 9; // neutral, user or system default, or English
}

// The message text before inserts are expanded; false (last error set) when
// there is none.
bool FindMessage(DWORD flags, const void* source, DWORD messageId, DWORD languageId, bool wideCaller,
                 std::u16string& text)
{
    // FROM_STRING is checked first, so it wins when FROM_SYSTEM is also set.
    if (flags & FORMAT_MESSAGE_FROM_STRING) {
        if (!source) {
            Qin_SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        // A wide caller's source is taken as UTF-16 as it stands; an ANSI source is converted.
        text = wideCaller ? std::u16string(static_cast<const WCHAR*>(source))
                          : CodePage_AnsiToWide(static_cast<const char*>(source));
        return true;
    }
    if (flags & FORMAT_MESSAGE_FROM_SYSTEM) {
        for (const SystemMessage& message : kSystemMessages) {
            if (message.id != messageId)
                continue;
            // The language is checked only once the ID is found, so an unknown ID reports
            // ERROR_MR_MID_NOT_FOUND whatever the language.
            if (!IsServedLanguage(languageId)) {
                Qin_SetLastError(ERROR_RESOURCE_LANG_NOT_FOUND);
                return false;
            }
            text = message.text;
            return true;
        }
        Qin_Log(QIN_LOG_DEBUG, "Message ID is %u", messageId);
        Qin_SetLastError(ERROR_MR_MID_NOT_FOUND);
        return false;
    }
    // Modules carry no message tables the runtime reads.
    Qin_Log(QIN_LOG_WARNING, "FormatMessage: message %u of a module's message table is not available", messageId);
    Qin_SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return false;
}

// FormatMessageA (Char = char, in the ANSI code page) and FormatMessageW.
template <typename Char>
DWORD FormatMessageAs(DWORD flags, const void* source, DWORD messageId, DWORD languageId, Char* buffer, DWORD size,
                      va_list* arguments)
{
    // Fixed at compile time by the character type, and it decides both how the source is read and
    // how the result is written.
    constexpr bool wideCaller = sizeof(Char) == 2;
    // Rejected even with ALLOCATE_BUFFER, where the buffer is the place the new block's address is
    // written.
    if (!buffer) {
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string text;
    if (!FindMessage(flags, source, messageId, languageId, wideCaller, text))
        return 0;
    // With IGNORE_INSERTS the text is returned untouched, and %n and the other escapes stay as
    // they are.
    if (!(flags & FORMAT_MESSAGE_IGNORE_INSERTS)) {
        std::vector<Piece> pieces;
        if (!ParseMessage(text, pieces)) {
            Qin_Log(QIN_LOG_WARNING, "FormatMessage: unsupported insert in '%s'", CodePage_WideToUtf8(text).c_str());
            Qin_SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        MessageExpander expander(wideCaller, std::move(pieces));
        const char* first = nullptr;
        // With ARGUMENT_ARRAY, `arguments` is itself an array of 32-bit slots. Otherwise it points
        // at a va_list, which is dereferenced to reach the values. A null `arguments` with inserts
        // fails in ReadArguments.
        if (arguments)
            first = (flags & FORMAT_MESSAGE_ARGUMENT_ARRAY) ? reinterpret_cast<const char*>(arguments)
                                                            : reinterpret_cast<const char*>(*arguments);
        if (!expander.ReadArguments(first)) {
            Qin_SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        text = expander.Expand();
    }
    // Checked first, so the UTF-8 conversion only happens when the line will actually be logged.
    if (gCurrentLogLevel <= QIN_LOG_DEBUG)
        Qin_Log(QIN_LOG_DEBUG, "FormatMessage produced text: '%s'", CodePage_WideToUtf8(text).c_str());

    // Converted to the ANSI code page for the A form.
    std::basic_string<Char> result;
    if constexpr (wideCaller)
        result = text;
    else
        result = CodePage_ToBytes(CP_ACP, text);
    // Counts the terminator.
    const size_t units = result.size() + 1;
    Char* target = buffer;
    if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        // `size` is then the least the block holds.
        target = static_cast<Char*>(Qin_LocalAlloc(0, std::max<size_t>(units, size) * sizeof(Char)));
        if (!target) {
            Qin_SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        *reinterpret_cast<Char**>(buffer) = target;
    } else if (units > size) {
        // A 10-unit result needs a size of at least 11.
        Qin_SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(target, result.c_str(), units * sizeof(Char));
    // The count excludes the terminator.
    return static_cast<DWORD>(result.size());
}

} // namespace

// Char is deduced from the buffer's type: char here, WCHAR in the W form.
DWORD WINAPI Qin_FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer,
                                DWORD size, va_list* arguments)
{
    return FormatMessageAs(flags, source, messageId, languageId, buffer, size, arguments);
}

DWORD WINAPI Qin_FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPWSTR buffer,
                                DWORD size, va_list* arguments)
{
    return FormatMessageAs(flags, source, messageId, languageId, buffer, size, arguments);
}
