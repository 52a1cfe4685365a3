// The XML DOM interfaces as 32-bit Windows code calls them: each one's
// methods in its published table order after IDispatch's, stdcall.
#pragma once

#include "common/comStubs.h"

using DOMNodeType = LONG;
// Numbers as the DOM standard assigns them. Only these seven kinds are named, so 5, 6 and the
// values above 9 have no name here.
enum : DOMNodeType {
    NODE_ELEMENT = 1,
    NODE_ATTRIBUTE = 2,
    NODE_TEXT = 3,
    NODE_CDATA_SECTION = 4,
    NODE_PROCESSING_INSTRUCTION = 7,
    NODE_COMMENT = 8,
    NODE_DOCUMENT = 9,
};

// Kept as a named HRESULT; the cast turns the unsigned hexadecimal literal into the signed HRESULT
// type.
constexpr HRESULT E_ACCESSDENIED_XML = static_cast<HRESULT>(0x80070005);

// Forward declarations let IXMLDOMNodeQIN's methods use these interfaces as pointer types before
// they are defined.
class IXMLDOMNodeListQIN;
class IXMLDOMNamedNodeMapQIN;
class IXMLDOMDocumentQIN;
class IXMLDOMElementQIN;
class IXMLDOMTextQIN;
class IXMLDOMProcessingInstructionQIN;

// The base of every DOM node interface here. Document, element, character data, text, comment and
// processing instruction all build on its slots, so its method count fixes where each derived
// interface's own methods start.
class IXMLDOMNodeQIN : public IDispatchQIN {
public:
    virtual HRESULT WINAPI get_nodeName(BSTR* name) = 0;
    virtual HRESULT WINAPI get_nodeValue(VARIANT* value) = 0;
    // A VARIANT argument is passed whole by value, not through a pointer, so the full structure
    // sits on the stack.
    virtual HRESULT WINAPI put_nodeValue(VARIANT value) = 0;
    virtual HRESULT WINAPI get_nodeType(DOMNodeType* type) = 0;
    virtual HRESULT WINAPI get_parentNode(IXMLDOMNodeQIN** parent) = 0;
    virtual HRESULT WINAPI get_childNodes(IXMLDOMNodeListQIN** children) = 0;
    virtual HRESULT WINAPI get_firstChild(IXMLDOMNodeQIN** child) = 0;
    virtual HRESULT WINAPI get_lastChild(IXMLDOMNodeQIN** child) = 0;
    virtual HRESULT WINAPI get_previousSibling(IXMLDOMNodeQIN** sibling) = 0;
    virtual HRESULT WINAPI get_nextSibling(IXMLDOMNodeQIN** sibling) = 0;
    virtual HRESULT WINAPI get_attributes(IXMLDOMNamedNodeMapQIN** attributes) = 0;
    virtual HRESULT WINAPI insertBefore(IXMLDOMNodeQIN* newChild, VARIANT refChild, IXMLDOMNodeQIN** outNewChild) = 0;
    virtual HRESULT WINAPI replaceChild(IXMLDOMNodeQIN* newChild, IXMLDOMNodeQIN* oldChild,
                                       IXMLDOMNodeQIN** outOldChild) = 0;
    virtual HRESULT WINAPI removeChild(IXMLDOMNodeQIN* child, IXMLDOMNodeQIN** oldChild) = 0;
    virtual HRESULT WINAPI appendChild(IXMLDOMNodeQIN* newChild, IXMLDOMNodeQIN** outNewChild) = 0;
    // Answers through VARIANT_BOOL, COM's 16-bit boolean, not through BOOL.
    virtual HRESULT WINAPI hasChildNodes(VARIANT_BOOL* hasChild) = 0;
    virtual HRESULT WINAPI get_ownerDocument(IXMLDOMDocumentQIN** document) = 0;
    virtual HRESULT WINAPI cloneNode(VARIANT_BOOL deep, IXMLDOMNodeQIN** clone) = 0;
    virtual HRESULT WINAPI get_nodeTypeString(BSTR* type) = 0;
    virtual HRESULT WINAPI get_text(BSTR* text) = 0;
    virtual HRESULT WINAPI put_text(BSTR text) = 0;
    virtual HRESULT WINAPI get_specified(VARIANT_BOOL* specified) = 0;
    virtual HRESULT WINAPI get_definition(IXMLDOMNodeQIN** definition) = 0;
    virtual HRESULT WINAPI get_nodeTypedValue(VARIANT* value) = 0;
    virtual HRESULT WINAPI put_nodeTypedValue(VARIANT value) = 0;
    virtual HRESULT WINAPI get_dataType(VARIANT* type) = 0;
    virtual HRESULT WINAPI put_dataType(BSTR type) = 0;
    virtual HRESULT WINAPI get_xml(BSTR* xml) = 0;
    virtual HRESULT WINAPI transformNode(IXMLDOMNodeQIN* stylesheet, BSTR* text) = 0;
    virtual HRESULT WINAPI selectNodes(BSTR query, IXMLDOMNodeListQIN** list) = 0;
    virtual HRESULT WINAPI selectSingleNode(BSTR query, IXMLDOMNodeQIN** node) = 0;
    virtual HRESULT WINAPI get_parsed(VARIANT_BOOL* parsed) = 0;
    virtual HRESULT WINAPI get_namespaceURI(BSTR* uri) = 0;
    virtual HRESULT WINAPI get_prefix(BSTR* prefix) = 0;
    virtual HRESULT WINAPI get_baseName(BSTR* name) = 0;
    virtual HRESULT WINAPI transformNodeToObject(IXMLDOMNodeQIN* stylesheet, VARIANT output) = 0;

protected:
    // Protected and non-virtual: no object is deleted through this interface, and no destructor
    // slot is added before a derived interface's first method.
    ~IXMLDOMNodeQIN() = default;
};

