/* COM object creation and the ole32, oleaut32, olepro32, rpcrt4 and
   mscoree calls a game makes in passing: the class table row by row, COM
   initialisation, ProgIDs, the calls that answer with no object, and bad
   arguments. The class identifiers come from the SDK headers where they
   have them. Ends through mscoree's CorExitProcess; classes_log.sh then
   reads the log for the lines each call wrote. */
#include "comtest.h"

#include <initguid.h>
#include <dsound.h>
#include <strmif.h>
#include <uuids.h>
#include <dxdiag.h>
#include <mmstream.h>
#include <amstream.h>
#include <austream.h>
#include <dplay8.h>
#include <dplay.h>
#include <dplobby.h>
#include <dmusici.h>
#include <msxml.h>
#include <wbemcli.h>
#include <mmdeviceapi.h>
#include <msctf.h>
#include <olectl.h>

/* Identifiers without an SDK header here, from the Windows documentation. */
DEFINE_GUID(IID_IGameExplorer_, 0xE7B2FB72, 0xD728, 0x49B3, 0xA5, 0xF2, 0x18, 0xEB, 0xF5, 0xF1, 0x34, 0x9E);
DEFINE_GUID(CLSID_DirectPlay8LobbiedApplication_, 0x667955AD, 0x6B3B, 0x43CA, 0xB9, 0x49, 0xBC, 0x69, 0xB5, 0xBA,
            0xFF, 0x7F);
DEFINE_GUID(IID_IDirectPlay8LobbiedApplication_, 0x819074A3, 0x016C, 0x11D3, 0xAE, 0x14, 0x00, 0x60, 0x97, 0xB0,
            0x14, 0x11);
DEFINE_GUID(CLSID_XACTEngine_, 0x962F5027, 0x99BE, 0x4692, 0xA4, 0x68, 0x85, 0x80, 0x2C, 0xF8, 0xDE, 0x61);
DEFINE_GUID(IID_IXAudio2_, 0x8BCF1F58, 0x9FE7, 0x4583, 0x8A, 0xC6, 0xE2, 0xAD, 0xC4, 0x65, 0xC8, 0xBB);
DEFINE_GUID(CLSID_RegExp_, 0x3F4DACA4, 0x160D, 0x11D2, 0xA8, 0xE9, 0x00, 0x10, 0x4B, 0x36, 0x5C, 0x9F);
DEFINE_GUID(CLSID_MPEG3Decoder_, 0x38BE3000, 0xDBF4, 0x11D0, 0x86, 0x0E, 0x00, 0xA0, 0x24, 0xCF, 0xEF, 0x6D);
DEFINE_GUID(CLSID_DMOWrapperFilter_, 0x94297043, 0xBD82, 0x4DFD, 0xB0, 0xDE, 0x81, 0x77, 0x73, 0x9C, 0x6D, 0x20);
/* A class identifier that no row expects to be registered; it also seeds out-parameters, so a call
   that never writes them is caught. */
DEFINE_GUID(CLSID_SomethingUnknown, 0x12345678, 0x1234, 0x1234, 0x12, 0x34, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC);

/* The expected HRESULTs, cast to HRESULT so they compare equal to the signed value the calls
   return. */
#define CLASSNOTREG ((HRESULT)0x80040154)
#define ARGUMENT_OLE ((HRESULT)0x80000003)
#define POINTER_OLE ((HRESULT)0x80000005)

typedef struct {
    /* The row's check name, also printed by mark_call before CoCreateInstance so its log lines can
       be found after it. */
    const char *name; /* printed before the call; classes_log.sh finds the row's lines after it */
    const GUID *clsid;
    const GUID *iid;
    DWORD context;
    /* Nonzero makes class_table pass NULL as the out-pointer instead of the address of its local,
       so the call has nowhere to write. */
    int nullOut;
    /* Compared exactly with CoCreateInstance's answer; S_OK rows also require a live object whose
       first Release returns 0. */
    HRESULT expected;
} ClassRow;

/* Rows run in this order and each is independent; nullOut rows check only the answer, since
   nothing was written. */
