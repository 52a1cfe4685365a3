/*
 * Reads a .x file held in memory and turns either the text or the binary form into one stream of
 * binary-encoded tokens and member values. AnalyzeHeader must run first: it sets mText and mDouble
 * and places mPosition just after the header. Token readers and value readers share mPosition. In
 * binary, the value readers draw from the current integer or float list through mListNext and
 * mListLeft, so one list can feed several members. A binary length is checked against the bytes
 * left before its payload is read. mAtEof records a read that met the end or an unusable
 * character, and mDamaged records a truncated binary payload.
 */
#include "d3dxof/xfileReader.h"

#include "common/logging.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct TokenName {
    unsigned code;
    const char* name;
};

// Searched linearly. A code missing from the table, such as TOKEN_NONE, is printed as a number
// instead.
constexpr TokenName kTokenNames[] = {
    {TOKEN_NAME, "TOKEN_NAME"},           {TOKEN_STRING, "TOKEN_STRING"},
    {TOKEN_INTEGER, "TOKEN_INTEGER"},     {TOKEN_GUID, "TOKEN_GUID"},
    {TOKEN_INTEGER_LIST, "TOKEN_INTEGER_LIST"}, {TOKEN_FLOAT_LIST, "TOKEN_FLOAT_LIST"},
    {TOKEN_OBRACE, "TOKEN_OBRACE"},       {TOKEN_CBRACE, "TOKEN_CBRACE"},
    {TOKEN_OPAREN, "TOKEN_OPAREN"},       {TOKEN_CPAREN, "TOKEN_CPAREN"},
    {TOKEN_OBRACKET, "TOKEN_OBRACKET"},   {TOKEN_CBRACKET, "TOKEN_CBRACKET"},
    {TOKEN_OANGLE, "TOKEN_OANGLE"},       {TOKEN_CANGLE, "TOKEN_CANGLE"},
    {TOKEN_DOT, "TOKEN_DOT"},             {TOKEN_COMMA, "TOKEN_COMMA"},
    {TOKEN_SEMICOLON, "TOKEN_SEMICOLON"}, {TOKEN_TEMPLATE, "TOKEN_TEMPLATE"},
    {TOKEN_WORD, "TOKEN_WORD"},           {TOKEN_DWORD, "TOKEN_DWORD"},
    {TOKEN_FLOAT, "TOKEN_FLOAT"},         {TOKEN_DOUBLE, "TOKEN_DOUBLE"},
    {TOKEN_CHAR, "TOKEN_CHAR"},           {TOKEN_UCHAR, "TOKEN_UCHAR"},
    {TOKEN_SWORD, "TOKEN_SWORD"},         {TOKEN_SDWORD, "TOKEN_SDWORD"},
    {TOKEN_VOID, "TOKEN_VOID"},           {TOKEN_LPSTR, "TOKEN_LPSTR"},
    {TOKEN_UNICODE, "TOKEN_UNICODE"},     {TOKEN_CSTRING, "TOKEN_CSTRING"},
    {TOKEN_ARRAY, "TOKEN_ARRAY"},
};

// A reserved word's spelling and the binary token code it stands for. Several spellings can map to
// one code: BYTE and UCHAR both give TOKEN_UCHAR.
struct Keyword {
    std::string_view word;
    std::uint16_t token;
};

// The text form's reserved words, in the spellings files use.
constexpr Keyword kKeywords[] = {
    {"WORD", TOKEN_WORD},       {"word", TOKEN_WORD},       {"DWORD", TOKEN_DWORD},   {"dword", TOKEN_DWORD},
    {"FLOAT", TOKEN_FLOAT},     {"float", TOKEN_FLOAT},     {"DOUBLE", TOKEN_DOUBLE}, {"double", TOKEN_DOUBLE},
    {"CHAR", TOKEN_CHAR},       {"char", TOKEN_CHAR},       {"UCHAR", TOKEN_UCHAR},   {"uchar", TOKEN_UCHAR},
    {"BYTE", TOKEN_UCHAR},      {"byte", TOKEN_UCHAR},      {"SWORD", TOKEN_SWORD},   {"sword", TOKEN_SWORD},
    {"SDWORD", TOKEN_SDWORD},   {"sdword", TOKEN_SDWORD},   {"STRING", TOKEN_STRING}, {"string", TOKEN_STRING},
    {"CSTRING", TOKEN_CSTRING}, {"UNICODE", TOKEN_UNICODE}, {"array", TOKEN_ARRAY},   {"template", TOKEN_TEMPLATE},
};