// The document's own methods follow all of IXMLDOMNodeQIN's, so a document pointer also works
// wherever a node is expected.
class IXMLDOMDocumentQIN : public IXMLDOMNodeQIN {
public:
    // Interfaces with no declaration of their own here, such as the document type, are typed
    // IUnknownQIN; the slot still lines up, because only a pointer crosses the call.
    virtual HRESULT WINAPI get_doctype(IUnknownQIN** type) = 0;
    virtual HRESULT WINAPI get_implementation(IUnknownQIN** implementation) = 0;
    virtual HRESULT WINAPI get_documentElement(IXMLDOMElementQIN** element) = 0;
    virtual HRESULT WINAPI putref_documentElement(IXMLDOMElementQIN* element) = 0;
    virtual HRESULT WINAPI createElement(BSTR tagName, IXMLDOMElementQIN** element) = 0;
    virtual HRESULT WINAPI createDocumentFragment(IUnknownQIN** fragment) = 0;
    virtual HRESULT WINAPI createTextNode(BSTR data, IXMLDOMTextQIN** text) = 0;
    virtual HRESULT WINAPI createComment(BSTR data, IUnknownQIN** comment) = 0;
    virtual HRESULT WINAPI createCDATASection(BSTR data, IUnknownQIN** section) = 0;
    virtual HRESULT WINAPI createProcessingInstruction(BSTR target, BSTR data,
                                                      IXMLDOMProcessingInstructionQIN** instruction) = 0;
    virtual HRESULT WINAPI createAttribute(BSTR name, IUnknownQIN** attribute) = 0;
    virtual HRESULT WINAPI createEntityReference(BSTR name, IUnknownQIN** reference) = 0;
    virtual HRESULT WINAPI getElementsByTagName(BSTR tagName, IXMLDOMNodeListQIN** list) = 0;
    virtual HRESULT WINAPI createNode(VARIANT type, BSTR name, BSTR namespaceUri, IXMLDOMNodeQIN** node) = 0;
    virtual HRESULT WINAPI nodeFromID(BSTR id, IXMLDOMNodeQIN** node) = 0;
    // Both load and loadXML report whether parsing worked through the VARIANT_BOOL output, apart
    // from the HRESULT.
    virtual HRESULT WINAPI load(VARIANT source, VARIANT_BOOL* succeeded) = 0;
    virtual HRESULT WINAPI get_readyState(LONG* state) = 0;
    virtual HRESULT WINAPI get_parseError(IUnknownQIN** error) = 0;
    virtual HRESULT WINAPI get_url(BSTR* url) = 0;
    virtual HRESULT WINAPI get_async(VARIANT_BOOL* async) = 0;
    virtual HRESULT WINAPI put_async(VARIANT_BOOL async) = 0;
    virtual HRESULT WINAPI abort() = 0;
    virtual HRESULT WINAPI loadXML(BSTR xml, VARIANT_BOOL* succeeded) = 0;
    virtual HRESULT WINAPI save(VARIANT destination) = 0;
    virtual HRESULT WINAPI get_validateOnParse(VARIANT_BOOL* validate) = 0;
    virtual HRESULT WINAPI put_validateOnParse(VARIANT_BOOL validate) = 0;
    virtual HRESULT WINAPI get_resolveExternals(VARIANT_BOOL* resolve) = 0;
    virtual HRESULT WINAPI put_resolveExternals(VARIANT_BOOL resolve) = 0;
    virtual HRESULT WINAPI get_preserveWhiteSpace(VARIANT_BOOL* preserve) = 0;
    virtual HRESULT WINAPI put_preserveWhiteSpace(VARIANT_BOOL preserve) = 0;
    // The three event setters take the handler as a VARIANT and have no getters.
    virtual HRESULT WINAPI put_onreadystatechange(VARIANT handler) = 0;
    virtual HRESULT WINAPI put_ondataavailable(VARIANT handler) = 0;
    virtual HRESULT WINAPI put_ontransformnode(VARIANT handler) = 0;

protected:
    ~IXMLDOMDocumentQIN() = default;
};

