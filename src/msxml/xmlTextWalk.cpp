// How deep TinyXML's parser would nest the elements of a text, found by
// reading the text step for step as that parser reads it, without building
// anything and without recursion. The parser descends once per element
// whose content it reads, on the calling thread's stack, so the walk must
// see every element start it sees: a quoted value in an XML declaration, a
// character reference or a UTF-8 sequence can each hide markup that a
// simpler scan would take for an end tag. Each reader below follows the
// parser's own for where it stops and when it gives up; on giving up the
// parser abandons the whole document, and so does the walk.
#include "msxml/xmlTree.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

class TextWalk {
public:
    TextWalk(const char* text, int stopPast) : mText(text), mStopPast(stopPast) {}

    XmlNesting Run();

private:
    enum class Kind { None, Declaration, Comment, CData, Unknown, Element };

    static bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) || c == '\n' || c == '\r'; }
    static bool IsAlpha(unsigned char c) { return c < 127 ? std::isalpha(c) : true; }
    static bool IsAlphaNum(unsigned char c) { return c < 127 ? std::isalnum(c) : true; }
    bool Utf8() const { return mEncoding == TIXML_ENCODING_UTF8; }
    int Lower(char c) const
    {
        int v = c;
        return Utf8() && v >= 128 ? v : std::tolower(v);
    }

    const char* Skip(const char* p) const;
    bool Equal(const char* p, const char* tag, bool ignoreCase) const;
    const char* ReadName(const char* p) const;
    const char* Entity(const char* p, std::string* value) const;
    const char* Char(const char* p, std::string* value);
    const char* ReadText(const char* p, bool trim, const char* end, std::string* value);
    const char* Attribute(const char* p, std::string* value);
    Kind Identify(const char* p) const;
    const char* Leaf(Kind kind, const char* p);
    const char* Declaration(const char* p);
    const char* Element(const char* p);

    const char* mText;
    int mStopPast;
    TiXmlEncoding mEncoding = TIXML_ENCODING_UNKNOWN;
    std::string mDeclaredEncoding;
    int mDeepest = 0;
    bool mOverrun = false;
};

const char* TextWalk::Skip(const char* p) const
{
    if (!p || !*p)
        return nullptr;
    while (*p) {
        const auto* u = reinterpret_cast<const unsigned char*>(p);
        // Byte order marks and the two UTF-8 non-characters are skipped
        // as white space in a UTF-8 document.
        if (Utf8() && u[0] == 0xEF &&
            ((u[1] == 0xBB && u[2] == 0xBF) || (u[1] == 0xBF && (u[2] == 0xBE || u[2] == 0xBF)))) {
            p += 3;
            continue;
        }
        if (!IsSpace(*p))
            break;
        ++p;
    }
    return p;
}

bool TextWalk::Equal(const char* p, const char* tag, bool ignoreCase) const
{
    if (!p || !*p)
        return false;
    while (*p && *tag && (ignoreCase ? Lower(*p) == Lower(*tag) : *p == *tag)) {
        ++p;
        ++tag;
    }
    return *tag == 0;
}

const char* TextWalk::ReadName(const char* p) const
{
    if (!p || !*p || !(IsAlpha(static_cast<unsigned char>(*p)) || *p == '_'))
        return nullptr;
    while (*p && (IsAlphaNum(static_cast<unsigned char>(*p)) || std::strchr("_-.:", *p)))
        ++p;
    return p;
}

