/* Movies played through the filter graph: the .mov and the .mp3 rendered
   and run, their completion reaching the program by each of the ways a
   game waits for it (polling GetEvent, WaitForCompletion, the event handle,
   a notify-window message), each once and never before the movie's
   duration less one frame has passed since Run; durations, seeking and
   positions; RenderFile through the IFilterGraph2 pointer; and files whose
   headers claim more, or less, than they hold. */
#define COBJMACROS
#include "qintest.h"

#include <initguid.h>
#include <strmif.h>
#include <control.h>
#include <uuids.h>

/* Defined by value so short_wait can compare it with the answer a timed-out WaitForCompletion
   gives while the movie still plays. */
#define E_ABORT_ ((HRESULT)0x80004004)
/* The event code every completion check looks for, whether it is taken from GetEvent or returned
   by WaitForCompletion. */
#define EC_COMPLETE 0x01
/* Media times are in 100-nanosecond units, so one second is ten million of them; dividing by 10000
   gives the milliseconds the elapsed checks compare against. */
#define ONE_SECOND 10000000LL
/* One frame at 25 frames per second, in milliseconds. */
#define FRAME_MS 40
/* A hang guard only: every wait below ends long before it. */
#define GUARD_MS 60000
/* The private message the graph posts to gWindow in the window way; window_procedure recognises it
   by this number. */
#define WM_GRAPH_NOTIFY (WM_APP + 7)
/* Passed to SetNotifyWindow and expected back as the message's lParam, so a notification carrying
   anything else does not count as completion. */
#define NOTIFY_PARAMETER 0x5150

/* The four ways a completion is awaited; complete_by switches on them and entry walks them in
   order from WAY_POLL to WAY_WINDOW. */
enum Way { WAY_POLL, WAY_WAIT, WAY_HANDLE, WAY_WINDOW };
/* Indexed by enum Way, so its order must match the enum's; check_named puts the word into each
   check's name. */
static const char *const kWayNames[] = {"poll", "wait", "handle", "window"};

/* The hidden window made in entry; it must exist before the window way runs, because its handle is
   given to SetNotifyWindow. */
static HWND gWindow;
/* Reset by complete_by before each run and bumped by window_procedure, so after the wait it tells
   how many notifications arrived; exactly one is required. */
static int gNotifications;
/* The lParam of the latest notification, compared with NOTIFY_PARAMETER. */
static LONG_PTR gNotifyParameter;

/* Only the graph's notification is handled here, and every other message goes to DefWindowProcA;
   it runs only while pump dispatches on the test's own thread. */
