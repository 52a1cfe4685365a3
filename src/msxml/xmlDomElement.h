// Elements: the tag name, attributes read and set, and the attribute map.
#pragma once

#include "msxml/xmlDomNode.h"

class XMLDOMNamedNodeMap;

// The element's state: its TinyXML element, held through the node base, and a back pointer to its
// live attribute map.
class XMLDOMElementImp : public XMLDOMNodeImp {
public:
    // Unlike the document, an element is bound to its TinyXML node at construction.
    XMLDOMElementImp(void* wrapper, TiXmlElement* element)
        : XMLDOMNodeImp(wrapper, XmlNodeKind::Element, "XMLDOMElementImp", element)
    {
    }

    HRESULT QueryInterface(const IID* riid, void** object) override;
    // Overrides the node's get_attributes to hand out the shared map.
    HRESULT get_attributes(IXMLDOMNamedNodeMapQIN** attributes) override;
    HRESULT get_tagName(BSTR* name);
    HRESULT getAttribute(BSTR name, VARIANT* value);
    HRESULT setAttribute(BSTR name, VARIANT value);
    HRESULT removeAttribute(BSTR name);

    // The map lets go of its element.
    void MapGone(XMLDOMNamedNodeMap* map);

private:
    // This is a plain pointer, not a reference. The map holds a reference to the element and
    // clears this pointer through MapGone as it dies, so the two never keep each other alive.
    XMLDOMNamedNodeMap* mMap = nullptr;
};

// The COM face forwards the element methods; attribute-node methods are unoffered and normalize
// does nothing.
class XMLDOMElement final : public XMLDOMNodeWrapper<IXMLDOMElementQIN, XMLDOMElementImp> {
public:
    using XMLDOMNodeWrapper::XMLDOMNodeWrapper;

    HRESULT WINAPI get_tagName(BSTR* name) override { return mImp.get_tagName(name); }
    HRESULT WINAPI getAttribute(BSTR name, VARIANT* value) override { return mImp.getAttribute(name, value); }
    HRESULT WINAPI setAttribute(BSTR name, VARIANT value) override { return mImp.setAttribute(name, value); }
    HRESULT WINAPI removeAttribute(BSTR name) override { return mImp.removeAttribute(name); }
    HRESULT WINAPI getAttributeNode(BSTR, IUnknownQIN** attribute) override
    {
        return Com_Unoffered("IXMLDOMElement::getAttributeNode", attribute);
    }
    HRESULT WINAPI setAttributeNode(IUnknownQIN*, IUnknownQIN** old) override
    {
        return Com_Unoffered("IXMLDOMElement::setAttributeNode", old);
    }
    HRESULT WINAPI removeAttributeNode(IUnknownQIN*, IUnknownQIN** removed) override
    {
        return Com_Unoffered("IXMLDOMElement::removeAttributeNode", removed);
    }
    HRESULT WINAPI getElementsByTagName(BSTR, IXMLDOMNodeListQIN** list) override
    {
        return Com_Unoffered("IXMLDOMElement::getElementsByTagName", list);
    }
    HRESULT WINAPI normalize() override { return S_OK; }
};
