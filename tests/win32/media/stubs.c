/* The media stub DLLs and quartz's AMGetErrorTextA, imported through
   mingw's import libraries (so each stdcall function's argument bytes are
   checked at link time): every function answers its value, and a function
   with outputs clears them (markers preset) before it refuses. ICCompress
   and ICDecompress leave their arguments for the caller: calling them
   through a cdecl pointer many times over would run the stack away if they
   removed them. */
#include "qintest.h"

/* Written into outputs before each call, so an output that was cleared can be told from one the
   function never touched. */
#define MARKER_WORD 0xBAADF00Du

/* Declared from the Windows documentation: these SDK headers want more
   of the kernel-streaming and DirectX media object headers than a C
   program needs. */
__declspec(dllimport) HRESULT WINAPI KsGetMediaType(int position, void *mediaType, HANDLE filter, ULONG pin);
/* Structures these functions take are passed as void *, which keeps every argument's size right
   without the SDK headers. */
__declspec(dllimport) HRESULT WINAPI KsGetMediaTypeCount(HANDLE filter, ULONG pin, ULONG *count);
__declspec(dllimport) HRESULT WINAPI KsGetMultiplePinFactoryItems(HANDLE filter, ULONG pin, ULONG property,
                                                                  void **items);
__declspec(dllimport) HRESULT WINAPI KsOpenDefaultDevice(const GUID *category, DWORD access, HANDLE *device);
__declspec(dllimport) HRESULT WINAPI KsResolveRequiredAttributes(void *range, void *attributes);
__declspec(dllimport) HRESULT WINAPI KsSynchronousDeviceControl(HANDLE device, ULONG control, void *in, ULONG inSize,
                                                                void *out, ULONG outSize, ULONG *returned);
/* Unlike the HRESULT functions above, these four return a plain DWORD error code, checked against
   ERROR_NOT_SUPPORTED. */
__declspec(dllimport) DWORD WINAPI KsCreateAllocator(HANDLE connection, void *framing, HANDLE *allocator);
__declspec(dllimport) DWORD WINAPI KsCreateClock(HANDLE connection, void *create, HANDLE *clock);
__declspec(dllimport) DWORD WINAPI KsCreatePin(HANDLE filter, void *connect, DWORD access, HANDLE *pin);
__declspec(dllimport) DWORD WINAPI KsCreateTopologyNode(HANDLE parent, void *create, DWORD access, HANDLE *node);
__declspec(dllimport) HRESULT WINAPI DMORegister(LPCWSTR name, const GUID *clsid, const GUID *category, DWORD flags,
                                                 DWORD inCount, const void *inTypes, DWORD outCount,
                                                 const void *outTypes);
__declspec(dllimport) HRESULT WINAPI DMOUnregister(const GUID *clsid, const GUID *category);
__declspec(dllimport) HRESULT WINAPI DMOEnum(const GUID *category, DWORD flags, DWORD inCount, const void *inTypes,
                                             DWORD outCount, const void *outTypes, void **enumerator);
__declspec(dllimport) HRESULT WINAPI DMOGetTypes(const GUID *clsid, ULONG inRequested, ULONG *inSupplied,
                                                 void *inTypes, ULONG outRequested, ULONG *outSupplied,
                                                 void *outTypes);
__declspec(dllimport) HRESULT WINAPI DMOGetName(const GUID *clsid, WCHAR *name);
__declspec(dllimport) HRESULT WINAPI MoInitMediaType(void *type, DWORD formatBytes);
__declspec(dllimport) HRESULT WINAPI MoFreeMediaType(void *type);
__declspec(dllimport) HRESULT WINAPI MoCopyMediaType(void *destination, const void *source);
__declspec(dllimport) HRESULT WINAPI MoCreateMediaType(void **type, DWORD formatBytes);
__declspec(dllimport) HRESULT WINAPI MoDeleteMediaType(void *type);
__declspec(dllimport) HRESULT WINAPI MoDuplicateMediaType(void **destination, const void *source);
__declspec(dllimport) BOOL WINAPI DrawDibClose(HANDLE drawDib);
__declspec(dllimport) BOOL WINAPI DrawDibStart(HANDLE drawDib, LONG rate);
__declspec(dllimport) BOOL WINAPI DrawDibBegin(HANDLE drawDib, HDC dc, int dstWidth, int dstHeight, void *header,
                                               int srcWidth, int srcHeight, UINT flags);
__declspec(dllimport) BOOL WINAPI DrawDibDraw(HANDLE drawDib, HDC dc, int x, int y, int width, int height,
                                              void *header, void *bits, int srcX, int srcY, int srcWidth,
                                              int srcHeight, UINT flags);
