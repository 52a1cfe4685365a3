/* The XML DOM as a game walks, holds and misuses it: the methods a tree
   walk calls, child lists, attribute maps and node lists, interface
   queries, objects held after their document was released or reloaded
   (they refuse with E_FAIL and the process runs on), bad input of every
   kind (refused with outputs written, never a crash), every method that
   offers nothing (its output preset to a marker comes back neutral), and
   every object and string below 2 GB. */
#include "comsvc.h"

#include <initguid.h>
#include <msxml.h>

/* Nonzero fill pattern preset into number and type outputs; a method that writes its neutral value
   overwrites it, so finding it afterwards shows the output was left alone. */
#define FILLED 0x5A5A5A5A

/* Same creation as in xmlbuild.c; note_pointer records the document's address for the below-2 GB
   tally that entry checks through gHighPointers. */
static IXMLDOMDocument *new_document(void)
{
    CLSID clsid;
    IXMLDOMDocument *document = NULL;
    if (CLSIDFromProgID(L"Microsoft.XMLDOM", &clsid) == S_OK)
        CoCreateInstance(&clsid, NULL, CLSCTX_INPROC_SERVER, &IID_IXMLDOMDocument, (void **)&document);
    note_pointer(document);
    return document;
}

/* Loads `text` through a stream; the load's answer, its flag in *loaded. */
static HRESULT load(IXMLDOMDocument *document, const char *text, DWORD size, VARIANT_BOOL *loaded)
{
    MemoryStream stream;
    /* A size of 0 means the text's own length, so callers pass 0 for terminated strings. The
       preset 0x1234 is neither VARIANT_TRUE nor VARIANT_FALSE, so a flag check fails when load
       does not write *loaded; the stream lives only for this call. */
    stream_init(&stream, text, size ? size : text_length(text));
    *loaded = 0x1234;
    HRESULT answer = IXMLDOMDocument_load(document, stream_variant(&stream), loaded);
    stream_free(&stream);
    return answer;
}

/* Creates a document and loads text into it, reporting a failed creation, answer or flag under the
   text itself; the document comes back either way, possibly NULL or empty. */
static IXMLDOMDocument *parsed(const char *text)
{
    IXMLDOMDocument *document = new_document();
    VARIANT_BOOL loaded;
    qintest_check(document && load(document, text, 0, &loaded) == S_OK && loaded == VARIANT_TRUE, "parsed", text, 0);
    return document;
}

/* Runs selectSingleNode from a document or element, both usable as IXMLDOMNode; the answer code is
   ignored and node starts NULL, so no match yields NULL. The caller owns the returned reference. */
static IXMLDOMNode *single(void *from, const char *query)
{
    BSTR text = wide(query);
    IXMLDOMNode *node = NULL;
    IXMLDOMNode_selectSingleNode((IXMLDOMNode *)from, text, &node);
    SysFreeString(text);
    note_pointer(node);
    return node;
}

/* False for a NULL node without any call; otherwise the name must come back with S_OK and equal
   expected. The name is noted and freed here. */
static int name_is(void *node, const char *expected)
{
    BSTR name = NULL;
    int same = node && IXMLDOMNode_get_nodeName((IXMLDOMNode *)node, &name) == S_OK && bstr_is(name, expected);
    note_pointer(name);
    SysFreeString(name);
    return same;
}

/* The node's text, compared; the answer's code in *code. */
static int text_is(void *node, const char *expected, HRESULT *code)
{
    BSTR text = NULL;
    *code = IXMLDOMNode_get_text((IXMLDOMNode *)node, &text);
    /* The text is noted, compared and freed here; callers test *code separately where the answer
       matters, such as S_FALSE for an empty text. */
    note_pointer(text);
    int same = bstr_is(text, expected);
    SysFreeString(text);
    return same;
}

/* NULL-tolerant release through IUnknown, so references a failed call left NULL can be released
   without a test. */
static void release(void *object)
{
    if (object)
        IUnknown_Release((IUnknown *)object);
}

/* --- A tree walk ------------------------------------------------------------------------------- */

