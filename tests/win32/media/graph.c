/* The filter graph without playing anything: its faces, filter names,
   placeholder filters with their pins and enumerators, the graph's filter
   enumerator, the single-sample allocator, the device enumerator, the
   openers' answers to files that are no movies, and the outputs every
   method writes. The movie fixtures are loose files beside the packs. */
#define COBJMACROS
#include "qintest.h"

#include <initguid.h>
#include <strmif.h>
#include <control.h>
#include <uuids.h>
#include <dmodshow.h>

/* From the Windows documentation: mingw's headers lack these. */
DEFINE_GUID(CLSID_MPEG3Decoder, 0x38BE3000, 0xDBF4, 0x11D0, 0x86, 0x0E, 0x00, 0xA0, 0x24, 0xCF, 0xEF, 0x6D);
/* OA_TRUE is the automation true, -1, which the position and window calls below take and return. */
#define OA_TRUE (-1)

/* MARKER fills output pointers before a call, and MARKER_WORD fills counts, so checks can tell an
   output set to NULL or 0 from one left alone. */
#define MARKER ((void *)0xBAADF00D)
#define MARKER_WORD 0xBAADF00Du
/* The trailing underscore keeps these HRESULT values from clashing with any header macro of the
   same name. */
#define VFW_S_DUPLICATE_NAME_ ((HRESULT)0x0004022D)
#define VFW_E_ENUM_OUT_OF_SYNC_ ((HRESULT)0x80040203)
#define VFW_E_ALREADY_CONNECTED_ ((HRESULT)0x80040204)
#define VFW_E_NOT_CONNECTED_ ((HRESULT)0x80040209)
#define VFW_E_ALREADY_COMMITTED_ ((HRESULT)0x8004020F)
#define VFW_E_NOT_COMMITTED_ ((HRESULT)0x80040211)
#define VFW_E_NOT_FOUND_ ((HRESULT)0x80040216)
#define VFW_E_NOT_IN_GRAPH_ ((HRESULT)0x8004025F)
#define E_NOTIMPL_ ((HRESULT)0x80004001)
#define E_ABORT_ ((HRESULT)0x80004004)

/* gHigh counts the pointers at or above 2 GB that low has seen. entry requires it to be 0 at the
   end. */
static int gHigh;

/* Every object and block the runtime hands out lies below 2 GB. */
static void low(const void *pointer)
{
    /* NULL counts as low, so a failed call does not add to gHigh. */
    if ((DWORD)pointer >= 0x80000000u)
        ++gHigh;
}

/* Reads an object's reference count by adding one and releasing it. Release returns the count
   after its decrement, which equals the count before the AddRef. */
static ULONG refs(IUnknown *object)
{
    IUnknown_AddRef(object);
    return IUnknown_Release(object);
}

/* Creates a filter of the given class and records a failed creation as a failed check. It returns
   NULL in that case. */
static IBaseFilter *new_filter(const CLSID *clsid)
{
    IBaseFilter *filter = NULL;
    HRESULT result = CoCreateInstance(clsid, NULL, CLSCTX_INPROC_SERVER, &IID_IBaseFilter, (void **)&filter);
    qintest_check(result == S_OK && filter != NULL, "filter-created", "CoCreateInstance", (DWORD)result);
    low(filter);
    return filter;
}

/* Returns 1 only when the filter reports its name and the name equals expected. The graph
   reference QueryFilterInfo adds is released so counts stay unchanged. */
static int name_is(IBaseFilter *filter, const WCHAR *expected)
{
    FILTER_INFO info;
    if (IBaseFilter_QueryFilterInfo(filter, &info) != S_OK)
        return 0;
    if (info.pGraph)
        IFilterGraph_Release(info.pGraph);
    return qintest_same_wide(info.achName, expected);
}

static void faces(IGraphBuilder *graph)
{
    /* Each face must come back twice as the same pointer, so the graph keeps one object per
       interface and does not make a new one per query. */
    static const struct {
        const char *name;
        const IID *iid;
    } kFaces[] = {
        {"face-media-control", &IID_IMediaControl}, {"face-media-event-ex", &IID_IMediaEventEx},
        {"face-media-seeking", &IID_IMediaSeeking}, {"face-media-position", &IID_IMediaPosition},
        {"face-basic-audio", &IID_IBasicAudio},     {"face-basic-video", &IID_IBasicVideo},
        {"face-video-window", &IID_IVideoWindow},   {"face-media-event-sink", &IID_IMediaEventSink},
    };
    for (DWORD i = 0; i < sizeof kFaces / sizeof kFaces[0]; ++i) {
        IUnknown *first = MARKER, *second = MARKER;
        HRESULT a = IGraphBuilder_QueryInterface(graph, kFaces[i].iid, (void **)&first);
        HRESULT b = IGraphBuilder_QueryInterface(graph, kFaces[i].iid, (void **)&second);
        qintest_check(a == S_OK && b == S_OK && first == second && first != MARKER, kFaces[i].name,
                      "the graph gave no face, or two", (DWORD)a);
        low(first);
        if (a == S_OK)
            IUnknown_Release(first);
        if (b == S_OK)
            IUnknown_Release(second);
    }
    IUnknown *event = NULL, *eventEx = NULL, *graph2 = NULL, *unknown = NULL;
    IGraphBuilder_QueryInterface(graph, &IID_IMediaEvent, (void **)&event);
    IGraphBuilder_QueryInterface(graph, &IID_IMediaEventEx, (void **)&eventEx);
    /* IMediaEvent and IMediaEventEx must come back as the same pointer. */
    CHECK(event != NULL && event == eventEx, "face-media-event-is-event-ex");
    if (event)
        IUnknown_Release(event);
    if (eventEx)
        IUnknown_Release(eventEx);
    /* IFilterGraph2 is the graph: its table goes on from IGraphBuilder's. */
    CHECK_EQ(IGraphBuilder_QueryInterface(graph, &IID_IFilterGraph2, (void **)&graph2), S_OK, "face-filter-graph2");
    CHECK(graph2 == (IUnknown *)graph, "face-filter-graph2-is-the-graph");
    if (graph2)
        IUnknown_Release(graph2);
    CHECK_EQ(IGraphBuilder_QueryInterface(graph, &IID_IUnknown, (void **)&unknown), S_OK, "face-iunknown");
    if (unknown)
        IUnknown_Release(unknown);
    void *none = MARKER;
    /* An interface the graph lacks gives E_NOINTERFACE and must set the output to NULL in place of
       MARKER. */
    CHECK_EQ(IGraphBuilder_QueryInterface(graph, &IID_IPin, &none), E_NOINTERFACE, "face-unknown-iid");
    CHECK(none == NULL, "face-unknown-iid-null");
}