// A character reference ends at the first ";" after it, and only the
// digits back to the nearest "x" (or "#") are checked: whatever stands
// before them is stepped over unread.
const char* TextWalk::Entity(const char* p, std::string* value) const
{
    static const char* const kNamed[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"};
    static const char kNamedChars[] = {'&', '<', '>', '"', '\''};
    if (p[1] == '#' && p[2]) {
        bool hex = p[2] == 'x';
        if (hex && !p[3])
            return nullptr;
        const char* q = std::strchr(p + (hex ? 3 : 2), ';');
        if (!q)
            return nullptr;
        const char* end = q;
        unsigned long code = 0;
        unsigned scale = 1;
        for (--q; *q != (hex ? 'x' : '#'); --q) {
            int digit;
            if (*q >= '0' && *q <= '9')
                digit = *q - '0';
            else if (hex && *q >= 'a' && *q <= 'f')
                digit = *q - 'a' + 10;
            else if (hex && *q >= 'A' && *q <= 'F')
                digit = *q - 'A' + 10;
            else
                return nullptr;
            code += scale * unsigned(digit);
            scale *= hex ? 16 : 10;
        }
        // Only the values of a document's first declaration are kept,
        // which are read before the document can be UTF-8 by declaration;
        // a document UTF-8 by its byte order mark decides nothing by them.
        if (value)
            *value += static_cast<char>(code);
        return end + 1;
    }
    for (std::size_t i = 0; i < std::size(kNamed); ++i) {
        std::size_t length = std::strlen(kNamed[i]);
        if (std::strncmp(kNamed[i], p, length) == 0) {
            if (value)
                *value += kNamedChars[i];
            return p + length;
        }
    }
    // An unknown "&" is dropped from the value.
    return p + 1;
}

// One character of text: a UTF-8 sequence is taken whole by its first
// byte, whatever follows it.
const char* TextWalk::Char(const char* p, std::string* value)
{
    int length = Utf8() ? TiXmlBase::utf8ByteTable[static_cast<unsigned char>(*p)] : 1;
    if (length == 1) {
        if (*p == '&')
            return Entity(p, value);
        if (value)
            *value += *p;
        return p + 1;
    }
    for (int i = 1; i < length; ++i) {
        if (!p[i]) {
            // The parser would step past the text's end and read on.
            mOverrun = true;
            return nullptr;
        }
    }
    if (value)
        value->append(p, std::size_t(length));
    return p + length;
}

const char* TextWalk::ReadText(const char* p, bool trim, const char* end, std::string* value)
{
    if (value)
        value->clear();
    if (trim && TiXmlBase::IsWhiteSpaceCondensed()) {
        p = Skip(p);
        while (p && *p && !Equal(p, end, false))
            p = IsSpace(*p) ? p + 1 : Char(p, value);
    } else {
        while (p && *p && !Equal(p, end, false))
            p = Char(p, value);
    }
    if (p && *p)
        p += std::strlen(end);
    return p && *p ? p : nullptr;
}

const char* TextWalk::Attribute(const char* p, std::string* value)
{
    p = Skip(p);
    if (!p || !*p)
        return nullptr;
    p = ReadName(p);
    if (!p || !*p)
        return nullptr;
    p = Skip(p);
    if (!p || !*p || *p != '=')
        return nullptr;
    p = Skip(p + 1);
    if (!p || !*p)
        return nullptr;
    if (*p == '\'')
        return ReadText(p + 1, false, "'", value);
    if (*p == '"')
        return ReadText(p + 1, false, "\"", value);
    if (value)
        value->clear();
    for (; *p && !IsSpace(*p) && *p != '/' && *p != '>'; ++p) {
        if (*p == '\'' || *p == '"')
            return nullptr;
        if (value)
            *value += *p;
    }
    return p;
}

TextWalk::Kind TextWalk::Identify(const char* p) const
{
    p = Skip(p);
    if (!p || !*p || *p != '<')
        return Kind::None;
    if (Equal(p, "<?xml", true))
        return Kind::Declaration;
    if (Equal(p, "<!--", false))
        return Kind::Comment;
    if (Equal(p, "<![CDATA[", false))
        return Kind::CData;
    if (Equal(p, "<!", false))
        return Kind::Unknown;
    if (IsAlpha(static_cast<unsigned char>(p[1])) || p[1] == '_')
        return Kind::Element;
    return Kind::Unknown;
}

const char* TextWalk::Declaration(const char* p)
{
    p = Skip(p);
    mDeclaredEncoding.clear();
    if (!p || !*p || !Equal(p, "<?xml", true))
        return nullptr;
    p += 5;
    while (p && *p) {
        if (*p == '>')
            return p + 1;
        p = Skip(p);
        if (!p || !*p)
            break;
        if (Equal(p, "version", true) || Equal(p, "standalone", true)) {
            p = Attribute(p, nullptr);
        } else if (Equal(p, "encoding", true)) {
            std::string value;
            p = Attribute(p, &value);
            mDeclaredEncoding = value.c_str();
        } else {
            while (*p && *p != '>' && !IsSpace(*p))
                ++p;
        }
    }
    return nullptr;
}

// Markup that holds no elements: where the parser goes on after it, null
// where it gives up.
const char* TextWalk::Leaf(Kind kind, const char* p)
{
    switch (kind) {
    case Kind::Declaration:
        return Declaration(p);
    case Kind::Comment:
        p = Skip(p);
        if (!Equal(p, "<!--", false))
            return nullptr;
        for (p += 4; *p && !Equal(p, "-->", false);)
            ++p;
        return *p ? p + 3 : p;
    case Kind::CData:
        if (!Equal(p, "<![CDATA[", false))
            return nullptr;
        for (p += 9; *p && !Equal(p, "]]>", false);)
            ++p;
        return ReadText(p, false, "]]>", nullptr);
    case Kind::Unknown:
        p = Skip(p);
        if (!p || *p != '<')
            return nullptr;
        for (++p; *p && *p != '>';)
            ++p;
        return *p == '>' ? p + 1 : p;
    case Kind::None: // text in an element's content
        p = ReadText(p, true, "<", nullptr);
        return p && *p ? p - 1 : nullptr;
    default:
        return nullptr;
    }
}

// An element and everything inside it, with a stack of the open elements'
// names where the parser has its recursion. Null where the parser gives
// up, and once the nesting is past the limit.
const char* TextWalk::Element(const char* p)
{
    struct Open {
        const char* name;
        std::size_t length;
    };
    std::vector<Open> open;
    for (;;) {
        // A start tag.
        p = Skip(p);
        if (!p || *p != '<')
            return nullptr;
        p = Skip(p + 1);
        const char* name = p;
        p = ReadName(p);
        if (!p || !*p)
            return nullptr;
        Open element{name, std::size_t(p - name)};
        bool content = false;
        for (;;) {
            p = Skip(p);
            if (!p || !*p)
                return nullptr;
            if (*p == '/') {
                if (p[1] != '>')
                    return nullptr;
                p += 2;
                break;
            }
            if (*p == '>') {
                ++p;
                content = true;
                break;
            }
            p = Attribute(p, nullptr);
            if (!p || !*p)
                return nullptr;
        }
        if (content) {
            open.push_back(element);
            mDeepest = std::max(mDeepest, int(open.size()));
            if (mDeepest > mStopPast)
                return nullptr;
        }
        // The content of the innermost open element, up to its end tag or
        // the next element's start.
        bool nested = false;
        while (!open.empty() && !nested) {
            const char* withSpace = p;
            p = Skip(p);
            while (p && *p) {
                if (*p != '<') {
                    p = Leaf(Kind::None, TiXmlBase::IsWhiteSpaceCondensed() ? p : withSpace);
                } else if (Equal(p, "</", false)) {
                    break;
                } else {
                    Kind kind = Identify(p);
                    if (kind == Kind::Element) {
                        nested = true;
                        break;
                    }
                    p = Leaf(kind, p);
                }
                withSpace = p;
                p = Skip(p);
            }
            if (nested)
                break;
            if (!p || !*p)
                return nullptr;
            // The end tag must begin with the element's own name.
            const Open& closing = open.back();
            if (std::strncmp(p + 2, closing.name, closing.length) != 0)
                return nullptr;
            p = Skip(p + 2 + closing.length);
            if (!p || *p != '>')
                return nullptr;
            ++p;
            open.pop_back();
        }
        if (!nested)
            return p;
    }
}

XmlNesting TextWalk::Run()
{
    const char* p = mText;
    if (!p || !*p)
        return {};
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    if (u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF)
        mEncoding = TIXML_ENCODING_UTF8;
    p = Skip(p);
    while (p && *p) {
        Kind kind = Identify(p);
        if (kind == Kind::None)
            break;
        p = kind == Kind::Element ? Element(p) : Leaf(kind, p);
        if (kind == Kind::Declaration && mEncoding == TIXML_ENCODING_UNKNOWN) {
            const char* declared = mDeclaredEncoding.c_str();
            bool utf8 = !*declared || Equal(declared, "UTF-8", true) || Equal(declared, "UTF8", true);
            mEncoding = utf8 ? TIXML_ENCODING_UTF8 : TIXML_ENCODING_LEGACY;
        }
        p = Skip(p);
    }
    return {mDeepest, mOverrun};
}

} // namespace

XmlNesting XmlTree_Nesting(const char* text, int stopPast)
{
    return TextWalk(text, stopPast).Run();
}