static void tree_walk(void)
{
    /* One node of each kind the walk meets: a declaration, a DOCTYPE, an attribute, mixed content,
       a comment, an empty element and an unknown processing instruction. */
    IXMLDOMDocument *document =
        parsed("<?xml version=\"1.0\"?><!DOCTYPE a><a x=\"1\"><b>t <i>x</i></b><!--note--><c/><?pi data?></a>");
    IXMLDOMElement *root = NULL;
    CHECK_EQ(IXMLDOMDocument_get_documentElement(document, &root), S_OK, "document-element");
    note_pointer(root);
    CHECK(name_is(root, "a"), "document-element-name");
    IXMLDOMNode *b = single(document, "a/b");
    IXMLDOMNode *c = single(document, "a/c");
    /* Each stays NULL if its getter fails: text is b's first child "t ", comment is b's next
       sibling, declaration the document's first child and attribute the root's first attribute, x. */
    IXMLDOMNode *text = NULL, *comment = NULL, *declaration = NULL, *attribute = NULL, *parent = NULL;
    IXMLDOMNode_get_firstChild(b, &text);
    IXMLDOMNode_get_nextSibling(b, &comment);
    IXMLDOMDocument_get_firstChild(document, &declaration);
    IXMLDOMNamedNodeMap *map = NULL;
    IXMLDOMElement_get_attributes(root, &map);
    if (map)
        IXMLDOMNamedNodeMap_get_item(map, 0, &attribute);

    /* Each gathered node with the DOMNodeType it must report; the document and root pass through
       void * and are called as IXMLDOMNode. */
    const struct {
        const char *name;
        void *node;
        DOMNodeType type;
    } types[] = {
        {"type-document", document, NODE_DOCUMENT}, {"type-element", root, NODE_ELEMENT},
        {"type-text", text, NODE_TEXT},             {"type-comment", comment, NODE_COMMENT},
        {"type-attribute", attribute, NODE_ATTRIBUTE}, {"type-declaration", declaration, NODE_PROCESSING_INSTRUCTION},
    };
    for (DWORD i = 0; i < sizeof types / sizeof types[0]; ++i) {
        DOMNodeType type = FILLED;
        /* A NULL node is not called but answers E_FAIL, so its row fails and reports the FILLED
           type. */
        HRESULT answer = types[i].node ? IXMLDOMNode_get_nodeType((IXMLDOMNode *)types[i].node, &type) : E_FAIL;
        qintest_check(answer == S_OK && type == types[i].type, types[i].name, "get_nodeType", (DWORD)type);
    }

    /* Parents, children and siblings; the DOCTYPE and the unknown
       processing instruction are stepped over. */
    CHECK_EQ(IXMLDOMNode_get_parentNode(b, &parent), S_OK, "parent-of-b");
    /* Pointer comparison works because the DOM hands back one object per node: b's parent is the
       very pointer documentElement gave. */
    CHECK((void *)parent == (void *)root, "parent-of-b-is-a");
    release(parent);
    /* MARKER is set before each call that should yield nothing, so a NULL afterwards proves the
       method wrote its output. */
    parent = (IXMLDOMNode *)MARKER;
    CHECK_EQ(IXMLDOMElement_get_parentNode(root, &parent), S_OK, "parent-of-root");
    CHECK((void *)parent == (void *)document, "parent-of-root-is-the-document");
    release(parent);
    parent = (IXMLDOMNode *)MARKER;
    /* The document has no parent and answers S_FALSE; an attribute has none either, since
       attributes are not children. */
    CHECK_EQ(IXMLDOMDocument_get_parentNode(document, &parent), S_FALSE, "parent-of-document");
    CHECK(parent == NULL, "parent-of-document-null");
    parent = (IXMLDOMNode *)MARKER;
    CHECK_EQ(IXMLDOMNode_get_parentNode(attribute, &parent), S_FALSE, "parent-of-attribute");
    CHECK(parent == NULL, "parent-of-attribute-null");
    IXMLDOMNode *node = NULL;
    /* The comment sits between b and c, so it is c's previous sibling with c as its next; c, the
       last element, has no next sibling and b, the first, no previous one. */
    CHECK_EQ(IXMLDOMNode_get_nextSibling(comment, &node), S_OK, "sibling-after-comment");
    CHECK((void *)node == (void *)c, "sibling-after-comment-is-c");
    release(node);
    node = (IXMLDOMNode *)MARKER;
    CHECK_EQ(IXMLDOMNode_get_nextSibling(c, &node), S_FALSE, "no-sibling-after-c");
    CHECK(node == NULL, "no-sibling-after-c-null");
    node = (IXMLDOMNode *)MARKER;
    CHECK_EQ(IXMLDOMNode_get_previousSibling(b, &node), S_FALSE, "no-sibling-before-b");
    CHECK(node == NULL, "no-sibling-before-b-null");
    /* The last child of a is c, not the trailing processing instruction, which is stepped over. */
    CHECK_EQ(IXMLDOMElement_get_lastChild(root, &node), S_OK, "last-child");
    CHECK((void *)node == (void *)c, "last-child-is-c");
    release(node);
    CHECK_EQ(IXMLDOMNode_get_previousSibling(c, &node), S_OK, "sibling-before-c");
    CHECK((void *)node == (void *)comment, "sibling-before-c-is-the-comment");
    release(node);
    /* The document's first child is the declaration named xml and its next sibling the root: the
       DOCTYPE between them is stepped over. */
    CHECK(name_is(declaration, "xml"), "document-first-child-is-the-declaration");
    IXMLDOMNode *after = NULL;
    IXMLDOMNode_get_nextSibling(declaration, &after);
    CHECK((void *)after == (void *)root, "doctype-stepped-over");
    release(after);
    /* 0x1234 is neither VARIANT_TRUE nor VARIANT_FALSE; a answers S_OK with VARIANT_TRUE, the
       empty c S_FALSE with VARIANT_FALSE. */
    VARIANT_BOOL has = 0x1234;
    CHECK_EQ(IXMLDOMElement_hasChildNodes(root, &has), S_OK, "has-children");
    CHECK_EQ(has, VARIANT_TRUE, "has-children-true");
    CHECK_EQ(IXMLDOMNode_hasChildNodes(c, &has), S_FALSE, "has-no-children");
    CHECK_EQ(has, VARIANT_FALSE, "has-no-children-false");

    /* Names, attributes and texts. */
    BSTR value = (BSTR)MARKER;
    /* tag name goes into a MARKER-preset BSTR and must come back as "a". */
    CHECK_EQ(IXMLDOMElement_get_tagName(root, &value), S_OK, "tag-name");
    CHECK(bstr_is(value, "a"), "tag-name-a");
    SysFreeString(value);
    VARIANT v;
    /* A type preset that is no real VT, so VT_BSTR or VT_NULL afterwards proves getAttribute wrote
       the VARIANT; the caller frees it with VariantClear. */
    V_VT(&v) = (VARTYPE)0x5A5A;
    BSTR key = wide("x");
    CHECK_EQ(IXMLDOMElement_getAttribute(root, key, &v), S_OK, "get-attribute");
    CHECK(V_VT(&v) == VT_BSTR && bstr_is(V_BSTR(&v), "1"), "get-attribute-value");
    note_pointer(V_BSTR(&v));
    VariantClear(&v);
    SysFreeString(key);
    key = wide("missing");
    V_VT(&v) = (VARTYPE)0x5A5A;
    /* A missing attribute answers S_FALSE with a VT_NULL VARIANT rather than an empty string. */
    CHECK_EQ(IXMLDOMElement_getAttribute(root, key, &v), S_FALSE, "get-attribute-absent");
    CHECK_EQ(V_VT(&v), VT_NULL, "get-attribute-absent-null");
    SysFreeString(key);
    HRESULT code;
    /* get_text and get_data differ: the text node stores "t ", which get_text gives as "t" and
       get_data unchanged; b's text joins "t " and i's "x" into "t x". */
    CHECK(text_is(text, "t", &code) && code == S_OK, "text-node-text");
    CHECK(text_is(comment, "note", &code) && code == S_OK, "comment-text");
    CHECK(text_is(b, "t x", &code) && code == S_OK, "element-text");
    value = NULL;
    CHECK_EQ(IXMLDOMText_get_data((IXMLDOMText *)text, &value), S_OK, "text-data");
    CHECK(bstr_is(value, "t "), "text-data-as-stored");
    SysFreeString(value);
    value = NULL;
    CHECK_EQ(IXMLDOMComment_get_data((IXMLDOMComment *)comment, &value), S_OK, "comment-data");
    CHECK(bstr_is(value, "note"), "comment-data-as-stored");
    SysFreeString(value);

    /* loadXML reads as load does; what it cannot read leaves nothing. */
    BSTR xml = wide("<r><s> v </s></r>");
    /* loadXML replaces the parsed tree in the same document; the padded " v " reads back as "v"
       through get_text. */
    VARIANT_BOOL loaded = 0x1234;
    CHECK_EQ(IXMLDOMDocument_loadXML(document, xml, &loaded), S_OK, "load-xml");
    CHECK_EQ(loaded, VARIANT_TRUE, "load-xml-flag");
    SysFreeString(xml);
    IXMLDOMNode *s = single(document, "r/s");
    CHECK(s && text_is(s, "v", &code), "load-xml-text");
    release(s);
    xml = wide("<r><s></r>");
    /* loaded is still VARIANT_TRUE from the previous call, so VARIANT_FALSE here proves this call
       wrote it. */
    CHECK_EQ(IXMLDOMDocument_loadXML(document, xml, &loaded), S_FALSE, "load-xml-malformed");
    CHECK_EQ(loaded, VARIANT_FALSE, "load-xml-malformed-flag");
    SysFreeString(xml);
    /* After the malformed load no document element remains: the tree loaded just before is gone
       too. */
    IXMLDOMElement *none = (IXMLDOMElement *)MARKER;
    CHECK_EQ(IXMLDOMDocument_get_documentElement(document, &none), S_FALSE, "document-element-of-empty");
    CHECK(none == NULL, "document-element-of-empty-null");

    release(map);
    release(attribute);
    release(declaration);
    release(comment);
    release(text);
    release(c);
    release(b);
    release(root);
    /* The document's count must reach 0 here, once the program's other references are dropped. */
    CHECK_EQ(IXMLDOMDocument_Release(document), 0, "walk-document-released");
}

/* --- Lists, maps and interfaces ---------------------------------------------------------------- */

