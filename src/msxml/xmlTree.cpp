#include "msxml/xmlTree.h"

#include "host/thread.h"

#include <algorithm>
#include <cstring>

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The node after `node` in document order within `root`'s subtree, its
// children first when `enter`; null past the subtree's end. Walks without
// recursion, however deep the tree.
template <class Node>
Node* NextBelow(Node* node, const TiXmlNode* root, bool enter)
{
    if (enter && node->FirstChild())
        return node->FirstChild();
    while (node != root && !node->NextSibling())
        node = node->Parent();
    return node == root ? nullptr : node->NextSibling();
}

// Elements from the subtree's root down to its deepest element; 0 for a
// node that is no element.
int ElementHeight(const TiXmlNode* root)
{
    if (root->Type() != TiXmlNode::TINYXML_ELEMENT)
        return 0;
    int height = 1;
    int above = 0;
    const TiXmlNode* node = root;
    for (;;) {
        if (node->FirstChild()) {
            ++above;
            node = node->FirstChild();
        } else {
            while (node != root && !node->NextSibling()) {
                node = node->Parent();
                --above;
            }
            if (node == root)
                break;
            node = node->NextSibling();
        }
        if (node->Type() == TiXmlNode::TINYXML_ELEMENT)
            height = std::max(height, above + 1);
    }
    return height;
}

// TinyXML's parser takes some 200 bytes of stack for every level of
// nesting, more than a small game thread has to spare at the deepest
// nesting allowed: it runs where this much is left, on a stack of its own
// if need be.
constexpr std::size_t kParseStack = 256 * 1024;

struct ParseJob {
    const char* text;
    TiXmlDocument* document;
};

void RunParse(void* raw)
{
    auto* job = static_cast<ParseJob*>(raw);
    job->document->Parse(job->text, nullptr, TIXML_ENCODING_UNKNOWN);
}

// The binding of `from` (a node or its attributes) moves to `to`, its copy.
void MoveBindings(TiXmlNode* from, TiXmlNode* to)
{
    if (XmlBinding* binding = XmlTree_BindingOf(from)) {
        from->SetUserData(nullptr);
        to->SetUserData(nullptr);
        binding->Forget();
        binding->Bind(to);
    }
    TiXmlElement* fromElement = from->ToElement();
    TiXmlElement* toElement = to->ToElement();
    if (!fromElement || !toElement)
        return;
    TiXmlAttribute* toAttribute = toElement->FirstAttribute();
    for (TiXmlAttribute* attribute = fromElement->FirstAttribute(); attribute && toAttribute;
         attribute = attribute->Next(), toAttribute = toAttribute->Next()) {
        XmlBinding* binding = XmlTree_BindingOf(attribute);
        if (!binding)
            continue;
        attribute->SetUserData(nullptr);
        binding->Bind(toAttribute);
    }
}

} // namespace

void XmlBinding::Bind(TiXmlNode* node)
{
    mNode = node;
    node->SetUserData(this);
}

void XmlBinding::Bind(TiXmlAttribute* attribute)
{
    mAttribute = attribute;
    attribute->SetUserData(this);
}

void XmlBinding::Unbind()
{
    if (TiXmlNode* node = mNode) {
        mNode = nullptr;
        node->SetUserData(nullptr);
        if (!node->Parent())
            XmlTree_DetachAndDelete(node);
    }
    if (mAttribute) {
        mAttribute->SetUserData(nullptr);
        mAttribute = nullptr;
    }
}

void XmlBinding::Forget()
{
    if (mNode) {
        mNode->SetUserData(nullptr);
        mNode = nullptr;
    }
}

void XmlBinding::Detach()
{
    mNode = nullptr;
    mAttribute = nullptr;
    mDetached = true;
}

XmlBinding* XmlTree_BindingOf(const TiXmlNode* node)
{
    return static_cast<XmlBinding*>(const_cast<void*>(node->GetUserData()));
}

