/*
 * Implements the element's access to the TinyXML element bound to its object. The tag name and
 * string attributes are read, set and removed directly on that node. The attribute map is created
 * on first request and reused while it lives. Every method first checks IsDetached and refuses
 * through Refuse once the element's node is gone.
 */
#include "msxml/xmlDomElement.h"

#include "common/guids.h"
#include "msxml/xmlDomLists.h"

HRESULT XMLDOMElementImp::QueryInterface(const IID* riid, void** object)
{
    if (AnswerAmong(riid, object, {&IID_IXMLDOMElement}))
        return S_OK;
    return XMLDOMNodeImp::QueryInterface(riid, object);
}

HRESULT XMLDOMElementImp::get_attributes(IXMLDOMNamedNodeMapQIN** attributes)
{
    if (!attributes)
        return E_INVALIDARG;
    if (IsDetached())
        return Refuse("IXMLDOMElement::get_attributes", attributes);
    // A live map is reused, with a new reference for this caller. The map clears mMap through
    // MapGone when it is destroyed, so a later call creates a fresh one.
    if (mMap) {
        mMap->AddRef();
    } else {
        mMap = new XMLDOMNamedNodeMap(static_cast<XMLDOMElement*>(Wrapper()));
        if (!mMap) {
            *attributes = nullptr;
            return E_OUTOFMEMORY;
        }
    }
    *attributes = mMap;
    return S_OK;
}

void XMLDOMElementImp::MapGone(XMLDOMNamedNodeMap* map)
{
    if (mMap == map)
        mMap = nullptr;
}

HRESULT XMLDOMElementImp::get_tagName(BSTR* name)
{
    if (!name)
        return E_INVALIDARG;
    if (IsDetached())
        return Refuse("IXMLDOMElement::get_tagName", name);
    *name = Xml_Bstr(Node()->ValueStr());
    return *name ? S_OK : E_OUTOFMEMORY;
}

HRESULT XMLDOMElementImp::getAttribute(BSTR name, VARIANT* value)
{
    if (!value)
        return E_INVALIDARG;
    if (IsDetached())
        return Refuse("IXMLDOMElement::getAttribute", value);
    *value = VARIANT{};
    std::string key;
    if (!Xml_Narrow(name, &key)) {
        Qin_Log(QIN_LOG_WARNING, "IXMLDOMElement::getAttribute() without a name");
        return E_INVALIDARG;
    }
    // A missing attribute yields a VT_NULL variant and S_FALSE, not an error.
    const std::string* found = Node()->ToElement()->Attribute(key);
    if (!found) {
        value->vt = VT_NULL;
        return S_FALSE;
    }
    BSTR text = Xml_Bstr(*found);
    if (!text)
        return E_OUTOFMEMORY;
    value->vt = VT_BSTR;
    value->bstrVal = text;
    return S_OK;
}

HRESULT XMLDOMElementImp::setAttribute(BSTR name, VARIANT value)
{
    if (IsDetached())
        return Refuse("IXMLDOMElement::setAttribute");
    std::string key;
    if (!Xml_Narrow(name, &key)) {
        Qin_Log(QIN_LOG_WARNING, "IXMLDOMElement::setAttribute() without a name");
        return E_INVALIDARG;
    }
    // Only BSTR values are stored; numbers and other variant types are refused with E_FAIL.
    if (value.vt != VT_BSTR) {
        Qin_Log(QIN_LOG_ERROR, "XMLDOMElementImp::setAttribute() got VARIANT it can't handle. Add code here.");
        return E_FAIL;
    }
    std::string text;
    if (!Xml_Narrow(value.bstrVal, &text)) {
        Qin_Log(QIN_LOG_WARNING, "IXMLDOMElement::setAttribute('%s') with a null string", key.c_str());
        return E_INVALIDARG;
    }
    // SetAttribute replaces an existing attribute of the same name rather than adding a second
    // one.
    Node()->ToElement()->SetAttribute(key, text);
    return S_OK;
}

HRESULT XMLDOMElementImp::removeAttribute(BSTR name)
{
    if (IsDetached())
        return Refuse("IXMLDOMElement::removeAttribute");
    std::string key;
    if (!Xml_Narrow(name, &key)) {
        Qin_Log(QIN_LOG_WARNING, "IXMLDOMElement::removeAttribute() without a name");
        return E_INVALIDARG;
    }
    // An attribute node the game still holds is detached from it.
    return XmlTree_RemoveAttribute(Node()->ToElement(), key) ? S_OK : S_FALSE;
}