// An element is a node with attribute access added after the node slots.
class IXMLDOMElementQIN : public IXMLDOMNodeQIN {
public:
    virtual HRESULT WINAPI get_tagName(BSTR* name) = 0;
    virtual HRESULT WINAPI getAttribute(BSTR name, VARIANT* value) = 0;
    virtual HRESULT WINAPI setAttribute(BSTR name, VARIANT value) = 0;
    virtual HRESULT WINAPI removeAttribute(BSTR name) = 0;
    virtual HRESULT WINAPI getAttributeNode(BSTR name, IUnknownQIN** attribute) = 0;
    virtual HRESULT WINAPI setAttributeNode(IUnknownQIN* attribute, IUnknownQIN** old) = 0;
    virtual HRESULT WINAPI removeAttributeNode(IUnknownQIN* attribute, IUnknownQIN** removed) = 0;
    // Same name as the document's method, but a separate slot in the element's table.
    virtual HRESULT WINAPI getElementsByTagName(BSTR tagName, IXMLDOMNodeListQIN** list) = 0;
    virtual HRESULT WINAPI normalize() = 0;

protected:
    ~IXMLDOMElementQIN() = default;
};

// The shared base of text and comment nodes; offsets and counts are LONG.
class IXMLDOMCharacterDataQIN : public IXMLDOMNodeQIN {
public:
    virtual HRESULT WINAPI get_data(BSTR* data) = 0;
    virtual HRESULT WINAPI put_data(BSTR data) = 0;
    virtual HRESULT WINAPI get_length(LONG* length) = 0;
    virtual HRESULT WINAPI substringData(LONG offset, LONG count, BSTR* data) = 0;
    virtual HRESULT WINAPI appendData(BSTR data) = 0;
    virtual HRESULT WINAPI insertData(LONG offset, BSTR data) = 0;
    virtual HRESULT WINAPI deleteData(LONG offset, LONG count) = 0;
    virtual HRESULT WINAPI replaceData(LONG offset, LONG count, BSTR data) = 0;

protected:
    ~IXMLDOMCharacterDataQIN() = default;
};

// Adds one method after the character-data slots, handing back the text to the right of the offset
// as a new text node.
class IXMLDOMTextQIN : public IXMLDOMCharacterDataQIN {
public:
    virtual HRESULT WINAPI splitText(LONG offset, IXMLDOMTextQIN** rightHandText) = 0;

protected:
    ~IXMLDOMTextQIN() = default;
};