static const ClassRow kClassRows[] = {
    /* Rows 1 to 9 are decided by the interface, whatever the class. */
    {"row1-any-class", &CLSID_DirectPlay, &IID_IDirectSound, CLSCTX_INPROC_SERVER, 0, S_OK},
    {"row2-class-of-a-later-row", &CLSID_RegExp_, &IID_IDirectSound8, 0xFFFF, 0, S_OK},
    {"row3", &CLSID_FilterGraph, &IID_IGraphBuilder, 0x17, 0, S_OK},
    {"row4", &CLSID_SomethingUnknown, &IID_IDxDiagProvider, 0x10000, 0, S_OK},
    {"row5", &CLSID_AMMultiMediaStream, &IID_IAMMultiMediaStream, 1, 0, S_OK},
    {"row6-asf-reader", &CLSID_WMAsfReader, &IID_IBaseFilter, 1, 0, S_OK},
    {"row6-splitter", &CLSID_MPEG1Splitter, &IID_IBaseFilter, 1, 0, S_OK},
    {"row6-mp3", &CLSID_MPEG3Decoder_, &IID_IBaseFilter, 1, 0, S_OK},
    {"row6-dsound-renderer", &CLSID_DSoundRender, &IID_IBaseFilter, 1, 0, S_OK},
    {"row6-dmo", &CLSID_DMOWrapperFilter_, &IID_IBaseFilter, 1, 0, S_OK},
    {"row6-mpeg-video", &CLSID_CMpegVideoCodec, &IID_IBaseFilter, 1, 0, S_OK},
    {"row6-mpeg-audio", &CLSID_CMpegAudioCodec, &IID_IBaseFilter, 1, 0, S_OK},
    {"row6-other", &CLSID_SomethingUnknown, &IID_IBaseFilter, 1, 0, S_OK},
    {"row7", &CLSID_AMAudioData, &IID_IAudioData, 1, 0, S_OK},
    {"row8", &CLSID_SystemDeviceEnum, &IID_ICreateDevEnum, 1, 0, S_OK},
    {"row9", &CLSID_SomethingUnknown, &IID_IGameExplorer_, 1, 0, CLASSNOTREG},
    {"row9-null-out", &CLSID_SomethingUnknown, &IID_IGameExplorer_, 1, 1, POINTER_OLE},
    {"row10", &CLSID_DirectPlay8Peer, &IID_IDirectPlay8Peer, 1, 0, S_OK},
    {"row10-other-interface", &CLSID_DirectPlay8Peer, &IID_IDirectPlay8Address, 1, 0, CLASSNOTREG},
    {"row11", &CLSID_DirectPlay8LobbiedApplication_, &IID_IDirectPlay8LobbiedApplication_, 1, 0, S_OK},
    {"row12", &CLSID_DirectPlay8Address, &IID_IDirectPlay8Address, 1, 0, S_OK},
    {"row13-ansi", &CLSID_DirectPlay, &IID_IDirectPlay4A, 1, 0, S_OK},
    {"row13-older-interface", &CLSID_DirectPlay, &IID_IDirectPlay3A, 1, 0, CLASSNOTREG},
    {"row14", &CLSID_DirectPlayLobby, &IID_IDirectPlayLobby3, 1, 0, S_OK},
    {"row15-iunknown", &CLSID_XACTEngine_, &IID_IUnknown, 1, 0, S_OK},
    {"row16", &CLSID_DirectMusicLoader, &IID_IDirectMusicLoader8, 1, 0, S_OK},
    {"row17", &CLSID_DirectMusicPerformance, &IID_IDirectMusicPerformance8, 1, 0, S_OK},
    {"row18", &IID_IXMLDOMDocument, &IID_IUnknown, 1, 0, S_OK},
    {"row19", &CLSID_WbemLocator, &IID_IWbemLocator, 1, 0, S_OK},
    {"row20", &CLSID_SomethingUnknown, &IID_IXAudio2_, 1, 0, S_OK},
    {"row21-iunknown", &CLSID_RegExp_, &IID_IUnknown, 1, 0, S_OK},
    {"row21-other-interface", &CLSID_RegExp_, &IID_IDispatch, 1, 0, E_NOINTERFACE},
    {"row22", &CLSID_MMDeviceEnumerator, &IID_IMMDeviceEnumerator, 1, 0, S_OK},
    {"row23", &CLSID_TF_InputProcessorProfiles, &IID_ITfInputProcessorProfiles, 1, 0, S_OK},
    {"row24", &CLSID_MemoryAllocator, &IID_IMemAllocator, 1, 0, S_OK},
    {"unknown-class", &CLSID_SomethingUnknown, &IID_IUnknown, 0x10000, 0, CLASSNOTREG},
    {"null-class", NULL, &IID_IUnknown, 1, 0, ARGUMENT_OLE},
    {"null-interface", &CLSID_XACTEngine_, NULL, 1, 0, ARGUMENT_OLE},
};

