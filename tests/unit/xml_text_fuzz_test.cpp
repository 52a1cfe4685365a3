// The XML DOM's reading of hostile text: a seeded run of documents made
// of what can hide nesting from a reader that does not read as TinyXML
// does (declarations with quoted values, character references, UTF-8
// sequences, comments, CDATA, unknown markup), nested up past the limit,
// repeated, cut and damaged. Every document is measured as TinyXML would
// nest it and then given to the DOM's parse: one nested too deep is
// refused before TinyXML sees it, and a parsed tree is exactly as deep as
// measured. A nesting the measure missed overflows the parse's stack, and
// the sanitizers, where the build has them, name the seed and case.
#include "fuzz_support.h"
#include "test_support.h"
#include "msxml/xmlTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

// Under the emulator the run is the first cases of the build machine's.
const int kCases = UnderEmulator() ? 400 : 3000;

// Markup a document is made of; the first ones keep it well formed.
const char* const kFillers[] = {
    "text", " \n\t", "<c/>", "<c x='1' y=\"2\"/>", "<!-- </a> <a> -->", "<![CDATA[</a><a>]]>", "<?app </e0>?>",
    "<?xml version=\"x>.</z>\"?>", "<?xml version='</e0>' encoding=\"UTF-8\"?>", "&#x</e0>x41;", "&#</e0>#65;",
    "&amp;&lt;&#x;&#;", "\xC3\xA9", "<!DOCTYPE a>",
};
const char* const kDamage[] = {
    "</a>", "<a>", "</e0>", "<e0>", "\xE0", "\xF0", "\xEF\xBB\xBF", "<?xml version=\"1.0\" encoding=\"latin1\"?>",
    "<?xml version=\"1.0\"?>", "\"", "'", "<", ">", "&#x", ";", "=", "/", "<!--", "-->", "]]>", "<?xml ",
};

// The elements' height, counted without recursion: an element with no
// content counts as a level too.
int Height(const TiXmlNode* root)
{
    int height = 0;
    int depth = 0;
    const TiXmlNode* node = root->FirstChild();
    while (node) {
        if (node->Type() == TiXmlNode::TINYXML_ELEMENT)
            height = std::max(height, depth + 1);
        if (node->FirstChild()) {
            node = node->FirstChild();
            ++depth;
            continue;
        }
        while (node && !node->NextSibling()) {
            node = node->Parent();
            --depth;
            if (node == root)
                node = nullptr;
        }
        if (node)
            node = node->NextSibling();
    }
    return height;
}

template <std::size_t N>
const char* Pick(std::mt19937& random, const char* const (&from)[N])
{
    return from[random() % N];
}

std::string Filler(std::mt19937& random)
{
    std::string filler;
    for (int i = 0, pieces = int(random() % 3); i < pieces; ++i)
        filler += Pick(random, kFillers);
    return filler;
}

// Elements nested `depth` deep, with markup between the tags.
std::string Nested(std::mt19937& random, int depth)
{
    std::string text;
    if (random() % 3 == 0)
        text += random() % 2 ? "\xEF\xBB\xBF" : "<?xml version=\"1.0\"?>";
    for (int i = 0; i < depth; ++i)
        text += "<e" + std::to_string(i % 3) + ">" + Filler(random);
    text += Filler(random);
    for (int i = depth; i-- > 0;)
        text += Filler(random) + "</e" + std::to_string(i % 3) + ">";
    return text;
}

// One unit of markup over and over, as the declaration that hid nesting.
std::string Repeated(std::mt19937& random)
{
    static const char* const kUnits[] = {
        "<a><?xml version=\"x>.</z>\"?>", "<a>&#x</a>x1;", "<?xml version=\"1.0\"?><a>\xE0</a>", "<a><!--</a>-->",
        "<a x='</a>'>", "<a><![CDATA[</a>]]>",
    };
    const char* unit = Pick(random, kUnits);
    std::string text;
    for (int i = 0, times = 200 + int(random() % 400); i < times; ++i)
        text += unit;
    return text;
}

void Damage(std::mt19937& random, std::string* text)
{
    for (int i = 0, times = int(random() % 4); i < times; ++i) {
        std::size_t at = random() % (text->size() + 1);
        switch (random() % 3) {
        case 0:
            text->insert(at, Pick(random, kDamage));
            break;
        case 1:
            text->erase(at, random() % 16);
            break;
        default:
            if (at < text->size())
                (*text)[at] = char(random());
            break;
        }
    }
}

std::string Document(std::mt19937& random)
{
    std::string text;
    switch (random() % 4) {
    case 0:
        text = Repeated(random);
        break;
    case 1: // near the limit, on either side of it
        text = Nested(random, kXmlDeepestNesting - 2 + int(random() % 5));
        break;
    default:
        text = Nested(random, int(random() % 40));
        break;
    }
    if (random() % 2)
        Damage(random, &text);
    return text;
}

} // namespace

TEST(XmlTextFuzz, DocumentsNestExactlyAsMeasuredAndNoDeeperThanTheLimit)
{
    fuzz::Run run("XmlTextFuzz", 20261215, kCases);
    int parsed = 0, deep = 0, tooDeep = 0;
    for (int index = run.First(); index < run.End(); ++index) {
        std::mt19937 random = run.Case(index);
        SCOPED_TRACE(run.Where());
        // The runtime keeps white space; the reading of text follows
        // TinyXML's choice either way.
        TiXmlBase::SetCondenseWhiteSpace(random() % 4 == 0);
        std::string text = Document(random);
        XmlNesting nesting = XmlTree_Nesting(text.c_str(), kXmlDeepestNesting);
        XmlParse outcome = XmlParse::Parsed;
        std::unique_ptr<TiXmlDocument> document(XmlTree_Parse(text.c_str(), &outcome));
        if (nesting.overrun) {
            EXPECT_EQ(outcome, XmlParse::Malformed);
        } else if (nesting.deepest > kXmlDeepestNesting) {
            EXPECT_EQ(outcome, XmlParse::TooDeep);
            ++tooDeep;
        }
        if (!document)
            continue;
        ++parsed;
        int height = Height(document.get());
        EXPECT_GE(height, nesting.deepest);
        EXPECT_LE(height, nesting.deepest + 1);
        deep += nesting.deepest >= kXmlDeepestNesting - 2;
    }
    TiXmlBase::SetCondenseWhiteSpace(false);
    if (run.End() - run.First() == kCases) {
        EXPECT_GT(parsed, kCases / 4);
        EXPECT_GT(deep, kCases / 50);
        EXPECT_GT(tooDeep, kCases / 10);
    }
}
