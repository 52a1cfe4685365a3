/*
 * Gives the game COM node objects over a TinyXML tree: each XMLDOMNodeImp binds to one TinyXML
 * node or attribute, and the wrappers in the header forward their IXMLDOMNode calls to it. Objects
 * are made when navigation, child lists or queries first reach a node, and are found again through
 * the node's binding after that. A process-wide map from wrapper address to object is filled by
 * every constructor and emptied by the destructor. appendChild uses it to check that a pointer
 * from the game is one of these objects before using it. Calls on an object whose node is gone are
 * refused with E_FAIL.
 */
#include "msxml/xmlDomNode.h"

#include "common/guids.h"
#include "kernel32/strings/strings.h"
#include "msxml/xmlDomDocument.h"
#include "msxml/xmlDomLists.h"
#include "oleaut32/bstr.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

namespace {

// Every node object alive, by the pointer the game holds: what the game
// passes back as a node is looked up here before it is believed.
struct LiveNodes {
    std::mutex lock;
    // Keyed by the wrapper address, not the Imp, because that is the pointer the game passes back.
    // The mutex guards every lookup, insert and erase.
    std::unordered_map<const void*, XMLDOMNodeImp*> byWrapper;
};

LiveNodes& Live()
{
    // Allocated on first use and never freed, so destructors that run late in process exit still
    // find the map.
    static LiveNodes* live = new LiveNodes;
    return *live;
}

void Enlist(XMLDOMNodeImp* node)
{
    std::lock_guard<std::mutex> hold(Live().lock);
    // Runs from the base constructor, before any Bind, so the object is in the map for its whole
    // life.
    Live().byWrapper[node->Wrapper()] = node;
}

XMLDOMNodeImp* ObjectOf(const XmlBinding* binding)
{
    // Relies on each XmlBinding attached to a node being the XmlBinding base of an XMLDOMNodeImp.
    return static_cast<XMLDOMNodeImp*>(const_cast<XmlBinding*>(binding));
}

// A new object for a node of the tree, with its first reference.
IXMLDOMNodeQIN* NewObjectFor(TiXmlNode* node)
{
    // The XML declaration gets a processing-instruction object. A document or any other type gets
    // null, because a document's object is made with it rather than here.
    switch (node->Type()) {
    case TiXmlNode::TINYXML_ELEMENT:
        return new XMLDOMElement(node->ToElement());
    case TiXmlNode::TINYXML_TEXT:
        return new XMLDOMText(XmlNodeKind::Text, "XMLDOMTextImp", node);
    case TiXmlNode::TINYXML_COMMENT:
        return new XMLDOMComment(XmlNodeKind::Comment, "XMLDOMCommentImp", node);
    case TiXmlNode::TINYXML_DECLARATION:
        return new XMLDOMProcessingInstruction(XmlNodeKind::ProcessingInstruction, "XMLDOMProcessingInstructionImp",
                                               node);
    default:
        return nullptr;
    }
}

// Children that the DOM shows, stepping over the others.
TiXmlNode* ShownForward(TiXmlNode* node)
{
    // Walks siblings until XmlTree_HasDomClass accepts one. It gives null when the run ends first,
    // so each navigation helper below answers null when there is no shown node.
    while (node && !XmlTree_HasDomClass(node))
        node = node->NextSibling();
    return node;
}

TiXmlNode* ShownBackward(TiXmlNode* node)
{
    while (node && !XmlTree_HasDomClass(node))
        node = node->PreviousSibling();
    return node;
}

TiXmlNode* FirstShown(TiXmlNode* node)
{
    return ShownForward(node->FirstChild());
}

TiXmlNode* LastShown(TiXmlNode* node)
{
    return ShownBackward(node->LastChild());
}

TiXmlNode* NextShown(TiXmlNode* node)
{
    return ShownForward(node->NextSibling());
}

TiXmlNode* PreviousShown(TiXmlNode* node)
{
    return ShownBackward(node->PreviousSibling());
}

const char* RefusalOf(XmlLink link)
{
    // Text for the refusal log line only. XmlLink::Allowed falls to the empty default.
    switch (link) {
    case XmlLink::NotAChild:
        return "only elements, text, comments and processing instructions can be appended";
    case XmlLink::NotAParent:
        return "this node cannot hold children";
    case XmlLink::Cycle:
        return "the node is this node or one of its ancestors";
    case XmlLink::TooDeep:
        return "the elements would nest too deep";
    default:
        return "";
    }
}

} // namespace

