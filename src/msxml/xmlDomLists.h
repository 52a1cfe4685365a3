// Node lists (child lists and query results: snapshots that never follow
// later changes of the tree) and elements' attribute maps (which read the
// element's attributes as they are at each call).
#pragma once

#include "msxml/xmlDomNode.h"

#include <vector>

class XMLDOMElement;

class XMLDOMNodeListImp : public ComImp {
public:
    explicit XMLDOMNodeListImp(void* wrapper) : ComImp("XMLDOMNodeListImp", wrapper) {}
    ~XMLDOMNodeListImp() override;

    HRESULT QueryInterface(const IID* riid, void** object);
    // Takes over the caller's reference.
    void AddNode(IXMLDOMNodeQIN* node) { mNodes.push_back(node); }

    HRESULT get_item(LONG index, IXMLDOMNodeQIN** node);
    HRESULT get_length(LONG* length);
    HRESULT nextNode(IXMLDOMNodeQIN** node);
    HRESULT reset();

private:
    std::vector<IXMLDOMNodeQIN*> mNodes;
    std::size_t mCursor = 0;
};

class XMLDOMNodeList final : public ComWrapper<ComNoDispatch<IXMLDOMNodeListQIN>, XMLDOMNodeListImp> {
public:
    HRESULT WINAPI get_item(LONG index, IXMLDOMNodeQIN** node) override { return mImp.get_item(index, node); }
    HRESULT WINAPI get_length(LONG* length) override { return mImp.get_length(length); }
    HRESULT WINAPI nextNode(IXMLDOMNodeQIN** node) override { return mImp.nextNode(node); }
    HRESULT WINAPI reset() override { return mImp.reset(); }
    HRESULT WINAPI get__newEnum(IUnknownQIN** enumerator) override
    {
        return Com_Unoffered("IXMLDOMNodeList::get__newEnum", enumerator);
    }
};

// Holds a reference to its element's object, which tells it whether the
// element still exists; the element keeps only a pointer back, dropped
// when the map goes.
class XMLDOMNamedNodeMapImp : public ComImp {
public:
    XMLDOMNamedNodeMapImp(void* wrapper, XMLDOMElement* element);
    ~XMLDOMNamedNodeMapImp() override;

    HRESULT QueryInterface(const IID* riid, void** object);
    HRESULT getNamedItem(BSTR name, IXMLDOMNodeQIN** node);
    HRESULT get_item(LONG index, IXMLDOMNodeQIN** node);
    HRESULT get_length(LONG* length);

private:
    // The element's attributes; null (after writing the refusal) when the
    // element was deleted.
    TiXmlElement* Element(const char* method) const;

    XMLDOMElement* mElement;
};

class XMLDOMNamedNodeMap final : public ComWrapper<ComNoDispatch<IXMLDOMNamedNodeMapQIN>, XMLDOMNamedNodeMapImp> {
public:
    using ComWrapper::ComWrapper;

    HRESULT WINAPI getNamedItem(BSTR name, IXMLDOMNodeQIN** node) override { return mImp.getNamedItem(name, node); }
    HRESULT WINAPI setNamedItem(IXMLDOMNodeQIN*, IXMLDOMNodeQIN** old) override
    {
        return Com_Unoffered("IXMLDOMNamedNodeMap::setNamedItem", old);
    }
    HRESULT WINAPI removeNamedItem(BSTR, IXMLDOMNodeQIN** removed) override
    {
        return Com_Unoffered("IXMLDOMNamedNodeMap::removeNamedItem", removed);
    }
    HRESULT WINAPI get_item(LONG index, IXMLDOMNodeQIN** node) override { return mImp.get_item(index, node); }
    HRESULT WINAPI get_length(LONG* length) override { return mImp.get_length(length); }
    HRESULT WINAPI getQualifiedItem(BSTR, BSTR, IXMLDOMNodeQIN** node) override
    {
        return Com_Unoffered("IXMLDOMNamedNodeMap::getQualifiedItem", node);
    }
    HRESULT WINAPI removeQualifiedItem(BSTR, BSTR, IXMLDOMNodeQIN** removed) override
    {
        return Com_Unoffered("IXMLDOMNamedNodeMap::removeQualifiedItem", removed);
    }
    HRESULT WINAPI nextNode(IXMLDOMNodeQIN** node) override
    {
        return Com_Unoffered("IXMLDOMNamedNodeMap::nextNode", node);
    }
    HRESULT WINAPI reset() override { return S_OK; }
    HRESULT WINAPI get__newEnum(IUnknownQIN** enumerator) override
    {
        return Com_Unoffered("IXMLDOMNamedNodeMap::get__newEnum", enumerator);
    }
};
