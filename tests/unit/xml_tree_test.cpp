// The XML DOM's tree rules over TinyXML: nesting measured on the text
// before parsing as TinyXML would read it, the text rule, path queries, what may be appended where,
// and that objects bound to nodes follow a moved node and are detached,
// never left pointing into a deleted subtree. Plain C++: the build
// machine's sanitizer run compiles this file too.
#include "msxml/xmlTree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Stands for a DOM node object.
struct Probe : XmlBinding {
    ~Probe() { Unbind(); }
};

class XmlTree : public ::testing::Test {
protected:
    void SetUp() override { TiXmlBase::SetCondenseWhiteSpace(false); }

    std::unique_ptr<TiXmlDocument> Parse(const char* text)
    {
        XmlParse outcome = XmlParse::Malformed;
        std::unique_ptr<TiXmlDocument> document(XmlTree_Parse(text, &outcome));
        EXPECT_TRUE(document) << text;
        return document;
    }
};

std::string Nested(int levels, const char* inside = "")
{
    std::string text;
    for (int i = 0; i < levels; ++i)
        text += "<e>";
    text += inside;
    for (int i = 0; i < levels; ++i)
        text += "</e>";
    return text;
}

TEST_F(XmlTree, NestingIsMeasuredAsTinyXmlWouldNest)
{
    const struct {
        const char* text;
        int nesting;
    } rows[] = {
        {"", 0},
        {"<a/>", 0},
        {"<a />", 0},
        {"<a></a>", 1},
        {"<a><b><c/></b></a>", 2},
        {"<a><b></b><c><d></d></c></a>", 3},
        // Quoted attribute values may hold what ends or empties a tag.
        {"<a x='>'><b></b></a>", 2},
        {"<a x=\"/>\"><b/></a>", 1},
        {"<a x = '<b>'></a>", 1},
        // Markup that does not nest.
        {"<!-- <a><b><c> --><d></d>", 1},
        {"<a><![CDATA[<b><c>]]></a>", 1},
        {"<?xml version=\"1.0\"?><!DOCTYPE a SYSTEM \"a.dtd\"><a></a>", 1},
        // A processing instruction ends at its first ">", as TinyXML reads it.
        {"<a><?app <b><c>?></a>", 2},
        {"<a><1b></1b></a>", 1},
        {"<a><_b><\xC3\xA9></\xC3\xA9></_b></a>", 3},
        // Unclosed text is measured to its end.
        {"<a><b><c", 2},
        {"<a x='never closed><b></b></a>", 0},
        {"</a></a><b></b>", 1},
        // A declaration's quoted values hide what they hold.
        {"<a><?xml version=\"x>.</z>\"?><b><?xml version='</b>'?></b></a>", 2},
        // A character reference reads to its ";" and checks only the
        // digits back to the nearest "x" or "#".
        {"<a>&#x</a>x1;<b></b></a>", 2},
        {"<a x='&#</a>#9;'><b></b></a>", 2},
        // A document is UTF-8 by its byte order mark, or by a first
        // declaration that names UTF-8 or no encoding: a sequence's first
        // byte then takes the bytes after it, whatever they are.
        {"<?xml version=\"1.0\"?><a>\xE0</a><b></b></a>", 2},
        {"\xEF\xBB\xBF<a>\xE0</a><b></b></a>", 2},
        {"<?xml version=\"1.0\" encoding=\"latin1\"?><a>\xE0</a><b></b></a>", 1},
        {"<?xml version=\"1.0\" encoding=\"&#85;TF-8\"?><a>\xE0</a><b></b></a>", 2},
    };
    for (const auto& row : rows) {
        XmlNesting nesting = XmlTree_Nesting(row.text);
        EXPECT_EQ(nesting.deepest, row.nesting) << row.text;
        EXPECT_FALSE(nesting.overrun) << row.text;
    }
    EXPECT_EQ(XmlTree_Nesting(Nested(100000).c_str()).deepest, 100000);
    EXPECT_EQ(XmlTree_Nesting(Nested(100000).c_str(), kXmlDeepestNesting).deepest, kXmlDeepestNesting + 1);
    // A sequence cut by the end of the text: the parser would read on.
    EXPECT_TRUE(XmlTree_Nesting("<?xml version=\"1.0\"?><a>\xF0").overrun);
}

