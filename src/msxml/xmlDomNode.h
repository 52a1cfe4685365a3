// The XML DOM's node objects. Each stands for one TinyXML node or one
// attribute (bound through its user data, so at most one object exists per
// node), and is one of six kinds: the document, elements, text (CDATA
// included), comments, the XML declaration (shown as a processing
// instruction) and attributes. The tree lives in TinyXML; an object whose
// node was deleted is detached and answers E_FAIL.
//
// Ownership: navigation hands out the object of a node inside a document
// with one reference, and the document keeps the object's first reference
// until it is cleared; an object of a node outside any document (a subtree
// the game made and has not appended) goes to the caller alone. A node
// without a parent belongs to its object and goes with it.
#pragma once

#include "msxml/msxmlTypes.h"
#include "msxml/xmlTree.h"

#include <climits>
#include <string>

enum class XmlNodeKind { Document, Element, Comment, Text, ProcessingInstruction, Attribute };

class XMLDOMNodeImp : public ComImp, public XmlBinding {
public:
    XMLDOMNodeImp(void* wrapper, XmlNodeKind kind, const char* className);
    // Made for a node of the tree (any kind but the document and attributes).
    XMLDOMNodeImp(void* wrapper, XmlNodeKind kind, const char* className, TiXmlNode* node);
    XMLDOMNodeImp(void* wrapper, TiXmlAttribute* attribute);
    ~XMLDOMNodeImp() override;

    XmlNodeKind Kind() const { return mKind; }
    // Every interface of a node object starts at the wrapper's address.
    IXMLDOMNodeQIN* NodeWrapper() const { return static_cast<IXMLDOMNodeQIN*>(Wrapper()); }

    virtual HRESULT QueryInterface(const IID* riid, void** object);

    HRESULT get_nodeName(BSTR* name);
    HRESULT get_nodeType(DOMNodeType* type);
    HRESULT get_parentNode(IXMLDOMNodeQIN** parent);
    HRESULT get_childNodes(IXMLDOMNodeListQIN** children);
    HRESULT get_firstChild(IXMLDOMNodeQIN** child);
    HRESULT get_lastChild(IXMLDOMNodeQIN** child);
    HRESULT get_previousSibling(IXMLDOMNodeQIN** sibling);
    HRESULT get_nextSibling(IXMLDOMNodeQIN** sibling);
    virtual HRESULT get_attributes(IXMLDOMNamedNodeMapQIN** attributes);
    virtual HRESULT appendChild(IXMLDOMNodeQIN* newChild, IXMLDOMNodeQIN** outNewChild);
    HRESULT hasChildNodes(VARIANT_BOOL* hasChild);
    virtual HRESULT get_text(BSTR* text);
    HRESULT selectNodes(BSTR query, IXMLDOMNodeListQIN** list);
    HRESULT selectSingleNode(BSTR query, IXMLDOMNodeQIN** node);
    // Text and comments: their value as stored.
    HRESULT get_data(BSTR* data);
    // Elements: one text node in place of every child. Text, comments and
    // attributes: their value.
    HRESULT put_text(BSTR text);
    HRESULT put_nodeValue(VARIANT value);
    // Text and comments: `count` characters from `offset` (the end of the
    // value when `atEnd`), counted as the game counts them, give way to
    // `insert`.
    HRESULT EditData(const char* method, LONG offset, LONG count, BSTR insert, bool atEnd = false);

protected:
    // Outputs written, E_FAIL, one log line: the call reached an object
    // whose node was deleted.
    template <class... Outputs>
    HRESULT Refuse(const char* method, Outputs*... outputs)
    {
        return Com_UnofferedWith(E_FAIL, method, outputs...);
    }

private:
    HRESULT Neighbour(const char* method, TiXmlNode* (*step)(TiXmlNode*), IXMLDOMNodeQIN** out);

    XmlNodeKind mKind;
};

// The object of a node, with one reference for the caller (see the
// ownership rule above); null for a node the DOM shows no object for.
IXMLDOMNodeQIN* Xml_TakeObject(TiXmlNode* node);
// The object of an attribute, with one reference for the caller.
IXMLDOMNodeQIN* Xml_TakeAttributeObject(TiXmlAttribute* attribute);
// The live node object behind a pointer the game passed; null when it is
// none of this runtime's node objects.
XMLDOMNodeImp* Xml_LiveNode(const void* wrapper);

// The level-15 line of an interface the class does not offer; E_NOINTERFACE.
HRESULT Xml_UnhandledInterface(const char* className, const IID* riid);

// Text from the game, in the ANSI code page; false for a null string.
bool Xml_Narrow(BSTR text, std::string* narrow);
// A BSTR of 8-bit text for the game.
BSTR Xml_Bstr(const std::string& text);

// Every IXMLDOMNode method of a node wrapper forwards to its Imp, whose
// class answers by the node's kind.
template <class Interface, class Imp>
class XMLDOMNodeWrapper : public ComWrapper<ComNoDispatch<Interface>, Imp> {
public:
    using ComWrapper<ComNoDispatch<Interface>, Imp>::ComWrapper;

