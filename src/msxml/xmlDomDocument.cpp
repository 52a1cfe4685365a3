/*
 * Implements the document object, which owns at most one TinyXML tree in mDocument. load and
 * loadXML fill that tree by parsing text through Adopt, appendChild creates it on demand, and save
 * prints it to a temporary file and copies that file to the game's stream in chunks. Each create
 * method builds a parentless TinyXML node and hands its object to the caller through HandOut.
 * ClearDocument releases the references kept through RegisterNodeForDeletion, unbinds the document
 * with Forget and deletes the tree. load, loadXML and the destructor call it before they replace
 * or drop the tree.
 */
#include "msxml/xmlDomDocument.h"

#include "common/guids.h"
#include "host/files.h"
#include "oleaut32/bstr.h"

#include <memory>

namespace {

// The stream is written in pieces of at most this many bytes.
constexpr std::size_t kSaveChunk = 10000;

// The buffers the game's stream reads into and writes from are game
// memory, below 2 GB.
using StreamBuffer = ComBuffer<char>;

// A new parentless node's object to the caller, with its first reference.
template <class Interface>
HRESULT HandOut(TiXmlNode* node, Interface** out)
{
    *out = static_cast<Interface*>(Xml_TakeObject(node));
    // If no object could be made, nothing else owns the node, so it is deleted here; the caller
    // gets the null pointer and E_OUTOFMEMORY.
    if (!*out) {
        delete node;
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

} // namespace

IUnknownQIN* Msxml_NewDocument()
{
    return new XMLDOMDocument;
}

XMLDOMDocumentImp::~XMLDOMDocumentImp()
{
    // The destructor runs the same teardown as a reload, so the kept node references are dropped
    // together with the tree.
    ClearDocument();
}

HRESULT XMLDOMDocumentImp::QueryInterface(const IID* riid, void** object)
{
    if (AnswerAmong(riid, object, {&IID_IXMLDOMDocument}))
        return S_OK;
    // IRunnableObject is answered with E_NOINTERFACE before the base class sees the request, so
    // whatever the base would do for it never applies.
    if (object && riid && *riid == IID_IRunnableObject) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    return XMLDOMNodeImp::QueryInterface(riid, object);
}

void XMLDOMDocumentImp::ClearDocument()
{
    // The list is swapped out before anything is released, so a Release that reenters the document
    // and touches mNodesForDeletion cannot disturb this loop.
    std::vector<IXMLDOMNodeQIN*> kept;
    kept.swap(mNodesForDeletion);
    for (IXMLDOMNodeQIN* node : kept)
        node->Release();
    // mDocument is nulled and Forget called before the tree is deleted, so the document's own
    // binding is gone by the time the tree is freed.
    if (TiXmlDocument* document = mDocument) {
        mDocument = nullptr;
        Forget();
        XmlTree_DetachAndDelete(document);
    }
}

bool XMLDOMDocumentImp::Adopt(const char* text, const char* method)
{
    // The outcome starts as Malformed, so only a parser report of TooDeep gets its own warning;
    // every other failure returns false silently.
    XmlParse outcome = XmlParse::Malformed;
    TiXmlDocument* document = XmlTree_Parse(text, &outcome);
    if (!document) {
        if (outcome == XmlParse::TooDeep)
            Qin_Log(QIN_LOG_WARNING, "%s: elements nest deeper than %d levels; not loaded", method,
                    kXmlDeepestNesting);
        return false;
    }
    // Adopt assumes mDocument is already empty; load and loadXML call ClearDocument first, and
    // Bind ties this object to the new tree.
    mDocument = document;
    Bind(document);
    return true;
}

HRESULT XMLDOMDocumentImp::appendChild(IXMLDOMNodeQIN* newChild, IXMLDOMNodeQIN** outNewChild)
{
    // A document built from nothing gets its tree with its first child; a
    // refused child leaves it without one.
    bool made = !mDocument;
    if (made) {
        mDocument = new TiXmlDocument;
        Bind(mDocument);
    }
    HRESULT result = XMLDOMNodeImp::appendChild(newChild, outNewChild);
    // Only a tree made by this call is undone, and any result other than S_OK counts as a refusal,
    // S_FALSE included. Forget runs before delete so the binding never points at freed memory.
    if (made && result != S_OK) {
        Forget();
        delete mDocument;
        mDocument = nullptr;
    }
    return result;
}

HRESULT XMLDOMDocumentImp::get_documentElement(IXMLDOMElementQIN** element)
{
    if (!element)
        return E_INVALIDARG;
    // With no tree, no root element, or no object made for the root, the out pointer is null and
    // the result is S_FALSE rather than an error code.
    TiXmlElement* root = mDocument ? mDocument->RootElement() : nullptr;
    *element = root ? static_cast<IXMLDOMElementQIN*>(Xml_TakeObject(root)) : nullptr;
    return *element ? S_OK : S_FALSE;
}

HRESULT XMLDOMDocumentImp::createElement(BSTR tagName, IXMLDOMElementQIN** element)
{
    if (!element)
        return E_INVALIDARG;
    *element = nullptr;
    std::string name;
    // A name that Xml_Narrow cannot convert, or one that converts to empty, is rejected before any
    // node is built.
    if (!Xml_Narrow(tagName, &name) || name.empty()) {
        Qin_Log(QIN_LOG_WARNING, "IXMLDOMDocument::createElement() without a tag name");
        return E_INVALIDARG;
    }
    return HandOut(new TiXmlElement(name), element);
}

HRESULT XMLDOMDocumentImp::createTextNode(BSTR data, IXMLDOMTextQIN** text)
{
    if (!text)
        return E_INVALIDARG;
    *text = nullptr;
    std::string value;
    // Unlike createElement, empty text is accepted; only a failed conversion is refused.
    if (!Xml_Narrow(data, &value)) {
        Qin_Log(QIN_LOG_WARNING, "IXMLDOMDocument::createTextNode() without a text");
        return E_INVALIDARG;
    }
    return HandOut(new TiXmlText(value), text);
}

HRESULT XMLDOMDocumentImp::createProcessingInstruction(BSTR target, BSTR data,
                                                       IXMLDOMProcessingInstructionQIN** instruction)
{
    if (!instruction)
        return E_INVALIDARG;
    *instruction = nullptr;
    std::string targetText;
    // The target is only checked and logged; any target, even a missing one, still yields a
    // declaration.
    bool hasTarget = Xml_Narrow(target, &targetText);
    if (!hasTarget || targetText != "xml")
        Qin_Log(QIN_LOG_WARNING,
                "Unexpected text in processing instruction's target argument ( '%s' ). Make sure it's ok.",
                hasTarget ? targetText.c_str() : "(null)");
    // The data names the version: version="1.0" gives 1.0.
    std::string version;
    if (Xml_Narrow(data, &version)) {
        // given keeps the untrimmed text for the log messages after version has been cut down.
        const std::string given = version;
        static constexpr char kStart[] = "version=\"";
        // sizeof kStart - 1 is the prefix length without the terminator, 9 characters. The prefix
        // and the quote are handled independently: data 1.0 logs both warnings and stays 1.0,
        // while data version="1.0 loses its prefix and logs once.
        if (version.compare(0, sizeof kStart - 1, kStart) == 0)
            version.erase(0, sizeof kStart - 1);
        else
            Qin_Log(QIN_LOG_WARNING,
                    "Unexpected text start in processing instruction's data argument ( text = '%s' ). Make sure "
                    "it's ok.",
                    given.c_str());
        if (!version.empty() && version.back() == '"')
            version.pop_back();
        else
            Qin_Log(QIN_LOG_WARNING,
                    "Unexpected text end in processing instruction's data argument ( text = '%s' ). Make sure "
                    "it's ok.",
                    given.c_str());
    } else {
        Qin_Log(QIN_LOG_WARNING, "Unexpected empty text in processing instruction's data argument. Make sure it's ok.");
    }
    // Encoding and standalone are always empty; only the version comes from the data, and it is
    // empty when the data could not be converted.
    return HandOut(new TiXmlDeclaration(version, "", ""), instruction);
}

void* XMLDOMDocumentImp::StreamOf(const VARIANT& variant, const char* method)
{
    if (variant.vt != VT_UNKNOWN) {
        Qin_Log(QIN_LOG_ERROR, "Unhandled variant type in XMLDOMDocumentImp::%s(). Add code to handle it.", method);
        return nullptr;
    }
    if (!variant.punkVal) {
        Qin_Log(QIN_LOG_ERROR, "NULL COM object in variant in XMLDOMDocumentImp::%s()!", method);
        return nullptr;
    }
    void* stream = nullptr;
    // A negative HRESULT and a null pointer both count as failure. On success the reference
    // belongs to the caller, which load and save release with Com_Release.
    if (Com_QueryInterface(variant.punkVal, &IID_IStream, &stream) < 0 || !stream) {
        Qin_Log(QIN_LOG_ERROR, "Unhandled COM object in variant in XMLDOMDocumentImp::%s(). Add code to handle it.",
                method);
        return nullptr;
    }
    return stream;
}

HRESULT XMLDOMDocumentImp::load(VARIANT source, VARIANT_BOOL* succeeded)
{
    if (!succeeded)
        return E_INVALIDARG;
    *succeeded = VARIANT_FALSE;
    // The earlier tree is cleared even if the stream then proves unusable, so a failed load leaves
    // the document empty.
    if (mDocument) {
        Qin_Log(QIN_LOG_WARNING, "XMLDOMDocumentImp trying to load a new document when old one exists! Old document "
                                 "will be dleeted, all its children too. Make sure it works.");
        ClearDocument();
    }
    void* stream = StreamOf(source, "load");
    if (!stream)
        return S_FALSE;
    bool loaded = false;
    ULARGE_INTEGER size{};
    // Seeking to the end reports the stream's size; if the seek fails, loaded stays false and
    // nothing is read.
    if (Com_Method<StreamSeekMethod>(stream, kStreamSeek)(stream, 0, STREAM_SEEK_END, &size) >= 0) {
        // Refused before anything is allocated or read.
        if (size.QuadPart > kXmlLargestText) {
            Qin_Log(QIN_LOG_WARNING, "IXMLDOMDocument::load(): the stream holds %llu bytes, more than %u",
                    static_cast<unsigned long long>(size.QuadPart), static_cast<unsigned>(kXmlLargestText));
        } else {
            ULONG bytes = static_cast<ULONG>(size.QuadPart);
            // Two zero bytes follow the text, so Adopt gets a terminated string; a 100-byte stream
            // gets a 102-byte buffer whose bytes 100 and 101 are zero.
            StreamBuffer text(static_cast<char*>(Com_Allocate(bytes + 2, false)));
            ULONG read = 0;
            if (text) {
                text.get()[bytes] = text.get()[bytes + 1] = 0;
                // The size seek left the position at the end, so it is moved back to the start
                // before reading; this seek's result is not checked.
                Com_Method<StreamSeekMethod>(stream, kStreamSeek)(stream, 0, STREAM_SEEK_SET, nullptr);
                HRESULT result = Com_Method<StreamReadMethod>(stream, kStreamRead)(stream, text.get(), bytes, &read);
                // A short read counts as failure, so a partly read document is never parsed.
                loaded = result >= 0 && read == bytes && Adopt(text.get(), "IXMLDOMDocument::load");
            }
        }
    }
    // The stream reference from StreamOf is released on every path that got one.
    Com_Release(stream);
    *succeeded = loaded ? VARIANT_TRUE : VARIANT_FALSE;
    return loaded ? S_OK : S_FALSE;
}

HRESULT XMLDOMDocumentImp::loadXML(BSTR xml, VARIANT_BOOL* succeeded)
{
    if (!succeeded)
        return E_INVALIDARG;
    *succeeded = VARIANT_FALSE;
    if (mDocument)
        ClearDocument();
    // The length limit is checked before conversion, and the old tree has already been cleared, so
    // refused text still empties the document.
    if (Qin_SysStringLen(xml) > kXmlLargestText) {
        Qin_Log(QIN_LOG_WARNING, "IXMLDOMDocument::loadXML(): %u characters, more than %u", Qin_SysStringLen(xml),
                static_cast<unsigned>(kXmlLargestText));
        return S_FALSE;
    }
    std::string text;
    if (!Xml_Narrow(xml, &text) || !Adopt(text.c_str(), "IXMLDOMDocument::loadXML"))
        return S_FALSE;
    *succeeded = VARIANT_TRUE;
    return S_OK;
}

HRESULT XMLDOMDocumentImp::save(VARIANT destination)
{
    // Saving without a tree writes nothing and still reports S_OK.
    if (!mDocument) {
        Qin_Log(QIN_LOG_ERROR, "XMLDOMDocumentImp trying to save an empty document! Not saved. Implement that.");
        return S_OK;
    }
    void* stream = StreamOf(destination, "save");
    // An unusable destination returns E_INVALIDARG, unlike load, which returns S_FALSE.
    if (!stream)
        return E_INVALIDARG;
    HRESULT result = S_OK;
    host::TemporaryFile printed;
    long size = -1;
    if (printed.IsOpen()) {
        mDocument->Print(printed.Stream(), 0);
        // Rewind's return is taken as the printed byte count; size stays -1 when the temporary
        // file could not be opened.
        size = printed.Rewind();
    }
    if (size < 0) {
        Qin_Log(QIN_LOG_ERROR, "IXMLDOMDocument::save(): no temporary file to print the document into");
        result = E_FAIL;
    }
    StreamBuffer chunk(static_cast<char*>(Com_Allocate(kSaveChunk, false)));
    if (result == S_OK && !chunk)
        result = E_OUTOFMEMORY;
    // The loop runs only while result is S_OK. A 25000-byte printout goes out as pieces of 10000,
    // 10000 and 5000 bytes; a size of zero writes nothing and returns S_OK.
    for (std::size_t left = size > 0 ? std::size_t(size) : 0; left && result == S_OK;) {
        std::size_t piece = std::min(left, kSaveChunk);
        if (printed.Read(chunk.get(), piece) != piece) {
            Qin_Log(QIN_LOG_ERROR, "Error reading from tempfile we just wrote to!");
            result = E_FAIL;
            break;
        }
        ULONG written = 0;
        auto write = Com_Method<StreamWriteMethod>(stream, kStreamWrite);
        HRESULT wrote = write(stream, chunk.get(), ULONG(piece), &written);
        // A short write stops the copy just as a failed call does; the bytes already written stay
        // in the stream.
        if (wrote < 0 || written != piece) {
            Qin_Log(QIN_LOG_ERROR, "Error writing to IStream interface provided by the game!");
            result = E_ACCESSDENIED_XML;
            break;
        }
        left -= piece;
    }
    Com_Release(stream);
    return result;
}
