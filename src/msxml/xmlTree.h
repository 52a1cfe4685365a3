// The XML DOM's tree: TinyXML's nodes, and the rules the DOM keeps over
// them whatever COM object stands for a node. Plain C++ with no Windows
// types, so that the build machine's sanitizer run exercises the same code.
//
// A DOM node object binds itself to one TinyXML node or attribute through
// its user data, and the tree never deletes a node without first telling
// every object bound inside (it is then detached and refuses its calls):
// a game may hold a node object long after the document that held its
// node was cleared or reloaded.
#pragma once

#include <tinyxml.h>

#include <climits>
#include <cstddef>
#include <string>
#include <vector>

// Elements nest no deeper than this, in parsed text and in trees the game
// builds: TinyXML parses, prints, copies and deletes by recursion, on the
// game thread's stack.
constexpr int kXmlDeepestNesting = 256;
// The largest document text that is parsed.
constexpr std::size_t kXmlLargestText = std::size_t(64) << 20;

class XmlBinding {
public:
    XmlBinding() = default;
    XmlBinding(const XmlBinding&) = delete;
    XmlBinding& operator=(const XmlBinding&) = delete;

    TiXmlNode* Node() const { return mNode; }
    TiXmlAttribute* Attribute() const { return mAttribute; }
    // The node or attribute was deleted under the object.
    bool IsDetached() const { return mDetached; }

    // The node or attribute must have no object yet.
    void Bind(TiXmlNode* node);
    void Bind(TiXmlAttribute* attribute);
    // The object is going away. A node that has no parent belongs to the
    // object alone and is deleted with its subtree.
    void Unbind();
    // Lets go of the node without deleting it (its owner deletes it).
    void Forget();

private:
    friend void XmlTree_DetachAndDelete(TiXmlNode* node);
    friend bool XmlTree_RemoveAttribute(TiXmlElement* element, const std::string& name);
    void Detach();

    TiXmlNode* mNode = nullptr;
    TiXmlAttribute* mAttribute = nullptr;
    bool mDetached = false;
};

XmlBinding* XmlTree_BindingOf(const TiXmlNode* node);
XmlBinding* XmlTree_BindingOf(const TiXmlAttribute* attribute);

// Detaches every object bound to the node, to a node below it or to one of
// their attributes, then deletes the node with its subtree.
void XmlTree_DetachAndDelete(TiXmlNode* node);

// Removes the element's attribute of that name, detaching the object bound
// to it; false when the element has no such attribute.
bool XmlTree_RemoveAttribute(TiXmlElement* element, const std::string& name);
// Every child of the element goes (objects bound inside are detached) and
// one text node holding `text` takes their place (none for empty text).
void XmlTree_SetText(TiXmlNode* element, const std::string& text);

struct XmlNesting {
    // Elements whose content the parser would be reading at once, at most:
    // how deep it would recurse. Counting stops once past the limit asked.
    int deepest = 0;
    // The parser would read on past the text's end (a UTF-8 sequence cut
    // by the end of the text).
    bool overrun = false;
};
// How TinyXML's parser would nest the elements of the text (up to the
// first zero byte), found by reading the text as that parser reads it,
// without recursion.
XmlNesting XmlTree_Nesting(const char* text, int stopPast = INT_MAX);

enum class XmlParse { Parsed, TooDeep, Malformed };
// A new document parsed from zero-terminated text; null when refused.
TiXmlDocument* XmlTree_Parse(const char* text, XmlParse* outcome);

// Whether the DOM has a class for the node (TinyXML's unknown nodes, such
// as a DOCTYPE, are never shown to the game).
bool XmlTree_HasDomClass(const TiXmlNode* node);

// The text the DOM reads from a node: for an element, the text of every
// text and CDATA node below it through elements, in order, each with its
// white space condensed (runs become one space, none at either end),
// joined by single spaces; for a text node its own condensed value; for a
// comment or declaration its condensed value when `ownMarkup` is true.
// False when that gives no text.
bool XmlTree_Text(const TiXmlNode* node, bool ownMarkup, std::string* text);
// Runs of white space (the C locale's: space, tab, line feed, vertical
// tab, form feed, carriage return) become one space, none at either end.
std::string XmlTree_Condense(const std::string& text);

// Slash-separated path queries: "a/b/c" names the children called c of the
// children called b of the children called a of the node asked; a part
// matches a child whose TinyXML value is the same, byte for byte. False
// for a query that is empty, begins with "/" or has an empty part.
bool XmlTree_SplitQuery(const char* query, std::vector<std::string>* parts);
// Every match in document order (only nodes the DOM has a class for).
std::vector<TiXmlNode*> XmlTree_Select(TiXmlNode* from, const std::vector<std::string>& parts);

enum class XmlLink { Allowed, NotAChild, NotAParent, Cycle, TooDeep };
// Whether `child` may become the last child of `parent`: a child is an
// element, text, comment or declaration; a parent a document or element;
// the child is neither the parent nor one of its ancestors; and the
// elements still nest no deeper than kXmlDeepestNesting.
XmlLink XmlTree_CanLink(const TiXmlNode* parent, const TiXmlNode* child);
// Makes `child` the last child of `parent` (a check of XmlTree_CanLink
// must have passed). A child that has a parent is moved: its objects stay
// bound to it.
void XmlTree_Link(TiXmlNode* parent, TiXmlNode* child);