XmlBinding* XmlTree_BindingOf(const TiXmlAttribute* attribute)
{
    return static_cast<XmlBinding*>(const_cast<void*>(attribute->GetUserData()));
}

void XmlTree_DetachAndDelete(TiXmlNode* root)
{
    for (TiXmlNode* node = root; node; node = NextBelow(node, root, true)) {
        if (XmlBinding* binding = XmlTree_BindingOf(node)) {
            node->SetUserData(nullptr);
            binding->Detach();
        }
        if (TiXmlElement* element = node->ToElement()) {
            for (TiXmlAttribute* attribute = element->FirstAttribute(); attribute; attribute = attribute->Next()) {
                if (XmlBinding* binding = XmlTree_BindingOf(attribute)) {
                    attribute->SetUserData(nullptr);
                    binding->Detach();
                }
            }
        }
    }
    if (TiXmlNode* parent = root->Parent())
        parent->RemoveChild(root);
    else
        delete root;
}

bool XmlTree_RemoveAttribute(TiXmlElement* element, const std::string& name)
{
    TiXmlAttribute* attribute = element->FirstAttribute();
    while (attribute && attribute->NameTStr() != name)
        attribute = attribute->Next();
    if (!attribute)
        return false;
    if (XmlBinding* binding = XmlTree_BindingOf(attribute)) {
        attribute->SetUserData(nullptr);
        binding->Detach();
    }
    element->RemoveAttribute(name);
    return true;
}

void XmlTree_SetText(TiXmlNode* element, const std::string& text)
{
    while (TiXmlNode* child = element->FirstChild())
        XmlTree_DetachAndDelete(child);
    if (!text.empty())
        element->LinkEndChild(new TiXmlText(text));
}

TiXmlDocument* XmlTree_Parse(const char* text, XmlParse* outcome)
{
    XmlNesting nesting = XmlTree_Nesting(text, kXmlDeepestNesting);
    if (nesting.overrun) {
        *outcome = XmlParse::Malformed;
        return nullptr;
    }
    if (nesting.deepest > kXmlDeepestNesting) {
        *outcome = XmlParse::TooDeep;
        return nullptr;
    }
    ParseJob job{text, new TiXmlDocument};
    // Without the stack it needs the parse runs here all the same; the
    // nesting bound above still holds.
    if (!host::Thread::RunWithStack(kParseStack, RunParse, &job))
        RunParse(&job);
    // TinyXML's answer is the end of what it read, null at the end of the
    // text as well: its error flag tells.
    if (job.document->Error()) {
        delete job.document;
        *outcome = XmlParse::Malformed;
        return nullptr;
    }
    *outcome = XmlParse::Parsed;
    return job.document;
}

bool XmlTree_HasDomClass(const TiXmlNode* node)
{
    switch (node->Type()) {
    case TiXmlNode::TINYXML_DOCUMENT:
    case TiXmlNode::TINYXML_ELEMENT:
    case TiXmlNode::TINYXML_COMMENT:
    case TiXmlNode::TINYXML_TEXT:
    case TiXmlNode::TINYXML_DECLARATION:
        return true;
    default:
        return false;
    }
}

std::string XmlTree_Condense(const std::string& text)
{
    std::string condensed;
    condensed.reserve(text.size());
    bool pendingSpace = false;
    for (char c : text) {
        if (IsSpace(c)) {
            pendingSpace = !condensed.empty();
            continue;
        }
        if (pendingSpace)
            condensed += ' ';
        pendingSpace = false;
        condensed += c;
    }
    return condensed;
}

