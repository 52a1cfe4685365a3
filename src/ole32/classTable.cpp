/*
 * Answers CoCreateInstance by walking kClassTable in order, and the first row whose class and
 * interface tests hold decides the answer. A Refuse row, or an IUnknownOnly row asked for another
 * interface, answers at once; a BuildFilter row first picks a filter kind by class from
 * kFilterKinds. Each row that builds takes its builder from gProvided, which ClassTable_Provide
 * fills before the game runs, and an empty slot answers as if no row had matched. CLSIDFromProgID
 * knows a single ProgID, and CoGetClassObject and CoCreateInstanceEx refuse every call.
 */
#include "ole32/classTable.h"

#include "common/guids.h"
#include "common/logging.h"
#include "kernel32/strings/strings.h"
#include "ole32/classGuids.h"

#include <cstring>
#include <string>

namespace {

// How a row answers once its tests hold.
enum class RowKind {
    Build,        // builds its class
    BuildFilter,  // builds a placeholder filter whose kind the class chooses
    Refuse,       // a known interface the runtime does not offer
    IUnknownOnly, // builds for IID_IUnknown, E_NOINTERFACE for anything else
};

// When the row's level-5 line is written: before construction, after it
// (the line names the new object's address), or never.
enum class LineTiming { Before, After, None };

// One test-and-answer row. iidAlternative is a second accepted interface and is consulted only on
// rows whose iid is set.
struct ClassRow {
    int number;
    const char* builds; // the wrapper's name, for log lines
    const GUID* clsid;  // null: any class
    const GUID* iid;    // null: any interface
    const GUID* iidAlternative;
    RowKind kind;
    LineTiming timing;
    // Refuse rows and Before rows print it through %s, while After rows use it as the format
    // string itself. It is null on row 6, which prints kFilterKinds' line instead, and on row 21,
    // which prints nothing.
    const char* line;
    // The gProvided slot whose builder the row calls. It is None only on row 9, a Refuse row,
    // which returns before any slot is read.
    ProvidedClass provided;
};

// Written once at start-up, before any game thread asks.
ClassFactory gProvided[static_cast<int>(ProvidedClass::Count)] = {};

// The order decides: the first row whose tests hold answers.
const ClassRow kClassTable[] = {
    {1, "DirectSound8", nullptr, &IID_IDirectSound, nullptr, RowKind::Build, LineTiming::Before,
     "CoCreateInstance() - creating IDirectSound object", ProvidedClass::DirectSound},
    {2, "DirectSound8", nullptr, &IID_IDirectSound8, nullptr, RowKind::Build, LineTiming::Before,
     "CoCreateInstance() - creating IDirectSound8 object", ProvidedClass::DirectSound},
    {3, "GraphBuilder", nullptr, &IID_IGraphBuilder, nullptr, RowKind::Build, LineTiming::Before,
     "CoCreateInstance() - creating IGraphBuilder object", ProvidedClass::GraphBuilder},
    {4, "DxDiagProvider", nullptr, &IID_IDxDiagProvider, nullptr, RowKind::Build, LineTiming::Before,
     "CoCreateInstance() - creating IDxDiagProvider object", ProvidedClass::DxDiagProvider},
    {5, "AMMultiMediaStream", nullptr, &IID_IAMMultiMediaStream, nullptr, RowKind::Build, LineTiming::Before,
     "CoCreateInstance() - creating IAMMultiMediaStream object", ProvidedClass::AMMultiMediaStream},
    {6, "BaseFilter", nullptr, &IID_IBaseFilter, nullptr, RowKind::BuildFilter, LineTiming::Before, nullptr,
     ProvidedClass::BaseFilter},
    {7, "AudioData", nullptr, &IID_IAudioData, nullptr, RowKind::Build, LineTiming::Before,
     "CoCreateInstance() - creating IAudioData object", ProvidedClass::AudioData},
    {8, "CreateDevEnum", nullptr, &IID_ICreateDevEnum, nullptr, RowKind::Build, LineTiming::Before,
     "CoCreateInstance() - creating ICreateDevEnum object", ProvidedClass::CreateDevEnum},
    {9, "IGameExplorer", nullptr, &IID_IGameExplorer, nullptr, RowKind::Refuse, LineTiming::Before,
     "CoCreateInstance() - NOT creating IGameExplorer object. This is Vista-only interface, and doesn't serve any "
     "useful purpose on Mac.",
     ProvidedClass::None},
    {10, "DirectPlay8Peer", &CLSID_DirectPlay8Peer, &IID_IDirectPlay8Peer, nullptr, RowKind::Build,
     LineTiming::Before, "CoCreateInstance() - creating IDirectPlay8Peer object", ProvidedClass::DirectPlay8Peer},
    {11, "DirectPlay8LobbiedApplication", &CLSID_DirectPlay8LobbiedApplication, &IID_IDirectPlay8LobbiedApplication,
     nullptr, RowKind::Build, LineTiming::Before, "CoCreateInstance() - creating IDirectPlay8LobbiedApplication object",
     ProvidedClass::DirectPlay8LobbiedApplication},
    {12, "DirectPlay8Address", &CLSID_DirectPlay8Address, &IID_IDirectPlay8Address, nullptr, RowKind::Build,
     LineTiming::Before, "CoCreateInstance() - creating IDirectPlay8Address object", ProvidedClass::DirectPlay8Address},
    {13, "DirectPlay4", &CLSID_DirectPlay, &IID_IDirectPlay4, &IID_IDirectPlay4A, RowKind::Build, LineTiming::Before,
     "CoCreateInstance() - creating IDirectPlay4 object", ProvidedClass::DirectPlay4},
    {14, "DirectPlayLobby3", &CLSID_DirectPlayLobby, &IID_IDirectPlayLobby3, &IID_IDirectPlayLobby3A, RowKind::Build,
     LineTiming::Before, "CoCreateInstance() - creating IDirectPlayLobby3 object", ProvidedClass::DirectPlayLobby3},
    {15, "XACTEngine", &CLSID_XACTEngine, nullptr, nullptr, RowKind::Build, LineTiming::Before,
     "CoCreateInstance() - creating IXACTEngine object", ProvidedClass::XACTEngine},
    {16, "DirectMusicLoader8", &CLSID_DirectMusicLoader, &IID_IDirectMusicLoader8, nullptr, RowKind::Build,
     LineTiming::Before, "CoCreateInstance() - creating IDirectMusicLoader8 object", ProvidedClass::DirectMusicLoader},
    {17, "DirectMusicPerformance8", &CLSID_DirectMusicPerformance, &IID_IDirectMusicPerformance8, nullptr,
     RowKind::Build, LineTiming::Before, "CoCreateInstance() - creating IDirectMusicPerformance8 object",
     ProvidedClass::DirectMusicPerformance},
    {18, "XMLDOMDocument", &IID_IXMLDOMDocument, nullptr, nullptr, RowKind::Build, LineTiming::After,
     "CoCreateInstance() - created XMLDOMDocument( 0x%x )", ProvidedClass::XmlDocument},
    {19, "WbemLocator", &CLSID_WbemLocator, nullptr, nullptr, RowKind::Build, LineTiming::Before,
     "CoCreateInstance() - creating WbemLocator", ProvidedClass::WbemLocator},
    {20, "XAudio2", nullptr, &IID_IXAudio2, nullptr, RowKind::Build, LineTiming::Before,
     "CoCreateInstance() - creating XAudio2 object", ProvidedClass::XAudio2},
    {21, "RegExp2", &CLSID_RegExp, nullptr, nullptr, RowKind::IUnknownOnly, LineTiming::None, nullptr, ProvidedClass::RegExp},
    {22, "MMDeviceEnumerator", &CLSID_MMDeviceEnumerator, &IID_IMMDeviceEnumerator, nullptr, RowKind::Build,
     LineTiming::After, "CoCreateInstance() - creating MMDeviceEnumerator object ( 0x%x )", ProvidedClass::DeviceEnumerator},
    {23, "TfInputProcessorProfiles", &CLSID_TF_InputProcessorProfiles, &IID_ITfInputProcessorProfiles, nullptr,
     RowKind::Build, LineTiming::Before, "CoCreateInstance() - creating TfInputProcessorProfiles object",
     ProvidedClass::InputProcessorProfiles},
    {24, "MemAlloctor", nullptr, &IID_IMemAllocator, nullptr, RowKind::Build, LineTiming::Before,
     "CoCreateInstance() - creating IMemAllocator object", ProvidedClass::MemAllocator},
};

struct FilterKind {
    const GUID* clsid; // null: any other class
    BaseFilterType type;
    const char* line;
};

// FilterKindOf searches this table in order. The last entry's null clsid ends the walk, so any
// class not listed becomes BaseFilterType::Other.
const FilterKind kFilterKinds[] = {
    {&CLSID_MPEG3Decoder, BaseFilterType::Mpeg3Decoder,
     "CoCreateInstance() - creating fake 'MPEG Layer-3 Decoder' filter object"},
    {&CLSID_MPEGIStreamSplitter, BaseFilterType::MpegStreamSplitter,
     "CoCreateInstance() - creating fake 'MPEG-I Stream Splitter' filter object"},
    {&CLSID_DSoundRender, BaseFilterType::DirectSoundRenderer,
     "CoCreateInstance() - creating fake 'DirectSound audio renderer' filter object"},
    {&CLSID_DMOWrapperFilter, BaseFilterType::DmoWrapper,
     "CoCreateInstance() - creating fake 'DMO Wrapper Filter' filter object"},
    {&CLSID_CMpegVideoCodec, BaseFilterType::MpegVideoCodec,
     "CoCreateInstance() - creating fake 'CMPEG Video Codec' filter object"},
    {&CLSID_CMpegAudioCodec, BaseFilterType::MpegAudioCodec,
     "CoCreateInstance() - creating fake 'CMPEG Audio Codec' filter object"},
    {&CLSID_WMAsfReader, BaseFilterType::WmAsfReader,
     "CoCreateInstance() - creating fake 'WM Asf Reader' filter object"},
    {nullptr, BaseFilterType::Other, "CoCreateInstance() - unknown CLSID - creating empty BaseFilter object"},
};

// Indexed by bit number: entry n names the flag 1 << n, and the sixteen entries cover the sixteen
// bits the text builder tests.
const char* const kClsContextNames[16] = {
    "CLSCTX_INPROC_SERVER",    "CLSCTX_INPROC_HANDLER",   "CLSCTX_LOCAL_SERVER",     "CLSCTX_INPROC_SERVER16",
    "CLSCTX_REMOTE_SERVER",    "CLSCTX_INPROC_HANDLER16", "CLSCTX_RESERVED1",        "CLSCTX_RESERVED2",
    "CLSCTX_RESERVED3",        "CLSCTX_RESERVED4",        "CLSCTX_NO_CODE_DOWNLOAD", "CLSCTX_RESERVED5",
    "CLSCTX_NO_CUSTOM_MARSHAL", "CLSCTX_ENABLE_CODE_DOWNLOAD", "CLSCTX_NO_FAILURE_LOG", "CLSCTX_DISABLE_AAA",
};

// The one ProgID the runtime knows, and the class it names.
constexpr char16_t kXmlDomProgId[] = u"Microsoft.XMLDOM";

// Compares the two 16-byte GUIDs byte by byte. Both pointers must be non-null; CoCreateInstance
// checks its own two before any row is tested.
bool Same(const GUID* a, const GUID* b)
{
    return std::memcmp(a, b, sizeof(GUID)) == 0;
}

bool Holds(const ClassRow& row, const CLSID* clsid, const IID* iid)
{
    // A null row class means any class, so rows 1 to 9, 20 and 24 are decided by the interface
    // alone.
    if (row.clsid && !Same(row.clsid, clsid))
        return false;
    // The interface test passes when the row has none (rows 15, 18, 19 and 21), when riid equals
    // iid, or when riid equals iidAlternative. For example, IID_IDirectPlay4A fails row 13's first
    // comparison and holds on the second.
    if (row.iid && !Same(row.iid, iid) && !(row.iidAlternative && Same(row.iidAlternative, iid)))
        return false;
    return true;
}

const FilterKind& FilterKindOf(const CLSID* clsid)
{
    const FilterKind* kind = kFilterKinds;
    // The null clsid is tested first, so Same never receives a null row pointer.
    while (kind->clsid && !Same(kind->clsid, clsid))
        ++kind;
    return *kind;
}

// Renders a GUID for log lines into 40 bytes. A null GUID is shown as "0".
void GuidText(const GUID* guid, char (&text)[40])
{
    std::memset(text, 0, sizeof text);
    if (guid)
        Qin_GUID_To_Text(guid, text);
    else
        text[0] = '0';
}

// The answer used both when no row matches and when a row has no builder. It logs the request with
// the context as a number, clears *ppv and returns REGDB_E_CLASSNOTREG.
HRESULT Unhandled(const char* clsidText, void* pUnkOuter, DWORD dwClsContext, const char* iidText, void** ppv)
{
    Qin_Log(QIN_LOG_WARNING,
            "Unhandled - CoCreateInstance called with rclsid = %s, pUnkOuter = %p, dwClsContext = %u, riid = %s, ppv = %p",
            clsidText, pUnkOuter, dwClsContext, iidText, static_cast<void*>(ppv));
    *ppv = nullptr;
    return REGDB_E_CLASSNOTREG;
}

// Compares a wide ProgID against a known one, folding ASCII letters only. Adding 32 turns 'X' (88)
// into 'x' (120); every other character must match exactly.
bool SameProgId(LPCOLESTR given, const char16_t* known)
{
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    size_t i = 0;
    // The loop stops at known's terminator. A shorter given fails earlier, because its 0 differs
    // from a non-zero known character, so given is never read past its end.
    for (; known[i]; ++i) {
        if (lower(given[i]) != lower(known[i]))
            return false;
    }
    // This rejects a longer name: u"Microsoft.XMLDOM.3" matches all sixteen known characters, then
    // has '.' where a terminator is needed.
    return given[i] == 0;
}

} // namespace