static void class_table(void)
{
    /* The element count comes from the array size, so adding a row needs no other change. */
    for (DWORD i = 0; i < sizeof kClassRows / sizeof kClassRows[0]; ++i) {
        const ClassRow *row = &kClassRows[i];
        mark_call(row->name);
        /* MARKER lets the checks tell an untouched out-pointer from one the call set to null. */
        void *object = MARKER;
        /* The null-class and null-interface rows reach CoCreateInstance with a null pointer here,
           and the context goes through unchanged, including values such as 0xFFFF. */
        HRESULT answer = CoCreateInstance(row->clsid, NULL, row->context, row->iid, row->nullOut ? NULL : &object);
        qintest_check_eq(answer, row->expected, row->name, "CoCreateInstance answered");
        if (row->expected == S_OK) {
            /* A built object: one reference, the caller's. */
            qintest_check(object != NULL && object != MARKER, row->name, "no object", (DWORD)object);
            /* Guarded so a missing object is reported once, by the check above, without
               dereferencing MARKER or null. */
            if (object != NULL && object != MARKER)
                qintest_check_eq(((IUnknown *)object)->lpVtbl->Release((IUnknown *)object), 0, row->name,
                                 "the new object's count was not 1");
        } else if (!row->nullOut) {
            /* A failed creation must clear the out-pointer. For example, the unknown-class row
               expects CLASSNOTREG with object left at NULL, not MARKER. */
            qintest_check(object == NULL, row->name, "the object pointer was not set to null", (DWORD)object);
        }
    }
}

static void initialisation(void)
{
    /* Only the first initialisation answers S_OK; later ones expect S_FALSE even when they ask for
       the multithreaded model. */
    CHECK_EQ(CoInitializeEx(NULL, COINIT_APARTMENTTHREADED), S_OK, "coinitializeex-first");
    CHECK_EQ(CoInitialize(NULL), S_FALSE, "coinitialize-second");
    CHECK_EQ(CoInitializeEx(NULL, COINIT_MULTITHREADED), S_FALSE, "coinitializeex-third");
    /* After three successful initialisations and one CoUninitialize, COM stays initialised, so the
       next call still expects S_FALSE. */
    CoUninitialize();
    CHECK_EQ(CoInitialize(NULL), S_FALSE, "coinitialize-after-uninitialize");
    CHECK_EQ(OleInitialize(NULL), S_OK, "oleinitialize");
    /* The test expects the server-process count to read 2 after the add and 1 after the matching
       release. */
    CHECK_EQ(CoAddRefServerProcess(), 2, "server-process-addref");
    CHECK_EQ(CoReleaseServerProcess(), 1, "server-process-release");
}

static void prog_ids(void)
{
    CLSID clsid;
    /* The resulting class is compared with the same identifier that row18 passes to
       CoCreateInstance as a class. */
    CHECK_EQ(CLSIDFromProgID(L"Microsoft.XMLDOM", &clsid), S_OK, "progid-xmldom");
    CHECK(same_guid(&clsid, &IID_IXMLDOMDocument), "progid-xmldom-class");
    /* Reset before each lookup, so that a class left over from the previous call cannot pass the
       next check. */
    clsid = CLSID_SomethingUnknown;
    /* ProgID lookup is expected to ignore case. */
    CHECK_EQ(CLSIDFromProgID(L"microsoft.xmldom", &clsid), S_OK, "progid-any-case");
    CHECK(same_guid(&clsid, &IID_IXMLDOMDocument), "progid-any-case-class");
    clsid = CLSID_SomethingUnknown;
    /* An unknown ProgID must fail with CO_E_CLASSSTRING and also zero the class to GUID_NULL,
       overwriting the value seeded above. */
    CHECK_EQ(CLSIDFromProgID(L"Scripting.FileSystemObject", &clsid), CO_E_CLASSSTRING, "progid-unknown");
    CHECK(same_guid(&clsid, &GUID_NULL), "progid-unknown-zeroed");
    CHECK_EQ(CLSIDFromProgID(NULL, &clsid), ARGUMENT_OLE, "progid-null-text");
    CHECK_EQ(CLSIDFromProgID(L"Microsoft.XMLDOM", NULL), ARGUMENT_OLE, "progid-null-class");

    void *object = MARKER;
    CHECK_EQ(CoGetClassObject(&CLSID_DirectSound, CLSCTX_INPROC_SERVER, NULL, &IID_IUnknown, &object), CLASSNOTREG,
             "getclassobject");
    CHECK(object == NULL, "getclassobject-null");
    /* MARKER and 7 sit in pItf and hr as values the failing CoCreateInstanceEx must leave alone. */
    MULTI_QI result = {&IID_IUnknown, MARKER, 7};
    CHECK_EQ(CoCreateInstanceEx(&CLSID_DirectSound, NULL, CLSCTX_INPROC_SERVER, NULL, 1, &result), CLASSNOTREG,
             "createinstanceex");
    CHECK(result.pItf == MARKER && result.hr == 7, "createinstanceex-touches-nothing");
}

