// The document: the object the game creates for "Microsoft.XMLDOM", owner
// of one TinyXML tree, read from and written to the game's streams.
#pragma once

#include "msxml/xmlDomElement.h"

#include <vector>

// Holds the document's state; XMLDOMDocument forwards the implemented IXMLDOMDocument methods to
// it and answers the others itself.
class XMLDOMDocumentImp : public XMLDOMNodeImp {
public:
    // No TinyXML node is passed to the base here; Bind supplies the tree later, when appendChild,
    // load or loadXML gives the document one.
    explicit XMLDOMDocumentImp(void* wrapper) : XMLDOMNodeImp(wrapper, XmlNodeKind::Document, "XMLDOMDocumentImp") {}
    ~XMLDOMDocumentImp() override;

    HRESULT QueryInterface(const IID* riid, void** object) override;
    // Overridden so that a document built from nothing gets its tree before the base appends the
    // child.
    HRESULT appendChild(IXMLDOMNodeQIN* newChild, IXMLDOMNodeQIN** outNewChild) override;
    // The document's text goes to Com_Unoffered instead of the node's own get_text.
    HRESULT get_text(BSTR* text) override { return Com_Unoffered("IXMLDOMDocument::get_text", text); }

    // Returns S_FALSE with a null element when there is no root element.
    HRESULT get_documentElement(IXMLDOMElementQIN** element);
    HRESULT createElement(BSTR tagName, IXMLDOMElementQIN** element);
    HRESULT createTextNode(BSTR data, IXMLDOMTextQIN** text);
    HRESULT createProcessingInstruction(BSTR target, BSTR data, IXMLDOMProcessingInstructionQIN** instruction);
    // load and loadXML each discard any earlier tree first, and *succeeded mirrors their S_OK or
    // S_FALSE result.
    HRESULT load(VARIANT source, VARIANT_BOOL* succeeded);
    HRESULT loadXML(BSTR xml, VARIANT_BOOL* succeeded);
    // save needs an existing tree and a stream passed in a VT_UNKNOWN variant.
    HRESULT save(VARIANT destination);

    // The document keeps the first reference of a node object navigation
    // made inside its tree, until it is cleared.
    void RegisterNodeForDeletion(IXMLDOMNodeQIN* node) { mNodesForDeletion.push_back(node); }

private:
    // Releases the kept references and deletes the tree; every object still
    // bound inside is detached.
    void ClearDocument();
    // Parses zero-terminated text into the document's new tree.
    bool Adopt(const char* text, const char* method);
    // The game's stream in a VT_UNKNOWN variant, with a reference; null
    // after logging why not.
    void* StreamOf(const VARIANT& variant, const char* method);

    // References owned by the document; ClearDocument releases each entry once and empties the
    // list.
    std::vector<IXMLDOMNodeQIN*> mNodesForDeletion;
    // Null until a tree is parsed or created; the document deletes it in ClearDocument, or in
    // appendChild when the child is refused.
    TiXmlDocument* mDocument = nullptr;
};