// Joins the names of the set bits, lowest first, with '|'. Context 5 (bits 0 and 2) gives
// "CLSCTX_INPROC_SERVER|CLSCTX_LOCAL_SERVER"; bits 16 and up are ignored, so a context with only
// those prints "0".
void Qin_Int_ClsContextText(DWORD context, char* text)
{
    text[0] = 0;
    size_t length = 0;
    // With all sixteen bits set, the text is 318 name characters plus 15 bars plus a terminator,
    // 334 bytes, which fits in kClsContextTextSize.
    for (int bit = 0; bit < 16; ++bit) {
        if (!(context & (1u << bit)))
            continue;
        if (length)
            text[length++] = '|';
        size_t nameLength = std::strlen(kClsContextNames[bit]);
        // The copy includes the terminator, so the text is complete after each name; the next '|'
        // overwrites it.
        std::memcpy(text + length, kClsContextNames[bit], nameLength + 1);
        length += nameLength;
    }
    if (!length)
        std::strcpy(text, "0");
}

// pUnkOuter and dwClsContext are only logged and never change the answer. *ppv is cleared on every
// failure after the null check.
HRESULT WINAPI Qin_CoCreateInstance(const CLSID* rclsid, void* pUnkOuter, DWORD dwClsContext, const IID* riid,
                                    void** ppv)
{
    char clsidText[40];
    char iidText[40];
    char contextText[kClsContextTextSize];
    GuidText(rclsid, clsidText);
    GuidText(riid, iidText);
    Qin_Int_ClsContextText(dwClsContext, contextText);
    Qin_Log(QIN_LOG_DEBUG, "CoCreateInstance( rclsid = %s, pUnkOuter = %p, dwClsContext = %s, riid = %s, ppv = %p )",
            clsidText, pUnkOuter, contextText, iidText, static_cast<void*>(ppv));
    // With no place for the result, nothing is written; the debug line above has still recorded
    // the call.
    if (!ppv)
        return E_POINTER_OLE;
    if (!rclsid || !riid) {
        Qin_Log(QIN_LOG_WARNING, "CoCreateInstance() without a class or an interface identifier");
        *ppv = nullptr;
        return E_INVALIDARG_OLE;
    }

    const ClassRow* row = nullptr;
    // The first hit wins, so an earlier row shadows any later row whose tests overlap it.
    for (const ClassRow& candidate : kClassTable) {
        if (Holds(candidate, rclsid, riid)) {
            row = &candidate;
            break;
        }
    }
    if (!row)
        return Unhandled(clsidText, pUnkOuter, dwClsContext, iidText, ppv);

    ClassRequest request{rclsid, riid, BaseFilterType::Other};
    switch (row->kind) {
    case RowKind::Refuse:
        Qin_Log(QIN_LOG_DEBUG, "%s", row->line);
        *ppv = nullptr;
        return REGDB_E_CLASSNOTREG;
    // Row 21 builds only for IID_IUnknown. Any other interface is refused before the slot is read,
    // so a missing builder goes unreported here.
    case RowKind::IUnknownOnly:
        if (!Same(riid, &IID_IUnknown)) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        break;
    // Here the filter kind comes from the class, not from the row: CLSID_DSoundRender gives
    // DirectSoundRenderer, and an unlisted class gives Other with the 'unknown CLSID' line.
    case RowKind::BuildFilter: {
        const FilterKind& kind = FilterKindOf(rclsid);
        request.filterType = kind.type;
        Qin_Log(QIN_LOG_DEBUG, "%s", kind.line);
        if (kind.type == BaseFilterType::WmAsfReader)
            Qin_Log(QIN_LOG_WARNING, "Movies should be converted to mov files!");
        break;
    }
    // Before lines are logged ahead of the builder check, so a 'creating' line can be followed by
    // the unhandled warning.
    case RowKind::Build:
        if (row->timing == LineTiming::Before)
            Qin_Log(QIN_LOG_DEBUG, "%s", row->line);
        break;
    }

    ClassFactory factory = gProvided[static_cast<int>(row->provided)];
    // A slot that ClassTable_Provide never filled is null, and the request is then answered
    // exactly as one that no row matched.
    if (!factory) {
        Qin_Log(QIN_LOG_WARNING, "CoCreateInstance() - row %d (%s) has no class in this runtime; answering as unhandled",
                row->number, row->builds);
        return Unhandled(clsidText, pUnkOuter, dwClsContext, iidText, ppv);
    }
    IUnknownQIN* object = factory(request);
    if (!object) {
        Qin_Log(QIN_LOG_ERROR, "CoCreateInstance() - no memory for a %s object", row->builds);
        *ppv = nullptr;
        return E_OUTOFMEMORY;
    }
    // Rows 18 and 22 log after construction; the line's %x receives the object's address cut to 32
    // bits.
    if (row->timing == LineTiming::After)
        Qin_Log(QIN_LOG_DEBUG, row->line, static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(object)));
    *ppv = object;
    return S_OK;
}