HRESULT Xml_UnhandledInterface(const char* className, const IID* riid)
{
    // Room for the GUID text. It stays "0" when riid is null, so the log line still prints a
    // value.
    char text[kGuidTextLength + 2] = "0";
    if (riid)
        Qin_GUID_To_Text(riid, text);
    Qin_Log(QIN_LOG_ERROR, "Unhandled - %s::QueryInterface called with iid = %s", className, text);
    return E_NOINTERFACE;
}

bool Xml_Narrow(BSTR text, std::string* narrow)
{
    // On a null BSTR the output is left as it was; put_text relies on this to keep its empty
    // string.
    if (!text)
        return false;
    *narrow = CodePage_WideToAnsi(text);
    return true;
}

BSTR Xml_Bstr(const std::string& text)
{
    // The length is passed, so the BSTR holds exactly text.size() characters. Callers read a null
    // result as out of memory.
    return AllocBSTRFromChar(text.data(), static_cast<UINT>(text.size()));
}

XMLDOMNodeImp* Xml_LiveNode(const void* wrapper)
{
    std::lock_guard<std::mutex> hold(Live().lock);
    auto found = Live().byWrapper.find(wrapper);
    // Null for any pointer never enlisted, and for one whose object was destroyed, since the
    // destructor erases its entry.
    return found == Live().byWrapper.end() ? nullptr : found->second;
}

IXMLDOMNodeQIN* Xml_TakeObject(TiXmlNode* node)
{
    // Nodes the DOM does not show never get an object.
    if (!node || !XmlTree_HasDomClass(node))
        return nullptr;
    // A node already bound returns its existing object with one more reference, so a node never
    // has two objects.
    if (XmlBinding* binding = XmlTree_BindingOf(node)) {
        XMLDOMNodeImp* object = ObjectOf(binding);
        object->AddRef();
        return object->NodeWrapper();
    }
    // A document node has its object from the start; no other is made.
    IXMLDOMNodeQIN* object = NewObjectFor(node);
    if (!object)
        return nullptr;
    TiXmlDocument* document = node->GetDocument();
    XmlBinding* owner = document ? XmlTree_BindingOf(document) : nullptr;
    // The new object starts with one reference. Inside a document that has a document object, the
    // document takes that first reference for its deletion list and the caller gets a second.
    // Outside any document, the caller is the sole owner.
    if (owner && ObjectOf(owner)->Kind() == XmlNodeKind::Document) {
        static_cast<XMLDOMDocumentImp*>(ObjectOf(owner))->RegisterNodeForDeletion(object);
        object->AddRef();
    }
    return object;
}

IXMLDOMNodeQIN* Xml_TakeAttributeObject(TiXmlAttribute* attribute)
{
    if (XmlBinding* binding = XmlTree_BindingOf(attribute)) {
        XMLDOMNodeImp* object = ObjectOf(binding);
        object->AddRef();
        return object->NodeWrapper();
    }
    // Attribute objects are never registered with a document, so the new object's only reference
    // is the caller's.
    return new XMLDOMNode(attribute);
}

// --- The node object --------------------------------------------------------------------------------

XMLDOMNodeImp::XMLDOMNodeImp(void* wrapper, XmlNodeKind kind, const char* className)
    : ComImp(className, wrapper), mKind(kind)
{
    Enlist(this);
}

XMLDOMNodeImp::XMLDOMNodeImp(void* wrapper, XmlNodeKind kind, const char* className, TiXmlNode* node)
    : XMLDOMNodeImp(wrapper, kind, className)
{
    Bind(node);
}

XMLDOMNodeImp::XMLDOMNodeImp(void* wrapper, TiXmlAttribute* attribute)
    : XMLDOMNodeImp(wrapper, XmlNodeKind::Attribute, "XMLDOMNodeImp")
{
    Bind(attribute);
}