TEST_F(XmlTree, DocumentsNestedDeeperThanTheLimitAreRefusedBeforeParsing)
{
    XmlParse outcome = XmlParse::Parsed;
    std::unique_ptr<TiXmlDocument> deep(XmlTree_Parse(Nested(100000).c_str(), &outcome));
    EXPECT_FALSE(deep);
    EXPECT_EQ(outcome, XmlParse::TooDeep);

    std::unique_ptr<TiXmlDocument> over(XmlTree_Parse(Nested(kXmlDeepestNesting + 1).c_str(), &outcome));
    EXPECT_FALSE(over);
    EXPECT_EQ(outcome, XmlParse::TooDeep);

    // Nesting hidden in declarations, one level per 28 bytes.
    std::string hidden;
    for (int i = 0; i < 6000; ++i)
        hidden += "<a><?xml version=\"x>.</z>\"?>";
    std::unique_ptr<TiXmlDocument> hiding(XmlTree_Parse(hidden.c_str(), &outcome));
    EXPECT_FALSE(hiding);
    EXPECT_EQ(outcome, XmlParse::TooDeep);

    std::unique_ptr<TiXmlDocument> limit(XmlTree_Parse(Nested(kXmlDeepestNesting, "text").c_str(), &outcome));
    EXPECT_TRUE(limit);
    EXPECT_EQ(outcome, XmlParse::Parsed);

    for (const char* malformed : {"", "   ", "<a>", "<a></b>", "<a x=1 y='2></a>", "<?xml version='1'?><a>\xE0"}) {
        std::unique_ptr<TiXmlDocument> document(XmlTree_Parse(malformed, &outcome));
        EXPECT_FALSE(document) << malformed;
        EXPECT_EQ(outcome, XmlParse::Malformed) << malformed;
    }
}