static void filter_names(IGraphBuilder *graph)
{
    /* Three splitters ask for one name. The first keeps it. The next two get VFW_S_DUPLICATE_NAME_
       and the name followed by spaces and a number, Split    0 then Split    1. A NULL name gets
       spaces and 0. */
    IBaseFilter *first = new_filter(&CLSID_MPEG1Splitter);
    IBaseFilter *second = new_filter(&CLSID_MPEG1Splitter);
    IBaseFilter *third = new_filter(&CLSID_MPEG1Splitter);
    IBaseFilter *unnamed = new_filter(&CLSID_CMpegVideoCodec);
    CHECK_EQ(IGraphBuilder_AddFilter(graph, first, L"Split"), S_OK, "name-first");
    CHECK_EQ(IGraphBuilder_AddFilter(graph, second, L"Split"), VFW_S_DUPLICATE_NAME_, "name-duplicate");
    CHECK_EQ(IGraphBuilder_AddFilter(graph, third, L"Split"), VFW_S_DUPLICATE_NAME_, "name-duplicate-again");
    CHECK_EQ(IGraphBuilder_AddFilter(graph, unnamed, NULL), S_OK, "name-none");
    CHECK(name_is(first, L"Split"), "name-first-kept");
    CHECK(name_is(second, L"Split    0"), "name-duplicate-numbered");
    CHECK(name_is(third, L"Split    1"), "name-duplicate-numbered-next");
    CHECK(name_is(unnamed, L"   0"), "name-none-numbered");
    IBaseFilter *found = MARKER;
    /* FindFilterByName returns the filter with a reference added, released below only when the
       right filter came back. */
    CHECK_EQ(IGraphBuilder_FindFilterByName(graph, L"Split    1", &found), S_OK, "find-by-name");
    CHECK(found == third, "find-by-name-filter");
    if (found == third)
        IBaseFilter_Release(found);
    found = MARKER;
    CHECK_EQ(IGraphBuilder_FindFilterByName(graph, L"nothing", &found), VFW_E_NOT_FOUND_, "find-by-name-missing");
    CHECK(found == NULL, "find-by-name-missing-null");

    /* The graph holds one reference on each filter in it. */
    CHECK_EQ(refs((IUnknown *)first), 2, "graph-holds-a-reference");
    /* Removal gives back the graph's reference, so second falls to the caller's single one. A
       second removal finds nothing and answers E_FAIL. */
    CHECK_EQ(IGraphBuilder_RemoveFilter(graph, second), S_OK, "remove-filter");
    CHECK_EQ(IGraphBuilder_RemoveFilter(graph, second), E_FAIL, "remove-filter-twice");
    CHECK_EQ(refs((IUnknown *)second), 1, "remove-filter-gives-back");
    FILTER_INFO info;
    /* After removal pGraph must be NULL, so no graph reference needs releasing here. */
    IBaseFilter_QueryFilterInfo(second, &info);
    CHECK(info.pGraph == NULL, "removed-filter-knows-no-graph");

    /* A long name keeps its last 127 characters. */
    WCHAR longName[201];
    /* Letters a to z repeat over 200 characters. Keeping the last 127 makes the name start at
       index 200 - 127 = 73. */
    for (int i = 0; i < 200; ++i)
        longName[i] = (WCHAR)(L'a' + i % 26);
    longName[200] = 0;
    CHECK_EQ(IBaseFilter_JoinFilterGraph(second, (IFilterGraph *)graph, longName), S_OK, "join-long-name");
    CHECK(name_is(second, longName + 73), "join-long-name-keeps-its-end");
    /* Leaving the graph with NULL undoes the join, so second belongs to no graph when it is
       released. */
    IBaseFilter_JoinFilterGraph(second, NULL, NULL);
    IBaseFilter_Release(first);
    IBaseFilter_Release(second);
    IBaseFilter_Release(third);
    IBaseFilter_Release(unnamed);
}