XMLDOMNodeImp::~XMLDOMNodeImp()
{
    // Releases the binding first, then erases the wrapper, so later Xml_LiveNode lookups of this
    // pointer return null.
    Unbind();
    std::lock_guard<std::mutex> hold(Live().lock);
    Live().byWrapper.erase(Wrapper());
}

HRESULT XMLDOMNodeImp::QueryInterface(const IID* riid, void** object)
{
    if (!object)
        return E_POINTER;
    // Documents, elements and attributes leave own null here.
    const IID* own = nullptr;
    switch (mKind) {
    case XmlNodeKind::Text:
        own = &IID_IXMLDOMText;
        break;
    case XmlNodeKind::Comment:
        own = &IID_IXMLDOMComment;
        break;
    case XmlNodeKind::ProcessingInstruction:
        own = &IID_IXMLDOMProcessingInstruction;
        break;
    default:
        break;
    }
    bool characterData = mKind == XmlNodeKind::Text || mKind == XmlNodeKind::Comment;
    // The list always has three entries, and unused slots repeat IID_IXMLDOMNode. A comment
    // answers IXMLDOMNode, IXMLDOMComment and IXMLDOMCharacterData; an attribute answers only
    // IXMLDOMNode.
    if (AnswerAmong(riid, object,
                    {&IID_IXMLDOMNode, own ? own : &IID_IXMLDOMNode,
                     characterData ? &IID_IXMLDOMCharacterData : &IID_IXMLDOMNode}))
        return S_OK;
    // A separate object with its own count of one is returned, not this node. A null result from
    // its no-throw new becomes E_OUTOFMEMORY.
    if (riid && *riid == IID_ISupportErrorInfo) {
        *object = new DummySupportErrorInfo;
        return *object ? S_OK : E_OUTOFMEMORY;
    }
    return Xml_UnhandledInterface("XMLDOMNodeImp", riid);
}

HRESULT XMLDOMNodeImp::get_nodeName(BSTR* name)
{
    if (!name)
        return E_INVALIDARG;
    if (IsDetached())
        return Refuse("IXMLDOMNode::get_nodeName", name);
    const char* text = "";
    switch (mKind) {
    case XmlNodeKind::Document:
        text = "#document";
        break;
    case XmlNodeKind::Element:
        text = Node()->Value();
        break;
    case XmlNodeKind::Text:
        text = "#text";
        break;
    case XmlNodeKind::Comment:
        text = "#comment";
        break;
    case XmlNodeKind::ProcessingInstruction:
        // The declaration is named by its target text.
        text = "xml";
        break;
    case XmlNodeKind::Attribute:
        text = Attribute()->Name();
        break;
    }
    *name = Xml_Bstr(text);
    return *name ? S_OK : E_OUTOFMEMORY;
}

HRESULT XMLDOMNodeImp::get_nodeType(DOMNodeType* type)
{
    if (!type)
        return E_INVALIDARG;
    if (IsDetached())
        return Refuse("IXMLDOMNode::get_nodeType", type);
    // Indexed by the XmlNodeKind value, so the order must match the enum. For example, Comment is
    // 2 and gives NODE_COMMENT, and Text is 3 and gives NODE_TEXT.
    static constexpr DOMNodeType kTypes[] = {NODE_DOCUMENT, NODE_ELEMENT, NODE_COMMENT,
                                             NODE_TEXT, NODE_PROCESSING_INSTRUCTION, NODE_ATTRIBUTE};
    *type = kTypes[static_cast<int>(mKind)];
    return S_OK;
}

HRESULT XMLDOMNodeImp::get_parentNode(IXMLDOMNodeQIN** parent)
{
    if (!parent)
        return E_INVALIDARG;
    if (IsDetached())
        return Refuse("IXMLDOMNode::get_parentNode", parent);
    *parent = Node() && Node()->Parent() ? Xml_TakeObject(Node()->Parent()) : nullptr;
    return *parent ? S_OK : S_FALSE;
}