    HRESULT WINAPI get_nodeName(BSTR* name) override { return this->mImp.get_nodeName(name); }
    HRESULT WINAPI get_nodeValue(VARIANT* value) override
    {
        return Com_Unoffered("IXMLDOMNode::get_nodeValue", value);
    }
    HRESULT WINAPI put_nodeValue(VARIANT value) override { return this->mImp.put_nodeValue(value); }
    HRESULT WINAPI get_nodeType(DOMNodeType* type) override { return this->mImp.get_nodeType(type); }
    HRESULT WINAPI get_parentNode(IXMLDOMNodeQIN** parent) override { return this->mImp.get_parentNode(parent); }
    HRESULT WINAPI get_childNodes(IXMLDOMNodeListQIN** children) override
    {
        return this->mImp.get_childNodes(children);
    }
    HRESULT WINAPI get_firstChild(IXMLDOMNodeQIN** child) override { return this->mImp.get_firstChild(child); }
    HRESULT WINAPI get_lastChild(IXMLDOMNodeQIN** child) override { return this->mImp.get_lastChild(child); }
    HRESULT WINAPI get_previousSibling(IXMLDOMNodeQIN** sibling) override
    {
        return this->mImp.get_previousSibling(sibling);
    }
    HRESULT WINAPI get_nextSibling(IXMLDOMNodeQIN** sibling) override { return this->mImp.get_nextSibling(sibling); }
    HRESULT WINAPI get_attributes(IXMLDOMNamedNodeMapQIN** attributes) override
    {
        return this->mImp.get_attributes(attributes);
    }
    HRESULT WINAPI insertBefore(IXMLDOMNodeQIN*, VARIANT, IXMLDOMNodeQIN** outNewChild) override
    {
        return Com_Unoffered("IXMLDOMNode::insertBefore", outNewChild);
    }
    HRESULT WINAPI replaceChild(IXMLDOMNodeQIN*, IXMLDOMNodeQIN*, IXMLDOMNodeQIN** outOldChild) override
    {
        return Com_Unoffered("IXMLDOMNode::replaceChild", outOldChild);
    }
    HRESULT WINAPI removeChild(IXMLDOMNodeQIN*, IXMLDOMNodeQIN** oldChild) override
    {
        return Com_Unoffered("IXMLDOMNode::removeChild", oldChild);
    }
    HRESULT WINAPI appendChild(IXMLDOMNodeQIN* newChild, IXMLDOMNodeQIN** outNewChild) override
    {
        return this->mImp.appendChild(newChild, outNewChild);
    }
    HRESULT WINAPI hasChildNodes(VARIANT_BOOL* hasChild) override { return this->mImp.hasChildNodes(hasChild); }
    HRESULT WINAPI get_ownerDocument(IXMLDOMDocumentQIN** document) override
    {
        return Com_Unoffered("IXMLDOMNode::get_ownerDocument", document);
    }
    HRESULT WINAPI cloneNode(VARIANT_BOOL, IXMLDOMNodeQIN** clone) override
    {
        return Com_Unoffered("IXMLDOMNode::cloneNode", clone);
    }
    HRESULT WINAPI get_nodeTypeString(BSTR* type) override
    {
        return Com_Unoffered("IXMLDOMNode::get_nodeTypeString", type);
    }
    HRESULT WINAPI get_text(BSTR* text) override { return this->mImp.get_text(text); }
    HRESULT WINAPI put_text(BSTR text) override { return this->mImp.put_text(text); }
    HRESULT WINAPI get_specified(VARIANT_BOOL* specified) override
    {
        return Com_Unoffered("IXMLDOMNode::get_specified", specified);
    }
    HRESULT WINAPI get_definition(IXMLDOMNodeQIN** definition) override
    {
        return Com_Unoffered("IXMLDOMNode::get_definition", definition);
    }
    HRESULT WINAPI get_nodeTypedValue(VARIANT* value) override
    {
        return Com_Unoffered("IXMLDOMNode::get_nodeTypedValue", value);
    }
    HRESULT WINAPI put_nodeTypedValue(VARIANT) override { return Com_Unoffered("IXMLDOMNode::put_nodeTypedValue"); }
    HRESULT WINAPI get_dataType(VARIANT* type) override { return Com_Unoffered("IXMLDOMNode::get_dataType", type); }
    HRESULT WINAPI put_dataType(BSTR) override { return Com_Unoffered("IXMLDOMNode::put_dataType"); }
    HRESULT WINAPI get_xml(BSTR* xml) override { return Com_Unoffered("IXMLDOMNode::get_xml", xml); }
    HRESULT WINAPI transformNode(IXMLDOMNodeQIN*, BSTR* text) override
    {
        return Com_Unoffered("IXMLDOMNode::transformNode", text);
    }
    HRESULT WINAPI selectNodes(BSTR query, IXMLDOMNodeListQIN** list) override
    {
        return this->mImp.selectNodes(query, list);
    }
    HRESULT WINAPI selectSingleNode(BSTR query, IXMLDOMNodeQIN** node) override
    {
        return this->mImp.selectSingleNode(query, node);
    }
    HRESULT WINAPI get_parsed(VARIANT_BOOL* parsed) override
    {
        return Com_Unoffered("IXMLDOMNode::get_parsed", parsed);
    }
    HRESULT WINAPI get_namespaceURI(BSTR* uri) override { return Com_Unoffered("IXMLDOMNode::get_namespaceURI", uri); }
    HRESULT WINAPI get_prefix(BSTR* prefix) override { return Com_Unoffered("IXMLDOMNode::get_prefix", prefix); }
    HRESULT WINAPI get_baseName(BSTR* name) override { return Com_Unoffered("IXMLDOMNode::get_baseName", name); }
    HRESULT WINAPI transformNodeToObject(IXMLDOMNodeQIN*, VARIANT) override
    {
        return Com_Unoffered("IXMLDOMNode::transformNodeToObject");
    }

protected:
    ~XMLDOMNodeWrapper() = default;
};

