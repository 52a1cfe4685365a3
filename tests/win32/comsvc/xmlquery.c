/* The XML DOM against independent oracles: each fixture packed beside the
   program (cases.txt names them and their path queries) is loaded through
   a stream of the program's own, every query is run, and every result's
   name, attributes and text go to xmlquery.txt, which xml_oracle.py checks
   against xmllint and python's minidom. Here: every load succeeds,
   selectSingleNode gives the first node of selectNodes, and everything the
   DOM hands out lies below 2 GB. */
#include "comsvc.h"

#include <initguid.h>
#include <msxml.h>

/* Every BSTR the DOM returns passes through note_pointer before being narrowed into an 8192-byte
   stack buffer and written. */
static void write_bstr(BSTR text)
{
    char buffer[8192];
    note_pointer(text);
    results_write(narrow(text, buffer, sizeof buffer));
}

/* Sixteen bytes hold any long, since the longest, -2147483648, is eleven characters plus the
   terminator. */
static void write_number(long value)
{
    char buffer[16];
    wsprintfA(buffer, "%ld", value);
    results_write(buffer);
}

/* "N\t<name>\t<attribute count>[\t<name>\t<value>]...\t<S_OK or S_FALSE>\t<text>" */
static void write_node(IXMLDOMNode *node)
{
    /* If get_nodeName fails, name stays NULL and write_bstr is handed NULL. */
    BSTR name = NULL;
    IXMLDOMNode_get_nodeName(node, &name);
    results_write("N\t");
    write_bstr(name);
    SysFreeString(name);

    IXMLDOMNamedNodeMap *map = NULL;
    long count = 0;
    /* A node with no attribute map leaves count at 0, so the line carries "0" and no pairs, and
       map is released only when obtained. */
    if (IXMLDOMNode_get_attributes(node, &map) == S_OK && map) {
        note_pointer(map);
        IXMLDOMNamedNodeMap_get_length(map, &count);
    }
    results_write("\t");
    write_number(count);
    for (long i = 0; i < count; ++i) {
        IXMLDOMNode *attribute = NULL;
        /* A failed get_item leaves attribute null, but the pair is still written from two null
           BSTRs, so the line keeps two fields per counted attribute. */
        IXMLDOMNamedNodeMap_get_item(map, i, &attribute);
        note_pointer(attribute);
        BSTR attributeName = NULL, value = NULL;
        if (attribute) {
            IXMLDOMNode_get_nodeName(attribute, &attributeName);
            IXMLDOMNode_get_text(attribute, &value);
            IXMLDOMNode_Release(attribute);
        }
        results_write("\t");
        write_bstr(attributeName);
        results_write("\t");
        write_bstr(value);
        SysFreeString(attributeName);
        SysFreeString(value);
    }
    if (map)
        IXMLDOMNamedNodeMap_Release(map);

    BSTR text = NULL;
    /* The return code is written beside the text, with S_OK, S_FALSE and every other code kept
       apart. */
    HRESULT answer = IXMLDOMNode_get_text(node, &text);
    results_write(answer == S_OK ? "\tS_OK\t" : answer == S_FALSE ? "\tS_FALSE\t" : "\tfailed\t");
    write_bstr(text);
    SysFreeString(text);
    results_write("\n");
}

static void run_query(IXMLDOMDocument *document, const char *query)
{
    BSTR text = wide(query);
    IXMLDOMNodeList *list = NULL;
    /* A failing selectNodes is recorded but not fatal; list may stay null, so length stays -1, is
       written as the count and skips the loop. */
    HRESULT answer = IXMLDOMDocument_selectNodes(document, text, &list);
    qintest_check_eq(answer, S_OK, "select-nodes", query);
    long length = -1;
    if (list) {
        note_pointer(list);
        IXMLDOMNodeList_get_length(list, &length);
    }
    results_write("Q\t");
    results_write(query);
    results_write("\t");
    write_number(length);
    results_write("\n");
    IXMLDOMNode *first = NULL;
    /* Item 0 is kept, not released, so it can be compared with selectSingleNode's result; with
       length 3, three N lines are written and items 1 and 2 are released here. */
    for (long i = 0; i < length; ++i) {
        IXMLDOMNode *node = NULL;
        IXMLDOMNodeList_get_item(list, i, &node);
        note_pointer(node);
        if (!node) {
            qintest_check(0, "list-item", query, (DWORD)i);
            continue;
        }
        write_node(node);
        if (i == 0)
            first = node;
        else
            IXMLDOMNode_Release(node);
    }
    /* MARKER survives only if selectSingleNode never writes its out pointer, which fails either
       check, and it is then not released. */
    IXMLDOMNode *single = (IXMLDOMNode *)MARKER;
    answer = IXMLDOMDocument_selectSingleNode(document, text, &single);
    if (first) {
        /* The comparison is of interface pointers, so the DOM must hand back the same pointer for
           the same node. */
        qintest_check(answer == S_OK && single == first, "single-node-is-the-first", query, answer);
        IXMLDOMNode_Release(first);
    } else {
        /* With no items, including the failed selectNodes case of -1, selectSingleNode must return
           S_FALSE and clear its out pointer. */
        qintest_check(answer == S_FALSE && single == NULL, "single-node-none", query, answer);
    }
    if (single && single != MARKER)
        IXMLDOMNode_Release(single);
    if (list)
        IXMLDOMNodeList_Release(list);
    SysFreeString(text);
}