HRESULT XMLDOMNodeImp::Neighbour(const char* method, TiXmlNode* (*step)(TiXmlNode*), IXMLDOMNodeQIN** out)
{
    if (!out)
        return E_INVALIDARG;
    if (IsDetached())
        return Refuse(method, out);
    // Shared by the four navigation getters: step picks the direction and skips hidden nodes.
    // Having no neighbour gives null and S_FALSE, not an error.
    TiXmlNode* found = Node() ? step(Node()) : nullptr;
    *out = found ? Xml_TakeObject(found) : nullptr;
    return *out ? S_OK : S_FALSE;
}

HRESULT XMLDOMNodeImp::get_firstChild(IXMLDOMNodeQIN** child)
{
    return Neighbour("IXMLDOMNode::get_firstChild", FirstShown, child);
}

HRESULT XMLDOMNodeImp::get_lastChild(IXMLDOMNodeQIN** child)
{
    return Neighbour("IXMLDOMNode::get_lastChild", LastShown, child);
}

HRESULT XMLDOMNodeImp::get_previousSibling(IXMLDOMNodeQIN** sibling)
{
    // A document has no siblings. This is answered before the detached check, and gives
    // E_INVALIDARG only for a null out pointer.
    if (mKind == XmlNodeKind::Document)
        return sibling ? (*sibling = nullptr, S_FALSE) : E_INVALIDARG;
    return Neighbour("IXMLDOMNode::get_previousSibling", PreviousShown, sibling);
}

HRESULT XMLDOMNodeImp::get_nextSibling(IXMLDOMNodeQIN** sibling)
{
    if (mKind == XmlNodeKind::Document)
        return sibling ? (*sibling = nullptr, S_FALSE) : E_INVALIDARG;
    return Neighbour("IXMLDOMNode::get_nextSibling", NextShown, sibling);
}

HRESULT XMLDOMNodeImp::hasChildNodes(VARIANT_BOOL* hasChild)
{
    if (!hasChild)
        return E_INVALIDARG;
    if (IsDetached())
        return Refuse("IXMLDOMNode::hasChildNodes", hasChild);
    // False for attributes and for nodes whose children are all hidden.
    bool any = Node() && FirstShown(Node());
    *hasChild = any ? VARIANT_TRUE : VARIANT_FALSE;
    return any ? S_OK : S_FALSE;
}

HRESULT XMLDOMNodeImp::get_childNodes(IXMLDOMNodeListQIN** children)
{
    if (!children)
        return E_INVALIDARG;
    if (IsDetached())
        return Refuse("IXMLDOMNode::get_childNodes", children);
    // The list is a snapshot: each shown child's object is added with the reference Xml_TakeObject
    // took for it. Later tree changes do not reach it.
    auto* list = new XMLDOMNodeList;
    if (!list) {
        *children = nullptr;
        return E_OUTOFMEMORY;
    }
    if (Node()) {
        for (TiXmlNode* child = FirstShown(Node()); child; child = NextShown(child)) {
            if (IXMLDOMNodeQIN* object = Xml_TakeObject(child))
                list->GetImplementation().AddNode(object);
        }
    }
    *children = list;
    return S_OK;
}

HRESULT XMLDOMNodeImp::get_attributes(IXMLDOMNamedNodeMapQIN** attributes)
{
    if (!attributes)
        return E_INVALIDARG;
    if (IsDetached())
        return Refuse("IXMLDOMNode::get_attributes", attributes);
    *attributes = nullptr;
    return S_FALSE;
}

