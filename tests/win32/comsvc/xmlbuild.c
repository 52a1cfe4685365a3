/* A document built from nothing with the create methods, setAttribute and
   appendChild (nodes moved from one parent to another, and from a subtree
   the program made into the document), saved through the program's stream
   into xmlbuild.xml for xml_build_check.py (xmllint and python's
   xml.etree). Here: the save is written in pieces of 10,000 bytes, reads
   back, and refuses what it cannot write. */
#include "comsvc.h"

#include <initguid.h>
#include <msxml.h>

/* Answer expected from save in save_in_pieces when the stream refuses a write. */
#define ACCESS_DENIED ((HRESULT)0x80070005)

/* Resolves the class from its ProgID and creates the document in-process; document starts NULL, so
   a failed lookup or creation gives NULL, which catalog checks for. */
static IXMLDOMDocument *new_document(void)
{
    CLSID clsid;
    IXMLDOMDocument *document = NULL;
    if (CLSIDFromProgID(L"Microsoft.XMLDOM", &clsid) == S_OK)
        CoCreateInstance(&clsid, NULL, CLSCTX_INPROC_SERVER, &IID_IXMLDOMDocument, (void **)&document);
    return document;
}

/* Converts the ASCII name with wide and creates the element, reporting a failed create under that
   name; made starts NULL, so a create that writes nothing yields NULL. The caller owns the
   returned reference and must release it. */
static IXMLDOMElement *element(IXMLDOMDocument *document, const char *name)
{
    BSTR text = wide(name);
    IXMLDOMElement *made = NULL;
    qintest_check_eq(IXMLDOMDocument_createElement(document, text, &made), S_OK, "create-element", name);
    SysFreeString(text);
    return made;
}

/* The value travels as a VT_BSTR VARIANT; VariantClear frees the string wide made once
   setAttribute has returned, and key is freed on its own. */
static void attribute(IXMLDOMElement *element, const char *name, const char *value)
{
    BSTR key = wide(name);
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = wide(value);
    qintest_check_eq(IXMLDOMElement_setAttribute(element, key, v), S_OK, "set-attribute", name);
    VariantClear(&v);
    SysFreeString(key);
}

/* Appends `child` to `parent` and lets go of the program's reference. */
static void append(void *parent, void *child, const char *name)
{
    /* parent and child arrive as void * so a document and an element both serve as parent; each is
       called through IXMLDOMNode, whose methods IXMLDOMDocument and IXMLDOMElement inherit. */
    IXMLDOMNode *out = NULL;
    HRESULT answer = IXMLDOMNode_appendChild((IXMLDOMNode *)parent, (IXMLDOMNode *)child, &out);
    /* appendChild must answer S_OK and hand back the very child it placed; anything else is
       reported with its answer code under the given name. */
    qintest_check(answer == S_OK && out == child, "append", name, answer);
    /* Only the reference appendChild handed back is released here; the caller's own reference to
       child stays, and text and catalog release it themselves. */
    if (out)
        IXMLDOMNode_Release(out);
}

/* Creates a text node holding value, appends it under parent and drops the creation reference;
   value also names the checks, and a failed create skips the append. */
static void text(IXMLDOMDocument *document, IXMLDOMElement *parent, const char *value)
{
    BSTR data = wide(value);
    IXMLDOMText *node = NULL;
    qintest_check_eq(IXMLDOMDocument_createTextNode(document, data, &node), S_OK, "create-text", value);
    SysFreeString(data);
    if (node) {
        append(parent, node, value);
        IXMLDOMText_Release(node);
    }
}

/* Builds the catalog tree and returns the document with one reference the caller owns, or NULL
   when no document could be made; every node reference taken here is released before returning. */