// Every call is refused without touching pResults, whatever class is asked for.
HRESULT WINAPI Qin_CoCreateInstanceEx(const CLSID*, void*, DWORD, void*, DWORD, void*)
{
    Qin_Log(QIN_LOG_WARNING, "CoCreateInstanceEx() is not provided");
    return REGDB_E_CLASSNOTREG;
}

// Only ppv is checked. Every class, including a null one logged as "0", is refused with *ppv
// cleared.
HRESULT WINAPI Qin_CoGetClassObject(const CLSID* rclsid, DWORD, void*, const IID*, void** ppv)
{
    if (!ppv)
        return E_POINTER_OLE;
    char clsidText[40];
    GuidText(rclsid, clsidText);
    Qin_Log(QIN_LOG_WARNING, "CoGetClassObject( %s ): there are no class objects", clsidText);
    *ppv = nullptr;
    return REGDB_E_CLASSNOTREG;
}

HRESULT WINAPI Qin_CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* lpclsid)
{
    if (!lpszProgID || !lpclsid) {
        Qin_Log(QIN_LOG_WARNING, "CLSIDFromProgID() without a ProgID or a place for the class");
        return E_INVALIDARG_OLE;
    }
    // With length -1 the count includes the terminator. A failed conversion returns 0, and the
    // name is then a single zero byte.
    int size = Qin_WideCharToMultiByte(0, 0, lpszProgID, -1, nullptr, 0, nullptr, nullptr);
    std::string name(size > 0 ? static_cast<size_t>(size) : 1, '\0');
    Qin_WideCharToMultiByte(0, 0, lpszProgID, -1, name.data(), size, nullptr, nullptr);
    name.back() = '\0';
    Qin_Log(QIN_LOG_DEBUG, "CLSIDFromProgID( lpszProgID = '%s', lpclsid = 0x%x )", name.c_str(),
            static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(lpclsid)));
    // ProgIDs are registry names: case does not matter.
    if (SameProgId(lpszProgID, kXmlDomProgId)) {
        *lpclsid = IID_IXMLDOMDocument;
        // The value written is IID_IXMLDOMDocument, the same GUID row 18 tests as its class, so
        // passing it to CoCreateInstance builds the document.
        return S_OK;
    }
    Qin_Log(QIN_LOG_WARNING, "Unknown prog id '%s' given to CLSIDFromProgID()", name.c_str());
    // Zeroing leaves the null class, so a caller that ignores the failure holds no stale
    // identifier.
    std::memset(lpclsid, 0, sizeof *lpclsid);
    return CO_E_CLASSSTRING;
}

// None, Count and any value outside them are ignored. A second call for the same slot replaces the
// first builder.
void ClassTable_Provide(ProvidedClass which, ClassFactory build)
{
    if (which > ProvidedClass::None && which < ProvidedClass::Count)
        gProvided[static_cast<int>(which)] = build;
}