HRESULT XMLDOMNodeImp::appendChild(IXMLDOMNodeQIN* newChild, IXMLDOMNodeQIN** outNewChild)
{
    // Cleared first, so every refusal below leaves the caller's pointer null.
    if (outNewChild)
        *outNewChild = nullptr;
    if (IsDetached())
        return Refuse("IXMLDOMNode::appendChild", outNewChild);
    if (!newChild)
        return E_INVALIDARG;
    // Only documents and elements with a bound node may take children.
    if (!Node() || (mKind != XmlNodeKind::Document && mKind != XmlNodeKind::Element)) {
        Qin_Log(QIN_LOG_ERROR, "Trying to connect child to node that has no TiXmlNode inside!");
        return E_FAIL;
    }
    // The game's pointer is used only if it is found in the live map. A foreign or freed pointer
    // is rejected before any cast.
    XMLDOMNodeImp* child = Xml_LiveNode(newChild);
    if (!child || !child->Node()) {
        Qin_Log(QIN_LOG_WARNING, "IXMLDOMNode::appendChild(%p): not a node of this document object model",
                static_cast<void*>(newChild));
        return E_INVALIDARG;
    }
    // XmlTree_CanLink checks the child's kind, the parent's kind, cycles and depth. Each refusal
    // is logged with RefusalOf's text and returns E_INVALIDARG.
    XmlLink link = XmlTree_CanLink(Node(), child->Node());
    if (link != XmlLink::Allowed) {
        Qin_Log(QIN_LOG_WARNING, "IXMLDOMNode::appendChild(%p) refused: %s", static_cast<void*>(newChild),
                RefusalOf(link));
        return E_INVALIDARG;
    }
    // A null out pointer still links the child; only this log line marks the case.
    if (!outNewChild)
        Qin_Log(QIN_LOG_WARNING, "No idea how to properly handle this case in XMLDOMNodeImp::appendChild() - "
                                 "Microsoft docs aren't clear. Test it?");
    XmlTree_Link(Node(), child->Node());
    if (outNewChild) {
        // The returned child carries a new reference of its own.
        child->AddRef();
        *outNewChild = child->NodeWrapper();
    }
    return S_OK;
}

HRESULT XMLDOMNodeImp::get_text(BSTR* text)
{
    if (!text)
        return E_INVALIDARG;
    if (IsDetached())
        return Refuse("IXMLDOMNode::get_text", text);
    // Attributes answer with their value directly, before the processing-instruction check.
    if (mKind == XmlNodeKind::Attribute) {
        *text = Xml_Bstr(Attribute()->ValueStr());
        return *text ? S_OK : E_OUTOFMEMORY;
    }
    if (mKind == XmlNodeKind::ProcessingInstruction || !Node())
        return Com_Unoffered("IXMLDOMNode::get_text", text);
    std::string value;
    // The BSTR is returned either way; a false result from XmlTree_Text only turns S_OK into
    // S_FALSE.
    bool any = XmlTree_Text(Node(), true, &value);
    *text = Xml_Bstr(value);
    if (!*text)
        return E_OUTOFMEMORY;
    return any ? S_OK : S_FALSE;
}

HRESULT XMLDOMNodeImp::get_data(BSTR* data)
{
    if (!data)
        return E_INVALIDARG;
    if (IsDetached())
        return Refuse("IXMLDOMCharacterData::get_data", data);
    *data = Xml_Bstr(Node()->ValueStr());
    return *data ? S_OK : E_OUTOFMEMORY;
}

HRESULT XMLDOMNodeImp::put_text(BSTR text)
{
    if (IsDetached())
        return Refuse("IXMLDOMNode::put_text");
    // A null string is the empty one.
    std::string value;
    Xml_Narrow(text, &value);
    switch (mKind) {
    case XmlNodeKind::Element:
        XmlTree_SetText(Node(), value);
        return S_OK;
    case XmlNodeKind::Text:
    case XmlNodeKind::Comment:
        Node()->SetValue(value);
        return S_OK;
    case XmlNodeKind::Attribute:
        Attribute()->SetValue(value);
        return S_OK;
    default:
        // Documents and processing instructions cannot be given text.
        return Com_Unoffered("IXMLDOMNode::put_text");
    }
}

HRESULT XMLDOMNodeImp::put_nodeValue(VARIANT value)
{
    if (IsDetached())
        return Refuse("IXMLDOMNode::put_nodeValue");
    // Only text, comments and attributes have a value of their own, and
    // only strings are taken.
    bool valued = mKind == XmlNodeKind::Text || mKind == XmlNodeKind::Comment || mKind == XmlNodeKind::Attribute;
    // A VARIANT of another type, such as VT_I4, is refused rather than converted.
    if (!valued || value.vt != VT_BSTR)
        return Com_Unoffered("IXMLDOMNode::put_nodeValue");
    return put_text(value.bstrVal);
}