/* The next line of `text` (cut at its end), or null at the end. */
static char *next_line(char **text)
{
    /* The buffer is consumed in place: the newline becomes a terminator and the cursor moves past
       it. A last line without a newline leaves the cursor on the final zero, so the next call
       returns null. A carriage return before the newline stays in the line. */
    char *line = *text;
    if (!*line)
        return NULL;
    char *end = line;
    while (*end && *end != '\n')
        ++end;
    if (*end)
        *end++ = 0;
    *text = end;
    return line;
}

void entry(void)
{
    CoInitialize(NULL);
    CLSID clsid;
    CHECK_EQ(CLSIDFromProgID(L"Microsoft.XMLDOM", &clsid), S_OK, "progid");
    CHECK(results_open("xmlquery.txt"), "results-file");
    char *cases = read_beside("xml\\cases.txt", NULL);
    CHECK(cases != NULL, "cases-file");
    IXMLDOMDocument *document = NULL;
    MemoryStream stream;
    stream_init(&stream, NULL, 0);
    DWORD files = 0, queries = 0;
    char *cursor = cases;
    /* Lines read "F" or "Q", one separator, then a fixture name or query, hence line + 2; Q lines
       are skipped while no document exists, as are lines with any other tag. */
    for (char *line; cases && (line = next_line(&cursor));) {
        if (line[0] == 'F') {
            if (document)
                IXMLDOMDocument_Release(document);
            document = NULL;
            /* Each fixture gets a fresh document, the previous one released first. */
            CoCreateInstance(&clsid, NULL, CLSCTX_INPROC_SERVER, &IID_IXMLDOMDocument, (void **)&document);
            qintest_check(document != NULL, "document", line + 2, 0);
            note_pointer(document);
            DWORD size = 0;
            char path[MAX_PATH] = "xml\\";
            lstrcatA(path, line + 2);
            char *text = read_beside(path, &size);
            qintest_check(text != NULL, "fixture", line + 2, 0);
            stream_free(&stream);
            stream_init(&stream, text, size);
            if (text)
                VirtualFree(text, 0, MEM_RELEASE);
            /* loaded starts at 1, not VARIANT_TRUE (-1), so the check passes only if load writes
               it. */
            VARIANT_BOOL loaded = 1;
            HRESULT answer = document ? IXMLDOMDocument_load(document, stream_variant(&stream), &loaded) : E_FAIL;
            qintest_check(answer == S_OK && loaded == VARIANT_TRUE, "load", line + 2, answer);
            /* Once load returns, the stream's count must be back to 1, so the DOM kept no
               reference to it. */
            qintest_check_eq(stream.references, 1, "load-releases-the-stream", line + 2);
            results_write("F\t");
            results_write(line + 2);
            results_write("\n");
            ++files;
        } else if (line[0] == 'Q' && document) {
            run_query(document, line + 2);
            ++queries;
        }
    }
    /* The final Release must return 0, so no reference to the document is left over from the
       queries. */
    if (document)
        CHECK_EQ(IXMLDOMDocument_Release(document), 0, "document-released");
    stream_free(&stream);
    results_close();
    /* At least 4 fixtures and 40 queries must have run, so a truncated cases.txt cannot pass
       unnoticed. */
    CHECK(files >= 4 && queries >= 40, "cases-read");
    CHECK_EQ(gHighPointers, 0, "everything-below-2gb");
    qintest_finish();
}