static void lists_and_maps(void)
{
    /* Three e elements, the first with b before a; two x/a/b paths; a t with spaced mixed content
       and a comment; an s of spaces only; a v whose attribute value is padded. */
    IXMLDOMDocument *document = parsed("<r><e b=\"2\" a=\"1\"/><e/><e/><x><a><b/></a><a><b/></a></x>"
                                       "<t>  one <f>two</f><!--c--> three </t><s>   </s><v w=\" v  w \"/></r>");
    IXMLDOMNode *root = single(document, "r");

    /* Two reads of a child list: two lists, the same nodes. */
    IXMLDOMNodeList *first = NULL, *second = NULL;
    /* Each get_childNodes call makes a new list object, yet both lists and the query hand back the
       same pointer for the first e. */
    IXMLDOMNode_get_childNodes(root, &first);
    IXMLDOMNode_get_childNodes(root, &second);
    note_pointer(first);
    CHECK(first && second && first != second, "child-lists-differ");
    IXMLDOMNode *one = NULL, *two = NULL;
    IXMLDOMNodeList_get_item(first, 0, &one);
    IXMLDOMNodeList_get_item(second, 0, &two);
    CHECK(one && one == two, "child-lists-share-nodes");
    IXMLDOMNode *queried = single(document, "r/e");
    CHECK(queried == one, "child-list-node-is-the-query-node");
    release(queried);
    release(one);
    release(two);
    release(second);
    release(first);

    /* A query on an element; three nodes walked by nextNode. */
    BSTR query = wide("x/a/b");
    /* Queried from the r element, the path is relative to it and matches both b elements under x. */
    IXMLDOMNodeList *list = NULL;
    IXMLDOMNode_selectNodes(root, query, &list);
    SysFreeString(query);
    long length = -1;
    IXMLDOMNodeList_get_length(list, &length);
    CHECK_EQ(length, 2, "element-query-both");
    release(list);
    query = wide("r/e");
    list = NULL;
    IXMLDOMDocument_selectNodes(document, query, &list);
    SysFreeString(query);
    IXMLDOMNodeList_get_length(list, &length);
    CHECK_EQ(length, 3, "three-nodes");
    /* walked[3] is preset to MARKER in the loop; nextNode answers S_OK even past the end, writing
       NULL, so only the fourth comes back NULL. */
    IXMLDOMNode *walked[4] = {0};
    for (int i = 0; i < 4; ++i) {
        walked[i] = (IXMLDOMNode *)MARKER;
        CHECK_EQ(IXMLDOMNodeList_nextNode(list, &walked[i]), S_OK, "next-node");
    }
    CHECK(walked[0] && walked[1] && walked[2] && walked[0] != walked[1] && walked[3] == NULL,
          "next-node-three-then-null");
    /* reset rewinds the list, so the next nextNode hands back the first node again. */
    CHECK_EQ(IXMLDOMNodeList_reset(list), S_OK, "reset");
    IXMLDOMNode *again = NULL;
    IXMLDOMNodeList_nextNode(list, &again);
    CHECK(again == walked[0], "reset-starts-over");
    release(again);
    /* Three are released: walked[3] is NULL. */
    for (int i = 0; i < 3; ++i)
        release(walked[i]);
    /* An index below 0, one equal to the length of 3 and the largest long all answer S_OK with a
       NULL item rather than an error. */
    const long outside[] = {-1, 3, 0x7FFFFFFF};
    for (int i = 0; i < 3; ++i) {
        IXMLDOMNode *item = (IXMLDOMNode *)MARKER;
        CHECK_EQ(IXMLDOMNodeList_get_item(list, outside[i], &item), S_OK, "item-outside");
        CHECK(item == NULL, "item-outside-null");
    }
    /* With no place to write, nextNode answers S_FALSE. */
    CHECK_EQ(IXMLDOMNodeList_nextNode(list, NULL), S_FALSE, "next-node-without-output");
    release(list);

    /* The attribute map: list order, exact names, one object per attribute. */
    IXMLDOMNode *e = single(document, "r/e");
    IXMLDOMNamedNodeMap *map = NULL, *map2 = NULL;
    /* Unlike child lists, the attribute map is one object: both get_attributes calls return the
       same pointer. */
    CHECK_EQ(IXMLDOMNode_get_attributes(e, &map), S_OK, "map");
    IXMLDOMNode_get_attributes(e, &map2);
    note_pointer(map);
    CHECK(map && map == map2, "map-same-object");
    release(map2);
    IXMLDOMNamedNodeMap_get_length(map, &length);
    CHECK_EQ(length, 2, "map-length");
    IXMLDOMNode *item = NULL;
    /* Item 0 is b, the attribute written first, so the map keeps document order rather than
       sorting by name. */
    IXMLDOMNamedNodeMap_get_item(map, 0, &item);
    CHECK(name_is(item, "b"), "map-list-order");
    release(item);
    item = (IXMLDOMNode *)MARKER;
    /* Index 2 equals the length: S_OK with NULL. */
    CHECK_EQ(IXMLDOMNamedNodeMap_get_item(map, 2, &item), S_OK, "map-item-past-the-end");
    CHECK(item == NULL, "map-item-past-the-end-null");
    BSTR name = wide("a");
    IXMLDOMNode *a = NULL, *a2 = NULL;
    /* Two lookups of a return one object, and names match by exact case, so A finds nothing and
       answers S_FALSE. */
    CHECK_EQ(IXMLDOMNamedNodeMap_getNamedItem(map, name, &a), S_OK, "named-item");
    IXMLDOMNamedNodeMap_getNamedItem(map, name, &a2);
    HRESULT code;
    CHECK(name_is(a, "a") && text_is(a, "1", &code), "named-item-a");
    CHECK(a && a == a2, "named-item-same-object");
    release(a2);
    BSTR upper = wide("A");
    item = (IXMLDOMNode *)MARKER;
    CHECK_EQ(IXMLDOMNamedNodeMap_getNamedItem(map, upper, &item), S_FALSE, "named-item-exact-case");
    CHECK(item == NULL, "named-item-exact-case-null");
    SysFreeString(upper);
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = wide("5");
    /* Setting the existing a replaces its value in place, and the attribute node held since the
       lookup reads the new "5". */
    CHECK_EQ(IXMLDOMElement_setAttribute((IXMLDOMElement *)e, name, v), S_OK, "set-existing-attribute");
    CHECK(text_is(a, "5", &code), "set-attribute-seen-by-the-attribute-node");
    VariantClear(&v);
    /* A VT_I4 value is refused with E_FAIL and adds no attribute; only string values are taken. */
    V_VT(&v) = VT_I4;
    V_I4(&v) = 3;
    BSTR c = wide("c");
    CHECK_EQ(IXMLDOMElement_setAttribute((IXMLDOMElement *)e, c, v), E_FAIL, "set-attribute-not-a-string");
    IXMLDOMNamedNodeMap_get_length(map, &length);
    CHECK_EQ(length, 2, "set-attribute-not-a-string-adds-nothing");
    SysFreeString(c);
    SysFreeString(name);
    release(a);
    release(map);

    /* Texts by the rule; an attribute's value as it is. */
    IXMLDOMNode *t = single(document, "r/t");
    /* The element's text joins its text descendants, skips the comment, trims the ends and makes
       each run of spaces one: "  one " + "two" + " three " gives "one two three". */
    CHECK(text_is(t, "one two three", &code) && code == S_OK, "text-rule");
    release(t);
    IXMLDOMNode *spaces = single(document, "r/s");
    /* An element holding only spaces reads as empty, and the answer is S_FALSE rather than S_OK. */
    CHECK(text_is(spaces, "", &code) && code == S_FALSE, "text-only-spaces");
    release(spaces);
    IXMLDOMNode *w = single(document, "r/v");
    map = NULL;
    IXMLDOMNode_get_attributes(w, &map);
    item = NULL;
    IXMLDOMNamedNodeMap_get_item(map, 0, &item);
    /* An attribute's value is neither trimmed nor collapsed: " v  w " comes back exactly. */
    CHECK(text_is(item, " v  w ", &code), "attribute-text-unchanged");
    release(item);
    release(map);
    release(w);

    /* A text node: its name, no children, no attributes. */
    IXMLDOMNode *tnode = single(document, "r/t");
    /* The first child of t is the text node "  one ", named "#text". */
    IXMLDOMNode *leaf = NULL;
    IXMLDOMNode_get_firstChild(tnode, &leaf);
    CHECK(name_is(leaf, "#text"), "text-node-name");
    list = NULL;
    /* Asked for children, a text node answers S_OK with an empty list; asked for attributes,
       S_FALSE with NULL. */
    CHECK_EQ(IXMLDOMNode_get_childNodes(leaf, &list), S_OK, "text-node-children");
    IXMLDOMNodeList_get_length(list, &length);
    CHECK_EQ(length, 0, "text-node-no-children");
    release(list);
    map = (IXMLDOMNamedNodeMap *)MARKER;
    CHECK_EQ(IXMLDOMNode_get_attributes(leaf, &map), S_FALSE, "text-node-attributes");
    CHECK(map == NULL, "text-node-attributes-null");

    /* Interfaces. */
    void *object = MARKER;
    /* The element and node interfaces both come back as the pointer e itself, which is why this
       file casts between IXMLDOMNode and IXMLDOMElement pointers. */
    CHECK_EQ(IXMLDOMNode_QueryInterface(e, &IID_IXMLDOMElement, &object), S_OK, "qi-element");
    void *asNode = NULL;
    IXMLDOMNode_QueryInterface(e, &IID_IXMLDOMNode, &asNode);
    CHECK(object == (void *)e && asNode == (void *)e, "qi-same-pointer");
    release(object);
    release(asNode);
    object = MARKER;
    /* A node refuses IID_IUnknown with E_NOINTERFACE and writes NULL over the preset. */
    CHECK_EQ(IXMLDOMNode_QueryInterface(e, &IID_IUnknown, &object), E_NOINTERFACE, "qi-unknown-refused");
    CHECK(object == NULL, "qi-unknown-refused-null");
    object = MARKER;
    /* A text node is no element, but it does answer for IXMLDOMCharacterData. */
    CHECK_EQ(IXMLDOMNode_QueryInterface(leaf, &IID_IXMLDOMElement, &object), E_NOINTERFACE, "qi-text-not-element");
    CHECK(object == NULL, "qi-text-not-element-null");
    CHECK_EQ(IXMLDOMNode_QueryInterface(leaf, &IID_IXMLDOMCharacterData, &object), S_OK, "qi-character-data");
    release(object);
    object = MARKER;
    /* The document refuses IRunnableObject. */
    CHECK_EQ(IXMLDOMDocument_QueryInterface(document, &IID_IRunnableObject, &object), E_NOINTERFACE,
             "qi-runnable-object");
    CHECK(object == NULL, "qi-runnable-object-null");
    ISupportErrorInfo *errors = NULL;
    /* The error-info object reports no error information for IXMLDOMNode; its Release reaches 0
       while e is still held, so it is an object apart from the node. */
    CHECK_EQ(IXMLDOMNode_QueryInterface(e, &IID_ISupportErrorInfo, (void **)&errors), S_OK, "qi-error-info");
    note_pointer(errors);
    if (errors) {
        CHECK_EQ(ISupportErrorInfo_InterfaceSupportsErrorInfo(errors, &IID_IXMLDOMNode), S_FALSE, "no-error-info");
        CHECK_EQ(ISupportErrorInfo_Release(errors), 0, "error-info-released");
    }
    release(leaf);
    release(tnode);
    release(e);
    release(root);
    IXMLDOMDocument_Release(document);
}

/* --- Loading ----------------------------------------------------------------------------------- */

static void loading(void)
{
    /* A query works right after parsing; the loads that then fail must empty the document. */
    IXMLDOMDocument *document = parsed("<a><b>t</b></a>");
    IXMLDOMNode *b = single(document, "a/b");
    HRESULT code;
    CHECK(b && text_is(b, "t", &code), "load-then-query");
    release(b);
    VARIANT_BOOL loaded;
    /* An empty stream answers S_FALSE with VARIANT_FALSE, and the a tree loaded before is no
       longer found: a failed load keeps no old tree. */
    CHECK_EQ(load(document, "", 0, &loaded), S_FALSE, "load-empty-stream");
    CHECK_EQ(loaded, VARIANT_FALSE, "load-empty-stream-flag");
    IXMLDOMNode *gone = single(document, "a");
    CHECK(gone == NULL, "failed-load-leaves-the-document-empty");
    CHECK_EQ(load(document, "<a>", 0, &loaded), S_FALSE, "load-malformed");

    VARIANT path;
    VariantInit(&path);
    V_VT(&path) = VT_BSTR;
    V_BSTR(&path) = wide("C:\\game\\data.xml");
    loaded = 0x1234;
    /* A file path is not opened: load answers S_FALSE with VARIANT_FALSE, unlike save, which
       refuses a path with E_INVALIDARG in xmlbuild.c. */
    CHECK_EQ(IXMLDOMDocument_load(document, path, &loaded), S_FALSE, "load-a-path");
    CHECK_EQ(loaded, VARIANT_FALSE, "load-a-path-flag");
    VariantClear(&path);
    /* path is VT_EMPTY after VariantClear; with no place for the flag, load answers E_INVALIDARG. */
    CHECK_EQ(IXMLDOMDocument_load(document, path, NULL), E_INVALIDARG, "load-without-flag");
    IXMLDOMDocument_Release(document);
}