// The COM face of the document: the implemented methods forward to mImp, the rest return
// Com_Unoffered, and several setters are accepted with no effect.
class XMLDOMDocument final : public XMLDOMNodeWrapper<IXMLDOMDocumentQIN, XMLDOMDocumentImp> {
public:
    HRESULT WINAPI get_doctype(IUnknownQIN** type) override
    {
        return Com_Unoffered("IXMLDOMDocument::get_doctype", type);
    }
    HRESULT WINAPI get_implementation(IUnknownQIN** implementation) override
    {
        return Com_Unoffered("IXMLDOMDocument::get_implementation", implementation);
    }
    HRESULT WINAPI get_documentElement(IXMLDOMElementQIN** element) override
    {
        return mImp.get_documentElement(element);
    }
    // Replacing the root is not offered; the element argument is ignored.
    HRESULT WINAPI putref_documentElement(IXMLDOMElementQIN*) override
    {
        return Com_Unoffered("IXMLDOMDocument::putref_documentElement");
    }
    HRESULT WINAPI createElement(BSTR tagName, IXMLDOMElementQIN** element) override
    {
        return mImp.createElement(tagName, element);
    }
    HRESULT WINAPI createDocumentFragment(IUnknownQIN** fragment) override
    {
        return Com_Unoffered("IXMLDOMDocument::createDocumentFragment", fragment);
    }
    HRESULT WINAPI createTextNode(BSTR data, IXMLDOMTextQIN** text) override { return mImp.createTextNode(data, text); }
    HRESULT WINAPI createComment(BSTR, IUnknownQIN** comment) override
    {
        return Com_Unoffered("IXMLDOMDocument::createComment", comment);
    }
    HRESULT WINAPI createCDATASection(BSTR, IUnknownQIN** section) override
    {
        return Com_Unoffered("IXMLDOMDocument::createCDATASection", section);
    }
    HRESULT WINAPI createProcessingInstruction(BSTR target, BSTR data,
                                               IXMLDOMProcessingInstructionQIN** instruction) override
    {
        return mImp.createProcessingInstruction(target, data, instruction);
    }
    HRESULT WINAPI createAttribute(BSTR, IUnknownQIN** attribute) override
    {
        return Com_Unoffered("IXMLDOMDocument::createAttribute", attribute);
    }
    HRESULT WINAPI createEntityReference(BSTR, IUnknownQIN** reference) override
    {
        return Com_Unoffered("IXMLDOMDocument::createEntityReference", reference);
    }
    HRESULT WINAPI getElementsByTagName(BSTR, IXMLDOMNodeListQIN** list) override
    {
        return Com_Unoffered("IXMLDOMDocument::getElementsByTagName", list);
    }
    HRESULT WINAPI createNode(VARIANT, BSTR, BSTR, IXMLDOMNodeQIN** node) override
    {
        return Com_Unoffered("IXMLDOMDocument::createNode", node);
    }
    HRESULT WINAPI nodeFromID(BSTR, IXMLDOMNodeQIN** node) override
    {
        return Com_Unoffered("IXMLDOMDocument::nodeFromID", node);
    }
    HRESULT WINAPI load(VARIANT source, VARIANT_BOOL* succeeded) override { return mImp.load(source, succeeded); }
    HRESULT WINAPI get_readyState(LONG* state) override
    {
        return Com_Unoffered("IXMLDOMDocument::get_readyState", state);
    }
    HRESULT WINAPI get_parseError(IUnknownQIN** error) override
    {
        return Com_Unoffered("IXMLDOMDocument::get_parseError", error);
    }
    HRESULT WINAPI get_url(BSTR* url) override { return Com_Unoffered("IXMLDOMDocument::get_url", url); }
    HRESULT WINAPI get_async(VARIANT_BOOL* async) override
    {
        return Com_Unoffered("IXMLDOMDocument::get_async", async);
    }
    // load reads and parses the whole stream within the call, so the async flag is accepted and
    // ignored, and abort has nothing to stop.
    HRESULT WINAPI put_async(VARIANT_BOOL) override { return S_OK; }
    HRESULT WINAPI abort() override { return S_OK; }
    HRESULT WINAPI loadXML(BSTR xml, VARIANT_BOOL* succeeded) override { return mImp.loadXML(xml, succeeded); }
    HRESULT WINAPI save(VARIANT destination) override { return mImp.save(destination); }
    HRESULT WINAPI get_validateOnParse(VARIANT_BOOL* validate) override
    {
        return Com_Unoffered("IXMLDOMDocument::get_validateOnParse", validate);
    }
    // Parser options are accepted and have no effect on how Adopt parses.
    HRESULT WINAPI put_validateOnParse(VARIANT_BOOL) override { return S_OK; }
    HRESULT WINAPI get_resolveExternals(VARIANT_BOOL* resolve) override
    {
        return Com_Unoffered("IXMLDOMDocument::get_resolveExternals", resolve);
    }
    HRESULT WINAPI put_resolveExternals(VARIANT_BOOL) override { return S_OK; }
    HRESULT WINAPI get_preserveWhiteSpace(VARIANT_BOOL* preserve) override
    {
        return Com_Unoffered("IXMLDOMDocument::get_preserveWhiteSpace", preserve);
    }
    HRESULT WINAPI put_preserveWhiteSpace(VARIANT_BOOL) override { return S_OK; }
    // Event handlers are accepted but never stored or called.
    HRESULT WINAPI put_onreadystatechange(VARIANT) override { return S_OK; }
    HRESULT WINAPI put_ondataavailable(VARIANT) override { return S_OK; }
    HRESULT WINAPI put_ontransformnode(VARIANT) override { return S_OK; }
};

// A new, empty document for the class table; null when memory ran out.
IUnknownQIN* Msxml_NewDocument();