typedef HRESULT(WINAPI *PropertyFrameFunction)(HWND, UINT, UINT, LPCOLESTR, ULONG, void **, ULONG, const CLSID *,
                                               LCID, DWORD, void *);
typedef RPC_STATUS(RPC_ENTRY *UuidToStringWFunction)(const UUID *, RPC_WSTR *);
typedef RPC_STATUS(RPC_ENTRY *RpcStringFreeWFunction)(RPC_WSTR *);

/* Calls that make no object: each writes null where the object would go,
   or gives a real result. */
static void no_objects(void)
{
    void *object;
/* Each use reseeds object with MARKER and then requires null afterwards, even from the RPC calls
   that answer RPC_S_OK. The name must be a string literal, because "-null" is pasted onto it. */
#define NO_OBJECT(call, expected, name)                      \
    object = MARKER;                                         \
    CHECK_EQ(call, expected, name);                          \
    CHECK(object == NULL, name "-null")
    NO_OBJECT(GetRunningObjectTable(0, (IRunningObjectTable **)&object), E_NOTIMPL, "getrunningobjecttable");
    NO_OBJECT(CreateStreamOnHGlobal(NULL, TRUE, (IStream **)&object), E_NOTIMPL, "createstreamonhglobal");
    NO_OBJECT(CreateItemMoniker(L"!", L"item", (IMoniker **)&object), E_NOTIMPL, "createitemmoniker");
    NO_OBJECT(CoCreateFreeThreadedMarshaler(NULL, (IUnknown **)&object), E_NOTIMPL, "freethreadedmarshaler");
    NO_OBJECT(OleGetClipboard((IDataObject **)&object), E_NOTIMPL, "olegetclipboard");
    NO_OBJECT(GetErrorInfo(0, (IErrorInfo **)&object), S_FALSE, "geterrorinfo");
    NO_OBJECT(CreateErrorInfo((ICreateErrorInfo **)&object), E_NOTIMPL, "createerrorinfo");
    NO_OBJECT(LoadTypeLib(L"game.tlb", (ITypeLib **)&object), E_NOTIMPL, "loadtypelib");
    NO_OBJECT(LoadRegTypeLib(&CLSID_SomethingUnknown, 1, 0, 0, (ITypeLib **)&object), E_NOTIMPL, "loadregtypelib");
    NO_OBJECT(OleCreateFontIndirect(NULL, &IID_IUnknown, &object), E_NOTIMPL, "olecreatefontindirect");
    NO_OBJECT(OleCreatePictureIndirect(NULL, &IID_IUnknown, FALSE, &object), E_NOTIMPL, "olecreatepictureindirect");
    NO_OBJECT(OleLoadPicture(NULL, 0, FALSE, &IID_IUnknown, &object), E_NOTIMPL, "oleloadpicture");
    NO_OBJECT(RpcBindingFromStringBindingW(L"ncalrpc:", (RPC_BINDING_HANDLE *)&object), RPC_S_OK,
              "rpcbindingfromstringbinding");
    NO_OBJECT(RpcStringBindingComposeW(NULL, L"ncalrpc", NULL, NULL, NULL, (RPC_WSTR *)&object), RPC_S_OK,
              "rpcstringbindingcompose");
#undef NO_OBJECT
    /* Looked up at run time, so if the export is missing only the found-check fails and the call
       is skipped. */
    PropertyFrameFunction frame = (PropertyFrameFunction)export_of("olepro32.dll", "OleCreatePropertyFrame");
    CHECK(frame != NULL, "olecreatepropertyframe-found");
    if (frame)
        CHECK_EQ(frame(NULL, 0, 0, L"", 0, NULL, 0, NULL, 0, 0, NULL), E_NOTIMPL, "olecreatepropertyframe");

    /* Calls with a real answer. */
    LPOLESTR text = MARKER;
    CHECK_EQ(StringFromCLSID(&IID_IXMLDOMDocument, &text), S_OK, "stringfromclsid");
    /* StringFromCLSID gives the braced, upper-case form; compare the lower-case, unbraced text
       that UuidToStringW is expected to give further down. */
    CHECK(text != MARKER && text && qintest_same_wide(text, L"{2933BF81-7B36-11D2-B20E-00C04F983E60}"),
          "stringfromclsid-text");
    /* The returned string must also lie below 2 GB. */
    CHECK_LOW(text, "stringfromclsid-low");
    if (text != MARKER)
        CoTaskMemFree(text);

    /* Preset so an unwritten result fails the range check. The high word alone places it far more
       than an hour from the system time. */
    FILETIME now = {0x12345678, 0x12345678}, system;
    GetSystemTimeAsFileTime(&system);
    CHECK_EQ(CoFileTimeNow(&now), S_OK, "cofiletimenow");
    /* Each time becomes one 64-bit count of 100-nanosecond ticks. The system time was read first,
       so a later call must be at least b and within 3600 × 10,000,000 ticks, one hour. */
    ULONGLONG a = ((ULONGLONG)now.dwHighDateTime << 32) | now.dwLowDateTime;
    ULONGLONG b = ((ULONGLONG)system.dwHighDateTime << 32) | system.dwLowDateTime;
    CHECK(a >= b && a - b < 3600ull * 10000000ull, "cofiletimenow-current");

    UuidToStringWFunction toWide = (UuidToStringWFunction)export_of("rpcrt4.dll", "UuidToStringW");
    RpcStringFreeWFunction freeWide = (RpcStringFreeWFunction)export_of("rpcrt4.dll", "RpcStringFreeW");
    RPC_WSTR wide = MARKER;
    CHECK_EQ(toWide(&IID_IXMLDOMDocument, &wide), RPC_S_OK, "uuidtostringw");
    CHECK(wide != MARKER && wide && qintest_same_wide((WCHAR *)wide, L"2933bf81-7b36-11d2-b20e-00c04f983e60"),
          "uuidtostringw-text");
    if (wide != MARKER)
        CHECK_EQ(freeWide(&wide), RPC_S_OK, "rpcstringfreew");

    UUID sequential = CLSID_SomethingUnknown;
    CHECK_EQ(UuidCreateSequential(&sequential), RPC_S_OK, "uuidcreatesequential");
    /* Checks the UUID's version field (top four bits of Data3) for 4, and the variant bits (top
       two of Data4[0]) for binary 10. */
    CHECK((sequential.Data3 >> 12) == 4 && (sequential.Data4[0] & 0xC0) == 0x80, "uuidcreatesequential-version");

    WORD date = 0, time = 0;
    /* Saturday 1 January 2000 at 12:00:02. DOS date = (2000−1980)<<9 | 1<<5 | 1 = 0x2800|0x20|1 =
       0x2821. DOS time = 12<<11 | 0<<5 | 2/2 = 0x6000|1 = 0x6001. */
    SYSTEMTIME noon = {2000, 1, 6, 1, 12, 0, 2, 0};
    FILETIME file;
    SystemTimeToFileTime(&noon, &file);
    CHECK_EQ(CoFileTimeToDosDateTime(&file, &date, &time), TRUE, "cofiletimetodosdatetime");
    CHECK(date == 0x2821 && time == 0x6001, "cofiletimetodosdatetime-fields");
    /* DOS dates start in 1980, so a 1970 time cannot be converted and FALSE is expected. */
    SYSTEMTIME early = {1970, 1, 4, 1, 0, 0, 0, 0};
    SystemTimeToFileTime(&early, &file);
    CHECK_EQ(CoFileTimeToDosDateTime(&file, &date, &time), FALSE, "cofiletimetodosdatetime-before-1980");
    CHECK_EQ(CoFileTimeToDosDateTime(NULL, &date, &time), FALSE, "cofiletimetodosdatetime-null");
}