// Attribute nodes.
class XMLDOMNode final : public XMLDOMNodeWrapper<IXMLDOMNodeQIN, XMLDOMNodeImp> {
public:
    using XMLDOMNodeWrapper::XMLDOMNodeWrapper;
};

template <class Interface>
class XMLDOMCharacterDataWrapper : public XMLDOMNodeWrapper<Interface, XMLDOMNodeImp> {
public:
    using XMLDOMNodeWrapper<Interface, XMLDOMNodeImp>::XMLDOMNodeWrapper;

    HRESULT WINAPI get_data(BSTR* data) override { return this->mImp.get_data(data); }
    HRESULT WINAPI put_data(BSTR data) override
    {
        return this->mImp.EditData("IXMLDOMCharacterData::put_data", 0, LONG_MAX, data);
    }
    HRESULT WINAPI get_length(LONG* length) override
    {
        return Com_Unoffered("IXMLDOMCharacterData::get_length", length);
    }
    HRESULT WINAPI substringData(LONG, LONG, BSTR* data) override
    {
        return Com_Unoffered("IXMLDOMCharacterData::substringData", data);
    }
    HRESULT WINAPI appendData(BSTR data) override
    {
        return this->mImp.EditData("IXMLDOMCharacterData::appendData", 0, 0, data, true);
    }
    HRESULT WINAPI insertData(LONG offset, BSTR data) override
    {
        return this->mImp.EditData("IXMLDOMCharacterData::insertData", offset, 0, data);
    }
    HRESULT WINAPI deleteData(LONG offset, LONG count) override
    {
        return this->mImp.EditData("IXMLDOMCharacterData::deleteData", offset, count, nullptr);
    }
    HRESULT WINAPI replaceData(LONG offset, LONG count, BSTR data) override
    {
        return this->mImp.EditData("IXMLDOMCharacterData::replaceData", offset, count, data);
    }

protected:
    ~XMLDOMCharacterDataWrapper() = default;
};

class XMLDOMText final : public XMLDOMCharacterDataWrapper<IXMLDOMTextQIN> {
public:
    using XMLDOMCharacterDataWrapper::XMLDOMCharacterDataWrapper;
    HRESULT WINAPI splitText(LONG, IXMLDOMTextQIN** rightHandText) override
    {
        return Com_Unoffered("IXMLDOMText::splitText", rightHandText);
    }
};

class XMLDOMComment final : public XMLDOMCharacterDataWrapper<IXMLDOMCommentQIN> {
public:
    using XMLDOMCharacterDataWrapper::XMLDOMCharacterDataWrapper;
};

class XMLDOMProcessingInstruction final : public XMLDOMNodeWrapper<IXMLDOMProcessingInstructionQIN, XMLDOMNodeImp> {
public:
    using XMLDOMNodeWrapper::XMLDOMNodeWrapper;
    HRESULT WINAPI get_target(BSTR* target) override
    {
        return Com_Unoffered("IXMLDOMProcessingInstruction::get_target", target);
    }
    HRESULT WINAPI get_data(BSTR* data) override
    {
        return Com_Unoffered("IXMLDOMProcessingInstruction::get_data", data);
    }
    HRESULT WINAPI put_data(BSTR) override { return Com_Unoffered("IXMLDOMProcessingInstruction::put_data"); }
};

// A separate small object for IID_ISupportErrorInfo: it says no interface
// supports error information.
class DummySupportErrorInfo final : public ISupportErrorInfoQIN {
public:
    HRESULT WINAPI QueryInterface(const IID*, void** object) override;
    ULONG WINAPI AddRef() override;
    ULONG WINAPI Release() override;
    HRESULT WINAPI InterfaceSupportsErrorInfo(const IID*) override { return S_FALSE; }

    static void* operator new(std::size_t bytes) noexcept { return Com_Allocate(bytes, true); }
    static void operator delete(void* object) { Com_Free(object); }

private:
    ~DummySupportErrorInfo() = default;
    int mRefCount = 1;
};