static void filter_enumerator(IGraphBuilder *graph)
{
    /* The graph now holds first, third and unnamed, since second has left. Asking Next for 8
       returns these 3 with S_FALSE. */
    IEnumFilters *filters = MARKER;
    CHECK_EQ(IGraphBuilder_EnumFilters(graph, &filters), S_OK, "enum-filters");
    low(filters);
    IBaseFilter *got[8] = {0};
    ULONG fetched = MARKER_WORD;
    CHECK_EQ(IEnumFilters_Next(filters, 8, got, &fetched), S_FALSE, "enum-filters-next-short");
    CHECK_EQ(fetched, 3, "enum-filters-fetched");
    for (ULONG i = 0; i < fetched && i < 8; ++i)
        IBaseFilter_Release(got[i]);
    /* Asking for more than one filter without a count pointer is refused with E_POINTER. */
    CHECK_EQ(IEnumFilters_Next(filters, 2, got, NULL), E_POINTER, "enum-filters-next-needs-count");
    IBaseFilter *added = new_filter(&CLSID_MPEG3Decoder);
    IGraphBuilder_AddFilter(graph, added, L"Added");
    /* Reset brings the enumerator in line with the graph after added joins. Removing added
       afterwards leaves the enumerator behind, so Next and Skip answer VFW_E_ENUM_OUT_OF_SYNC_
       until the next Reset. */
    CHECK_EQ(IEnumFilters_Reset(filters) == S_OK && IEnumFilters_Skip(filters, 0) == S_OK, 1, "enum-filters-reset");
    IGraphBuilder_RemoveFilter(graph, added);
    CHECK_EQ(IEnumFilters_Next(filters, 1, got, NULL), VFW_E_ENUM_OUT_OF_SYNC_, "enum-filters-out-of-sync");
    CHECK_EQ(IEnumFilters_Skip(filters, 1), VFW_E_ENUM_OUT_OF_SYNC_, "enum-filters-skip-out-of-sync");
    /* With added back, Skip(3) passes the three older filters and Next gives the newest, so it is
       listed last. One more Next reaches the end. */
    IGraphBuilder_AddFilter(graph, added, L"Added");
    IEnumFilters_Reset(filters);
    CHECK_EQ(IEnumFilters_Skip(filters, 3), S_OK, "enum-filters-skip");
    IBaseFilter *last = NULL;
    CHECK_EQ(IEnumFilters_Next(filters, 1, &last, NULL), S_OK, "enum-filters-back-in-sync");
    CHECK(last == added, "enum-filters-new-filter-last");
    if (last)
        IBaseFilter_Release(last);
    CHECK_EQ(IEnumFilters_Next(filters, 1, &last, NULL), S_FALSE, "enum-filters-end");
    IEnumFilters *copy = NULL;
    /* The clone starts where the original stands, after one of four filters, so it fetches the
       remaining 3. */
    IEnumFilters_Reset(filters);
    IEnumFilters_Skip(filters, 1);
    CHECK_EQ(IEnumFilters_Clone(filters, &copy), S_OK, "enum-filters-clone");
    if (copy) {
        fetched = 0;
        IEnumFilters_Next(copy, 8, got, &fetched);
        CHECK_EQ(fetched, 3, "enum-filters-clone-position");
        for (ULONG i = 0; i < fetched && i < 8; ++i)
            IBaseFilter_Release(got[i]);
        CHECK_EQ(IEnumFilters_Release(copy), 0, "enum-filters-clone-released");
    }
    CHECK_EQ(IEnumFilters_Release(filters), 0, "enum-filters-released");
    /* Only the caller's reference on added is given back here. The graph's reference stays until
       the graph is released. */
    IBaseFilter_Release(added);
}