__declspec(dllimport) BOOL WINAPI DrawDibStop(HANDLE drawDib);
__declspec(dllimport) HANDLE WINAPI ICLocate(DWORD type, DWORD handler, void *in, void *out, WORD flags);
/* Declared __cdecl, unlike the functions around them: the caller pops their 48 and 24 bytes of
   arguments, which video_for_windows depends on. */
__declspec(dllimport) DWORD __cdecl ICCompress(HANDLE ic, DWORD flags, void *outHeader, void *data, void *inHeader,
                                               void *bits, DWORD *chunkId, DWORD *outFlags, LONG frame,
                                               DWORD frameSize, DWORD quality, void *previous);
__declspec(dllimport) DWORD __cdecl ICDecompress(HANDLE ic, DWORD flags, void *format, void *data, void *header,
                                                 void *bits);
__declspec(dllimport) LRESULT WINAPI ICSendMessage(HANDLE ic, UINT message, DWORD_PTR first, DWORD_PTR second);
__declspec(dllimport) LRESULT WINAPI ICGetInfo(HANDLE ic, void *info, DWORD size);
/* Answers a count, which error_text expects to be zero in every case it tries. */
__declspec(dllimport) DWORD WINAPI AMGetErrorTextA(HRESULT result, char *buffer, DWORD maxLength);

/* By value, the refusal most stubs here are expected to give. */
#define E_NOTIMPL_ ((HRESULT)0x80004001)
/* The answer of ICCompress and ICDecompress; as a DWORD it has every bit set. */
#define ICERR_UNSUPPORTED_ ((DWORD)-1)

/* True for a size of zero as well; used to see that a stub cleared an output byte by byte. */
static int all_zero(const void *bytes, DWORD size)
{
    const BYTE *b = bytes;
    for (DWORD i = 0; i < size; ++i)
        if (b[i])
            return 0;
    return 1;
}

static void kernel_streaming(void)
{
    /* 72 bytes for the media type plus 4 guard bytes; all 76 start as 0xCD so the check sees both
       that the 72 were zeroed and that byte 72 was left alone. */
    BYTE mediaType[72 + 4];
    for (int i = 0; i < 76; ++i)
        mediaType[i] = 0xCD;
    CHECK_EQ(KsGetMediaType(0, mediaType, NULL, 0), E_NOTIMPL_, "ks-media-type");
    CHECK(all_zero(mediaType, 72) && mediaType[72] == 0xCD, "ks-media-type-cleared-within-its-size");

    ULONG count = MARKER_WORD;
    /* This one answers S_OK with a count of zero instead of refusing. */
    CHECK_EQ(KsGetMediaTypeCount(NULL, 0, &count), S_OK, "ks-media-type-count");
    CHECK_EQ(count, 0, "ks-media-type-count-none");

    void *items = (void *)MARKER_WORD;
    CHECK_EQ(KsGetMultiplePinFactoryItems(NULL, 0, 0, &items), E_NOTIMPL_, "ks-pin-factory-items");
    CHECK(items == NULL, "ks-pin-factory-items-null");

    HANDLE device = (HANDLE)MARKER_WORD;
    GUID category = {0};
    CHECK_EQ(KsOpenDefaultDevice(&category, GENERIC_READ, &device), E_NOTIMPL_, "ks-open-default-device");
    CHECK(device == NULL, "ks-open-default-device-null");
    CHECK_EQ(KsResolveRequiredAttributes(NULL, NULL), S_OK, "ks-resolve-attributes");

    ULONG returned = MARKER_WORD;
    CHECK_EQ(KsSynchronousDeviceControl(NULL, 0, NULL, 0, NULL, 0, &returned), E_NOTIMPL_, "ks-device-control");
    CHECK_EQ(returned, 0, "ks-device-control-nothing-returned");

    /* Results and names are gathered first and checked in one loop, so each of the four makers
       gets the same two checks. */
    struct {
        const char *name;
        DWORD result;
        HANDLE handle;
    } makers[4];
    /* Each handle starts as the marker, so NULL afterwards shows the maker cleared it. */
    HANDLE handles[4] = {(HANDLE)MARKER_WORD, (HANDLE)MARKER_WORD, (HANDLE)MARKER_WORD, (HANDLE)MARKER_WORD};
    makers[0].name = "ks-create-allocator";
    makers[0].result = KsCreateAllocator(NULL, NULL, &handles[0]);
    makers[1].name = "ks-create-clock";
    makers[1].result = KsCreateClock(NULL, NULL, &handles[1]);
    makers[2].name = "ks-create-pin";
    makers[2].result = KsCreatePin(NULL, NULL, GENERIC_READ, &handles[2]);
    makers[3].name = "ks-create-topology-node";
    makers[3].result = KsCreateTopologyNode(NULL, NULL, GENERIC_READ, &handles[3]);
    for (int i = 0; i < 4; ++i) {
        qintest_check_eq(makers[i].result, ERROR_NOT_SUPPORTED, makers[i].name, "answer");
        qintest_check(handles[i] == NULL, makers[i].name, "handle not cleared", (DWORD)handles[i]);
    }
    /* Null outputs are refused without harm. */
    CHECK_EQ(KsCreatePin(NULL, NULL, 0, NULL), ERROR_NOT_SUPPORTED, "ks-create-pin-null-output");
    CHECK_EQ(KsOpenDefaultDevice(NULL, 0, NULL), E_NOTIMPL_, "ks-open-default-device-null-output");
}