static IXMLDOMDocument *catalog(void)
{
    IXMLDOMDocument *document = new_document();
    CHECK(document != NULL, "document");
    if (!document)
        return NULL;
    /* The xml declaration is a processing instruction with target xml and the version as its data;
       appended before the root, it comes first among the document's children. */
    BSTR target = wide("xml"), data = wide("version=\"1.0\"");
    IXMLDOMProcessingInstruction *declaration = NULL;
    CHECK_EQ(IXMLDOMDocument_createProcessingInstruction(document, target, data, &declaration), S_OK,
             "create-declaration");
    SysFreeString(target);
    SysFreeString(data);
    append(document, declaration, "declaration");
    IXMLDOMProcessingInstruction_Release(declaration);

    IXMLDOMElement *root = element(document, "catalog");
    append(document, root, "catalog");
    /* version is set twice: setAttribute on a name that already exists must also answer S_OK,
       putting 3 in place of 2. */
    attribute(root, "version", "2");
    /* The doubled space is part of the value; attribute values are read back as written
       (attribute-text-unchanged in xmldom.c). */
    attribute(root, "owner", "grylhold  tests");
    attribute(root, "version", "3");
    IXMLDOMElement *books[3];
    /* Each book is built whole before it joins the root. For i = 1 the id is "b1" and the title
       text "  Title \t number   1 ", within the 8- and 48-byte buffers. books[] keeps each book's
       reference because books[2] gets more text and books[1] moves below. */
    for (int i = 0; i < 3; ++i) {
        char id[8], title[48];
        wsprintfA(id, "b%d", i);
        wsprintfA(title, "  Title \t number   %d ", i);
        books[i] = element(document, "book");
        attribute(books[i], "zeta", "last");
        attribute(books[i], "id", id);
        IXMLDOMElement *heading = element(document, "title");
        text(document, heading, title);
        append(books[i], heading, "title");
        IXMLDOMElement_Release(heading);
        append(root, books[i], "book");
    }
    /* Markup characters in a text node; the reload in save_catalog succeeds only if the save wrote
       them as well-formed XML. */
    text(document, books[2], "a < b & c");

    /* book b1 moves from the catalog to the shelf. */
    IXMLDOMElement *shelf = element(document, "shelf");
    /* shelf joins the root after the three books; appending books[1], already under the root,
       moves it, leaving b0 and b2 under catalog and b1 under shelf. */
    append(root, shelf, "shelf");
    append(shelf, books[1], "move-book");

    /* A node of a subtree the program made moves into the document; the
       subtree's root then goes with its last reference. */
    IXMLDOMElement *loose = element(document, "loose");
    IXMLDOMElement *note = element(document, "note");
    append(loose, note, "note-in-loose");
    text(document, note, "kept");
    append(shelf, note, "move-note");
    /* The program held loose's only reference, so its count must reach 0; note survives because it
       was moved out first, unlike the child of a released parent in xmldom.c, which answers
       E_FAIL. */
    CHECK_EQ(IXMLDOMElement_Release(loose), 0, "loose-released");
    BSTR name = NULL;
    CHECK_EQ(IXMLDOMElement_get_nodeName(note, &name), S_OK, "moved-note-alive");
    CHECK(bstr_is(name, "note"), "moved-note-name");
    SysFreeString(name);

    IXMLDOMElement_Release(note);
    IXMLDOMElement_Release(shelf);
    for (int i = 0; i < 3; ++i)
        IXMLDOMElement_Release(books[i]);
    IXMLDOMElement_Release(root);
    return document;
}

/* Saves the catalog into a MemoryStream, writes the bytes to xmlbuild.xml, then loads them into a
   second document and looks for the moved book there. */
static void save_catalog(void)
{
    IXMLDOMDocument *document = catalog();
    if (!document)
        return;
    MemoryStream stream;
    stream_init(&stream, NULL, 0);
    CHECK_EQ(IXMLDOMDocument_save(document, stream_variant(&stream)), S_OK, "save");
    /* references back at 1 means save released every reference it took on the stream. */
    CHECK_EQ(stream.references, 1, "save-releases-the-stream");
    CHECK(stream.size > 100, "save-wrote");
    CHECK(qintest_write_file("xmlbuild.xml", stream.data, stream.size), "saved-file");

    /* What was saved reads back. */
    IXMLDOMDocument *again = new_document();
    /* The same stream is reread; position would otherwise sit at the end of the saved bytes. */
    stream.position = 0;
    VARIANT_BOOL loaded = VARIANT_FALSE;
    CHECK_EQ(IXMLDOMDocument_load(again, stream_variant(&stream), &loaded), S_OK, "reload");
    CHECK_EQ(loaded, VARIANT_TRUE, "reload-flag");
    /* No buffer handed to the stream during the save or the reload may lie at 2 GB or above. */
    CHECK_EQ(stream.highBuffers, 0, "save-and-reload-buffers-below-2gb");
    /* The path matches only if books[1] moved under shelf. Its title "  Title \t number   1 " must
       come back from get_text trimmed, each run of spaces and tabs made one space: "Title number
       1". */
    BSTR query = wide("catalog/shelf/book/title");
    IXMLDOMNode *title = NULL;
    CHECK_EQ(IXMLDOMDocument_selectSingleNode(again, query, &title), S_OK, "reload-query");
    BSTR value = NULL;
    /* With no match title and value stay NULL, and the comparison fails the check. */
    if (title) {
        IXMLDOMNode_get_text(title, &value);
        IXMLDOMNode_Release(title);
    }
    CHECK(bstr_is(value, "Title number 1"), "reload-moved-book");
    SysFreeString(value);
    SysFreeString(query);
    IXMLDOMDocument_Release(again);
    IXMLDOMDocument_Release(document);
    stream_free(&stream);
}