static void pins(void)
{
    /* FindPin on this decoder answers any name with its single output pin. Both finds return that
       pin, each with its own reference. */
    IBaseFilter *decoder = new_filter(&CLSID_MPEG3Decoder);
    IPin *pin = MARKER, *again = MARKER;
    CHECK_EQ(IBaseFilter_FindPin(decoder, L"anything", &pin), S_OK, "pin-find");
    CHECK_EQ(IBaseFilter_FindPin(decoder, L"Output", &again), S_OK, "pin-find-again");
    CHECK(pin == again, "pin-find-same-pin");
    low(pin);
    /* A pin counts on its filter. */
    CHECK_EQ(refs((IUnknown *)decoder), 3, "pin-counts-on-filter");
    IPin_Release(again);
    PIN_INFO info;
    /* QueryPinInfo adds a reference to pFilter, which is released right after the check. */
    CHECK_EQ(IPin_QueryPinInfo(pin, &info), S_OK, "pin-info");
    CHECK(info.pFilter == decoder && info.dir == PINDIR_OUTPUT && qintest_same_wide(info.achName, L"Output"),
          "pin-info-values");
    if (info.pFilter)
        IBaseFilter_Release(info.pFilter);
    /* QueryId allocates the text with the task allocator, so it is freed with CoTaskMemFree. */
    LPWSTR id = MARKER;
    CHECK_EQ(IPin_QueryId(pin, &id), S_OK, "pin-query-id");
    CHECK(id != MARKER && qintest_same_wide(id, L"Output"), "pin-query-id-text");
    low(id);
    if (id != MARKER)
        CoTaskMemFree(id);
    AM_MEDIA_TYPE type;
    /* Filling the media type with 0xCD shows whether the unconnected call clears cbFormat and
       pbFormat rather than leaving garbage that a caller might free. */
    for (DWORD i = 0; i < sizeof type; ++i)
        ((BYTE *)&type)[i] = 0xCD;
    CHECK_EQ(IPin_ConnectionMediaType(pin, &type), VFW_E_NOT_CONNECTED_, "pin-media-type-unconnected");
    CHECK(type.cbFormat == 0 && type.pbFormat == NULL, "pin-media-type-cleared");
    IEnumMediaTypes *types = MARKER;
    CHECK_EQ(IPin_EnumMediaTypes(pin, &types), S_OK, "pin-enum-media-types");
    if (types != MARKER && types) {
        /* The unconnected output pin offers no media types: Next answers S_FALSE with a count of
           0. */
        AM_MEDIA_TYPE *typeList[1] = {MARKER};
        ULONG fetched = MARKER_WORD;
        CHECK_EQ(IEnumMediaTypes_Next(types, 1, typeList, &fetched), S_FALSE, "pin-media-types-none");
        CHECK_EQ(fetched, 0, "pin-media-types-none-fetched");
        IEnumMediaTypes_Release(types);
    }
    IEnumPins *pinList = MARKER;
    CHECK_EQ(IBaseFilter_EnumPins(decoder, &pinList), S_OK, "filter-enum-pins");
    if (pinList != MARKER && pinList) {
        IPin *listed[2] = {0};
        ULONG fetched = 0;
        CHECK_EQ(IEnumPins_Next(pinList, 2, listed, &fetched), S_FALSE, "filter-enum-pins-one");
        CHECK(fetched == 1 && listed[0] == pin, "filter-enum-pins-output");
        if (fetched)
            IPin_Release(listed[0]);
        IEnumPins_Release(pinList);
    }

    /* Connections, and a pin destroyed while connected. */
    IBaseFilter *other = new_filter(&CLSID_CMpegAudioCodec);
    IPin *otherPin = NULL;
    IBaseFilter_FindPin(other, L"Output", &otherPin);
    /* Disconnecting an unconnected pin answers S_FALSE. The connection is then made to another
       filter's output, and a second connect answers VFW_E_ALREADY_CONNECTED_. */
    CHECK_EQ(IPin_Disconnect(pin), S_FALSE, "pin-disconnect-unconnected");
    CHECK_EQ(IPin_Connect(pin, otherPin, NULL), S_OK, "pin-connect");
    CHECK_EQ(IPin_Connect(pin, otherPin, NULL), VFW_E_ALREADY_CONNECTED_, "pin-connect-twice");
    IPin *connected = MARKER;
    CHECK_EQ(IPin_ConnectedTo(pin, &connected), S_OK, "pin-connected-to");
    CHECK(connected == otherPin, "pin-connected-to-pin");
    if (connected == otherPin)
        IPin_Release(connected);
    CHECK_EQ(IPin_Disconnect(pin), S_OK, "pin-disconnect");
    connected = MARKER;
    CHECK_EQ(IPin_ConnectedTo(pin, &connected), VFW_E_NOT_CONNECTED_, "pin-not-connected");
    CHECK(connected == NULL, "pin-not-connected-null");
    /* The pins are connected again and the local reference on otherPin is dropped. That leaves
       other with the caller's reference plus the connection's, 2. */
    IPin_Connect(pin, otherPin, NULL);
    IPin_Release(otherPin);
    CHECK_EQ(refs((IUnknown *)other), 2, "connection-holds-the-other-filter");

    /* The game's last reference on the filter goes; its pin still works
       and keeps it. */
    CHECK_EQ(IBaseFilter_Release(decoder), 1, "pin-keeps-filter");
    CHECK_EQ(IPin_QueryPinInfo(pin, &info), S_OK, "pin-after-filter-released");
    if (info.pFilter)
        IBaseFilter_Release(info.pFilter);
    /* The pin's last release ends the filter and the pin. The connection's reference on other must
       go with them, leaving other at 1. */
    CHECK_EQ(IPin_Release(pin), 0, "pin-last-reference-ends-filter");
    CHECK_EQ(refs((IUnknown *)other), 1, "destroyed-pin-released-its-connection");
    CHECK_EQ(IBaseFilter_Release(other), 0, "other-filter-released");
}

static void filter_kinds(void)
{
    /* The DMO wrapper must give one IDMOWrapperFilter pointer for both queries. Init then takes
       the decoder's class both as the DMO and as its category. */
    IBaseFilter *dmo = new_filter(&CLSID_DMOWrapperFilter);
    IDMOWrapperFilter *wrapper = NULL, *wrapperAgain = NULL;
    CHECK_EQ(IBaseFilter_QueryInterface(dmo, &IID_IDMOWrapperFilter, (void **)&wrapper), S_OK, "dmo-face");
    IBaseFilter_QueryInterface(dmo, &IID_IDMOWrapperFilter, (void **)&wrapperAgain);
    CHECK(wrapper != NULL && wrapper == wrapperAgain, "dmo-face-same");
    if (wrapper) {
        CHECK_EQ(IDMOWrapperFilter_Init(wrapper, &CLSID_MPEG3Decoder, &CLSID_MPEG3Decoder), S_OK, "dmo-init");
        IDMOWrapperFilter_Release(wrapper);
        IDMOWrapperFilter_Release(wrapperAgain);
    }
    CLSID clsid = {0};
    CHECK_EQ(IBaseFilter_GetClassID(dmo, &clsid), S_OK, "filter-class-id");
    CHECK(qintest_same_bytes(&clsid, &CLSID_DMOWrapperFilter, sizeof(GUID)), "filter-class-id-value");
    CHECK_EQ(IBaseFilter_Release(dmo), 0, "dmo-released");

    IBaseFilter *renderer = new_filter(&CLSID_DSoundRender);
    void *none = MARKER;
    /* The sound renderer has no DMO face but does answer IFileSourceFilter. With no file loaded,
       GetCurFile fails with E_FAIL and clears the name. */
    CHECK_EQ(IBaseFilter_QueryInterface(renderer, &IID_IDMOWrapperFilter, &none), E_NOINTERFACE, "renderer-no-dmo");
    CHECK(none == NULL, "renderer-no-dmo-null");
    IFileSourceFilter *source = NULL;
    CHECK_EQ(IBaseFilter_QueryInterface(renderer, &IID_IFileSourceFilter, (void **)&source), S_OK, "file-source-face");
    if (source) {
        LPOLESTR file = MARKER;
        CHECK_EQ(IFileSourceFilter_GetCurFile(source, &file, NULL), E_FAIL, "file-source-no-file");
        CHECK(file == NULL, "file-source-no-file-null");
        IFileSourceFilter_Release(source);
    }
    /* state starts at 7, outside the filter state values, so reading State_Paused shows that
       GetState wrote it. */
    FILTER_STATE state = 7;
    IBaseFilter_Pause(renderer);
    CHECK_EQ(IBaseFilter_GetState(renderer, 0, &state), S_OK, "filter-state");
    CHECK_EQ(state, State_Paused, "filter-state-paused");
    /* With no clock set, GetSyncSource answers E_NOTIMPL_ and must still clear its output. */
    IReferenceClock *clock = MARKER;
    CHECK_EQ(IBaseFilter_GetSyncSource(renderer, &clock), E_NOTIMPL_, "filter-no-clock");
    CHECK(clock == NULL, "filter-no-clock-null");
    CHECK_EQ(IBaseFilter_Release(renderer), 0, "renderer-released");

    /* The ASF reader's pins exist as its graph's movie allows: none here. */
    IBaseFilter *reader = new_filter(&CLSID_WMAsfReader);
    IPin *pin = MARKER;
    CHECK_EQ(IBaseFilter_FindPin(reader, L"Raw Audio 0", &pin), VFW_E_NOT_FOUND_, "asf-reader-no-audio-pin");
    CHECK(pin == NULL, "asf-reader-no-audio-pin-null");
    pin = MARKER;
    /* A NULL pin id is answered as not found, while a NULL output pointer is refused with
       E_POINTER. */
    CHECK_EQ(IBaseFilter_FindPin(reader, NULL, &pin), VFW_E_NOT_FOUND_, "find-pin-null-id");
    CHECK(pin == NULL, "find-pin-null-id-null");
    CHECK_EQ(IBaseFilter_FindPin(reader, L"Output", NULL), E_POINTER, "find-pin-null-output");
    IBaseFilter_Release(reader);
}