/* A runnable object: OleRun calls its Run once and returns its answer. */
static int gRunCalls;
static HRESULT WINAPI Runnable_QueryInterface(QinUnknown *self, const GUID *iid, void **object)
{
    /* Only IRunnableObject is answered, with the object itself; any other interface gets null and
       E_NOINTERFACE. */
    if (same_guid(iid, &IID_IRunnableObject)) {
        *object = self;
        return S_OK;
    }
    *object = NULL;
    return E_NOINTERFACE;
}
static ULONG WINAPI Runnable_AddRef(QinUnknown *self)
{
    (void)self;
    /* The object lives on ole_run's stack and is never freed, so AddRef and Release keep no count
       and return fixed values. */
    return 2;
}
static ULONG WINAPI Runnable_Release(QinUnknown *self)
{
    (void)self;
    return 1;
}
static HRESULT WINAPI Runnable_GetRunningClass(QinUnknown *self, CLSID *clsid)
{
    (void)self;
    (void)clsid;
    return E_NOTIMPL;
}
static HRESULT WINAPI Runnable_Run(QinUnknown *self, void *bindContext)
{
    (void)self;
    ++gRunCalls;
    /* 0x1234 is not a standard result, so seeing it from OleRun shows that Run's own answer came
       back unchanged; a non-null bind context gets E_FAIL instead. */
    return bindContext == NULL ? 0x1234 : E_FAIL;
}
/* Slot order is IUnknown's three methods, then GetRunningClass and Run, matching the layout of
   IRunnableObject. */