/* A document whose printed text runs past 30,000 bytes. */
static IXMLDOMDocument *large(void)
{
    IXMLDOMDocument *document = new_document();
    IXMLDOMElement *root = element(document, "entries");
    append(document, root, "entries");
    /* 1500 entries of "<entry>a value long enough to fill</entry>", 42 bytes each, come to about
       63,000 bytes. */
    for (int i = 0; i < 1500; ++i) {
        IXMLDOMElement *entry = element(document, "entry");
        text(document, entry, "a value long enough to fill");
        append(root, entry, "entry");
        IXMLDOMElement_Release(entry);
    }
    IXMLDOMElement_Release(root);
    return document;
}

/* Checks how save hands bytes to a stream: in 10,000-byte writes, stopping at a refused write,
   refusing a path, and writing nothing for an empty document. */
static void save_in_pieces(void)
{
    IXMLDOMDocument *document = large();
    MemoryStream stream;
    stream_init(&stream, NULL, 0);
    CHECK_EQ(IXMLDOMDocument_save(document, stream_variant(&stream)), S_OK, "save-large");
    CHECK(stream.size > 30000, "save-large-size");
    /* Ceiling division: a 63,050-byte save gives (63,050 + 9,999) / 10,000 = 7 writes. */
    DWORD pieces = (stream.size + 9999) / 10000;
    CHECK_EQ(stream.writes, pieces, "save-large-pieces");
    int sizes = 1;
    /* Every write but the last must be 10,000 bytes and the last the remainder: 63,050 ends with
       3,050, 60,000 with a full 10,000. Only the first 16 recorded sizes are compared. */
    for (DWORD i = 0; i < stream.writes && i < 16; ++i)
        sizes &= stream.writeSizes[i] == (i + 1 < pieces ? 10000 : stream.size - 10000 * (pieces - 1));
    CHECK(sizes, "save-large-piece-sizes");
    stream_free(&stream);

    /* A stream that stops taking bytes. */
    stream_init(&stream, NULL, 0);
    /* With failWriteAfter at 1, exactly two writes are expected: save stops at the refused one,
       hands back ACCESS_DENIED and still releases the stream. */
    stream.failWriteAfter = 1;
    CHECK_EQ(IXMLDOMDocument_save(document, stream_variant(&stream)), ACCESS_DENIED, "save-write-refused");
    CHECK_EQ(stream.writes, 2, "save-stops-at-the-refusal");
    CHECK_EQ(stream.references, 1, "save-refused-releases-the-stream");
    stream_free(&stream);

    /* Not a stream. */
    VARIANT path;
    VariantInit(&path);
    V_VT(&path) = VT_BSTR;
    V_BSTR(&path) = wide("C:\\saved.xml");
    /* A path string is refused with E_INVALIDARG; save takes only a stream. */
    CHECK_EQ(IXMLDOMDocument_save(document, path), E_INVALIDARG, "save-to-a-path");
    VariantClear(&path);
    IXMLDOMDocument_Release(document);

    /* A document that holds nothing writes nothing. */
    IXMLDOMDocument *empty = new_document();
    stream_init(&stream, NULL, 0);
    CHECK_EQ(IXMLDOMDocument_save(empty, stream_variant(&stream)), S_OK, "save-empty");
    /* A document without even a declaration saves with S_OK and no write at all. */
    CHECK_EQ(stream.writes, 0, "save-empty-writes-nothing");
    IXMLDOMDocument_Release(empty);
    stream_free(&stream);
}

void entry(void)
{
    /* COM is initialized on this thread before anything is created; save_catalog runs first, then
       save_in_pieces, and qintest_finish ends the run. */
    CoInitialize(NULL);
    save_catalog();
    save_in_pieces();
    qintest_finish();
}