TEST_F(XmlTree, WhiteSpaceRunsBecomeOneSpaceAndNoneAtTheEnds)
{
    const struct {
        const char* text;
        const char* condensed;
    } rows[] = {
        {"", ""},
        {" \t\n\v\f\r", ""},
        {"a", "a"},
        {"  a  b  ", "a b"},
        {"a\r\n\tb", "a b"},
        {"\xA0" "a\xA0", "\xA0" "a\xA0"},
        {"x \x85 y", "x \x85 y"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(XmlTree_Condense(row.text), row.condensed) << row.text;
}

TEST_F(XmlTree, TextJoinsTheTextBelowAnElementThroughElementsOnly)
{
    const struct {
        const char* document;
        const char* text; // null: no text
    } rows[] = {
        {"<e>  one <f>two</f><!--c--> three </e>", "one two three"},
        {"<e>a<f>b</f>c</e>", "a b c"},
        {"<e>  Hello\n  <!--c--><f>big\tworld </f></e>", "Hello big world"},
        {"<e>   </e>", nullptr},
        {"<e/>", nullptr},
        {"<e><!--only a comment--></e>", nullptr},
        {"<e>x<![CDATA[ y  <z> ]]>w</e>", "x y <z> w"},
        {"<e><f><g>deep</g></f><f></f>end</e>", "deep end"},
        {"<e>a &amp; b</e>", "a & b"},
    };
    for (const auto& row : rows) {
        std::unique_ptr<TiXmlDocument> document = Parse(row.document);
        if (!document)
            continue;
        std::string text;
        EXPECT_EQ(XmlTree_Text(document->RootElement(), true, &text), row.text != nullptr) << row.document;
        EXPECT_EQ(text, row.text ? row.text : "") << row.document;
    }

    std::unique_ptr<TiXmlDocument> document = Parse("<e><!--  a   note --></e>");
    const TiXmlNode* comment = document->RootElement()->FirstChild();
    std::string text;
    EXPECT_TRUE(XmlTree_Text(comment, true, &text));
    EXPECT_EQ(text, "a note");
    EXPECT_FALSE(XmlTree_Text(comment, false, &text));
    EXPECT_FALSE(XmlTree_Text(document.get(), true, &text));
}

TEST_F(XmlTree, QueriesOutsideThePathSyntaxAreRefused)
{
    const struct {
        const char* query;
        std::vector<std::string> parts; // empty: refused
    } rows[] = {
        {"a", {"a"}},
        {"a/b/c", {"a", "b", "c"}},
        {"a b/c", {"a b", "c"}},
        {nullptr, {}},
        {"", {}},
        {"/a", {}},
        {"a//b", {}},
        {"a/", {}},
        {"/", {}},
    };
    for (const auto& row : rows) {
        std::vector<std::string> parts{"left over"};
        EXPECT_EQ(XmlTree_SplitQuery(row.query, &parts), !row.parts.empty()) << (row.query ? row.query : "null");
        EXPECT_EQ(parts, row.parts);
    }
}

TEST_F(XmlTree, QueriesListMatchesInDocumentOrder)
{
    std::unique_ptr<TiXmlDocument> document =
        Parse("<!DOCTYPE r><r><a><b>1</b><c/><b>2</b></a><b>x</b><a><b>3</b></a><!--b--></r>");
    std::vector<std::string> parts;
    ASSERT_TRUE(XmlTree_SplitQuery("r/a/b", &parts));
    std::vector<TiXmlNode*> found = XmlTree_Select(document.get(), parts);
    ASSERT_EQ(found.size(), 3u);
    std::string texts;
    for (TiXmlNode* node : found)
        texts += node->FirstChild()->Value();
    EXPECT_EQ(texts, "123");

    ASSERT_TRUE(XmlTree_SplitQuery("a/b", &parts));
    EXPECT_EQ(XmlTree_Select(document->RootElement(), parts).size(), 3u);
    ASSERT_TRUE(XmlTree_SplitQuery("r/a/missing", &parts));
    EXPECT_TRUE(XmlTree_Select(document.get(), parts).empty());
    // A part names any child by its value: the DOCTYPE is never shown.
    ASSERT_TRUE(XmlTree_SplitQuery("r", &parts));
    EXPECT_EQ(XmlTree_Select(document.get(), parts).size(), 1u);
    ASSERT_TRUE(XmlTree_SplitQuery("DOCTYPE r", &parts));
    EXPECT_TRUE(XmlTree_Select(document.get(), parts).empty());
}

TEST_F(XmlTree, OnlyNodesThatKeepTheTreeSoundAreLinked)
{
    std::unique_ptr<TiXmlDocument> document = Parse("<r><a><b>text</b></a></r>");
    TiXmlNode* r = document->RootElement();
    TiXmlNode* a = r->FirstChild();
    TiXmlNode* b = a->FirstChild();
    TiXmlNode* text = b->FirstChild();
    auto other = std::make_unique<TiXmlDocument>();
    const struct {
        const TiXmlNode* parent;
        const TiXmlNode* child;
        XmlLink answer;
    } rows[] = {
        {r, b, XmlLink::Allowed},
        {document.get(), text, XmlLink::Allowed},
        {b, r, XmlLink::Cycle},
        {a, a, XmlLink::Cycle},
        {text, a, XmlLink::NotAParent},
        {r, other.get(), XmlLink::NotAChild},
        {r, document.get(), XmlLink::NotAChild},
    };
    for (const auto& row : rows)
        EXPECT_EQ(XmlTree_CanLink(row.parent, row.child), row.answer)
            << row.parent->Value() << " " << row.child->Value();

    // Elements nest no deeper than the limit, counted from the top.
    std::unique_ptr<TiXmlDocument> deep = Parse(Nested(kXmlDeepestNesting - 2).c_str());
    TiXmlNode* bottom = deep->RootElement();
    while (bottom->FirstChild())
        bottom = bottom->FirstChild();
    auto pair = std::make_unique<TiXmlElement>("p");
    pair->LinkEndChild(new TiXmlElement("q"));
    EXPECT_EQ(XmlTree_CanLink(bottom, pair.get()), XmlLink::Allowed);
    pair->FirstChild()->LinkEndChild(new TiXmlElement("s"));
    EXPECT_EQ(XmlTree_CanLink(bottom, pair.get()), XmlLink::TooDeep);
}

TEST_F(XmlTree, AMovedNodeKeepsItsObjectsAndLeavesItsOldParent)
{
    std::unique_ptr<TiXmlDocument> document = Parse("<r><a k='1' m='2'><b>t</b></a><c/></r>");
    TiXmlNode* r = document->RootElement();
    TiXmlElement* a = r->FirstChildElement("a");
    TiXmlNode* c = r->FirstChild("c");
    Probe element, child, text, attribute;
    element.Bind(a);
    child.Bind(a->FirstChild());
    text.Bind(a->FirstChild()->FirstChild());
    attribute.Bind(a->LastAttribute());

    XmlTree_Link(c, a);
    EXPECT_EQ(r->FirstChild("a"), nullptr);
    ASSERT_NE(c->FirstChild(), nullptr);
    EXPECT_EQ(element.Node(), c->FirstChild());
    EXPECT_EQ(XmlTree_BindingOf(element.Node()), &element);
    EXPECT_EQ(child.Node(), element.Node()->FirstChild());
    EXPECT_EQ(text.Node()->ValueStr(), "t");
    EXPECT_EQ(attribute.Attribute(), element.Node()->ToElement()->LastAttribute());
    EXPECT_EQ(attribute.Attribute()->ValueStr(), "2");
    EXPECT_EQ(XmlTree_BindingOf(attribute.Attribute()), &attribute);
    for (const Probe* probe : {&element, &child, &text, &attribute})
        EXPECT_FALSE(probe->IsDetached());

    // A parentless node is linked as it is.
    auto* loose = new TiXmlElement("loose");
    Probe looseProbe;
    looseProbe.Bind(loose);
    XmlTree_Link(r, loose);
    EXPECT_EQ(looseProbe.Node(), loose);
    EXPECT_EQ(r->LastChild(), loose);
}

TEST_F(XmlTree, DeletingASubtreeDetachesEveryObjectInside)
{
    TiXmlDocument* document = Parse("<r><a k='1'><b>t</b></a><c/></r>").release();
    TiXmlElement* a = document->RootElement()->FirstChildElement("a");
    Probe inside, deeper, attribute, root;
    inside.Bind(a);
    deeper.Bind(a->FirstChild()->FirstChild());
    attribute.Bind(a->FirstAttribute());
    root.Bind(document->RootElement());
    root.Forget();
    XmlTree_DetachAndDelete(document);
    for (const Probe* probe : {&inside, &deeper, &attribute}) {
        EXPECT_TRUE(probe->IsDetached());
        EXPECT_EQ(probe->Node(), nullptr);
        EXPECT_EQ(probe->Attribute(), nullptr);
    }
    EXPECT_FALSE(root.IsDetached());
}

TEST_F(XmlTree, SettersDetachTheObjectsOfWhatTheyRemove)
{
    std::unique_ptr<TiXmlDocument> document = Parse("<r a='1' b='2'><e>old<f k='v'/></e></r>");
    TiXmlElement* r = document->RootElement();
    TiXmlElement* e = r->FirstChildElement("e");
    Probe a, b, text, f, k, element;
    a.Bind(r->FirstAttribute());
    b.Bind(r->LastAttribute());
    text.Bind(e->FirstChild());
    f.Bind(e->LastChild());
    k.Bind(e->LastChild()->ToElement()->FirstAttribute());
    element.Bind(e);

    // An attribute goes with its object detached; the other stays bound.
    EXPECT_TRUE(XmlTree_RemoveAttribute(r, "a"));
    EXPECT_TRUE(a.IsDetached());
    EXPECT_EQ(r->Attribute("a"), nullptr);
    EXPECT_FALSE(b.IsDetached());
    EXPECT_EQ(XmlTree_BindingOf(r->FirstAttribute()), &b);
    EXPECT_FALSE(XmlTree_RemoveAttribute(r, "a"));
    EXPECT_FALSE(XmlTree_RemoveAttribute(r, "B"));

    // Every child gives way to one text; objects inside are detached, the
    // element's own is not.
    XmlTree_SetText(e, "new");
    for (const Probe* probe : {&text, &f, &k})
        EXPECT_TRUE(probe->IsDetached());
    EXPECT_FALSE(element.IsDetached());
    ASSERT_NE(e->FirstChild(), nullptr);
    EXPECT_EQ(e->FirstChild(), e->LastChild());
    EXPECT_EQ(e->FirstChild()->ValueStr(), "new");
    XmlTree_SetText(e, "");
    EXPECT_EQ(e->FirstChild(), nullptr);
}

TEST_F(XmlTree, AnObjectWithoutParentTakesItsSubtreeAlong)
{
    Probe held;
    {
        Probe owner;
        auto* element = new TiXmlElement("made");
        element->LinkEndChild(new TiXmlText("inside"));
        owner.Bind(element);
        held.Bind(element->FirstChild());
    }
    EXPECT_TRUE(held.IsDetached());

    std::unique_ptr<TiXmlDocument> document = Parse("<r><a/></r>");
    {
        Probe child;
        child.Bind(document->RootElement()->FirstChild());
    }
    // A node with a parent stays in its tree.
    EXPECT_NE(document->RootElement()->FirstChild("a"), nullptr);
    EXPECT_EQ(XmlTree_BindingOf(document->RootElement()->FirstChild("a")), nullptr);
}

} // namespace