static void media_objects(void)
{
    GUID clsid = {0};
    /* Registering and unregistering succeed with no types at all; the calls below that would hand
       something back answer E_NOTIMPL_ instead. */
    CHECK_EQ(DMORegister(L"x", &clsid, &clsid, 0, 0, NULL, 0, NULL), S_OK, "dmo-register");
    CHECK_EQ(DMOUnregister(&clsid, &clsid), S_OK, "dmo-unregister");

    void *enumerator = (void *)MARKER_WORD;
    CHECK_EQ(DMOEnum(&clsid, 0, 0, NULL, 0, NULL, &enumerator), E_NOTIMPL_, "dmo-enum");
    CHECK(enumerator == NULL, "dmo-enum-null");

    ULONG inSupplied = MARKER_WORD, outSupplied = MARKER_WORD;
    /* Both counts must be cleared even though the type arrays are NULL and four of each were asked
       for. */
    CHECK_EQ(DMOGetTypes(&clsid, 4, &inSupplied, NULL, 4, &outSupplied, NULL), E_NOTIMPL_, "dmo-get-types");
    CHECK(inSupplied == 0 && outSupplied == 0, "dmo-get-types-counts-cleared");

    WCHAR name[80];
    /* Only the first character is preset and only it is checked, so the stub need only write an
       empty string. */
    name[0] = L'M';
    CHECK_EQ(DMOGetName(&clsid, name), E_NOTIMPL_, "dmo-get-name");
    CHECK_EQ(name[0], 0, "dmo-get-name-empty");

    /* Both buffers start as 0xCD; after each refusal the whole 72-byte type must be zero. */
    BYTE type[72], source[72];
    for (int i = 0; i < 72; ++i)
        type[i] = source[i] = 0xCD;
    CHECK_EQ(MoInitMediaType(type, 16), E_NOTIMPL_, "mo-init-media-type");
    CHECK(all_zero(type, sizeof type), "mo-init-media-type-cleared");
    /* Refilled so the copy's clearing is seen on its own and not left over from MoInitMediaType. */
    for (int i = 0; i < 72; ++i)
        type[i] = 0xCD;
    CHECK_EQ(MoCopyMediaType(type, source), E_NOTIMPL_, "mo-copy-media-type");
    CHECK(all_zero(type, sizeof type), "mo-copy-media-type-cleared");
    void *made = (void *)MARKER_WORD;
    CHECK_EQ(MoCreateMediaType(&made, 16), E_NOTIMPL_, "mo-create-media-type");
    CHECK(made == NULL, "mo-create-media-type-null");
    made = (void *)MARKER_WORD;
    CHECK_EQ(MoDuplicateMediaType(&made, source), E_NOTIMPL_, "mo-duplicate-media-type");
    CHECK(made == NULL, "mo-duplicate-media-type-null");
    /* Freeing the cleared type and deleting a NULL one both answer S_OK. */
    CHECK_EQ(MoFreeMediaType(type), S_OK, "mo-free-media-type");
    CHECK_EQ(MoDeleteMediaType(NULL), S_OK, "mo-delete-media-type");
}

/* These match the cdecl imports, so calls through the GetProcAddress pointers leave popping to the
   caller: 12 four-byte arguments are 48 bytes, 6 are 24. */
typedef DWORD(__cdecl *Compress)(HANDLE, DWORD, void *, void *, void *, void *, DWORD *, DWORD *, LONG, DWORD, DWORD,
                                 void *);
typedef DWORD(__cdecl *Decompress)(HANDLE, DWORD, void *, void *, void *, void *);