/* --- Objects held past their tree -------------------------------------------------------------- */

static void check_detached(void *element, void *text, void *attribute, IXMLDOMNamedNodeMap *map, const char *how)
{
    /* Each call on an object whose tree is gone must answer E_FAIL and write its neutral output
       over a MARKER or FILLED preset. how prefixes the check names, as in
       "after-reload-element-query", which fits the 64-byte buffer. */
    char name[64];
    BSTR out = (BSTR)MARKER;
    wsprintfA(name, "%s-element", how);
    qintest_check(IXMLDOMNode_get_nodeName((IXMLDOMNode *)element, &out) == E_FAIL && out == NULL, name,
                  "get_nodeName", (DWORD)out);
    IXMLDOMNodeList *list = (IXMLDOMNodeList *)MARKER;
    BSTR query = wide("x");
    wsprintfA(name, "%s-element-query", how);
    qintest_check(IXMLDOMNode_selectNodes((IXMLDOMNode *)element, query, &list) == E_FAIL && list == NULL, name,
                  "selectNodes", (DWORD)list);
    SysFreeString(query);
    out = (BSTR)MARKER;
    wsprintfA(name, "%s-text-node", how);
    qintest_check(IXMLDOMNode_get_text((IXMLDOMNode *)text, &out) == E_FAIL && out == NULL, name, "get_text",
                  (DWORD)out);
    out = (BSTR)MARKER;
    wsprintfA(name, "%s-attribute-node", how);
    qintest_check(IXMLDOMNode_get_text((IXMLDOMNode *)attribute, &out) == E_FAIL && out == NULL, name, "get_text",
                  (DWORD)out);
    long length = FILLED;
    wsprintfA(name, "%s-attribute-map", how);
    /* The map answers E_FAIL with a length of 0 and then a NULL item, both under one check name. */
    qintest_check(IXMLDOMNamedNodeMap_get_length(map, &length) == E_FAIL && length == 0, name, "get_length",
                  (DWORD)length);
    IXMLDOMNode *item = (IXMLDOMNode *)MARKER;
    qintest_check(IXMLDOMNamedNodeMap_get_item(map, 0, &item) == E_FAIL && item == NULL, name, "get_item",
                  (DWORD)item);
}

static void held_past_the_tree(void)
{
    /* Pass 0 releases the document while element, text, attribute and map are held; pass 1 reloads
       the document instead. Either way each held object must be detached. */
    for (int reload = 0; reload < 2; ++reload) {
        IXMLDOMDocument *document = parsed("<r k=\"v\"><e>text</e></r>");
        IXMLDOMNode *root = single(document, "r");
        IXMLDOMNode *element = single(document, "r/e");
        IXMLDOMNode *text = NULL, *attribute = NULL;
        IXMLDOMNode_get_firstChild(element, &text);
        IXMLDOMNamedNodeMap *map = NULL;
        IXMLDOMNode_get_attributes(root, &map);
        BSTR k = wide("k");
        IXMLDOMNamedNodeMap_getNamedItem(map, k, &attribute);
        SysFreeString(k);
        /* root is dropped before the checks; the map and attribute obtained through it are still
           held. */
        release(root);
        CHECK(element && text && attribute && map, "held-objects");
        if (reload) {
            VARIANT_BOOL loaded;
            /* Loading new text into the same document detaches the held objects while the new tree
               answers queries. */
            CHECK_EQ(load(document, "<other/>", 0, &loaded), S_OK, "reload");
            check_detached(element, text, attribute, map, "after-reload");
            IXMLDOMNode *other = single(document, "other");
            CHECK(other != NULL, "reloaded-tree-answers");
            release(other);
            IXMLDOMDocument_Release(document);
        } else {
            /* Held nodes do not keep the document alive: its count reaches 0 with all four still
               held. */
            CHECK_EQ(IXMLDOMDocument_Release(document), 0, "document-released-first");
            check_detached(element, text, attribute, map, "after-release");
        }
        /* Detached objects can still be released. */
        release(map);
        release(attribute);
        release(text);
        release(element);
    }

    /* A parent the program made, released while its child is held. */
    IXMLDOMDocument *document = new_document();
    /* A parent made with createElement and never placed; its child is appended with no output
       asked for. */
    BSTR p = wide("p"), c = wide("c");
    IXMLDOMElement *parent = NULL, *child = NULL;
    IXMLDOMDocument_createElement(document, p, &parent);
    IXMLDOMDocument_createElement(document, c, &child);
    IXMLDOMElement_appendChild(parent, (IXMLDOMNode *)child, NULL);
    /* Releasing the parent's only reference takes the child's tree with it: the child answers
       E_FAIL with a NULL name, and its own release also reaches 0. */
    CHECK_EQ(IXMLDOMElement_Release(parent), 0, "made-parent-released");
    BSTR out = (BSTR)MARKER;
    CHECK_EQ(IXMLDOMElement_get_nodeName(child, &out), E_FAIL, "child-of-released-parent");
    CHECK(out == NULL, "child-of-released-parent-null");
    CHECK_EQ(IXMLDOMElement_Release(child), 0, "child-released");
    SysFreeString(p);
    SysFreeString(c);
    IXMLDOMDocument_Release(document);
}

/* --- Bad input --------------------------------------------------------------------------------- */