bool XmlTree_Text(const TiXmlNode* node, bool ownMarkup, std::string* text)
{
    text->clear();
    switch (node->Type()) {
    case TiXmlNode::TINYXML_TEXT:
        *text = XmlTree_Condense(node->ValueStr());
        break;
    case TiXmlNode::TINYXML_COMMENT:
    case TiXmlNode::TINYXML_DECLARATION:
        if (ownMarkup)
            *text = XmlTree_Condense(node->ValueStr());
        break;
    case TiXmlNode::TINYXML_ELEMENT: {
        // Each piece is condensed and not empty, so joining them by single
        // spaces gives text that needs no condensing again at any level.
        for (const TiXmlNode* child = node->FirstChild(); child;
             child = NextBelow(child, node, child->Type() == TiXmlNode::TINYXML_ELEMENT)) {
            if (child->Type() != TiXmlNode::TINYXML_TEXT)
                continue;
            std::string piece = XmlTree_Condense(child->ValueStr());
            if (!piece.empty()) {
                if (!text->empty())
                    *text += ' ';
                *text += piece;
            }
        }
        break;
    }
    default:
        break;
    }
    return !text->empty();
}

bool XmlTree_SplitQuery(const char* query, std::vector<std::string>* parts)
{
    parts->clear();
    if (!query || !*query)
        return false;
    const char* start = query;
    for (;;) {
        const char* slash = std::strchr(start, '/');
        std::size_t length = slash ? std::size_t(slash - start) : std::strlen(start);
        if (length == 0) {
            parts->clear();
            return false;
        }
        parts->emplace_back(start, length);
        if (!slash)
            return true;
        start = slash + 1;
    }
}

std::vector<TiXmlNode*> XmlTree_Select(TiXmlNode* from, const std::vector<std::string>& parts)
{
    // Level by level, each level in the order of the one above: the same
    // order as a depth-first walk, without recursion over the parts.
    std::vector<TiXmlNode*> level{from};
    std::vector<TiXmlNode*> next;
    for (std::size_t i = 0; i < parts.size() && !level.empty(); ++i) {
        bool last = i + 1 == parts.size();
        next.clear();
        for (TiXmlNode* node : level) {
            const char* name = parts[i].c_str();
            for (TiXmlNode* child = node->FirstChild(name); child; child = child->NextSibling(name)) {
                if (!last || XmlTree_HasDomClass(child))
                    next.push_back(child);
            }
        }
        level.swap(next);
    }
    if (parts.empty())
        level.clear();
    return level;
}

XmlLink XmlTree_CanLink(const TiXmlNode* parent, const TiXmlNode* child)
{
    switch (child->Type()) {
    case TiXmlNode::TINYXML_ELEMENT:
    case TiXmlNode::TINYXML_TEXT:
    case TiXmlNode::TINYXML_COMMENT:
    case TiXmlNode::TINYXML_DECLARATION:
        break;
    default:
        return XmlLink::NotAChild;
    }
    if (parent->Type() != TiXmlNode::TINYXML_DOCUMENT && parent->Type() != TiXmlNode::TINYXML_ELEMENT)
        return XmlLink::NotAParent;
    int depth = 0;
    for (const TiXmlNode* above = parent; above; above = above->Parent()) {
        if (above == child)
            return XmlLink::Cycle;
        if (above->Type() == TiXmlNode::TINYXML_ELEMENT)
            ++depth;
    }
    if (depth + ElementHeight(child) > kXmlDeepestNesting)
        return XmlLink::TooDeep;
    return XmlLink::Allowed;
}

void XmlTree_Link(TiXmlNode* parent, TiXmlNode* child)
{
    TiXmlNode* oldParent = child->Parent();
    if (!oldParent) {
        parent->LinkEndChild(child);
        return;
    }
    // TinyXML cannot unlink a node without deleting it: the subtree is
    // copied, every object moves to its node's copy, and the old subtree,
    // bound to nothing now, goes.
    TiXmlNode* copy = child->Clone();
    TiXmlNode* from = child;
    TiXmlNode* to = copy;
    for (;;) {
        MoveBindings(from, to);
        if (from->FirstChild()) {
            from = from->FirstChild();
            to = to->FirstChild();
            continue;
        }
        while (from != child && !from->NextSibling()) {
            from = from->Parent();
            to = to->Parent();
        }
        if (from == child)
            break;
        from = from->NextSibling();
        to = to->NextSibling();
    }
    oldParent->RemoveChild(child);
    parent->LinkEndChild(copy);
}
