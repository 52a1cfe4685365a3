/*
 * Implements the attribute map, which reads its element's TinyXML attributes afresh on every call,
 * and the node list, which serves a fixed vector of referenced nodes by index or by cursor. The
 * map keeps its element's object alive with a reference. Before each read it checks through
 * Element whether the element's node still exists.
 */
#include "msxml/xmlDomLists.h"

#include "common/guids.h"
#include "msxml/xmlDomElement.h"

// --- The attribute map ------------------------------------------------------------------------------

XMLDOMNamedNodeMapImp::XMLDOMNamedNodeMapImp(void* wrapper, XMLDOMElement* element)
    : ComImp("XMLDOMNamedNodeMapImp", wrapper), mElement(element)
{
    // This reference keeps the element object alive as long as the map, even after the game has
    // released the element.
    mElement->AddRef();
}

XMLDOMNamedNodeMapImp::~XMLDOMNamedNodeMapImp()
{
    // MapGone is called before Release, because Release may destroy the element whose
    // implementation is being called.
    mElement->GetImplementation().MapGone(static_cast<XMLDOMNamedNodeMap*>(Wrapper()));
    mElement->Release();
}

HRESULT XMLDOMNamedNodeMapImp::QueryInterface(const IID* riid, void** object)
{
    if (!object)
        return E_POINTER;
    if (AnswerAmong(riid, object, {&IID_IXMLDOMNamedNodeMap}))
        return S_OK;
    return Xml_UnhandledInterface("XMLDOMNamedNodeMapImp", riid);
}

TiXmlElement* XMLDOMNamedNodeMapImp::Element(const char* method) const
{
    const XMLDOMElementImp& element = mElement->GetImplementation();
    if (element.IsDetached()) {
        Qin_Log(QIN_LOG_WARNING, "%s: the element of this attribute map was deleted", method);
        return nullptr;
    }
    return element.Node()->ToElement();
}

HRESULT XMLDOMNamedNodeMapImp::getNamedItem(BSTR name, IXMLDOMNodeQIN** node)
{
    if (!node)
        return E_INVALIDARG;
    *node = nullptr;
    TiXmlElement* element = Element("IXMLDOMNamedNodeMap::getNamedItem");
    if (!element)
        return E_FAIL;
    std::string key;
    if (!Xml_Narrow(name, &key)) {
        Qin_Log(QIN_LOG_WARNING, "IXMLDOMNamedNodeMap::getNamedItem() without a name");
        return E_INVALIDARG;
    }
    // Linear search by name; the first match wins.
    for (TiXmlAttribute* attribute = element->FirstAttribute(); attribute; attribute = attribute->Next()) {
        if (attribute->NameTStr() == key) {
            *node = Xml_TakeAttributeObject(attribute);
            return *node ? S_OK : E_OUTOFMEMORY;
        }
    }
    return S_FALSE;
}

HRESULT XMLDOMNamedNodeMapImp::get_item(LONG index, IXMLDOMNodeQIN** node)
{
    if (!node)
        return E_INVALIDARG;
    *node = nullptr;
    TiXmlElement* element = Element("IXMLDOMNamedNodeMap::get_item");
    if (!element)
        return E_FAIL;
    // A negative index starts from null and yields nothing. Index 2 takes two Next steps to the
    // third attribute; an index past the end ends on null.
    TiXmlAttribute* attribute = index >= 0 ? element->FirstAttribute() : nullptr;
    for (LONG i = 0; attribute && i < index; ++i)
        attribute = attribute->Next();
    // Out of range is S_OK with a null node rather than an error.
    if (!attribute)
        return S_OK;
    *node = Xml_TakeAttributeObject(attribute);
    return *node ? S_OK : E_OUTOFMEMORY;
}

HRESULT XMLDOMNamedNodeMapImp::get_length(LONG* length)
{
    if (!length)
        return E_INVALIDARG;
    *length = 0;
    TiXmlElement* element = Element("IXMLDOMNamedNodeMap::get_length");
    if (!element)
        return E_FAIL;
    // The list is walked on every call, so attributes added or removed since the last call show at
    // once.
    for (const TiXmlAttribute* attribute = element->FirstAttribute(); attribute; attribute = attribute->Next())
        ++*length;
    return S_OK;
}

// --- The node list ----------------------------------------------------------------------------------

XMLDOMNodeListImp::~XMLDOMNodeListImp()
{
    // Releases the references that AddNode took over.
    for (IXMLDOMNodeQIN* node : mNodes)
        node->Release();
}

HRESULT XMLDOMNodeListImp::QueryInterface(const IID* riid, void** object)
{
    if (!object)
        return E_POINTER;
    if (AnswerAmong(riid, object, {&IID_IXMLDOMNodeList}))
        return S_OK;
    return Xml_UnhandledInterface("XMLDOMNodeListImp", riid);
}

HRESULT XMLDOMNodeListImp::get_item(LONG index, IXMLDOMNodeQIN** node)
{
    if (!node)
        return E_INVALIDARG;
    *node = nullptr;
    // An out-of-range index yields null with S_OK; a hit gets a new reference for the caller.
    if (index >= 0 && std::size_t(index) < mNodes.size()) {
        *node = mNodes[std::size_t(index)];
        (*node)->AddRef();
    }
    return S_OK;
}

HRESULT XMLDOMNodeListImp::get_length(LONG* length)
{
    if (!length)
        return E_INVALIDARG;
    *length = static_cast<LONG>(mNodes.size());
    return S_OK;
}

HRESULT XMLDOMNodeListImp::nextNode(IXMLDOMNodeQIN** node)
{
    // A null out pointer gives S_FALSE here, unlike get_item, which returns E_INVALIDARG.
    if (!node)
        return S_FALSE;
    *node = nullptr;
    // The cursor moves past each node it returns; after the last one, nextNode gives null with
    // S_OK until reset sets the cursor back to zero.
    if (mCursor < mNodes.size()) {
        *node = mNodes[mCursor++];
        (*node)->AddRef();
    }
    return S_OK;
}

HRESULT XMLDOMNodeListImp::reset()
{
    mCursor = 0;
    return S_OK;
}