static void video_for_windows(void)
{
    /* With NULL handles every DrawDib call answers FALSE. */
    CHECK_EQ(DrawDibClose(NULL), FALSE, "drawdib-close");
    CHECK_EQ(DrawDibStart(NULL, 0), FALSE, "drawdib-start");
    CHECK_EQ(DrawDibBegin(NULL, NULL, 1, 1, NULL, 1, 1, 0), FALSE, "drawdib-begin");
    CHECK_EQ(DrawDibDraw(NULL, NULL, 0, 0, 1, 1, NULL, NULL, 0, 0, 1, 1, 0), FALSE, "drawdib-draw");
    CHECK_EQ(DrawDibStop(NULL), FALSE, "drawdib-stop");
    /* ICLocate finds nothing for the type asked, and on a made-up handle ICGetInfo gives 0 and
       ICSendMessage gives -1. */
    CHECK(ICLocate(0x63646976, 0, NULL, NULL, 1) == NULL, "ic-locate-none");
    CHECK_EQ(ICGetInfo((HANDLE)1, NULL, 0), 0, "ic-get-info-nothing");
    CHECK_EQ(ICSendMessage((HANDLE)1, 0x4000, 0, 0), (LRESULT)-1, "ic-send-message-unsupported");

    DWORD chunk = MARKER_WORD, flags = MARKER_WORD;
    CHECK_EQ(ICCompress((HANDLE)1, 0, NULL, NULL, NULL, NULL, &chunk, &flags, 0, 0, 0, NULL), ICERR_UNSUPPORTED_,
             "ic-compress");
    /* Both outputs were preset to the marker, so zero shows the stub cleared them. */
    CHECK(chunk == 0 && flags == 0, "ic-compress-outputs-cleared");
    CHECK_EQ(ICDecompress((HANDLE)1, 0, NULL, NULL, NULL, NULL), ICERR_UNSUPPORTED_, "ic-decompress");

    /* A function that removed its own arguments would move the stack by
       48 or 24 bytes a call; the pointer through which these are called
       leaves the frame pointer as the compiler expects only if they did
       not. */
    Compress compress = (Compress)GetProcAddress(GetModuleHandleA("msvfw32.dll"), "ICCompress");
    Decompress decompress = (Decompress)GetProcAddress(GetModuleHandleA("msvfw32.dll"), "ICDecompress");
    /* The loop runs only when both exports were found; otherwise it is skipped and
       ic-exports-found fails. */
    int ok = compress && decompress;
    /* The frame address and ESP are read around the loop: if the callees also popped their
       arguments, ESP would rise 48 + 24 = 72 bytes a pass, 72,000 bytes over the 1000 passes. */
    void *before = __builtin_frame_address(0);
    volatile DWORD sp_before, sp_after;
    /* Reads ESP directly, which ties this test to 32-bit x86; volatile keeps both reads where they
       stand around the loop. */
    __asm__ volatile("movl %%esp, %0" : "=r"(sp_before));
    for (int i = 0; ok && i < 1000; ++i) {
        /* Every argument, outputs included, is NULL, since only the stack is being watched here. */
        compress(NULL, 0, NULL, NULL, NULL, NULL, NULL, NULL, 0, 0, 0, NULL);
        decompress(NULL, 0, NULL, NULL, NULL, NULL);
    }
    __asm__ volatile("movl %%esp, %0" : "=r"(sp_after));
    CHECK(ok, "ic-exports-found");
    CHECK(sp_before == sp_after && before == __builtin_frame_address(0), "ic-caller-removes-arguments");
}

static void error_text(void)
{
    /* "marker" fills the start of the buffer so an emptied string can be told from an untouched
       one. */
    char buffer[16] = "marker";
    CHECK_EQ(AMGetErrorTextA((HRESULT)0x80040216, buffer, sizeof buffer), 0, "amgeterrortext-count");
    CHECK_EQ(buffer[0], 0, "amgeterrortext-empty-string");
    buffer[0] = 'm';
    /* A maxLength of zero leaves no room, so not even the terminator may be written. */
    CHECK_EQ(AMGetErrorTextA(S_OK, buffer, 0), 0, "amgeterrortext-no-room");
    CHECK_EQ(buffer[0], 'm', "amgeterrortext-no-room-untouched");
    /* A NULL buffer with a nonzero size still answers zero. */
    CHECK_EQ(AMGetErrorTextA(E_FAIL, NULL, 16), 0, "amgeterrortext-null-buffer");
}

void entry(void)
{
    /* The four groups do not depend on each other; qintest_finish must come last. */
    kernel_streaming();
    media_objects();
    video_for_windows();
    error_text();
    qintest_finish();
}