static void controls(IGraphBuilder *graph)
{
    IMediaControl *control = NULL;
    IGraphBuilder_QueryInterface(graph, &IID_IMediaControl, (void **)&control);
    /* The graph tracks its state with no filter playing: Pause, Run and Stop each show up in the
       next GetState. */
    OAFilterState state = 7;
    IMediaControl_Pause(control);
    IMediaControl_GetState(control, 0, &state);
    CHECK_EQ(state, State_Paused, "control-paused");
    IMediaControl_Run(control);
    IMediaControl_GetState(control, 0, &state);
    CHECK_EQ(state, State_Running, "control-running");
    IMediaControl_Stop(control);
    IMediaControl_GetState(control, 0, &state);
    CHECK_EQ(state, State_Stopped, "control-stopped");
    CHECK_EQ(IMediaControl_GetState(control, 0, NULL), E_POINTER, "control-state-null");
    IMediaControl_Release(control);

    IBasicAudio *audio = NULL;
    IGraphBuilder_QueryInterface(graph, &IID_IBasicAudio, (void **)&audio);
    /* Volume runs from -10000 to 0 in hundredths of a decibel. 100 reads back as 0 and -20000 as
       -10000, and 0 is put back afterwards for the rest of the graph's tests. */
    long volume = 5;
    IBasicAudio_put_Volume(audio, 100);
    IBasicAudio_get_Volume(audio, &volume);
    CHECK_EQ(volume, 0, "volume-above-zero-is-zero");
    IBasicAudio_put_Volume(audio, -20000);
    IBasicAudio_get_Volume(audio, &volume);
    CHECK_EQ(volume, -10000, "volume-floor");
    CHECK_EQ(IBasicAudio_get_Volume(audio, NULL), E_POINTER, "volume-null");
    IBasicAudio_put_Volume(audio, 0);
    IBasicAudio_Release(audio);

    IMediaSeeking *seeking = NULL;
    IGraphBuilder_QueryInterface(graph, &IID_IMediaSeeking, (void **)&seeking);
    DWORD capabilities = 0;
    CHECK_EQ(IMediaSeeking_GetCapabilities(seeking, &capabilities), S_OK, "seeking-capabilities");
    /* The low six capability bits must all be set. */
    CHECK((capabilities & 0x3F) == 0x3F, "seeking-capabilities-values");
    /* Only media time is accepted as a time format. Frame format is refused with E_NOTIMPL_, and
       12345 media-time units convert unchanged when no target format is given. */
    CHECK_EQ(IMediaSeeking_SetTimeFormat(seeking, &TIME_FORMAT_FRAME), E_NOTIMPL_, "seeking-frame-format-refused");
    CHECK_EQ(IMediaSeeking_IsUsingTimeFormat(seeking, &TIME_FORMAT_MEDIA_TIME), S_OK, "seeking-media-time");
    LONGLONG converted = 1;
    CHECK_EQ(IMediaSeeking_ConvertTimeFormat(seeking, &converted, NULL, 12345, &TIME_FORMAT_MEDIA_TIME), S_OK,
             "seeking-convert");
    CHECK(converted == 12345, "seeking-convert-value");
    double rate = 0;
    CHECK_EQ(IMediaSeeking_GetRate(seeking, &rate), S_OK, "seeking-rate");
    CHECK(rate == 1.0, "seeking-rate-one");
    CHECK_EQ(IMediaSeeking_GetDuration(seeking, NULL), E_POINTER, "seeking-duration-null");
    IMediaSeeking_Release(seeking);

    IMediaPosition *position = NULL;
    IGraphBuilder_QueryInterface(graph, &IID_IMediaPosition, (void **)&position);
    LONG can = 0;
    CHECK_EQ(IMediaPosition_CanSeekForward(position, &can), S_OK, "position-can-seek-forward");
    /* Booleans come back as OA_TRUE, -1, not as 1. */
    CHECK_EQ(can, OA_TRUE, "position-can-seek-forward-oatrue");
    can = 0;
    IMediaPosition_CanSeekBackward(position, &can);
    CHECK_EQ(can, OA_TRUE, "position-can-seek-backward-oatrue");
    CHECK_EQ(IMediaPosition_CanSeekForward(position, NULL), E_POINTER, "position-can-seek-null");
    /* A negative position is refused with E_INVALIDARG. */
    CHECK_EQ(IMediaPosition_put_CurrentPosition(position, -1.0), E_INVALIDARG, "position-negative");
    IMediaPosition_Release(position);

    /* Every getter of the video window writes 0 and refuses; every setter
       takes its value (a table out of order would write through a value). */
    IVideoWindow *window = NULL;
    IGraphBuilder_QueryInterface(graph, &IID_IVideoWindow, (void **)&window);
    long value = 7;
    OAHWND owner = 7;
    /* ok gathers every step, so any single failure fails video-window-table without naming the
       step. value is set back to 7 before each getter, so reading 0 proves that getter wrote it. */
    int ok = 1;
    ok &= IVideoWindow_put_WindowStyle(window, 0x1234) == S_OK;
    ok &= IVideoWindow_get_WindowStyle(window, &value) == E_NOTIMPL_ && value == 0;
    value = 7;
    ok &= IVideoWindow_put_Visible(window, OA_TRUE) == S_OK;
    ok &= IVideoWindow_get_Visible(window, &value) == E_NOTIMPL_ && value == 0;
    ok &= IVideoWindow_put_Owner(window, 0x1234) == S_OK;
    ok &= IVideoWindow_get_Owner(window, &owner) == E_NOTIMPL_ && owner == 0;
    value = 7;
    ok &= IVideoWindow_put_BorderColor(window, 0x1234) == S_OK;
    ok &= IVideoWindow_get_BorderColor(window, &value) == E_NOTIMPL_ && value == 0;
    value = 7;
    ok &= IVideoWindow_put_FullScreenMode(window, OA_TRUE) == S_OK;
    ok &= IVideoWindow_get_FullScreenMode(window, &value) == E_NOTIMPL_ && value == 0;
    long l = 7, t = 7, w = 7, h = 7;
    ok &= IVideoWindow_SetWindowPosition(window, 1, 2, 3, 4) == S_OK;
    ok &= IVideoWindow_GetWindowPosition(window, &l, &t, &w, &h) == E_NOTIMPL_ && (l | t | w | h) == 0;
    value = 7;
    ok &= window->lpVtbl->HideCursor(window, OA_TRUE) == S_OK;
    ok &= IVideoWindow_IsCursorHidden(window, &value) == E_NOTIMPL_ && value == 0;
    CHECK(ok, "video-window-table");
    IVideoWindow_Release(window);

    /* Without a movie the picture has no size. */
    IBasicVideo *video = NULL;
    IGraphBuilder_QueryInterface(graph, &IID_IBasicVideo, (void **)&video);
    long width = 7, height = 7;
    CHECK(IBasicVideo_GetVideoSize(video, &width, &height) != S_OK && width == 0 && height == 0,
          "video-size-without-movie");
    IBasicVideo_Release(video);

    IMediaEventEx *events = NULL;
    IGraphBuilder_QueryInterface(graph, &IID_IMediaEventEx, (void **)&events);
    long code = 7;
    LONG_PTR first = 7, second = 7;
    /* A 100 ms GetEvent with nothing queued must wait at least that long, answer E_ABORT_ and zero
       all three outputs that start at 7. A 0 timeout gives the same answer. */
    DWORD start = GetTickCount();
    CHECK_EQ(IMediaEventEx_GetEvent(events, &code, &first, &second, 100), E_ABORT_, "event-timeout");
    CHECK(GetTickCount() - start >= 100, "event-timeout-waited");
    CHECK(code == 0 && first == 0 && second == 0, "event-timeout-outputs-cleared");
    CHECK_EQ(IMediaEventEx_GetEvent(events, &code, &first, &second, 0), E_ABORT_, "event-none");
    OAEVENT handle = 0;
    /* The event handle is given out but stays unsignaled, since no event is queued. */
    CHECK_EQ(IMediaEventEx_GetEventHandle(events, &handle), S_OK, "event-handle");
    CHECK(handle != 0 && WaitForSingleObject((HANDLE)handle, 0) == WAIT_TIMEOUT, "event-handle-unset");
    IMediaEventEx_Release(events);
}