static char *nested(int levels)
{
    /* levels opening tags then as many closing ones, 7 bytes per level plus the terminator: 2
       levels give "<e><e></e></e>" in 15 bytes. The caller frees it with VirtualFree. */
    char *text = VirtualAlloc(NULL, 7 * levels + 1, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    char *p = text;
    for (int i = 0; i < levels; ++i)
        *p++ = '<', *p++ = 'e', *p++ = '>';
    for (int i = 0; i < levels; ++i)
        *p++ = '<', *p++ = '/', *p++ = 'e', *p++ = '>';
    *p = 0;
    return text;
}

static void bad_input(void)
{
    IXMLDOMDocument *document = parsed("<a><b><c/></b></a>");
    IXMLDOMNode *a = single(document, "a");
    IXMLDOMNode *b = single(document, "a/b");

    /* Queries outside the path syntax. */
    static const char *const queries[] = {NULL, "", "/a", "a//b", "a/", "/"};
    /* Each query, a NULL BSTR included, runs from the document and from element a: selectNodes
       must give S_OK with an empty list, selectSingleNode S_FALSE with NULL. Absolute, descendant
       and trailing-slash paths get nothing even where they would name a node. */
    for (DWORD i = 0; i < sizeof queries / sizeof queries[0]; ++i) {
        char name[48];
        /* The query at index 3, "a//b", is reported as "malformed-query-3". */
        wsprintfA(name, "malformed-query-%d", (int)i);
        for (int on = 0; on < 2; ++on) {
            IXMLDOMNode *from = on ? a : (IXMLDOMNode *)document;
            BSTR query = queries[i] ? wide(queries[i]) : NULL;
            IXMLDOMNodeList *list = NULL;
            /* length stays -1 if no list comes back, which fails the check. */
            long length = -1;
            HRESULT answer = IXMLDOMNode_selectNodes(from, query, &list);
            if (list)
                IXMLDOMNodeList_get_length(list, &length);
            qintest_check(answer == S_OK && length == 0, name, "selectNodes: an empty list", (DWORD)answer);
            release(list);
            IXMLDOMNode *node = (IXMLDOMNode *)MARKER;
            answer = IXMLDOMNode_selectSingleNode(from, query, &node);
            qintest_check(answer == S_FALSE && node == NULL, name, "selectSingleNode: null", (DWORD)answer);
            /* SysFreeString on the NULL query does nothing. */
            SysFreeString(query);
        }
    }

    /* Children that would break the tree. */
    IXMLDOMNamedNodeMap *map = NULL;
    /* made is a loose element with attribute k="v"; its attribute node serves below as a child to
       refuse and as a parent. */
    IXMLDOMElement *made = NULL;
    BSTR tag = wide("made");
    IXMLDOMDocument_createElement(document, tag, &made);
    SysFreeString(tag);
    BSTR attributeName = wide("k");
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = wide("v");
    IXMLDOMElement_setAttribute(made, attributeName, v);
    VariantClear(&v);
    IXMLDOMNode *attribute = NULL;
    IXMLDOMElement_get_attributes(made, &map);
    IXMLDOMNamedNodeMap_getNamedItem(map, attributeName, &attribute);
    SysFreeString(attributeName);
    /* A MemoryStream's stream interface is a COM object that is no DOM node, used as a foreign
       child. */
    MemoryStream stranger;
    stream_init(&stranger, NULL, 0);
    /* Each append must answer its code and write NULL over the preset: the document, an ancestor,
       b itself, an attribute, a foreign object or NULL as child give E_INVALIDARG; an attribute as
       parent gives E_FAIL. */
    const struct {
        const char *name;
        void *parent;
        void *child;
        HRESULT answer;
    } appends[] = {
        {"append-the-document", b, document, E_INVALIDARG},
        {"append-an-ancestor", b, a, E_INVALIDARG},
        {"append-itself", b, b, E_INVALIDARG},
        {"append-an-attribute-node", b, attribute, E_INVALIDARG},
        {"append-a-foreign-object", b, &stranger.stream, E_INVALIDARG},
        {"append-nothing", b, NULL, E_INVALIDARG},
        {"append-to-an-attribute-node", attribute, made, E_FAIL},
    };
    for (DWORD i = 0; i < sizeof appends / sizeof appends[0]; ++i) {
        IXMLDOMNode *out = (IXMLDOMNode *)MARKER;
        HRESULT answer = IXMLDOMNode_appendChild((IXMLDOMNode *)appends[i].parent, (IXMLDOMNode *)appends[i].child,
                                                 &out);
        qintest_check(answer == appends[i].answer && out == NULL, appends[i].name, "appendChild", (DWORD)answer);
    }
    /* A refused first child leaves a new document without a tree. */
    IXMLDOMDocument *fresh = new_document();
    CHECK_EQ(IXMLDOMDocument_appendChild(fresh, (IXMLDOMNode *)&stranger.stream, NULL), E_INVALIDARG,
             "first-child-refused");
    MemoryStream saved;
    stream_init(&saved, NULL, 0);
    CHECK_EQ(IXMLDOMDocument_save(fresh, stream_variant(&saved)), S_OK, "first-child-refused-save");
    CHECK_EQ(saved.writes, 0, "first-child-refused-no-tree");
    stream_free(&saved);
    IXMLDOMDocument_Release(fresh);

    /* The tree is as it was. */
    IXMLDOMNode *c = single(document, "a/b/c");
    /* After the refusals the tree is unchanged, and made, refused under an attribute, can still go
       under c, where the query finds it as the same pointer. */
    CHECK(c != NULL, "refusals-leave-the-tree");
    IXMLDOMNode *out = (IXMLDOMNode *)MARKER;
    if (c)
        CHECK_EQ(IXMLDOMNode_appendChild(c, (IXMLDOMNode *)made, &out), S_OK, "append-made-element");
    release(out);
    IXMLDOMNode *placed = single(document, "a/b/c/made");
    CHECK((void *)placed == (void *)made, "append-made-element-placed");
    release(placed);
    release(c);
    release(attribute);
    release(map);
    release(made);
    stream_free(&stranger);

    /* Null names and values. */
    IXMLDOMElement *element = (IXMLDOMElement *)MARKER;
    /* A NULL or empty element name is refused with E_INVALIDARG and a NULL output, as is a NULL
       text; createElement with no output is refused too. */
    CHECK_EQ(IXMLDOMDocument_createElement(document, NULL, &element), E_INVALIDARG, "create-element-null");
    CHECK(element == NULL, "create-element-null-out");
    BSTR empty = SysAllocString(L"");
    element = (IXMLDOMElement *)MARKER;
    CHECK_EQ(IXMLDOMDocument_createElement(document, empty, &element), E_INVALIDARG, "create-element-empty");
    CHECK(element == NULL, "create-element-empty-out");
    IXMLDOMText *textNode = (IXMLDOMText *)MARKER;
    CHECK_EQ(IXMLDOMDocument_createTextNode(document, NULL, &textNode), E_INVALIDARG, "create-text-null");
    CHECK(textNode == NULL, "create-text-null-out");
    CHECK_EQ(IXMLDOMDocument_createElement(document, empty, NULL), E_INVALIDARG, "create-element-no-output");
    SysFreeString(empty);
    VariantInit(&v);
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = wide("value");
    /* A NULL name or a NULL string value is refused, and a, which had no attributes, has none
       afterwards. */
    CHECK_EQ(IXMLDOMElement_setAttribute((IXMLDOMElement *)a, NULL, v), E_INVALIDARG, "set-attribute-null-name");
    VariantClear(&v);
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = NULL;
    BSTR name = wide("n");
    CHECK_EQ(IXMLDOMElement_setAttribute((IXMLDOMElement *)a, name, v), E_INVALIDARG, "set-attribute-null-value");
    SysFreeString(name);
    IXMLDOMNode_get_attributes(a, &map);
    IXMLDOMNode *item = (IXMLDOMNode *)MARKER;
    CHECK_EQ(IXMLDOMNamedNodeMap_getNamedItem(map, NULL, &item), E_INVALIDARG, "named-item-null");
    CHECK(item == NULL, "named-item-null-out");
    long count = FILLED;
    IXMLDOMNamedNodeMap_get_length(map, &count);
    CHECK_EQ(count, 0, "null-values-added-nothing");
    release(map);
    /* getAttribute with a NULL name is refused; v's type is preset to a non-VT value as before. */
    V_VT(&v) = (VARTYPE)0x5A5A;
    CHECK_EQ(IXMLDOMElement_getAttribute((IXMLDOMElement *)a, NULL, &v), E_INVALIDARG, "get-attribute-null");

    /* A declaration's version longer than any fixed buffer. */
    char *version = VirtualAlloc(NULL, 2048, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    /* 'version="' takes bytes 0 to 8, the thousand sevens 9 to 1008, the closing quote 1009 and
       the terminator 1010: 1,011 bytes of the 2,048 allocated. */
    lstrcpyA(version, "version=\"");
    for (int i = 0; i < 1000; ++i)
        version[9 + i] = '7';
    lstrcpyA(version + 1009, "\"");
    BSTR target = wide("xml"), data = wide(version);
    IXMLDOMProcessingInstruction *declaration = (IXMLDOMProcessingInstruction *)MARKER;
    CHECK_EQ(IXMLDOMDocument_createProcessingInstruction(document, target, data, &declaration), S_OK,
             "long-declaration");
    CHECK(name_is(declaration, "xml"), "long-declaration-name");
    release(declaration);
    declaration = (IXMLDOMProcessingInstruction *)MARKER;
    /* NULL target and data still create an instruction with S_OK. */
    CHECK_EQ(IXMLDOMDocument_createProcessingInstruction(document, NULL, NULL, &declaration), S_OK,
             "declaration-without-texts");
    release(declaration);
    SysFreeString(target);
    SysFreeString(data);
    VirtualFree(version, 0, MEM_RELEASE);

    /* Null outputs. */
    CHECK_EQ(IXMLDOMNode_get_nodeName(a, NULL), E_INVALIDARG, "name-no-output");
    /* Each getter given a NULL output answers E_INVALIDARG. */
    CHECK_EQ(IXMLDOMNode_get_text(a, NULL), E_INVALIDARG, "text-no-output");
    CHECK_EQ(IXMLDOMNode_get_childNodes(a, NULL), E_INVALIDARG, "children-no-output");
    CHECK_EQ(IXMLDOMNode_selectNodes(a, NULL, NULL), E_INVALIDARG, "select-no-output");
    CHECK_EQ(IXMLDOMDocument_get_documentElement(document, NULL), E_INVALIDARG, "document-element-no-output");

    /* Elements nest no deeper than 256 levels, built or loaded. */
    IXMLDOMNode *bottom = b;
    /* The AddRef balances the release of the first bottom inside the loop, since b is released
       again at the end. */
    IXMLDOMNode_AddRef(bottom);
    BSTR deep = wide("d");
    HRESULT answer = S_OK;
    /* b sits at depth 2. Each pass creates a d, appends it under bottom and makes it the new
       bottom, levels growing only on success: depths 3 to 256 are taken and the append at 257 must
       be refused, leaving 256. The cap of 300 ends the loop if no refusal comes. */
    int levels = 2;
    while (answer == S_OK && levels < 300) {
        IXMLDOMElement *next = NULL;
        IXMLDOMDocument_createElement(document, deep, &next);
        answer = IXMLDOMNode_appendChild(bottom, (IXMLDOMNode *)next, NULL);
        /* The previous bottom's reference goes every pass; after the refusal bottom is the
           unplaced d, released after the loop. */
        release(bottom);
        bottom = (IXMLDOMNode *)next;
        if (answer == S_OK)
            ++levels;
    }
    CHECK_EQ(levels, 256, "build-nesting-limit");
    CHECK_EQ(answer, E_INVALIDARG, "build-past-the-limit-refused");
    release(bottom);
    SysFreeString(deep);
    /* 100,000 levels, 700,001 bytes, far past the limit; load refuses them with S_FALSE. */
    char *text100k = nested(100000);
    VARIANT_BOOL loaded;
    CHECK_EQ(load(document, text100k, 0, &loaded), S_FALSE, "load-100000-levels");
    CHECK_EQ(loaded, VARIANT_FALSE, "load-100000-levels-flag");
    VirtualFree(text100k, 0, MEM_RELEASE);

    /* A stream of 70 MiB is refused from its size, before any read. */
    MemoryStream huge;
    stream_init(&huge, NULL, 0);
    /* claimedSize makes the empty stream report 70 MiB, 73,400,320 bytes: load must refuse after
       one seek for the size, read nothing and release the stream. */
    huge.claimedSize = (ULONGLONG)70 << 20;
    loaded = 0x1234;
    CHECK_EQ(IXMLDOMDocument_load(document, stream_variant(&huge), &loaded), S_FALSE, "load-70-mib");
    CHECK_EQ(loaded, VARIANT_FALSE, "load-70-mib-flag");
    CHECK_EQ(huge.reads, 0, "load-70-mib-nothing-read");
    CHECK_EQ(huge.seeks, 1, "load-70-mib-only-its-size-asked");
    CHECK_EQ(huge.references, 1, "load-70-mib-stream-released");

    /* b and a were held since the start; both go before the document. */
    release(b);
    release(a);
    IXMLDOMDocument_Release(document);
}

/* --- On a game thread of 64 KB ----------------------------------------------------------------- */

/* `unit` `times` over, in game memory. */
static char *repeated(const char *unit, int times)
{
    /* Copies unit times into one VirtualAlloc block with a terminator: "ab" 3 times gives "ababab"
       in 7 bytes. The caller frees it with VirtualFree. */
    DWORD length = text_length(unit);
    char *text = VirtualAlloc(NULL, length * times + 1, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    for (int i = 0; i < times; ++i)
        for (DWORD j = 0; j < length; ++j)
            text[i * length + j] = unit[j];
    text[length * times] = 0;
    return text;
}

/* Runs on a 64 KB stack: a load at the nesting limit must succeed, and deeper nesting the texts
   below disguise must be refused while the thread goes on to return. */
static DWORD WINAPI loads_on_a_small_thread(void *unused)
{
    (void)unused;
    IXMLDOMDocument *document = new_document();
    VARIANT_BOOL loaded = 0x1234;
    /* The deepest nesting allowed loads on a thread this small. */
    char *deepest = nested(256);
    /* 256 levels, the depth building reached in bad_input, must load here. */
    BSTR xml = wide(deepest);
    CHECK_EQ(IXMLDOMDocument_loadXML(document, xml, &loaded), S_OK, "small-thread-load-256-levels");
    CHECK_EQ(loaded, VARIANT_TRUE, "small-thread-load-256-levels-flag");
    SysFreeString(xml);
    VirtualFree(deepest, 0, MEM_RELEASE);

    /* A declaration's quoted value holds what looks like an end tag: each
       unit nests one level deeper, 6,000 levels in all, refused as a bad
       document. */
    char *hiding = repeated("<a><?xml version=\"x>.</z>\"?>", 6000);
    /* The same text goes through loadXML and then through load on a stream; both must refuse it,
       and the refusal leaves no document element. */
    xml = wide(hiding);
    loaded = 0x1234;
    CHECK_EQ(IXMLDOMDocument_loadXML(document, xml, &loaded), S_FALSE, "hidden-nesting-load-xml-refused");
    CHECK_EQ(loaded, VARIANT_FALSE, "hidden-nesting-load-xml-flag");
    /* MARKER preset; after the refusal documentElement answers S_FALSE with NULL. */
    IXMLDOMElement *root = (IXMLDOMElement *)MARKER;
    CHECK_EQ(IXMLDOMDocument_get_documentElement(document, &root), S_FALSE, "hidden-nesting-leaves-nothing");
    CHECK(root == NULL, "hidden-nesting-leaves-nothing-null");
    SysFreeString(xml);
    CHECK_EQ(load(document, hiding, 0, &loaded), S_FALSE, "hidden-nesting-load-refused");
    CHECK_EQ(loaded, VARIANT_FALSE, "hidden-nesting-load-flag");
    VirtualFree(hiding, 0, MEM_RELEASE);

    /* So does a character reference, which reads to its ";". */
    char *referring = repeated("<a>&#x</a>x1;", 6000);
    /* Each of the 6,000 units again only opens a, since its "</a>" is read as part of the
       reference. */
    CHECK_EQ(load(document, referring, 0, &loaded), S_FALSE, "hidden-by-reference-refused");
    VirtualFree(referring, 0, MEM_RELEASE);
    IXMLDOMDocument_Release(document);
    /* 0 is the exit code on_a_small_thread requires as proof the thread ran to its end. */
    return 0;
}

static void on_a_small_thread(void)
{
    /* STACK_SIZE_PARAM_IS_A_RESERVATION makes 64 KB the stack's reserved size, all the stack the
       thread can grow into. */
    HANDLE thread = CreateThread(NULL, 64 * 1024, loads_on_a_small_thread, NULL, STACK_SIZE_PARAM_IS_A_RESERVATION,
                                 NULL);
    CHECK(thread != NULL, "small-thread");
    if (!thread)
        return;
    /* exitCode starts at 1 so a failed GetExitCodeThread does not pass. */
    DWORD exitCode = 1;
    WaitForSingleObject(thread, INFINITE);
    GetExitCodeThread(thread, &exitCode);
    CHECK_EQ(exitCode, 0, "small-thread-ran-to-its-end");
    CloseHandle(thread);
}

/* --- Setters ------------------------------------------------------------------------------------ */

static int data_is(void *node, const char *expected)
{
    /* Text and comment nodes both derive from IXMLDOMCharacterData, so get_data through
       IXMLDOMText serves each; true only on S_OK and a match. */
    BSTR data = NULL;
    HRESULT answer = IXMLDOMText_get_data((IXMLDOMText *)node, &data);
    int same = answer == S_OK && bstr_is(data, expected);
    SysFreeString(data);
    return same;
}

/* Number of children, or -1 when get_childNodes fails. */
static long child_count(void *node)
{
    IXMLDOMNodeList *list = NULL;
    long count = -1;
    if (IXMLDOMNode_get_childNodes((IXMLDOMNode *)node, &list) == S_OK)
        IXMLDOMNodeList_get_length(list, &count);
    release(list);
    return count;
}

static void setters(void)
{
    /* Gathers r, e and its child f, t's text node "abc", the comment as r's last child, the
       declaration pi, r's map and the attribute node b. */
    IXMLDOMDocument *d = parsed("<?xml version=\"1.0\"?><r a=\"1\" b=\"2\" c=\"3\"><e>old<f/></e><t>abc</t><!--n--></r>");
    IXMLDOMElement *r = (IXMLDOMElement *)single(d, "r");
    IXMLDOMNode *e = single(d, "r/e");
    IXMLDOMNode *f = single(d, "r/e/f");
    IXMLDOMNode *t = NULL, *comment = NULL, *pi = NULL, *b = NULL;
    IXMLDOMNode *tElement = single(d, "r/t");
    IXMLDOMNode_get_firstChild(tElement, &t);
    IXMLDOMNode_get_lastChild((IXMLDOMNode *)r, &comment);
    IXMLDOMDocument_get_firstChild(d, &pi);
    IXMLDOMNamedNodeMap *map = NULL;
    IXMLDOMElement_get_attributes(r, &map);
    BSTR name = wide("b");
    IXMLDOMNamedNodeMap_getNamedItem(map, name, &b);
    SysFreeString(name);
    HRESULT code;

    /* removeAttribute: gone from the map; an attribute node the game holds
       is detached; a missing name answers S_FALSE. */
    name = wide("a");
    CHECK_EQ(IXMLDOMElement_removeAttribute(r, name), S_OK, "remove-attribute");
    IXMLDOMNode *gone = (IXMLDOMNode *)MARKER;
    CHECK_EQ(IXMLDOMNamedNodeMap_getNamedItem(map, name, &gone), S_FALSE, "remove-attribute-gone");
    CHECK(gone == NULL, "remove-attribute-gone-null");
    /* a is gone, so a second removal answers S_FALSE. */
    CHECK_EQ(IXMLDOMElement_removeAttribute(r, name), S_FALSE, "remove-missing-attribute");
    SysFreeString(name);
    name = wide("b");
    /* b is held by the program: after removal it answers E_FAIL, and of a, b and c only c is left
       in the map. */
    CHECK_EQ(IXMLDOMElement_removeAttribute(r, name), S_OK, "remove-held-attribute");
    SysFreeString(name);
    BSTR out = (BSTR)MARKER;
    CHECK_EQ(IXMLDOMNode_get_text(b, &out), E_FAIL, "removed-attribute-node-detached");
    long length = -1;
    IXMLDOMNamedNodeMap_get_length(map, &length);
    CHECK_EQ(length, 1, "remove-attribute-one-left");
    CHECK_EQ(IXMLDOMElement_removeAttribute(r, NULL), E_INVALIDARG, "remove-attribute-null");

    /* put_text: an element's children give way to one text; text,
       comments and attributes take it as their value. */
    BSTR text = wide("new text");
    /* e held "old" and f: put_text leaves one text child and detaches f, which then answers
       E_FAIL. */
    CHECK_EQ(IXMLDOMNode_put_text(e, text), S_OK, "element-put-text");
    CHECK(text_is(e, "new text", &code), "element-put-text-read");
    CHECK_EQ(child_count(e), 1, "element-put-text-one-child");
    out = (BSTR)MARKER;
    CHECK_EQ(IXMLDOMNode_get_nodeName(f, &out), E_FAIL, "element-put-text-old-child-detached");
    CHECK_EQ(IXMLDOMNode_put_text(comment, text), S_OK, "comment-put-text");
    CHECK(data_is(comment, "new text"), "comment-put-text-read");
    IXMLDOMNode *c = NULL;
    /* Item 0 is now c, the only attribute left. */
    IXMLDOMNamedNodeMap_get_item(map, 0, &c);
    CHECK_EQ(c ? IXMLDOMNode_put_text(c, text) : E_FAIL, S_OK, "attribute-put-text");
    CHECK(c && text_is(c, "new text", &code), "attribute-put-text-read");
    release(c);
    SysFreeString(text);
    /* A NULL text counts as empty and leaves e with no child, unlike createTextNode, which refuses
       NULL. */
    CHECK_EQ(IXMLDOMNode_put_text(e, NULL), S_OK, "element-put-null-text");
    CHECK_EQ(child_count(e), 0, "element-put-null-text-no-child");

    /* The character-data setters, counted in characters. */
    const struct {
        /* Applied in order to t's text node: put "hello", append " world", insert "," at 5 giving
           "hello, world", delete 7 from 0 giving "world", replace "orl" (3 from 1) by "OO" giving
           "wOOd", delete 100 from 2 stops at the end giving "wO". Inserting at 2, the length,
           appends "!"; offset 4 past the length of 3, offset -1 and count -1 are refused
           unchanged; appending NULL changes nothing. */
        const char *name;
        int call; /* 0 put, 1 append, 2 insert, 3 delete, 4 replace */
        long offset, count;
        const char *data;
        HRESULT answer;
        const char *after;
    } edits[] = {
        {"put-data", 0, 0, 0, "hello", S_OK, "hello"},
        {"append-data", 1, 0, 0, " world", S_OK, "hello world"},
        {"insert-data", 2, 5, 0, ",", S_OK, "hello, world"},
        {"delete-data", 3, 0, 7, NULL, S_OK, "world"},
        {"replace-data", 4, 1, 3, "OO", S_OK, "wOOd"},
        {"delete-past-the-end", 3, 2, 100, NULL, S_OK, "wO"},
        {"insert-at-the-end", 2, 2, 0, "!", S_OK, "wO!"},
        {"insert-past-the-end", 2, 4, 0, "x", E_INVALIDARG, "wO!"},
        {"delete-before-the-start", 3, -1, 1, NULL, E_INVALIDARG, "wO!"},
        {"replace-negative-count", 4, 0, -1, "x", E_INVALIDARG, "wO!"},
        {"append-null", 1, 0, 0, NULL, S_OK, "wO!"},
    };
    IXMLDOMText *data = (IXMLDOMText *)t;
    for (int i = 0; i < (int)(sizeof edits / sizeof edits[0]); ++i) {
        /* A NULL in the table passes a NULL BSTR. */
        BSTR argument = edits[i].data ? wide(edits[i].data) : NULL;
        HRESULT answer = E_FAIL;
        switch (edits[i].call) {
        case 0: answer = IXMLDOMText_put_data(data, argument); break;
        case 1: answer = IXMLDOMText_appendData(data, argument); break;
        case 2: answer = IXMLDOMText_insertData(data, edits[i].offset, argument); break;
        case 3: answer = IXMLDOMText_deleteData(data, edits[i].offset, edits[i].count); break;
        default: answer = IXMLDOMText_replaceData(data, edits[i].offset, edits[i].count, argument); break;
        }
        SysFreeString(argument);
        qintest_check(answer == edits[i].answer, edits[i].name, "answer", (DWORD)answer);
        qintest_check(data_is(t, edits[i].after), edits[i].name, edits[i].after, 0);
    }
    /* The edits went to the node inside the tree, so the element t reads "wO!". */
    CHECK(text_is(tElement, "wO!", &code), "data-setters-seen-in-the-element");

    /* nodeValue: a string for text; an element has none to set. */
    VARIANT value;
    VariantInit(&value);
    V_VT(&value) = VT_BSTR;
    V_BSTR(&value) = wide("valued");
    /* A string nodeValue sets a text node's data; an element takes none, and a number is refused,
       leaving "valued". */
    CHECK_EQ(IXMLDOMNode_put_nodeValue(t, value), S_OK, "text-put-node-value");
    CHECK(data_is(t, "valued"), "text-put-node-value-read");
    CHECK_EQ(IXMLDOMNode_put_nodeValue(e, value), E_NOTIMPL, "element-put-node-value");
    VariantClear(&value);
    V_VT(&value) = VT_I4;
    V_I4(&value) = 7;
    CHECK_EQ(IXMLDOMNode_put_nodeValue(t, value), E_NOTIMPL, "text-put-number-value");
    CHECK(data_is(t, "valued"), "text-put-number-value-unchanged");

    /* What is not done says so. */
    BSTR x = wide("x");
    /* value is still VT_I4 7 here; each call answers E_NOTIMPL, and putref_documentElement leaves
       r as the root. */
    CHECK_EQ(IXMLDOMNode_put_nodeTypedValue(t, value), E_NOTIMPL, "put-typed-value");
    CHECK_EQ(IXMLDOMNode_put_dataType(t, x), E_NOTIMPL, "put-data-type");
    CHECK_EQ(IXMLDOMNode_transformNodeToObject(e, e, value), E_NOTIMPL, "transform-to-object");
    CHECK_EQ(IXMLDOMProcessingInstruction_put_data((IXMLDOMProcessingInstruction *)pi, x), E_NOTIMPL,
             "instruction-put-data");
    CHECK_EQ(IXMLDOMNode_put_text(pi, x), E_NOTIMPL, "instruction-put-text");
    CHECK_EQ(IXMLDOMDocument_put_text(d, x), E_NOTIMPL, "document-put-text");
    CHECK_EQ(IXMLDOMDocument_putref_documentElement(d, r), E_NOTIMPL, "put-document-element");
    IXMLDOMNode *still = single(d, "r");
    CHECK((void *)still == (void *)r, "put-document-element-changed-nothing");
    release(still);
    SysFreeString(x);

    /* A detached node refuses. */
    x = wide("y");
    /* f was detached by e's put_text, so setting its text fails with E_FAIL. */
    CHECK_EQ(IXMLDOMNode_put_text(f, x), E_FAIL, "detached-put-text");
    SysFreeString(x);

    release(map);
    release(b);
    release(pi);
    release(comment);
    release(t);
    release(tElement);
    release(f);
    release(e);
    release(r);
    IXMLDOMDocument_Release(d);
}

/* --- What offers nothing ----------------------------------------------------------------------- */

/* Each call with its output preset: afterwards the neutral value and
   E_NOTIMPL, never the marker. */
#define STUB_POINTER(what, call)                                                        \
    do {                                                                                \
        void *out = MARKER;                                                             \
        HRESULT answer = (call);                                                        \
        qintest_check(answer == E_NOTIMPL && out == NULL, what, #call, (DWORD)answer); \
    } while (0)
/* Each macro declares its own out so the call text can write &out, and #call puts the call itself
   in the check's detail; the preset is cast to the output's type. */
#define STUB_NUMBER(what, type, call)                                                   \
    do {                                                                                \
        type out = (type)FILLED;                                                        \
        HRESULT answer = (call);                                                        \
        qintest_check(answer == E_NOTIMPL && out == 0, what, #call, (DWORD)answer);    \
    } while (0)
/* The VARIANT's type is preset and must come back VT_EMPTY. */
#define STUB_VARIANT(what, call)                                                          \
    do {                                                                                  \
        VARIANT out;                                                                      \
        V_VT(&out) = (VARTYPE)FILLED;                                                     \
        HRESULT answer = (call);                                                          \
        qintest_check(answer == E_NOTIMPL && V_VT(&out) == VT_EMPTY, what, #call, (DWORD)answer); \
    } while (0)

static void offers_nothing(void)
{
    /* Nodes of each kind the unoffered methods are called on: the declaration pi, element e (also
       as node n), its text t and comment, r's first attribute, map and child list. */
    IXMLDOMDocument *d = parsed("<?xml version=\"1.0\"?><r a=\"1\"><e>t<!--c--></e></r>");
    IXMLDOMElement *e = (IXMLDOMElement *)single(d, "r/e");
    IXMLDOMNode *r = single(d, "r");
    IXMLDOMNode *pi = NULL, *t = NULL, *comment = NULL, *attribute = NULL;
    IXMLDOMDocument_get_firstChild(d, &pi);
    IXMLDOMElement_get_firstChild(e, &t);
    IXMLDOMNode_get_nextSibling(t, &comment);
    IXMLDOMNamedNodeMap *map = NULL;
    IXMLDOMNode_get_attributes(r, &map);
    IXMLDOMNamedNodeMap_get_item(map, 0, &attribute);
    IXMLDOMNodeList *list = NULL;
    IXMLDOMNode_get_childNodes(r, &list);
    IXMLDOMNode *n = (IXMLDOMNode *)e;
    BSTR s = wide("x");
    /* none is a VT_EMPTY VARIANT for arguments that take one. */
    VARIANT none;
    VariantInit(&none);

    STUB_POINTER("doctype", IXMLDOMDocument_get_doctype(d, (IXMLDOMDocumentType **)&out));
    STUB_POINTER("implementation", IXMLDOMDocument_get_implementation(d, (IXMLDOMImplementation **)&out));
    STUB_POINTER("fragment", IXMLDOMDocument_createDocumentFragment(d, (IXMLDOMDocumentFragment **)&out));
    STUB_POINTER("comment", IXMLDOMDocument_createComment(d, s, (IXMLDOMComment **)&out));
    STUB_POINTER("cdata", IXMLDOMDocument_createCDATASection(d, s, (IXMLDOMCDATASection **)&out));
    STUB_POINTER("attribute", IXMLDOMDocument_createAttribute(d, s, (IXMLDOMAttribute **)&out));
    STUB_POINTER("entity-reference", IXMLDOMDocument_createEntityReference(d, s, (IXMLDOMEntityReference **)&out));
    STUB_POINTER("document-by-tag", IXMLDOMDocument_getElementsByTagName(d, s, (IXMLDOMNodeList **)&out));
    STUB_POINTER("create-node", IXMLDOMDocument_createNode(d, none, s, s, (IXMLDOMNode **)&out));
    STUB_POINTER("node-from-id", IXMLDOMDocument_nodeFromID(d, s, (IXMLDOMNode **)&out));
    STUB_POINTER("parse-error", IXMLDOMDocument_get_parseError(d, (IXMLDOMParseError **)&out));
    STUB_POINTER("url", IXMLDOMDocument_get_url(d, (BSTR *)&out));
    STUB_POINTER("document-text", IXMLDOMDocument_get_text(d, (BSTR *)&out));
    STUB_NUMBER("ready-state", long, IXMLDOMDocument_get_readyState(d, &out));
    STUB_NUMBER("async", VARIANT_BOOL, IXMLDOMDocument_get_async(d, &out));
    STUB_NUMBER("validate", VARIANT_BOOL, IXMLDOMDocument_get_validateOnParse(d, &out));
    STUB_NUMBER("resolve", VARIANT_BOOL, IXMLDOMDocument_get_resolveExternals(d, &out));
    STUB_NUMBER("white-space", VARIANT_BOOL, IXMLDOMDocument_get_preserveWhiteSpace(d, &out));

    /* Node methods are called on the element e through IXMLDOMNode. */
    STUB_VARIANT("node-value", IXMLDOMNode_get_nodeValue(n, &out));
    STUB_VARIANT("typed-value", IXMLDOMNode_get_nodeTypedValue(n, &out));
    STUB_VARIANT("data-type", IXMLDOMNode_get_dataType(n, &out));
    STUB_POINTER("insert-before", IXMLDOMNode_insertBefore(n, t, none, (IXMLDOMNode **)&out));
    STUB_POINTER("replace-child", IXMLDOMNode_replaceChild(n, t, t, (IXMLDOMNode **)&out));
    STUB_POINTER("remove-child", IXMLDOMNode_removeChild(n, t, (IXMLDOMNode **)&out));
    STUB_POINTER("owner-document", IXMLDOMNode_get_ownerDocument(n, (IXMLDOMDocument **)&out));
    STUB_POINTER("clone-node", IXMLDOMNode_cloneNode(n, VARIANT_TRUE, (IXMLDOMNode **)&out));
    STUB_POINTER("type-string", IXMLDOMNode_get_nodeTypeString(n, (BSTR *)&out));
    STUB_NUMBER("specified", VARIANT_BOOL, IXMLDOMNode_get_specified(n, &out));
    STUB_POINTER("definition", IXMLDOMNode_get_definition(n, (IXMLDOMNode **)&out));
    STUB_POINTER("xml", IXMLDOMNode_get_xml(n, (BSTR *)&out));
    STUB_POINTER("transform", IXMLDOMNode_transformNode(n, n, (BSTR *)&out));
    STUB_NUMBER("parsed", VARIANT_BOOL, IXMLDOMNode_get_parsed(n, &out));
    STUB_POINTER("namespace", IXMLDOMNode_get_namespaceURI(n, (BSTR *)&out));
    STUB_POINTER("prefix", IXMLDOMNode_get_prefix(n, (BSTR *)&out));
    STUB_POINTER("base-name", IXMLDOMNode_get_baseName(n, (BSTR *)&out));

    STUB_POINTER("attribute-node", IXMLDOMElement_getAttributeNode(e, s, (IXMLDOMAttribute **)&out));
    STUB_POINTER("set-attribute-node", IXMLDOMElement_setAttributeNode(e, NULL, (IXMLDOMAttribute **)&out));
    STUB_POINTER("remove-attribute-node", IXMLDOMElement_removeAttributeNode(e, NULL, (IXMLDOMAttribute **)&out));
    STUB_POINTER("element-by-tag", IXMLDOMElement_getElementsByTagName(e, s, (IXMLDOMNodeList **)&out));

    /* Character-data lengths, substring and split, and the instruction's target, data and text are
       not offered, though the setters above work. */
    STUB_NUMBER("text-length", long, IXMLDOMText_get_length((IXMLDOMText *)t, &out));
    STUB_POINTER("substring", IXMLDOMText_substringData((IXMLDOMText *)t, 0, 1, (BSTR *)&out));
    STUB_POINTER("split", IXMLDOMText_splitText((IXMLDOMText *)t, 0, (IXMLDOMText **)&out));
    STUB_NUMBER("comment-length", long, IXMLDOMComment_get_length((IXMLDOMComment *)comment, &out));
    STUB_POINTER("target", IXMLDOMProcessingInstruction_get_target((IXMLDOMProcessingInstruction *)pi, (BSTR *)&out));
    STUB_POINTER("instruction-data",
                 IXMLDOMProcessingInstruction_get_data((IXMLDOMProcessingInstruction *)pi, (BSTR *)&out));
    STUB_POINTER("instruction-text", IXMLDOMNode_get_text(pi, (BSTR *)&out));

    /* Map methods beyond lookup by name and index are not offered, nor either enumerator. */
    STUB_POINTER("set-named", IXMLDOMNamedNodeMap_setNamedItem(map, attribute, (IXMLDOMNode **)&out));
    STUB_POINTER("remove-named", IXMLDOMNamedNodeMap_removeNamedItem(map, s, (IXMLDOMNode **)&out));
    STUB_POINTER("qualified", IXMLDOMNamedNodeMap_getQualifiedItem(map, s, s, (IXMLDOMNode **)&out));
    STUB_POINTER("remove-qualified", IXMLDOMNamedNodeMap_removeQualifiedItem(map, s, s, (IXMLDOMNode **)&out));
    STUB_POINTER("map-next", IXMLDOMNamedNodeMap_nextNode(map, (IXMLDOMNode **)&out));
    STUB_POINTER("map-enum", IXMLDOMNamedNodeMap_get__newEnum(map, (IUnknown **)&out));
    STUB_POINTER("list-enum", IXMLDOMNodeList_get__newEnum(list, (IUnknown **)&out));

    /* The IDispatch methods are not offered; Invoke must leave its result VT_EMPTY. */
    STUB_NUMBER("type-info-count", UINT, IXMLDOMNode_GetTypeInfoCount(n, &out));
    STUB_POINTER("type-info", IXMLDOMNode_GetTypeInfo(n, 0, 0, (ITypeInfo **)&out));
    STUB_VARIANT("invoke", IXMLDOMNode_Invoke(n, 1, &GUID_NULL, 0, DISPATCH_METHOD, NULL, &out, NULL, NULL));
    /* Both ids are preset; GetIDsOfNames must mark each name DISPID_UNKNOWN while answering
       E_NOTIMPL. */
    DISPID ids[2] = {FILLED, FILLED};
    LPOLESTR names[2] = {(LPOLESTR)L"a", (LPOLESTR)L"b"};
    CHECK_EQ(IXMLDOMNode_GetIDsOfNames(n, &GUID_NULL, names, 2, 0, ids), E_NOTIMPL, "ids-of-names");
    CHECK(ids[0] == DISPID_UNKNOWN && ids[1] == DISPID_UNKNOWN, "ids-of-names-unknown");

    /* Loading is never asynchronous: asking for that is no change. */
    CHECK_EQ(IXMLDOMDocument_put_async(d, VARIANT_FALSE), S_OK, "put-async");

    SysFreeString(s);
    release(list);
    release(map);
    release(attribute);
    release(comment);
    release(t);
    release(pi);
    release(r);
    release(e);
    IXMLDOMDocument_Release(d);
}

/* COM is initialized on this thread before any section runs; each section creates and releases its
   own documents. */
void entry(void)
{
    CoInitialize(NULL);
    tree_walk();
    lists_and_maps();
    loading();
    held_past_the_tree();
    bad_input();
    on_a_small_thread();
    setters();
    offers_nothing();
    /* Checked after every section, so any address noted anywhere in the run counts. */
    CHECK_EQ(gHighPointers, 0, "everything-below-2gb");
    qintest_finish();
}