// Adds no methods: its table is exactly IXMLDOMCharacterDataQIN's.
class IXMLDOMCommentQIN : public IXMLDOMCharacterDataQIN {
protected:
    ~IXMLDOMCommentQIN() = default;
};

// Derives from the node interface, not from character data, so its get_data and put_data sit right
// after get_target rather than in character data's slots.
class IXMLDOMProcessingInstructionQIN : public IXMLDOMNodeQIN {
public:
    virtual HRESULT WINAPI get_target(BSTR* target) = 0;
    virtual HRESULT WINAPI get_data(BSTR* data) = 0;
    virtual HRESULT WINAPI put_data(BSTR data) = 0;

protected:
    ~IXMLDOMProcessingInstructionQIN() = default;
};

// Not itself a node: it derives from IDispatchQIN directly, and its items are reached by a LONG
// index or by nextNode and reset.
class IXMLDOMNodeListQIN : public IDispatchQIN {
public:
    virtual HRESULT WINAPI get_item(LONG index, IXMLDOMNodeQIN** node) = 0;
    virtual HRESULT WINAPI get_length(LONG* length) = 0;
    virtual HRESULT WINAPI nextNode(IXMLDOMNodeQIN** node) = 0;
    virtual HRESULT WINAPI reset() = 0;
    virtual HRESULT WINAPI get__newEnum(IUnknownQIN** enumerator) = 0;

protected:
    ~IXMLDOMNodeListQIN() = default;
};

// Like the node list, it builds on IDispatchQIN directly. Lookup is by name or by base name and
// namespace, as well as by index.
class IXMLDOMNamedNodeMapQIN : public IDispatchQIN {
public:
    virtual HRESULT WINAPI getNamedItem(BSTR name, IXMLDOMNodeQIN** node) = 0;
    virtual HRESULT WINAPI setNamedItem(IXMLDOMNodeQIN* node, IXMLDOMNodeQIN** old) = 0;
    virtual HRESULT WINAPI removeNamedItem(BSTR name, IXMLDOMNodeQIN** removed) = 0;
    virtual HRESULT WINAPI get_item(LONG index, IXMLDOMNodeQIN** node) = 0;
    virtual HRESULT WINAPI get_length(LONG* length) = 0;
    virtual HRESULT WINAPI getQualifiedItem(BSTR baseName, BSTR namespaceUri, IXMLDOMNodeQIN** node) = 0;
    virtual HRESULT WINAPI removeQualifiedItem(BSTR baseName, BSTR namespaceUri, IXMLDOMNodeQIN** removed) = 0;
    virtual HRESULT WINAPI nextNode(IXMLDOMNodeQIN** node) = 0;
    virtual HRESULT WINAPI reset() = 0;
    virtual HRESULT WINAPI get__newEnum(IUnknownQIN** enumerator) = 0;

protected:
    ~IXMLDOMNamedNodeMapQIN() = default;
};

// Derives from IUnknownQIN only, so its one method takes the slot right after IUnknown's three.
class ISupportErrorInfoQIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI InterfaceSupportsErrorInfo(const IID* riid) = 0;

protected:
    ~ISupportErrorInfoQIN() = default;
};

// The game's stream (IStream), of which the DOM calls Read, Write and Seek.
constexpr int kStreamRead = 3;
// With kStreamRead, these are the slots of Read, Write and Seek in IStream's table, where 3, 4 and
// 5 follow IUnknown's QueryInterface, AddRef and Release.
constexpr int kStreamWrite = 4;
constexpr int kStreamSeek = 5;
// Seek origins as IStream defines them: 0 counts from the start of the stream and 2 from its end.
constexpr DWORD STREAM_SEEK_SET = 0;
constexpr DWORD STREAM_SEEK_END = 2;
using StreamReadMethod = HRESULT(WINAPI*)(void* stream, void* buffer, ULONG size, ULONG* read);
using StreamWriteMethod = HRESULT(WINAPI*)(void* stream, const void* buffer, ULONG size, ULONG* written);
// The 64-bit move goes on the stack as two 32-bit words.
using StreamSeekMethod = HRESULT(WINAPI*)(void* stream, LONGLONG move, DWORD origin, ULARGE_INTEGER* position);