static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_GRAPH_NOTIFY) {
        ++gNotifications;
        gNotifyParameter = lParam;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

/* Removes and dispatches every message queued for this thread, for any window, and returns as soon
   as the queue is empty; the window way calls it between short sleeps so window_procedure can see
   notifications. */
static void pump(void)
{
    MSG message;
    while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

/* Builds a check name from label, way and step, e.g. "mov-window-once", and reports through
   qintest_check with the step as the value's label; the short labels used here fit the 96-byte
   buffer. */
static void check_named(int ok, const char *file, enum Way way, const char *what, DWORD value)
{
    char name[96];
    wsprintfA(name, "%s-%s-%s", file, kWayNames[way], what);
    qintest_check(ok, name, what, value);
}

/* How many EC_COMPLETE events are queued now, taking them all. */
static int completions_queued(IMediaEventEx *events)
{
    int count = 0;
    long code;
    LONG_PTR first, second;
    /* A zero timeout makes GetEvent answer at once when the queue is empty, so the loop ends;
       events with other codes are taken and dropped too. */
    while (IMediaEventEx_GetEvent(events, &code, &first, &second, 0) == S_OK) {
        if (code == EC_COMPLETE)
            ++count;
    }
    return count;
}

/* Renders one file, runs it and waits the given way, then checks that completion came once, no
   earlier than the duration less one frame, that the graph stopped, and that the graph's last
   reference goes. Each run builds its own graph; runs share only gWindow and the two notification
   globals. */
static void complete_by(const WCHAR *file, const char *label, enum Way way)
{
    IGraphBuilder *graph = NULL;
    CoCreateInstance(&CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER, &IID_IGraphBuilder, (void **)&graph);
    /* Without a graph nothing can run, so one failed check records it and the rest of this way is
       skipped. */
    if (!graph) {
        check_named(0, label, way, "graph", 0);
        return;
    }
    HRESULT rendered = IGraphBuilder_RenderFile(graph, file, NULL);
    check_named(rendered == S_OK, label, way, "render", rendered);
    IMediaControl *control = NULL;
    IMediaEventEx *events = NULL;
    IMediaSeeking *seeking = NULL;
    /* Every interface queried here is released before the graph at the end, so the graph's final
       Release can return zero. */
    IGraphBuilder_QueryInterface(graph, &IID_IMediaControl, (void **)&control);
    IGraphBuilder_QueryInterface(graph, &IID_IMediaEventEx, (void **)&events);
    IGraphBuilder_QueryInterface(graph, &IID_IMediaSeeking, (void **)&seeking);
    LONGLONG duration = 0;
    IMediaSeeking_GetDuration(seeking, &duration);
    /* Reported in milliseconds: a 3 s movie is 30,000,000 units, shown as 3000. */
    check_named(duration > ONE_SECOND, label, way, "duration", (DWORD)(duration / 10000));
    /* The earliest completion accepted, in milliseconds: for 30,000,000 units it is 3000 - 40 =
       2960 ms. */
    DWORD least = (DWORD)(duration / 10000) - FRAME_MS;

    OAEVENT handle = 0;
    /* The handle is fetched before Run so it exists before the graph can signal completion. */
    if (way == WAY_HANDLE)
        IMediaEventEx_GetEventHandle(events, &handle);
    /* Reset before SetNotifyWindow and Run so a notification from an earlier run cannot count for
       this one. */
    gNotifications = 0;
    gNotifyParameter = 0;
    if (way == WAY_WINDOW)
        IMediaEventEx_SetNotifyWindow(events, (OAHWND)gWindow, WM_GRAPH_NOTIFY, NOTIFY_PARAMETER);

    /* Taken just before Run; the unsigned subtraction later gives the right elapsed time even if
       the tick count wraps in between. */
    DWORD start = GetTickCount();
    IMediaControl_Run(control);
    int completed = 0;
    long code = 0;
    LONG_PTR first, second;
    switch (way) {
    case WAY_POLL:
        /* Polls with a zero timeout and sleeps 5 ms after each empty answer, until EC_COMPLETE is
           taken or GUARD_MS passes; this way takes the completion event off the queue. */
        while (!completed && qintest_within(start, GUARD_MS)) {
            if (IMediaEventEx_GetEvent(events, &code, &first, &second, 0) == S_OK && code == EC_COMPLETE)
                completed = 1;
            else
                Sleep(5);
        }
        break;
    case WAY_WAIT:
        /* This way does not poll, and the once check below expects the completion event to be left
           on the queue. */
        completed = IMediaEventEx_WaitForCompletion(events, INFINITE, &code) == S_OK && code == EC_COMPLETE;
        break;
    case WAY_HANDLE:
        /* A zero handle from GetEventHandle counts as not completed instead of being waited on. */
        completed = handle && WaitForSingleObject((HANDLE)handle, GUARD_MS) == WAIT_OBJECT_0;
        break;
    case WAY_WINDOW:
        /* Pumps messages until window_procedure counts a notification; completion then needs
           exactly one, carrying the agreed parameter. */
        while (!gNotifications && qintest_within(start, GUARD_MS)) {
            pump();
            Sleep(5);
        }
        completed = gNotifications == 1 && gNotifyParameter == NOTIFY_PARAMETER;
        break;
    }
    /* In the handle and window ways code keeps its 0, since those ways read no event; it is only
       the value reported with the completed check. */
    DWORD elapsed = GetTickCount() - start;
    check_named(completed, label, way, "completed", code);
    check_named(elapsed >= least, label, way, "not-before-the-end", elapsed);

    /* Once: nothing more arrives. */
    Sleep(200);
    pump();
    /* The poll way already took its EC_COMPLETE, so none may remain; in the other ways nothing
       took it, so exactly one must be queued, and a second would be a duplicate completion. */
    int queued = completions_queued(events);
    if (way == WAY_POLL)
        check_named(queued == 0, label, way, "once", queued);
    else
        check_named(queued == 1, label, way, "once", queued);
    if (way == WAY_WINDOW)
        check_named(gNotifications == 1, label, way, "one-message", gNotifications);
    if (way == WAY_HANDLE)
        check_named(WaitForSingleObject((HANDLE)handle, 0) == WAIT_TIMEOUT, label, way, "handle-reset-when-taken", 0);
    OAFilterState state = -1;
    IMediaControl_GetState(control, 0, &state);
    /* The graph must have stopped by itself after completing; state is preset to -1 so an
       unanswered GetState fails the check. */
    check_named(state == State_Stopped, label, way, "stopped-after-completion", state);

    IMediaSeeking_Release(seeking);
    IMediaEventEx_Release(events);
    IMediaControl_Release(control);
    /* Zero means every reference taken during this run has been given back. */
    check_named(IGraphBuilder_Release(graph) == 0, label, way, "released", 0);
}

/* On movie.mov: renders through IFilterGraph2, checks duration and stop position against 3 s,
   seeks absolutely and relatively, then in seconds through IMediaPosition, runs from that last
   position and checks the frame time. The run starts where put_CurrentPosition left the graph, so
   the order matters. */
static void positions(void)
{
    IGraphBuilder *graph = NULL;
    CoCreateInstance(&CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER, &IID_IGraphBuilder, (void **)&graph);
    IFilterGraph2 *graph2 = NULL;
    IGraphBuilder_QueryInterface(graph, &IID_IFilterGraph2, (void **)&graph2);
    CHECK_EQ(IFilterGraph2_RenderFile(graph2, L"movie.mov", NULL), S_OK, "filter-graph2-render-file");
    /* Releasing graph2 at once is harmless because graph still holds the filter graph. */
    IFilterGraph2_Release(graph2);

    IMediaSeeking *seeking = NULL;
    IGraphBuilder_QueryInterface(graph, &IID_IMediaSeeking, (void **)&seeking);
    LONGLONG duration = 0;
    CHECK_EQ(IMediaSeeking_GetDuration(seeking, &duration), S_OK, "seeking-duration");
    /* The tolerance is one frame either side: ONE_SECOND / 25 is 400,000 units, 40 ms. */
    CHECK(duration >= 3 * ONE_SECOND - ONE_SECOND / 25 && duration <= 3 * ONE_SECOND + ONE_SECOND / 25,
          "seeking-duration-three-seconds");
    LONGLONG stop = 0;
    IMediaSeeking_GetStopPosition(seeking, &stop);
    CHECK(stop == duration, "seeking-stop-is-duration");
    /* 15,000,000 units, 1.5 s. */
    LONGLONG current = 3 * ONE_SECOND / 2;
    CHECK_EQ(IMediaSeeking_SetPositions(seeking, &current, AM_SEEKING_AbsolutePositioning, NULL,
                                        AM_SEEKING_NoPositioning),
             S_OK, "seeking-set-positions");
    current = 0;
    CHECK_EQ(IMediaSeeking_GetCurrentPosition(seeking, &current), S_OK, "seeking-current");
    CHECK(current >= 3 * ONE_SECOND / 2 - ONE_SECOND / 25 && current <= 3 * ONE_SECOND / 2 + ONE_SECOND / 25,
          "seeking-current-at-one-and-a-half");
    /* Relative positioning moves back one second from the current 1.5 s to 0.5 s, checked with the
       same one-frame tolerance. */
    LONGLONG back = -ONE_SECOND;
    IMediaSeeking_SetPositions(seeking, &back, AM_SEEKING_RelativePositioning, NULL, AM_SEEKING_NoPositioning);
    IMediaSeeking_GetCurrentPosition(seeking, &current);
    CHECK(current >= ONE_SECOND / 2 - ONE_SECOND / 25 && current <= ONE_SECOND / 2 + ONE_SECOND / 25,
          "seeking-relative");

    IMediaPosition *position = NULL;
    IGraphBuilder_QueryInterface(graph, &IID_IMediaPosition, (void **)&position);
    REFTIME seconds = 0;
    /* IMediaPosition works in seconds as doubles; 2.0 s is 20,000,000 units, and the ±0.05 s
       windows are slightly wider than a frame. */
    IMediaPosition_put_CurrentPosition(position, 2.0);
    IMediaPosition_get_CurrentPosition(position, &seconds);
    CHECK(seconds > 1.95 && seconds < 2.05, "position-seconds");
    IMediaPosition_get_Duration(position, &seconds);
    CHECK(seconds > 2.95 && seconds < 3.05, "position-duration-seconds");
    IMediaPosition_Release(position);

    /* The rest of the movie from 2 s: completion comes about 1 s after Run. */
    IMediaControl *control = NULL;
    IMediaEventEx *events = NULL;
    IGraphBuilder_QueryInterface(graph, &IID_IMediaControl, (void **)&control);
    IGraphBuilder_QueryInterface(graph, &IID_IMediaEventEx, (void **)&events);
    DWORD start = GetTickCount();
    IMediaControl_Run(control);
    long code = 0;
    CHECK_EQ(IMediaEventEx_WaitForCompletion(events, GUARD_MS, &code), S_OK, "seeked-completion");
    /* From 2 s of a 3 s movie about 1000 ms remain; one frame less, 960 ms, is the least allowed. */
    CHECK(GetTickCount() - start >= 1000 - FRAME_MS, "seeked-completion-after-the-rest");
    CHECK_EQ(code, EC_COMPLETE, "seeked-completion-code");
    IMediaEventEx_Release(events);
    IMediaControl_Release(control);
    IMediaSeeking_Release(seeking);

    IBasicVideo *video = NULL;
    IGraphBuilder_QueryInterface(graph, &IID_IBasicVideo, (void **)&video);
    REFTIME perFrame = 0;
    CHECK_EQ(IBasicVideo_get_AvgTimePerFrame(video, &perFrame), S_OK, "video-time-per-frame");
    /* 1/25 s is 0.04 s, allowed to differ by only 0.0001 s. */
    CHECK(perFrame > 0.0399 && perFrame < 0.0401, "video-time-per-frame-25fps");
    IBasicVideo_Release(video);
    CHECK_EQ(IGraphBuilder_Release(graph), 0, "positions-graph-released");
}

/* A wait shorter than the movie must time out: with 100 ms while playing, WaitForCompletion must
   answer E_ABORT_ after at least 100 ms and clear code, preset to 7 so clearing shows. The graph
   is stopped before release, and its final count is not checked here. */
static void short_wait(void)
{
    IGraphBuilder *graph = NULL;
    CoCreateInstance(&CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER, &IID_IGraphBuilder, (void **)&graph);
    IGraphBuilder_RenderFile(graph, L"movie.mov", NULL);
    IMediaControl *control = NULL;
    IMediaEventEx *events = NULL;
    IGraphBuilder_QueryInterface(graph, &IID_IMediaControl, (void **)&control);
    IGraphBuilder_QueryInterface(graph, &IID_IMediaEventEx, (void **)&events);
    IMediaControl_Run(control);
    long code = 7;
    DWORD start = GetTickCount();
    CHECK_EQ(IMediaEventEx_WaitForCompletion(events, 100, &code), E_ABORT_, "wait-times-out-while-playing");
    CHECK(GetTickCount() - start >= 100, "wait-waited-its-time");
    CHECK_EQ(code, 0, "wait-timeout-code-cleared");
    IMediaControl_Stop(control);
    IMediaEventEx_Release(events);
    IMediaControl_Release(control);
    IGraphBuilder_Release(graph);
}

/* A movie cut short plays what there is and completes. */
static void truncated(void)
{
    IGraphBuilder *graph = NULL;
    CoCreateInstance(&CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER, &IID_IGraphBuilder, (void **)&graph);
    CHECK_EQ(IGraphBuilder_RenderFile(graph, L"truncated.mov", NULL), S_OK, "truncated-render");
    IMediaControl *control = NULL;
    IMediaEventEx *events = NULL;
    IGraphBuilder_QueryInterface(graph, &IID_IMediaControl, (void **)&control);
    IGraphBuilder_QueryInterface(graph, &IID_IMediaEventEx, (void **)&events);
    IMediaControl_Run(control);
    long code = 0;
    /* GUARD_MS bounds the wait, so a movie that never completed fails the check instead of hanging
       the test. */
    CHECK_EQ(IMediaEventEx_WaitForCompletion(events, GUARD_MS, &code), S_OK, "truncated-completes");
    CHECK_EQ(code, EC_COMPLETE, "truncated-completion-code");
    IMediaEventEx_Release(events);
    IMediaControl_Release(control);
    CHECK_EQ(IGraphBuilder_Release(graph), 0, "truncated-graph-released");
}

/* A movie completes when its frames and sound have played, whatever
   lengths its headers claim: the AVIs of half a second claiming an hour,
   with and without a tone, and the .mp3 claiming a hundred times its 2 s
   complete well inside the wait (the unpatched AVI beside them), and the
   .mp3 claiming a quarter of its sound still plays all of it. */
static void claimed_lengths(void)
{
    /* playedMs is the least elapsed time accepted: 500 - 100 = 400 ms for the half-second AVIs and
       2000 - 40 = 1960 ms for the 2 s .mp3s. */
    static const struct {
        const WCHAR *file;
        const char *name;
        DWORD playedMs; /* what the file holds, less one frame */
    } cases[] = {
        {L"short.avi", "claims-short-avi", 500 - 100},
        {L"claimed.avi", "claims-hour-avi", 500 - 100},
        {L"claimedsound.avi", "claims-hour-avi-with-sound", 500 - 100},
        {L"claimed.mp3", "claims-long-mp3", 2000 - FRAME_MS},
        {L"outlasting.mp3", "claims-short-mp3", 2000 - FRAME_MS},
    };
    for (int i = 0; i < (int)(sizeof cases / sizeof cases[0]); ++i) {
        char name[96];
        IGraphBuilder *graph = NULL;
        CoCreateInstance(&CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER, &IID_IGraphBuilder, (void **)&graph);
        if (!graph) {
            /* A failed graph ends the whole loop, and the cases after it are not run. */
            CHECK(0, "claims-graph");
            return;
        }
        HRESULT rendered = IGraphBuilder_RenderFile(graph, cases[i].file, NULL);
        wsprintfA(name, "%s-render", cases[i].name);
        qintest_check(rendered == S_OK, name, "RenderFile", rendered);
        IMediaControl *control = NULL;
        IMediaEventEx *events = NULL;
        IGraphBuilder_QueryInterface(graph, &IID_IMediaControl, (void **)&control);
        IGraphBuilder_QueryInterface(graph, &IID_IMediaEventEx, (void **)&events);
        DWORD start = GetTickCount();
        IMediaControl_Run(control);
        long code = 0;
        HRESULT waited = IMediaEventEx_WaitForCompletion(events, GUARD_MS, &code);
        DWORD elapsed = GetTickCount() - start;
        wsprintfA(name, "%s-completes", cases[i].name);
        qintest_check(waited == S_OK, name, "WaitForCompletion", waited);
        wsprintfA(name, "%s-completion-code", cases[i].name);
        qintest_check(code == EC_COMPLETE, name, "code", code);
        wsprintfA(name, "%s-played-what-it-holds", cases[i].name);
        /* Reaching playedMs shows the file was played out and completion was not reported at once;
           the GUARD_MS wait caps how long an hour-long claim could hold the test. */
        qintest_check(elapsed >= cases[i].playedMs, name, "elapsed", elapsed);
        /* Stop comes before the interfaces are released, and the graph's last Release must return
           zero. */
        IMediaControl_Stop(control);
        IMediaEventEx_Release(events);
        IMediaControl_Release(control);
        wsprintfA(name, "%s-released", cases[i].name);
        qintest_check(IGraphBuilder_Release(graph) == 0, name, "references", 0);
    }
}

/* The ASF reader's IFileSourceFilter opens the movie in its graph; its raw
   pins then exist as the movie's tracks allow. */
static void asf_reader(void)
{
    IGraphBuilder *graph = NULL;
    IBaseFilter *reader = NULL;
    CoCreateInstance(&CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER, &IID_IGraphBuilder, (void **)&graph);
    /* The reader is made on its own and added to the graph before any file is loaded into it. */
    CoCreateInstance(&CLSID_WMAsfReader, NULL, CLSCTX_INPROC_SERVER, &IID_IBaseFilter, (void **)&reader);
    if (!graph || !reader) {
        CHECK(0, "asf-reader-made");
        return;
    }
    IGraphBuilder_AddFilter(graph, reader, L"Reader");
    IFileSourceFilter *source = NULL;
    IBaseFilter_QueryInterface(reader, &IID_IFileSourceFilter, (void **)&source);
    /* Preset to a non-null value; only FindPin's answer is checked here. */
    IPin *pin = (IPin *)1;
    /* Before Load the reader has no pins, so this lookup must fail with exactly this HRESULT. */
    CHECK_EQ(IBaseFilter_FindPin(reader, L"Raw Video 0", &pin), (HRESULT)0x80040216, "asf-reader-no-pin-before-load");
    CHECK_EQ(IFileSourceFilter_Load(source, L"movie.mov", NULL), S_OK, "asf-reader-load");
    IPin *video = NULL, *audio = NULL;
    CHECK_EQ(IBaseFilter_FindPin(reader, L"Raw Video 0", &video), S_OK, "asf-reader-video-pin");
    CHECK_EQ(IBaseFilter_FindPin(reader, L"Raw Audio 0", &audio), S_OK, "asf-reader-audio-pin");
    if (video)
        IPin_Release(video);
    if (audio)
        IPin_Release(audio);
    IFileSourceFilter_Release(source);
    /* The graph keeps its own reference to the added filter and drops it on its final Release. */
    IBaseFilter_Release(reader);
    CHECK_EQ(IGraphBuilder_Release(graph), 0, "asf-reader-graph-released");
}

/* COM is initialised and the notify window made before any run; each way is tried on both files,
   eight runs, before the other tests, and qintest_finish comes last. */
void entry(void)
{
    CoInitialize(NULL);
    WNDCLASSA windowClass = {0};
    windowClass.lpfnWndProc = window_procedure;
    windowClass.hInstance = GetModuleHandleA(NULL);
    windowClass.lpszClassName = "graph-notify";
    RegisterClassA(&windowClass);
    /* Style 0 and never shown: the window only receives posted notifications on this thread,
       through pump. */
    gWindow = CreateWindowA("graph-notify", "", 0, 0, 0, 10, 10, NULL, NULL, windowClass.hInstance, NULL);
    CHECK(gWindow != NULL, "notify-window");
    for (int way = WAY_POLL; way <= WAY_WINDOW; ++way) {
        complete_by(L"movie.mov", "mov", (enum Way)way);
        complete_by(L"tone.mp3", "mp3", (enum Way)way);
    }
    positions();
    short_wait();
    truncated();
    claimed_lengths();
    asf_reader();
    qintest_finish();
}