HRESULT XMLDOMNodeImp::EditData(const char* method, LONG offset, LONG count, BSTR insert, bool atEnd)
{
    if (IsDetached())
        return Refuse(method);
    // Works in UTF-16, so offset and count are in the game's wide characters, then converts the
    // result back to the ANSI code page.
    std::u16string value = CodePage_AnsiToWide(Node()->Value());
    if (atEnd)
        offset = static_cast<LONG>(value.size());
    // offset may equal the length, which is the append point, but may not exceed it.
    if (offset < 0 || std::size_t(offset) > value.size() || count < 0) {
        Qin_Log(QIN_LOG_WARNING, "%s(%ld, %ld): outside the %u characters of the value", method,
                static_cast<long>(offset), static_cast<long>(count), static_cast<unsigned>(value.size()));
        return E_INVALIDARG;
    }
    // count is clipped to what is left after offset. With "hello", offset 3 and count 10 remove 2
    // characters. put_data's offset 0 and LONG_MAX replace the whole value.
    std::size_t removed = std::min(std::size_t(count), value.size() - std::size_t(offset));
    std::u16string inserted;
    // A null insert, as deleteData passes, inserts nothing.
    if (insert)
        inserted.assign(insert, Qin_SysStringLen(insert));
    value.replace(std::size_t(offset), removed, inserted);
    Node()->SetValue(CodePage_WideToAnsi(value.c_str()));
    return S_OK;
}

HRESULT XMLDOMNodeImp::selectNodes(BSTR query, IXMLDOMNodeListQIN** list)
{
    if (!list)
        return E_INVALIDARG;
    if (IsDetached())
        return Refuse("IXMLDOMNode::selectNodes", list);
    *list = nullptr;
    // Attributes have no node to search from, so they get a null list and S_FALSE.
    if (!Node())
        return S_FALSE;
    auto* result = new XMLDOMNodeList;
    if (!result)
        return E_OUTOFMEMORY;
    std::string text;
    std::vector<std::string> parts;
    // A null query, or a path XmlTree_SplitQuery rejects, still returns an empty list with S_OK
    // after a log line.
    if (Xml_Narrow(query, &text) && XmlTree_SplitQuery(text.c_str(), &parts)) {
        for (TiXmlNode* found : XmlTree_Select(Node(), parts)) {
            if (IXMLDOMNodeQIN* object = Xml_TakeObject(found))
                result->GetImplementation().AddNode(object);
        }
    } else {
        Qin_Log(QIN_LOG_WARNING, "IXMLDOMNode::selectNodes('%s'): not a path this document object model reads",
                text.c_str());
    }
    *list = result;
    return S_OK;
}

HRESULT XMLDOMNodeImp::selectSingleNode(BSTR query, IXMLDOMNodeQIN** node)
{
    if (!node)
        return E_INVALIDARG;
    if (IsDetached())
        return Refuse("IXMLDOMNode::selectSingleNode", node);
    *node = nullptr;
    std::string text;
    std::vector<std::string> parts;
    if (!Node())
        return S_FALSE;
    if (!Xml_Narrow(query, &text) || !XmlTree_SplitQuery(text.c_str(), &parts)) {
        Qin_Log(QIN_LOG_WARNING, "IXMLDOMNode::selectSingleNode('%s'): not a path this document object model reads",
                text.c_str());
        return S_FALSE;
    }
    std::vector<TiXmlNode*> found = XmlTree_Select(Node(), parts);
    *node = found.empty() ? nullptr : Xml_TakeObject(found.front());
    return *node ? S_OK : S_FALSE;
}

// --- The error information object -------------------------------------------------------------------

HRESULT WINAPI DummySupportErrorInfo::QueryInterface(const IID*, void** object)
{
    // Refuses every interface, IUnknown included, and clears the out pointer.
    if (object)
        *object = nullptr;
    return E_NOINTERFACE;
}

ULONG WINAPI DummySupportErrorInfo::AddRef()
{
    return static_cast<ULONG>(++mRefCount);
}

ULONG WINAPI DummySupportErrorInfo::Release()
{
    // The count starts at one from construction. At zero, the object is freed through the class's
    // operator delete, which calls Com_Free.
    int left = --mRefCount;
    if (left == 0)
        delete this;
    return static_cast<ULONG>(left);
}