static void openers(IGraphBuilder *graph)
{
    /* Each file that is no movie must give VFW_E_NOT_FOUND_ from RenderFile, including graph.exe,
       which exists only in the archive. A NULL name gives E_POINTER. */
    static const struct {
        const char *name;
        const WCHAR *file;
        HRESULT expected;
    } kFiles[] = {
        {"open-missing", L"missing.mov", VFW_E_NOT_FOUND_},
        {"open-empty", L"empty.mov", VFW_E_NOT_FOUND_},
        {"open-random", L"random.avi", VFW_E_NOT_FOUND_},
        {"open-archived-only", L"graph.exe", VFW_E_NOT_FOUND_},
        {"open-null", NULL, E_POINTER},
    };
    for (DWORD i = 0; i < sizeof kFiles / sizeof kFiles[0]; ++i) {
        qintest_check_eq(IGraphBuilder_RenderFile(graph, kFiles[i].file, NULL), kFiles[i].expected, kFiles[i].name,
                         "RenderFile");
    }
    /* 599 characters is longer than MAX_PATH, and such a name must be answered as not found, like
       a missing file. */
    WCHAR longName[600];
    for (int i = 0; i < 599; ++i)
        longName[i] = L'a';
    longName[599] = 0;
    CHECK_EQ(IGraphBuilder_RenderFile(graph, longName, NULL), VFW_E_NOT_FOUND_, "open-name-too-long");

    IBaseFilter *source = MARKER;
    /* A missing source answers VFW_E_NOT_FOUND_ and clears its output. A NULL output is refused
       with E_POINTER even for movie.mov, which source_filter opens. */
    CHECK_EQ(IGraphBuilder_AddSourceFilter(graph, L"missing.mov", L"Source", &source), VFW_E_NOT_FOUND_,
             "source-missing");
    CHECK(source == NULL, "source-missing-null");
    CHECK_EQ(IGraphBuilder_AddSourceFilter(graph, L"movie.mov", L"Source", NULL), E_POINTER, "source-null-output");

    /* A pin of a filter in no graph is refused. */
    IBaseFilter *loose = new_filter(&CLSID_MPEG3Decoder);
    IPin *pin = NULL;
    IBaseFilter_FindPin(loose, L"Output", &pin);
    CHECK_EQ(IGraphBuilder_Render(graph, pin), VFW_E_NOT_IN_GRAPH_, "render-pin-not-in-graph");
    IPin_Release(pin);
    IBaseFilter_Release(loose);
    CHECK_EQ(IGraphBuilder_Render(graph, NULL), E_POINTER, "render-null-pin");
}