static const void *kRunnableTable[] = {Runnable_QueryInterface, Runnable_AddRef, Runnable_Release,
                                       Runnable_GetRunningClass, Runnable_Run};

static void ole_run(void)
{
    /* Laid out like a COM object: its only field is the vtable pointer, so it can be passed as an
       IUnknown. */
    struct {
        const void *const *vtbl;
    } runnable = {kRunnableTable};
    CHECK_EQ(OleRun((IUnknown *)&runnable), 0x1234, "olerun-runs");
    CHECK_EQ(gRunCalls, 1, "olerun-once");
}

typedef RPC_STATUS(RPC_ENTRY *UuidToStringAFunction)(const UUID *, RPC_CSTR *);

static void bad_arguments(void)
{
    /* Each call below gets a null where it needs a pointer, and must refuse with the listed error
       instead of writing through it. */
    CHECK_EQ(CoGetMalloc(1, NULL), 87, "cogetmalloc-null");
    WCHAR text[40];
    GUID guid;
    CHECK_EQ(StringFromGUID2(NULL, text, 40), 0, "stringfromguid2-null-guid");
    CHECK_EQ(StringFromGUID2(&IID_IUnknown, NULL, 40), 0, "stringfromguid2-null-buffer");
    CHECK_EQ(UuidToStringA(&guid, NULL), RPC_S_INVALID_ARG, "uuidtostringa-null");
    CHECK_EQ(CoCreateGuid(NULL), ARGUMENT_OLE, "cocreateguid-null");
    CHECK_EQ(UuidCreate(NULL), RPC_S_INVALID_ARG, "uuidcreate-null");
    CHECK_EQ(CLSIDFromString(L"{2933BF81-7B36-11D2-B20E-00C04F983E60}", NULL), ARGUMENT_OLE,
             "clsidfromstring-null");
    CHECK_EQ(FreePropVariantArray(1, NULL), ARGUMENT_OLE, "freepropvariantarray-null");
    CHECK_EQ(PropVariantCopy(NULL, NULL), ARGUMENT_OLE, "propvariantcopy-null");
    CHECK_EQ(OleRun(NULL), ARGUMENT_OLE, "olerun-null");
    CHECK_EQ(GetErrorInfo(0, NULL), E_INVALIDARG, "geterrorinfo-null");
}

typedef void(WINAPI *CorExitProcessFunction)(int);

void entry(void)
{
    /* COM initialisation comes first, because the later groups create objects and call COM while
       it is initialised. */
    initialisation();
    class_table();
    prog_ids();
    no_objects();
    ole_run();
    bad_arguments();
    /* Found at run time; it is passed 77 when no check failed and 1 otherwise. */
    CorExitProcessFunction corExit = (CorExitProcessFunction)export_of("mscoree.dll", "CorExitProcess");
    CHECK(corExit != NULL, "corexitprocess-found");
    if (corExit)
        corExit(qintest_failures ? 1 : 77);
    /* Reached only if CorExitProcess returned or was missing; this records a failure, and
       qintest_finish then ends the program. */
    CHECK(0, "corexitprocess-returned");
    qintest_finish();
}