// Tests the six C-locale whitespace characters directly, so the result depends neither on the
// locale nor on whether char is signed.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// ASCII letters only, so a byte above 127 never starts a word in the text form.
bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Gives the value of one hex digit in either case, or -1 for any other character, which ParseHex
// treats as failure.
int HexValue(char c)
{
    if (IsDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// `digits` hexadecimal digits exactly.
bool ParseHex(const char* text, int digits, std::uint32_t& value)
{
    // Each digit shifts four more bits in from the right: "1a" gives 0x1, then 0x1a = 26. Eight
    // digits fill exactly 32 bits. The caller must make sure `digits` characters can be read.
    value = 0;
    for (int i = 0; i < digits; ++i) {
        int digit = HexValue(text[i]);
        if (digit < 0)
            return false;
        value = value << 4 | std::uint32_t(digit);
    }
    return true;
}

// memcpy reads four bytes at any alignment without breaking aliasing rules. The value is taken in
// the host's byte order.
std::uint32_t LoadU32(const void* bytes)
{
    std::uint32_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// The two-byte form of LoadU32, used for token codes and GUID fields.
std::uint16_t LoadU16(const void* bytes)
{
    std::uint16_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

} // namespace

// A known code returns its static name. Any other code is formatted into `out`, which must hold 24
// bytes; for example, 999 becomes "999(unknown)".
const char* XFile_TokenName(unsigned code, char* out)
{
    for (const TokenName& entry : kTokenNames)
        if (entry.code == code)
            return entry.name;
    std::snprintf(out, 24, "%u(unknown)", code);
    return out;
}

// Gives the bytes one value of each type occupies. Template has no fixed size here and gives 0, as
// does a value outside the enumeration.
unsigned XFile_ElementSize(XFileMemberType type)
{
    switch (type) {
    case XFileMemberType::Char:
    case XFileMemberType::Uchar:
        return 1;
    case XFileMemberType::Word:
    case XFileMemberType::Sword:
        return 2;
    case XFileMemberType::Dword:
    case XFileMemberType::Sdword:
    case XFileMemberType::Float:
    case XFileMemberType::String:
    case XFileMemberType::Unicode:
    case XFileMemberType::CString:
        return 4;
    case XFileMemberType::Double:
        return 8;
    case XFileMemberType::Template:
        return 0;
    }
    return 0;
}

// All six integer widths count, the character types included, and only these can size an array in
// a template plan.
bool XFile_IsIntegerType(XFileMemberType type)
{
    switch (type) {
    case XFileMemberType::Word:
    case XFileMemberType::Dword:
    case XFileMemberType::Char:
    case XFileMemberType::Uchar:
    case XFileMemberType::Sword:
    case XFileMemberType::Sdword:
        return true;
    default:
        return false;
    }
}

// These three types are kept out of a plan's uniform run of values.
bool XFile_IsStringType(XFileMemberType type)
{
    return type == XFileMemberType::String || type == XFileMemberType::Unicode ||
           type == XFileMemberType::CString;
}

// mSize counts only the file's bytes. mBytes points into mSource, so the vector must never be
// resized after this, or mBytes would dangle.
XFileReader::XFileReader(std::vector<char> source) : mSource(std::move(source))
{
    mSize = mSource.size();
    // Text conversions stop at the NUL behind the source.
    mSource.push_back('\0');
    mBytes = mSource.data();
}

// resize zero-fills, so the byte at index `size` is the NUL that text conversions rely on.
// Skipping the copy for size 0 keeps a null `data` away from memcpy.
XFileReader::XFileReader(const void* data, std::size_t size)
{
    mSource.resize(size + 1);
    if (size != 0)
        std::memcpy(mSource.data(), data, size);
    mSize = size;
    mBytes = mSource.data();
}

XFileResult XFileReader::AnalyzeHeader()
{
    // The header is 16 bytes: "xof ", a four-digit version, a four-character form and a
    // four-character float size. For example, "xof 0303txt 0032" is version 3.3, text form, 32-bit
    // floats.
    if (mSize < kXFileHeaderSize) {
        Qin_Log(QIN_LOG_WARNING, ".x file of %u bytes: shorter than its header", unsigned(mSize));
        return D3DXFERR_BADFILETYPE;
    }
    const char* header = mBytes;
    if (std::memcmp(header, "xof ", 4) != 0)
        return D3DXFERR_BADFILETYPE;
    for (int i = 4; i < 8; ++i)
        if (!IsDigit(header[i]))
            return D3DXFERR_BADFILETYPE;
    int major = (header[4] - '0') * 10 + (header[5] - '0');
    int minor = (header[6] - '0') * 10 + (header[7] - '0');
    // Only versions 0302 and 0303 are accepted.
    if (major != 3 || (minor != 2 && minor != 3)) {
        Qin_Log(QIN_LOG_WARNING, ".x file of version %02d%02d", major, minor);
        return D3DXFERR_BADFILEVERSION;
    }
    // "cmp " is recognised, but the float size is still checked before it is refused below. A
    // compressed file with a bad float size therefore reports BADFILEFLOATSIZE.
    bool compressed = false;
    if (std::memcmp(header + 8, "bin ", 4) == 0)
        mText = false;
    else if (std::memcmp(header + 8, "txt ", 4) == 0)
        mText = true;
    else if (std::memcmp(header + 8, "cmp ", 4) == 0)
        compressed = true;
    else
        return D3DXFERR_BADFILETYPE;
    if (std::memcmp(header + 12, "0032", 4) == 0)
        mDouble = false;
    else if (std::memcmp(header + 12, "0064", 4) == 0)
        mDouble = true;
    else
        return D3DXFERR_BADFILEFLOATSIZE;
    if (compressed) {
        Qin_Log(QIN_LOG_ERROR, "Add handling of compressed X files to X file loader");
        return D3DXFERR_BADFILETYPE;
    }
    // Tokens start right after the header, and mAtEof is cleared so an earlier failed read does
    // not linger. On a failure above, mText and mDouble may already have been changed.
    mPosition = kXFileHeaderSize;
    mAtEof = false;
    return XFILE_OK;
}

// The text form is translated into the token codes the binary form stores, so callers parse one
// grammar for both.
XFileToken XFileReader::ReadToken(bool integerExpected)
{
    return mText ? ReadTextToken(integerExpected) : ReadBinaryToken();
}

// Only the position is restored. A peek that meets the end or a bad character still leaves mAtEof
// set, and in binary a truncated payload still leaves the reader marked damaged.
XFileToken XFileReader::PeekToken(bool integerExpected)
{
    std::size_t position = mPosition;
    XFileToken token = ReadToken(integerExpected);
    mPosition = position;
    return token;
}

// Looks without reading a token, so unlike PeekToken it cannot set mAtEof or mDamaged. The text
// form checks only for the opening '<', not for a well-formed GUID.
bool XFileReader::NextIsGuid()
{
    std::size_t position = mPosition;
    bool guid;
    if (mText) {
        SkipBlanks();
        guid = mPosition < mSize && mBytes[mPosition] == '<';
    } else {
        // The subtraction relies on mPosition staying at or below mSize, which SetPosition's clamp
        // and the count checks keep.
        guid = mSize - mPosition >= 2 && LoadU16(mBytes + mPosition) == TOKEN_GUID;
    }
    mPosition = position;
    return guid;
}

// Marks the input as ended and returns a TOKEN_NONE token. The position is left wherever the
// caller put it.
XFileToken XFileReader::Refuse()
{
    mAtEof = true;
    return XFileToken{};
}

// `place` tags the log line with the read that failed. A short read copies nothing: it jumps to
// the end and sets both mAtEof and mDamaged.
bool XFileReader::Take(void* out, std::size_t bytes, int place)
{
    if (mSize - mPosition < bytes) {
        Qin_Log(QIN_LOG_ERROR, "Unexpected end of file (%d)!", place);
        mPosition = mSize;
        mAtEof = true;
        mDamaged = true;
        return false;
    }
    std::memcpy(out, mBytes + mPosition, bytes);
    mPosition += bytes;
    return true;
}

// The product is formed in 64 bits and cannot overflow: a count below 2^32 times at most 8 bytes.
// For example, a 64-bit float list of count 3 needs 24 bytes; with 20 left the read fails and logs
// place + 1, so each call site owns two numbers.
bool XFileReader::TakeCount(std::uint32_t& count, std::uint64_t elementBytes, std::uint64_t extraBytes, int place)
{
    if (!Take(&count, sizeof count, place))
        return false;
    // A count is believed only when its payload fits in what is left.
    std::uint64_t needed = std::uint64_t(count) * elementBytes + extraBytes;
    if (needed > mSize - mPosition) {
        Qin_Log(QIN_LOG_ERROR, "Unexpected end of file (%d)! A count of %u needs %llu bytes, %u are left", place + 1,
                count, static_cast<unsigned long long>(needed), unsigned(mSize - mPosition));
        mPosition = mSize;
        mAtEof = true;
        mDamaged = true;
        return false;
    }
    return true;
}

XFileToken XFileReader::ReadBinaryToken()
{
    // Fewer than two bytes left is a plain end of input, not damage: the position moves to the end
    // and the token is TOKEN_NONE.
    if (mSize - mPosition < 2) {
        mPosition = mSize;
        return Refuse();
    }
    XFileToken token;
    std::uint16_t code = LoadU16(mBytes + mPosition);
    mPosition += 2;
    switch (code) {
    case TOKEN_NAME: {
        // A name is a 4-byte length followed by that many bytes. The view points into the source
        // and stays valid as long as the reader does.
        if (!TakeCount(token.count, 1, 0, 1))
            return XFileToken{};
        token.text = std::string_view(mBytes + mPosition, token.count);
        mPosition += token.count;
        break;
    }
    case TOKEN_STRING: {
        // The 2 extra bytes reserve room for the terminator code read after the text, so LoadU16
        // below stays inside the source.
        if (!TakeCount(token.count, 1, 2, 3))
            return XFileToken{};
        token.text = std::string_view(mBytes + mPosition, token.count);
        mPosition += token.count;
        std::uint16_t terminator = LoadU16(mBytes + mPosition);
        mPosition += 2;
        // Only a comma or semicolon may end a binary string. On anything else the token is
        // TOKEN_NONE, although the position has already moved past the string.
        if (terminator != TOKEN_COMMA && terminator != TOKEN_SEMICOLON) {
            char number[24];
            Qin_Log(QIN_LOG_ERROR, "Unexpected token as terminator in TOKEN_STRING: '%s'",
                    XFile_TokenName(terminator, number));
            return XFileToken{};
        }
        break;
    }
    case TOKEN_INTEGER:
        if (!Take(&token.integer, 4, 5))
            return XFileToken{};
        break;
    // 16 raw bytes: data1 comes from the first four, data2 and data3 from the next two pairs, and
    // the last eight become data4 unchanged.
    case TOKEN_GUID: {
        unsigned char bytes[16];
        if (!Take(bytes, sizeof bytes, 6))
            return XFileToken{};
        token.guid.data1 = LoadU32(bytes);
        token.guid.data2 = LoadU16(bytes + 4);
        token.guid.data3 = LoadU16(bytes + 6);
        std::memcpy(token.guid.data4, bytes + 8, 8);
        break;
    }
    case TOKEN_INTEGER_LIST:
    case TOKEN_FLOAT_LIST: {
        // Values are 8 bytes only in float lists of a 64-bit file; integer lists always hold
        // 4-byte values. `values` points into the source, and the position skips the whole list:
        // count 3 of doubles skips 24 bytes after the count.
        std::uint64_t valueSize = code == TOKEN_FLOAT_LIST && mDouble ? 8 : 4;
        if (!TakeCount(token.count, valueSize, 0, code == TOKEN_INTEGER_LIST ? 7 : 9))
            return XFileToken{};
        token.values = reinterpret_cast<const unsigned char*>(mBytes + mPosition);
        mPosition += std::size_t(token.count * valueSize);
        break;
    }
    default:
        // Punctuation and type keywords carry no payload. An unknown code sets mAtEof but is still
        // returned with its type, so callers must check AtEof as well as the type.
        if (!((code >= TOKEN_OBRACE && code <= TOKEN_SEMICOLON) || code == TOKEN_TEMPLATE ||
              (code >= TOKEN_WORD && code <= TOKEN_ARRAY))) {
            Qin_Log(QIN_LOG_ERROR, "Unknown token in ReadToken()");
            mAtEof = true;
        }
        break;
    }
    token.type = code;
    return token;
}

// Skips whitespace and line comments that start with '#' or "//". Reading mBytes[mPosition + 1] at
// the last byte is within bounds because a NUL follows the source. A comment with no newline runs
// to the end.
void XFileReader::SkipBlanks()
{
    while (mPosition < mSize) {
        char c = mBytes[mPosition];
        if (IsBlank(c)) {
            ++mPosition;
        } else if (c == '#' || (c == '/' && mBytes[mPosition + 1] == '/')) {
            const void* end = std::memchr(mBytes + mPosition, '\n', mSize - mPosition);
            mPosition = end ? std::size_t(static_cast<const char*>(end) - mBytes) + 1 : mSize;
        } else {
            return;
        }
    }
}

XFileToken XFileReader::ReadTextToken(bool integerExpected)
{
    SkipBlanks();
    if (mPosition >= mSize)
        return Refuse();
    XFileToken token;
    char c = mBytes[mPosition];
    // Single-character tokens. For '"' only the quote is consumed; ReadString reads the contents,
    // not this method.
    switch (c) {
    case '{': token.type = TOKEN_OBRACE; break;
    case '}': token.type = TOKEN_CBRACE; break;
    case '[': token.type = TOKEN_OBRACKET; break;
    case ']': token.type = TOKEN_CBRACKET; break;
    case ',': token.type = TOKEN_COMMA; break;
    case ';': token.type = TOKEN_SEMICOLON; break;
    case '.': token.type = TOKEN_DOT; break;
    case '"': token.type = TOKEN_STRING; break;
    default: break;
    }
    if (token.type != TOKEN_NONE) {
        ++mPosition;
        return token;
    }
    if (c == '<') {
        ++mPosition;
        return ReadTextGuid();
    }
    // A number starts with a digit, or with '-' directly followed by one. Its digits are consumed
    // before integerExpected is checked, so an unexpected number is skipped and yields TOKEN_NONE
    // without setting mAtEof.
    if (IsDigit(c) || (c == '-' && IsDigit(mBytes[mPosition + 1]))) {
        std::size_t start = mPosition;
        mPosition += c == '-';
        while (mPosition < mSize && IsDigit(mBytes[mPosition]))
            ++mPosition;
        if (!integerExpected) {
            Qin_Log(QIN_LOG_ERROR, "Wrong number of expected tokens while reading the text file!!!");
            return XFileToken{};
        }
        // Digits without end are read whole; a value beyond 32 bits is no
        // size of anything.
        std::string digits(mBytes + start, mPosition - start);
        // errno is cleared so that an ERANGE can only come from this strtoll.
        errno = 0;
        long long value = std::strtoll(digits.c_str(), nullptr, 10);
        if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX) {
            Qin_Log(QIN_LOG_ERROR, ".x file: the number %.32s%s does not fit in 32 bits", digits.c_str(),
                    digits.size() > 32 ? "..." : "");
            return XFileToken{};
        }
        token.type = TOKEN_INTEGER;
        // Negative values are kept in two's complement: "-1" becomes 0xFFFFFFFF. The range check
        // above makes every accepted value fit in 32 bits.
        token.integer = std::uint32_t(std::int32_t(value));
        return token;
    }
    // After the first character, a word may also hold digits, '_' and '-'. Keywords match
    // kKeywords case-sensitively, so "Dword" becomes a TOKEN_NAME whose text points into the
    // source.
    if (IsLetter(c) || c == '_') {
        std::size_t start = mPosition;
        while (mPosition < mSize) {
            char next = mBytes[mPosition];
            if (!(IsLetter(next) || IsDigit(next) || next == '_' || next == '-'))
                break;
            ++mPosition;
        }
        std::string_view word(mBytes + start, mPosition - start);
        for (const Keyword& keyword : kKeywords) {
            if (keyword.word == word) {
                token.type = keyword.token;
                return token;
            }
        }
        token.type = TOKEN_NAME;
        token.text = word;
        return token;
    }
    // Any other character starts no token: mAtEof is set and the position stays on that character.
    return Refuse();
}

// "<xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx>", the opening bracket read; no
// blank anywhere inside.
XFileToken XFileReader::ReadTextGuid()
{
    // 36 GUID characters plus the closing '>'. The parts are read at fixed offsets: data1 at 0,
    // data2 at 9, data3 at 14, and data4's eight bytes at 19, 21, then 24 to 34 in steps of two.
    // On failure the position stays just after '<'.
    constexpr std::size_t kLength = 37;
    if (mSize - mPosition < kLength)
        return Refuse();
    const char* text = mBytes + mPosition;
    if (text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-' || text[36] != '>')
        return Refuse();
    XFileToken token;
    std::uint32_t value = 0;
    if (!ParseHex(text, 8, token.guid.data1))
        return Refuse();
    if (!ParseHex(text + 9, 4, value))
        return Refuse();
    token.guid.data2 = std::uint16_t(value);
    if (!ParseHex(text + 14, 4, value))
        return Refuse();
    token.guid.data3 = std::uint16_t(value);
    const int offsets[8] = {19, 21, 24, 26, 28, 30, 32, 34};
    for (int i = 0; i < 8; ++i) {
        if (!ParseHex(text + offsets[i], 2, value))
            return Refuse();
        token.guid.data4[i] = std::uint8_t(value);
    }
    mPosition += kLength;
    token.type = TOKEN_GUID;
    return token;
}

// Works on a copy of the position, so it consumes nothing. Unlike SkipBlanks, it also stops at a
// NUL byte inside the source and treats that as the end.
bool XFileReader::IsEmptyTillEof() const
{
    std::size_t position = mPosition;
    while (position < mSize && mBytes[position] != '\0') {
        char c = mBytes[position];
        if (IsBlank(c)) {
            ++position;
        } else if (c == '#' || (c == '/' && mBytes[position + 1] == '/')) {
            const void* end = std::memchr(mBytes + position, '\n', mSize - position);
            position = end ? std::size_t(static_cast<const char*>(end) - mBytes) + 1 : mSize;
        } else {
            return false;
        }
    }
    return true;
}

bool XFileReader::SkipToClosingBrace()
{
    // Depth starts at 1 because the caller has already read the opening brace. It reaches 0 at the
    // brace that closes it.
    std::uint64_t depth = 1;
    // Binary input is skipped token by token, so names, strings and lists pass whole and a brace
    // code inside their payload is never counted. An unknown code or a read past the end stops the
    // skip with false.
    if (!mText) {
        while (depth > 0) {
            XFileToken token = ReadBinaryToken();
            if (token.type == TOKEN_NONE || mAtEof)
                return false;
            if (token.type == TOKEN_OBRACE)
                ++depth;
            else if (token.type == TOKEN_CBRACE)
                --depth;
        }
        return true;
    }
    // One pass over the characters: a damaged object is skipped to the end
    // of a file, often after the loader has read it to there already.
    while (depth > 0) {
        if (mPosition >= mSize) {
            mAtEof = true;
            return false;
        }
        char c = mBytes[mPosition++];
        // Comments and quoted strings are passed over, so a brace inside them leaves the depth
        // alone. For example, ` x { "}" } }` after the opening brace goes through depths 2, 1 and
        // 0, ending at the last brace.
        if (c == '{') {
            ++depth;
        } else if (c == '}') {
            --depth;
        } else if (c == '#' || (c == '/' && mBytes[mPosition] == '/')) {
            const void* end = std::memchr(mBytes + mPosition, '\n', mSize - mPosition);
            mPosition = end ? std::size_t(static_cast<const char*>(end) - mBytes) + 1 : mSize;
        } else if (c == '"') {
            const void* end = std::memchr(mBytes + mPosition, '"', mSize - mPosition);
            if (!end) {
                mPosition = mSize;
                mAtEof = true;
                return false;
            }
            mPosition = std::size_t(static_cast<const char*>(end) - mBytes) + 1;
        }
    }
    return true;
}

// Consumes any run of commas and semicolons, with blanks and comments between them, such as "; ,".
// It returns true at the first other character and leaves that character unread.
bool XFileReader::EatSeparators()
{
    for (;;) {
        SkipBlanks();
        if (mPosition >= mSize) {
            mAtEof = true;
            return false;
        }
        char c = mBytes[mPosition];
        if (c == ',' || c == ';') {
            ++mPosition;
        } else if (c == '/') {
            // A single slash: not a comment, and nothing else either.
            mAtEof = true;
            return false;
        } else {
            return true;
        }
    }
}

// One text value: its characters up to "," or ";" (blanks and comments
// inside it skipped), converted; a value also ends before a brace, so that
// a missing separator does not swallow the structure after it. The usual
// value, a number directly followed by its separator, is converted in
// place.
template <typename Number, typename Convert>
bool XFileReader::ReadTextNumber(Number& value, Convert convert)
{
    // Sets mAtEof only when nothing is left. A value that cannot be converted returns false with
    // the position just past the leading blanks.
    SkipBlanks();
    if (mPosition >= mSize) {
        mAtEof = true;
        return false;
    }
    const char* start = mBytes + mPosition;
    char* end = nullptr;
    // The fast path converts straight from the source, which the NUL behind it bounds. It is taken
    // only when nothing but spaces, tabs or line breaks lies between the number and its separator.
    Number converted = convert(start, &end);
    if (end != start) {
        const char* after = end;
        while (*after == ' ' || *after == '\t' || *after == '\r' || *after == '\n')
            ++after;
        if (*after == ',' || *after == ';') {
            value = converted;
            mPosition = std::size_t(after - mBytes) + 1;
            ++mValuesTaken;
            return true;
        }
    }
    // The slow path gathers the value's non-blank characters and leaves comments out. For example,
    // "1.5 # x\n;" gathers "1.5" and consumes the ';'. A brace ends the value without being
    // consumed.
    std::string gathered;
    std::size_t position = mPosition;
    while (position < mSize) {
        char c = mBytes[position];
        if (c == ',' || c == ';') {
            ++position;
            break;
        }
        if (c == '{' || c == '}')
            break;
        if (IsBlank(c)) {
            ++position;
        } else if (c == '#' || (c == '/' && mBytes[position + 1] == '/')) {
            const void* lineEnd = std::memchr(mBytes + position, '\n', mSize - position);
            position = lineEnd ? std::size_t(static_cast<const char*>(lineEnd) - mBytes) + 1 : mSize;
        } else {
            gathered.push_back(c);
            ++position;
        }
    }
    if (gathered.empty())
        return false;
    // The conversion must use at least one gathered character; anything left over after the number
    // is ignored.
    converted = convert(gathered.c_str(), &end);
    if (end == gathered.c_str())
        return false;
    value = converted;
    mPosition = position;
    ++mValuesTaken;
    return true;
}

// An unfinished list keeps serving its own type only, so an integer request never takes values
// from a pending float list.
bool XFileReader::NextListValue(std::uint16_t listType)
{
    if (mListLeft != 0)
        return mListType == listType;
    for (;;) {
        // Otherwise the next token is read. A token that is neither a list of this type nor a lone
        // integer is still consumed, and the read fails.
        XFileToken token = ReadBinaryToken();
        if (token.type == TOKEN_INTEGER && listType == TOKEN_INTEGER_LIST) {
            // A lone TOKEN_INTEGER serves as a one-value integer list. Its value is copied into
            // mSingleValue because the token does not outlive this call.
            std::memcpy(mSingleValue, &token.integer, 4);
            mListType = TOKEN_INTEGER_LIST;
            mListNext = mSingleValue;
            mListLeft = 1;
            return true;
        }
        if (token.type != listType)
            return false;
        // An empty list holds nothing for any member and is passed over.
        if (token.count == 0)
            continue;
        mListType = listType;
        mListNext = token.values;
        mListLeft = token.count;
        return true;
    }
}

// Text values go through strtoll and are cut to 32 bits, so "-1" and "4294967295" both give
// 0xFFFFFFFF. Binary values come four bytes at a time from the current integer list.
bool XFileReader::ReadInteger(std::uint32_t& value)
{
    if (mText)
        return ReadTextNumber(value, [](const char* text, char** end) {
            return std::uint32_t(std::strtoll(text, end, 10));
        });
    if (!NextListValue(TOKEN_INTEGER_LIST))
        return false;
    value = LoadU32(mListNext);
    mListNext += 4;
    --mListLeft;
    ++mValuesTaken;
    return true;
}

// In a 32-bit binary file each 4-byte float is widened; in a 64-bit file the 8 bytes are copied as
// they are.
bool XFileReader::ReadDouble(double& value)
{
    if (mText)
        return ReadTextNumber(value, [](const char* text, char** end) { return std::strtod(text, end); });
    if (!NextListValue(TOKEN_FLOAT_LIST))
        return false;
    if (mDouble) {
        std::memcpy(&value, mListNext, 8);
        mListNext += 8;
    } else {
        float single;
        std::memcpy(&single, mListNext, 4);
        value = single;
        mListNext += 4;
    }
    --mListLeft;
    ++mValuesTaken;
    return true;
}

// In a 64-bit binary file, values are read as doubles and narrowed to float.
bool XFileReader::ReadFloat(float& value)
{
    if (mText)
        return ReadTextNumber(value, [](const char* text, char** end) { return std::strtof(text, end); });
    if (mDouble) {
        double wide;
        if (!ReadDouble(wide))
            return false;
        value = float(wide);
        return true;
    }
    if (!NextListValue(TOKEN_FLOAT_LIST))
        return false;
    std::memcpy(&value, mListNext, 4);
    mListNext += 4;
    --mListLeft;
    ++mValuesTaken;
    return true;
}

// A binary string is a token of its own, so none can be read while a list still has values
// pending.
bool XFileReader::ReadString(std::string_view& text)
{
    if (!mText) {
        if (mListLeft != 0)
            return false;
        XFileToken token = ReadBinaryToken();
        if (token.type != TOKEN_STRING)
            return false;
        text = token.text;
        ++mValuesTaken;
        return true;
    }
    // A text string runs from the opening quote to the next quote, with no escapes. The view
    // points into the source.
    SkipBlanks();
    if (mPosition >= mSize || mBytes[mPosition] != '"') {
        if (mPosition >= mSize)
            mAtEof = true;
        return false;
    }
    const char* first = mBytes + mPosition + 1;
    const void* close = std::memchr(first, '"', mSize - mPosition - 1);
    if (!close) {
        mPosition = mSize;
        mAtEof = true;
        return false;
    }
    text = std::string_view(first, std::size_t(static_cast<const char*>(close) - first));
    mPosition = std::size_t(static_cast<const char*>(close) - mBytes) + 1;
    // The separator after the string, as after a number.
    std::size_t after = mPosition;
    while (after < mSize && IsBlank(mBytes[after]))
        ++after;
    // The separator is optional here; without one the position stays just after the closing quote.
    if (after < mSize && (mBytes[after] == ',' || mBytes[after] == ';'))
        mPosition = after + 1;
    ++mValuesTaken;
    return true;
}

// Both callers write 4 bytes per value, so `out` must hold 4 * count bytes.
bool XFileReader::ReadFloats(unsigned char* out, std::uint64_t count)
{
    return ReadRuns(out, count, TOKEN_FLOAT_LIST);
}

bool XFileReader::ReadIntegers(unsigned char* out, std::uint64_t count)
{
    return ReadRuns(out, count, TOKEN_INTEGER_LIST);
}

// Text values, and 64-bit floats to narrow, one by one; binary 4-byte
// values as many at a time as the current list holds.
bool XFileReader::ReadRuns(unsigned char* out, std::uint64_t count, std::uint16_t listType)
{
    // For example, a count of 10 over binary lists of 3 and 8 values copies a run of 3, then a run
    // of 7, leaving one value pending for the next member.
    bool floats = listType == TOKEN_FLOAT_LIST;
    while (count > 0) {
        if (mText || (floats && mDouble)) {
            float single = 0;
            std::uint32_t integer = 0;
            if (floats ? !ReadFloat(single) : !ReadInteger(integer))
                return false;
            std::memcpy(out, floats ? static_cast<const void*>(&single) : &integer, 4);
            out += 4;
            --count;
            continue;
        }
        if (!NextListValue(listType))
            return false;
        // The run fits in 32 bits because it never exceeds mListLeft.
        std::uint32_t run = count < mListLeft ? std::uint32_t(count) : mListLeft;
        std::size_t bytes = std::size_t(run) * 4;
        // Short runs (a face's indices) cost less copied in place.
        if (run <= 4) {
            for (std::size_t i = 0; i < bytes; ++i)
                out[i] = mListNext[i];
        } else {
            std::memcpy(out, mListNext, bytes);
        }
        out += bytes;
        mListNext += bytes;
        mListLeft -= run;
        mValuesTaken += run;
        count -= run;
    }
    return true;
}