static void sound_renderer(void)
{
    /* A fresh graph is used so the enumeration sees only what the two RenderFile calls on a
       missing file leave. That must be exactly one filter, the DirectSound renderer. */
    IGraphBuilder *graph = NULL;
    CoCreateInstance(&CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER, &IID_IGraphBuilder, (void **)&graph);
    IGraphBuilder_RenderFile(graph, L"missing.mov", NULL);
    IGraphBuilder_RenderFile(graph, L"missing.mov", NULL);
    IEnumFilters *filters = NULL;
    IGraphBuilder_EnumFilters(graph, &filters);
    IBaseFilter *got[4] = {0};
    ULONG fetched = 0;
    IEnumFilters_Next(filters, 4, got, &fetched);
    CHECK_EQ(fetched, 1, "render-adds-one-sound-renderer");
    CLSID clsid = {0};
    if (fetched) {
        IBaseFilter_GetClassID(got[0], &clsid);
        IBaseFilter_Release(got[0]);
    }
    CHECK(qintest_same_bytes(&clsid, &CLSID_DSoundRender, sizeof(GUID)), "render-adds-dsound-renderer");
    IEnumFilters_Release(filters);
    CHECK_EQ(IGraphBuilder_Release(graph), 0, "graph-released");
}

static void source_filter(void)
{
    IGraphBuilder *graph = NULL;
    CoCreateInstance(&CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER, &IID_IGraphBuilder, (void **)&graph);
    IBaseFilter *source = NULL;
    /* movie.mov becomes a source whose only pin is Output. Rendering it must give a 320 by 240
       picture, and GetCurFile returns the name exactly as given. */
    CHECK_EQ(IGraphBuilder_AddSourceFilter(graph, L"movie.mov", L"Source", &source), S_OK, "source-filter");
    if (!source) {
        IGraphBuilder_Release(graph);
        return;
    }
    IPin *pin = MARKER;
    CHECK_EQ(IBaseFilter_FindPin(source, L"Video", &pin), VFW_E_NOT_FOUND_, "source-only-output-pin");
    CHECK_EQ(IBaseFilter_FindPin(source, L"Output", &pin), S_OK, "source-output-pin");
    CHECK_EQ(IGraphBuilder_Render(graph, pin), S_OK, "source-render");
    IBasicVideo *video = NULL;
    IGraphBuilder_QueryInterface(graph, &IID_IBasicVideo, (void **)&video);
    long width = 0, height = 0;
    CHECK_EQ(IBasicVideo_GetVideoSize(video, &width, &height), S_OK, "source-video-size");
    CHECK(width == 320 && height == 240, "source-video-size-values");
    IBasicVideo_Release(video);
    IFileSourceFilter *file = NULL;
    IBaseFilter_QueryInterface(source, &IID_IFileSourceFilter, (void **)&file);
    LPOLESTR name = NULL;
    CHECK_EQ(IFileSourceFilter_GetCurFile(file, &name, NULL), S_OK, "source-current-file");
    CHECK(name && qintest_same_wide(name, L"movie.mov"), "source-current-file-name");
    if (name)
        CoTaskMemFree(name);
    IFileSourceFilter_Release(file);
    IPin_Release(pin);
    IBaseFilter_Release(source);
    /* The graph reaches 0 only after the pin, file face and source references have all been given
       back. */
    CHECK_EQ(IGraphBuilder_Release(graph), 0, "source-graph-released");
}

static void allocator(void)
{
    IMemAllocator *allocator = NULL;
    CHECK_EQ(CoCreateInstance(&CLSID_MemoryAllocator, NULL, CLSCTX_INPROC_SERVER, &IID_IMemAllocator,
                              (void **)&allocator),
             S_OK, "allocator");
    low(allocator);
    /* Two buffers of 1000 bytes are accepted and copied to actual, but Commit refuses them with
       E_OUTOFMEMORY. Dropping to one buffer lets Commit succeed. */
    ALLOCATOR_PROPERTIES request = {2, 1000, 1, 0}, actual = {0};
    CHECK_EQ(IMemAllocator_SetProperties(allocator, &request, &actual), S_OK, "allocator-two-buffers");
    CHECK(actual.cBuffers == 2 && actual.cbBuffer == 1000, "allocator-actual-copied");
    CHECK_EQ(IMemAllocator_Commit(allocator), E_OUTOFMEMORY, "allocator-two-buffers-refused");
    request.cBuffers = 1;
    IMemAllocator_SetProperties(allocator, &request, NULL);
    ALLOCATOR_PROPERTIES read = {0};
    CHECK_EQ(IMemAllocator_GetProperties(allocator, &read), S_OK, "allocator-properties");
    CHECK(read.cBuffers == 1 && read.cbBuffer == 1000, "allocator-properties-values");
    CHECK_EQ(IMemAllocator_Commit(allocator), S_OK, "allocator-commit");
    /* Once committed, properties are locked with VFW_E_ALREADY_COMMITTED_, while a second Commit
       is accepted. */
    CHECK_EQ(IMemAllocator_SetProperties(allocator, &request, NULL), VFW_E_ALREADY_COMMITTED_,
             "allocator-committed-properties");
    CHECK_EQ(IMemAllocator_Commit(allocator), S_OK, "allocator-commit-twice");
    IMediaSample *sample = MARKER, *again = MARKER;
    CHECK_EQ(IMemAllocator_GetBuffer(allocator, &sample, NULL, NULL, 0), S_OK, "allocator-buffer");
    /* With a single buffer, both GetBuffer calls return the same sample. */
    IMemAllocator_GetBuffer(allocator, &again, NULL, NULL, 0);
    CHECK(sample == again, "allocator-same-sample");
    low(sample);
    BYTE *bytes = NULL;
    CHECK_EQ(IMediaSample_GetPointer(sample, &bytes), S_OK, "sample-pointer");
    low(bytes);
    CHECK_EQ(IMediaSample_GetSize(sample), 1000, "sample-size");
    int writable = bytes != NULL;
    for (int i = 0; writable && i < 1000; ++i)
        bytes[i] = (BYTE)i;
    CHECK(writable, "sample-buffer-writable");
    REFERENCE_TIME start = 5, end = 5;
    CHECK_EQ(IMediaSample_GetTime(sample, &start, &end), (HRESULT)0x80040249, "sample-no-time");
    AM_MEDIA_TYPE *type = MARKER;
    CHECK_EQ(IMediaSample_GetMediaType(sample, &type), S_FALSE, "sample-media-type-unchanged");
    CHECK(type == NULL, "sample-media-type-null");
    IMediaSample *timed = MARKER;
    /* Asking for a buffer with a start time answers S_FALSE and gives NULL. */
    CHECK_EQ(IMemAllocator_GetBuffer(allocator, &timed, &start, NULL, 0), S_FALSE, "allocator-buffer-with-time");
    CHECK(timed == NULL, "allocator-buffer-with-time-null");
    /* Handing the sample back twice never frees it under the allocator. */
    IMemAllocator_ReleaseBuffer(allocator, again);
    IMemAllocator_ReleaseBuffer(allocator, again);
    IMemAllocator_ReleaseBuffer(allocator, again);
    /* After three ReleaseBuffer calls the sample still counts 1, the allocator's own reference.
       The AddRef below keeps the sample alive through Decommit. */
    CHECK_EQ(refs((IUnknown *)sample), 1, "allocator-release-buffer-keeps-its-own");
    IMediaSample_AddRef(sample);
    /* Decommit answers S_OK once, then S_FALSE when already decommitted. GetBuffer then fails with
       VFW_E_NOT_COMMITTED_ and clears its output. */
    CHECK_EQ(IMemAllocator_Decommit(allocator), S_OK, "allocator-decommit");
    CHECK_EQ(IMemAllocator_Decommit(allocator), S_FALSE, "allocator-decommit-twice");
    IMediaSample *none = MARKER;
    CHECK_EQ(IMemAllocator_GetBuffer(allocator, &none, NULL, NULL, 0), VFW_E_NOT_COMMITTED_,
             "allocator-decommitted-buffer");
    CHECK(none == NULL, "allocator-decommitted-buffer-null");
    /* The reference taken before Decommit keeps the sample alive, and releasing it must bring the
       sample to 0. */
    CHECK_EQ(IMediaSample_Release(sample), 0, "sample-outlives-decommit");
    CHECK_EQ(IMemAllocator_Release(allocator), 0, "allocator-released");

    ICreateDevEnum *devices = NULL;
    CHECK_EQ(CoCreateInstance(&CLSID_SystemDeviceEnum, NULL, CLSCTX_INPROC_SERVER, &IID_ICreateDevEnum,
                              (void **)&devices),
             S_OK, "device-enumerator");
    IEnumMoniker *monikers = MARKER;
    /* With no audio input devices, the enumerator answers S_FALSE and gives NULL rather than an
       empty enumerator. */
    CHECK_EQ(ICreateDevEnum_CreateClassEnumerator(devices, &CLSID_AudioInputDeviceCategory, &monikers, 0), S_FALSE,
             "device-enumerator-no-devices");
    CHECK(monikers == NULL, "device-enumerator-null");
    CHECK_EQ(ICreateDevEnum_Release(devices), 0, "device-enumerator-released");
}

void entry(void)
{
    /* CoInitialize comes before every COM call in this program. */
    CoInitialize(NULL);
    IGraphBuilder *graph = NULL;
    CHECK_EQ(CoCreateInstance(&CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER, &IID_IGraphBuilder, (void **)&graph),
             S_OK, "graph");
    low(graph);
    /* These tests share one graph and run in order: filter_names leaves the three filters that
       filter_enumerator counts, and later tests add their calls to the same graph. */
    if (graph) {
        faces(graph);
        filter_names(graph);
        filter_enumerator(graph);
        controls(graph);
        openers(graph);
        CHECK_EQ(IGraphBuilder_Release(graph), 0, "graph-last-release");
    }
    pins();
    filter_kinds();
    sound_renderer();
    source_filter();
    allocator();
    /* gHigh gathers every low() call made across all the tests, so this one check covers them all. */
    CHECK_EQ(gHigh, 0, "everything-below-2gb");
    qintest_finish();
}
