/*
 * Keeps a list of named filters and drives one host movie in place of a real chain of filters.
 * AddFilter and RemoveFilter maintain the list and move a change count, while Render and
 * RenderFile reach OpenFile, first adding a sound renderer when none is present. SetRunState
 * starts or stops the movie only when the state changes. The movie's end reaches NoticeEnd from
 * the end handler set in the constructor, or from the polls in TakeEvent and WaitForCompletion,
 * and is queued once per run as EC_COMPLETE. The event queue, completion flag, handles and notify
 * target are shared with that end notice and kept under mEventMutex.
 */
#include "quartz/graph.h"

#include "common/guids.h"
#include "common/logging.h"
#include "kernel32/files/fileInfo.h"
#include "kernel32/files/zafsPaths.h"
#include "kernel32/strings/strings.h"
#include "kernel32/threads/handles.h"
#include "kernel32/threads/synchronisationPrimitives.h"
#include "kernel32/threads/time.h"
#include "quartz/filters.h"
#include "quartz/graphFaces.h"
#include "quartz/liveObjects.h"
#include "user32/messages/messageQueue.h"

#include <cmath>
#include <cstring>

namespace {

// Registry of live graphs: each constructor adds itself and each destructor removes itself, so Of
// maps a pointer back to its graph, or to null.
LiveObjects<GraphBuilderImp> gGraphs;

constexpr DWORD INVALID_FILE_ATTRIBUTES_ = 0xFFFFFFFF;
constexpr DWORD kInfinite = 0xFFFFFFFF;
// Names are converted into this many bytes; a longer one is no file.
constexpr int kNameBytes = 512;
// How often a wait looks at the movie when the host has not told of its end.
constexpr DWORD kPollMilliseconds = 10;

bool SameIid(const IID* a, const IID& b)
{
    // A null riid never matches; the comparison is bytewise over the whole IID.
    return a && std::memcmp(a, &b, sizeof(IID)) == 0;
}

std::string Narrow(LPCWSTR text)
{
    char buffer[kNameBytes];
    // A length of -1 converts through the terminator; a result of zero or less, as when the name
    // does not fit in kNameBytes, gives an empty string.
    int length = Qin_WideCharToMultiByte(0, 0, text, -1, buffer, sizeof buffer, nullptr, nullptr);
    return length > 0 ? std::string(buffer) : std::string();
}

} // namespace

IUnknownQIN* Quartz_NewGraphBuilder()
{
    return new GraphBuilder;
}

GraphBuilderImp* GraphBuilderImp::Of(const void* graph)
{
    return gGraphs.Find(graph);
}

GraphBuilderImp::GraphBuilderImp(void* wrapper) : ComImp("GraphBuilderImp", wrapper), mTimeFormat(TIME_FORMAT_MEDIA_TIME)
{
    // The graph is registered before the end handler is set; that handler's NoticeEnd takes
    // mEventMutex itself.
    gGraphs.Add(this);
    mMovie.SetEndHandler([this] { NoticeEnd(); });
}

GraphBuilderImp::~GraphBuilderImp()
{
    // Stopping comes first, so a started movie is stopped while the handler, registry entry and
    // filters are all still in place.
    SetRunState(RunState::Stopped);
    mMovie.SetEndHandler(nullptr);
    gGraphs.Remove(this);
    // Filters go last-added first; each is told to leave the graph before the reference AddFilter
    // took is dropped, and the change count moves with each removal.
    while (!mFilters.empty()) {
        Entry entry = std::move(mFilters.back());
        mFilters.pop_back();
        entry.filter->JoinFilterGraph(nullptr, nullptr);
        entry.filter->Release();
        ++mFilterListChanges;
    }
    // These hold the first reference the kept path in QueryInterface gave the graph.
    if (mVideoWindow)
        mVideoWindow->Release();
    if (mMediaEventSink)
        mMediaEventSink->Release();
    CloseMovie();
    // The event handle exists only once GetEventHandle has made it.
    if (mEventHandle)
        Qin_CloseHandle(mEventHandle);
}

HRESULT GraphBuilderImp::QueryInterface(const IID* riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!riid)
        return E_NOINTERFACE;
    // The graph itself answers every graph interface: its table holds the
    // IGraphBuilder methods, then IFilterGraph2's.
    if (SameIid(riid, IID_IUnknown) || SameIid(riid, IID_IGraphBuilder) || SameIid(riid, IID_IFilterGraph) ||
        SameIid(riid, IID_IFilterGraph2)) {
        // All four interfaces are the wrapper itself, so one pointer and one AddRef serve each of
        // them.
        AddRef();
        *object = Wrapper();
        return S_OK;
    }
    IGraphBuilderQIN* graph = Interface();
    // A face is made once and cached in its field; later queries AddRef the cached one, while a
    // newly made face is handed out without an extra AddRef.
    auto answer = [&](auto*& field, auto make) -> HRESULT {
        if (field) {
            field->AddRef();
        } else {
            field = make();
            if (!field)
                return E_OUTOFMEMORY;
        }
        *object = field;
        return S_OK;
    };
    if (SameIid(riid, IID_IMediaControl))
        return answer(mMediaControl, [&] { return new MediaControl(graph); });
    if (SameIid(riid, IID_IMediaEventEx) || SameIid(riid, IID_IMediaEvent))
        return answer(mMediaEventEx, [&] { return new MediaEventEx(graph); });
    if (SameIid(riid, IID_IMediaSeeking))
        return answer(mMediaSeeking, [&] { return new MediaSeeking(graph); });
    if (SameIid(riid, IID_IMediaPosition))
        return answer(mMediaPosition, [&] { return new MediaPosition(graph); });
    if (SameIid(riid, IID_IBasicAudio))
        return answer(mBasicAudio, [&] { return new BasicAudio(graph); });
    if (SameIid(riid, IID_IBasicVideo) || SameIid(riid, IID_IBasicVideo2))
        return answer(mBasicVideo2, [&] { return new BasicVideo2(graph); });
    // These two know no graph and live as long as it does: the graph keeps
    // the first reference.
    auto kept = [&](auto*& field, auto make) -> HRESULT {
        if (!field)
            field = make();
        if (!field)
            return E_OUTOFMEMORY;
        // Unlike answer, the AddRef happens even on creation, so the graph keeps the first
        // reference until its destructor.
        field->AddRef();
        *object = field;
        return S_OK;
    };
    if (SameIid(riid, IID_IVideoWindow))
        return kept(mVideoWindow, [] { return new VideoWindow; });
    if (SameIid(riid, IID_IMediaEventSink))
        return kept(mMediaEventSink, [] { return new MediaEventSink; });
    char text[kGuidDescriptionSize];
    Qin_Log(QIN_LOG_DEBUG, "Unhandled - GraphBuilderImp::QueryInterface called with iid = %s",
            Qin_GUID_Describe(riid, text));
    return E_NOINTERFACE;
}

// --- Filters ------------------------------------------------------------------------------------------------------

std::vector<IBaseFilterQIN*> GraphBuilderImp::Filters() const
{
    // The pointers come without AddRef and stay valid only while the filters remain in the graph.
    std::vector<IBaseFilterQIN*> filters;
    filters.reserve(mFilters.size());
    for (const Entry& entry : mFilters)
        filters.push_back(entry.filter);
    return filters;
}

bool GraphBuilderImp::NameTaken(const std::u16string& name) const
{
    // Names compare exactly, code unit by code unit.
    for (const Entry& entry : mFilters) {
        if (entry.name == name)
            return true;
    }
    return false;
}

HRESULT GraphBuilderImp::AddFilter(IBaseFilterQIN* filter, LPCWSTR name)
{
    Qin_Log(QIN_LOG_DEBUG, "GraphBuilderImp::AddFilter( pFilter = %p, pName = '%s' )", static_cast<void*>(filter),
            name ? Narrow(name).c_str() : "NULL");
    if (!filter)
        return E_POINTER;
    // Refusing a second add keeps each entry a distinct filter holding one reference from the
    // graph.
    for (const Entry& entry : mFilters) {
        if (entry.filter == filter) {
            Qin_Log(QIN_LOG_WARNING, "IFilterGraph::AddFilter() of a filter already in the graph");
            return E_INVALIDARG;
        }
    }
    std::u16string chosen;
    bool numbered = false;
    std::u16string base = name ? std::u16string(name, static_cast<size_t>(Qin_lstrlenW(name))) : std::u16string();
    if (name && !NameTaken(base)) {
        chosen = base;
    } else {
        // The name (when given) and a blank, then a four-place number.
        std::u16string prefix = name ? base + u" " : std::u16string();
        // Example: with "Video" taken, the prefix is "Video " and "%4d" pads to four places, so
        // candidates run "Video    0", "Video    1" and so on, and the first free one wins. With
        // no name they are "   0", "   1", and so on. All 10000 taken gives VFW_E_DUPLICATE_NAME.
        for (int n = 0; n < 10000 && chosen.empty(); ++n) {
            char digits[8];
            std::snprintf(digits, sizeof digits, "%4d", n);
            std::u16string candidate = prefix;
            for (const char* d = digits; *d; ++d)
                candidate += static_cast<char16_t>(*d);
            if (!NameTaken(candidate))
                chosen = candidate;
        }
        if (chosen.empty())
            return VFW_E_DUPLICATE_NAME;
        // Only a given name that was already taken reports VFW_S_DUPLICATE_NAME; a numbered null
        // name reports plain success.
        numbered = name != nullptr;
    }
    // The filter joins before it is stored or AddRef'd, so a refusal leaves both the list and its
    // reference count untouched.
    HRESULT joined = filter->JoinFilterGraph(Interface(), chosen.c_str());
    if (joined < 0)
        return joined;
    filter->AddRef();
    mFilters.push_back({filter, std::move(chosen)});
    ++mFilterListChanges;
    return numbered ? VFW_S_DUPLICATE_NAME : joined;
}

HRESULT GraphBuilderImp::RemoveFilter(IBaseFilterQIN* filter)
{
    for (auto at = mFilters.begin(); at != mFilters.end(); ++at) {
        if (at->filter != filter)
            continue;
        // A filter that refuses to leave stays listed; it is erased before Release, so the list
        // never holds a released pointer.
        if (filter->JoinFilterGraph(nullptr, at->name.c_str()) < 0)
            return E_FAIL;
        mFilters.erase(at);
        ++mFilterListChanges;
        filter->Release();
        return S_OK;
    }
    return E_FAIL;
}

HRESULT GraphBuilderImp::EnumFilters(IEnumFiltersQIN** filters)
{
    if (!filters)
        return E_POINTER;
    auto* enumerator = new ::EnumFilters(Interface());
    *filters = enumerator;
    return enumerator ? S_OK : E_OUTOFMEMORY;
}

HRESULT GraphBuilderImp::FindFilterByName(LPCWSTR name, IBaseFilterQIN** filter)
{
    if (!filter)
        return E_POINTER;
    *filter = nullptr;
    if (!name)
        return E_POINTER;
    for (const Entry& entry : mFilters) {
        // The match is handed out with its own reference.
        if (Qin_lstrcmpW(entry.name.c_str(), name) == 0) {
            entry.filter->AddRef();
            *filter = entry.filter;
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

bool GraphBuilderImp::HasFilterOfKind(int kind) const
{
    for (const Entry& entry : mFilters) {
        // Filters the runtime did not make give null here and never match a kind.
        BaseFilterImp* placeholder = BaseFilterImp::Of(entry.filter);
        if (placeholder && static_cast<int>(placeholder->Kind()) == kind)
            return true;
    }
    return false;
}

void GraphBuilderImp::AddSoundRendererIfNone()
{
    // The renderer's presence is what later lets UpdateRunState start the clock for a movie with
    // no video.
    if (HasFilterOfKind(static_cast<int>(BaseFilterType::MediaStream)) ||
        HasFilterOfKind(static_cast<int>(BaseFilterType::DirectSoundRenderer)))
        return;
    auto* renderer = static_cast<IBaseFilterQIN*>(Quartz_NewBaseFilter(BaseFilterType::DirectSoundRenderer,
                                                                       CLSID_DSoundRender));
    if (!renderer)
        return;
    // AddFilter takes its own reference, so the creation reference is dropped whatever it
    // returned; with no name the renderer gets the first free number, such as "   0".
    AddFilter(renderer, nullptr);
    renderer->Release();
}

HRESULT GraphBuilderImp::RenderFile(LPCWSTR file)
{
    // This leaves mOpenedByRender as it was, so a later Render keeps a movie opened here and
    // returns S_OK.
    AddSoundRendererIfNone();
    return OpenFile(file);
}

HRESULT GraphBuilderImp::AddSourceFilter(LPCWSTR file, LPCWSTR filterName, IBaseFilterQIN** filter)
{
    if (!filter)
        return E_POINTER;
    *filter = nullptr;
    if (!file)
        return E_POINTER;
    // The file need only exist now; no movie is opened here.
    if (Qin_GetFileAttributesW(file) == INVALID_FILE_ATTRIBUTES_)
        return VFW_E_NOT_FOUND;
    auto* source = new FakeSourceFilter(file);
    if (!source)
        return E_OUTOFMEMORY;
    HRESULT added = AddFilter(source, filterName);
    if (added < 0) {
        source->Release();
        return added;
    }
    *filter = source;
    return S_OK;
}

HRESULT GraphBuilderImp::Render(IPinQIN* pin)
{
    Qin_Log(QIN_LOG_DEBUG, "GraphBuilderImp::Render( ppinOut = %p )", static_cast<void*>(pin));
    if (!pin)
        return E_POINTER;
    PIN_INFO info{};
    // The pin's filter comes back with a reference, which each path below releases.
    if (pin->QueryPinInfo(&info) < 0 || !info.pFilter)
        return VFW_E_NOT_IN_GRAPH;
    IBaseFilterQIN* filter = info.pFilter;
    FILTER_INFO filterInfo{};
    HRESULT queried = filter->QueryFilterInfo(&filterInfo);
    // The graph reference is released at once; only its identity is compared, so a pin whose
    // filter is in another graph is refused.
    if (queried >= 0 && filterInfo.pGraph)
        filterInfo.pGraph->Release();
    if (queried < 0 || static_cast<void*>(filterInfo.pGraph) != Wrapper()) {
        filter->Release();
        return VFW_E_NOT_IN_GRAPH;
    }
    AddSoundRendererIfNone();
    // A movie opened by an earlier Render gives way to this pin's file; one opened another way is
    // kept, and the call succeeds without change.
    if (mOpenedByRender) {
        SetRunState(RunState::Stopped);
        CloseMovie();
        mOpenedByRender = false;
    } else if (mMovie.IsOpen()) {
        filter->Release();
        return S_OK;
    }
    BaseFilterImp* placeholder = BaseFilterImp::Of(filter);
    // Only a file source placeholder with a name leads to a movie; any other pin succeeds with no
    // effect.
    if (!placeholder || placeholder->Kind() != BaseFilterType::FileSource || placeholder->FileName().empty()) {
        filter->Release();
        return S_OK;
    }
    // The name is copied before the filter is released, since it belongs to the placeholder.
    std::u16string name = placeholder->FileName();
    filter->Release();
    HRESULT opened = OpenFile(name.c_str());
    if (opened >= 0)
        mOpenedByRender = true;
    return opened;
}

// --- The movie ----------------------------------------------------------------------------------------------------

HRESULT GraphBuilderImp::OpenFile(LPCWSTR fileName)
{
    if (!fileName)
        return E_POINTER;
    char narrow[kNameBytes];
    // The byte conversion only bounds the name's length and gives log text; the host path is found
    // from the wide name.
    if (Qin_WideCharToMultiByte(0, 0, fileName, -1, narrow, sizeof narrow, nullptr, nullptr) <= 0) {
        Qin_Log(QIN_LOG_WARNING, "A movie name of %d or more bytes is no file", kNameBytes);
        return VFW_E_NOT_FOUND;
    }
    Qin_Log(QIN_LOG_DEBUG, "Trying to open movie '%s'", narrow);
    std::string hostPath = ZAFS_HostPathOfName(fileName);
    // An empty host path means the name maps to no host file.
    if (hostPath.empty())
        return VFW_E_NOT_FOUND;
    // The movie before stays until the new file is found.
    SetRunState(RunState::Stopped);
    // The graph is left stopped even when Open fails.
    if (!mMovie.Open(hostPath.c_str())) {
        Qin_Log(QIN_LOG_WARNING, "Movie '%s' could not be opened from the host disk", narrow);
        return VFW_E_NOT_FOUND;
    }
    ClearCompletion();
    // Gain is in decibels: a volume of -2500 hundredths becomes -25.0.
    mMovie.SetGain(static_cast<float>(mVolume) / 100.0f);
    return S_OK;
}

void GraphBuilderImp::CloseMovie()
{
    mMovie.Close();
}

void GraphBuilderImp::SetRunState(RunState state)
{
    // A repeated state does nothing, so a second Run does not restart the movie.
    if (mRunState == state)
        return;
    mRunState = state;
    UpdateRunState();
}

void GraphBuilderImp::UpdateRunState()
{
    // mMovieStarted tracks whether this run started the movie, apart from whether the clock runs.
    // It stays true when the clock is held back, so the polls still check IsDone. Running to
    // Paused stops the movie; Paused to Running re-arms the completion and starts it again.
    if (mRunState == RunState::Running && !mMovieStarted) {
        ClearCompletion();
        mMovieStarted = true;
        bool renderer = HasFilterOfKind(static_cast<int>(BaseFilterType::DirectSoundRenderer));
        // Sound alone without a renderer is pulled by the multimedia
        // streams at their own pace, and frames taken one by one follow no
        // clock (which would move them on meanwhile): the clock does not
        // run for them.
        if (mMovie.IsOpen() && (mMovie.HasVideo() ? !mClockless : renderer)) {
            mMovie.SetGain(static_cast<float>(mVolume) / 100.0f);
            mMovie.Start(renderer);
        }
    } else if (mRunState != RunState::Running && mMovieStarted) {
        mMovieStarted = false;
        mMovie.Stop();
    }
}

void GraphBuilderImp::Seek(LONGLONG position)
{
    // A negative position is clamped to 0.
    mMovie.Seek(position < 0 ? 0 : position);
    // A movie moved back may end again.
    ClearCompletion();
}

void GraphBuilderImp::ClearCompletion()
{
    // The flag and the stream's end event reset under the same lock the end notice takes.
    std::lock_guard<std::mutex> hold(mEventMutex);
    mCompletionQueued = false;
    if (mEndEvent)
        Qin_ResetEvent(mEndEvent);
}

void GraphBuilderImp::SetClockless(bool clockless)
{
    if (mClockless == clockless)
        return;
    // A running graph restarts its movie the new way.
    RunState state = mRunState;
    // Stopping and restarting around the change makes UpdateRunState decide again whether the
    // clock runs; a stopped or paused graph only records the flag.
    SetRunState(RunState::Stopped);
    mClockless = clockless;
    SetRunState(state);
}

void GraphBuilderImp::SetEndEvent(HANDLE event)
{
    std::lock_guard<std::mutex> hold(mEventMutex);
    mEndEvent = event;
    // A completion already queued sets the new event at once, so a stream that attaches late still
    // sees it.
    if (mEndEvent && mCompletionQueued)
        Qin_SetEvent(mEndEvent);
}

void GraphBuilderImp::SetVolume(LONG volume)
{
    // Clamped to -10000..0: 500 becomes 0, and -12000 becomes -10000.
    mVolume = volume > 0 ? 0 : volume < -10000 ? -10000 : volume;
    // Hundredths of a decibel.
    mMovie.SetGain(static_cast<float>(mVolume) / 100.0f);
}

// --- Events -------------------------------------------------------------------------------------------------------

void GraphBuilderImp::QueueEvent(LONG code)
{
    // Called only from NoticeEnd with mEventMutex held. Each event sets the handle and posts one
    // notify message.
    mEvents.push_back({code, 0, 0});
    if (mEventHandle)
        Qin_SetEvent(mEventHandle);
    if (mNotifyWindow)
        Qin_PostMessageA(reinterpret_cast<HWND>(mNotifyWindow), static_cast<UINT>(mNotifyMessage), 0,
                         mNotifyParameter);
}

void GraphBuilderImp::NoticeEnd()
{
    std::lock_guard<std::mutex> hold(mEventMutex);
    // The flag makes the end count once until ClearCompletion re-arms it at a start, seek or open.
    if (mCompletionQueued)
        return;
    mCompletionQueued = true;
    if (mEndEvent)
        Qin_SetEvent(mEndEvent);
    QueueEvent(EC_COMPLETE);
}

bool GraphBuilderImp::TakeEvent(Event* event)
{
    // A poll finds the end when the host has not told of it yet.
    if (mMovieStarted && mMovie.IsDone())
        NoticeEnd();
    // The poll above runs before this lock because NoticeEnd takes the same non-recursive mutex.
    std::lock_guard<std::mutex> hold(mEventMutex);
    if (mEvents.empty())
        return false;
    *event = mEvents.front();
    mEvents.pop_front();
    // The manual-reset handle follows the queue and is reset only when its last event is taken.
    if (mEvents.empty() && mEventHandle)
        Qin_ResetEvent(mEventHandle);
    return true;
}

bool GraphBuilderImp::WaitAWhile(DWORD start, LONG milliseconds)
{
    // INFINITE passed as -1 becomes 0xFFFFFFFF; unsigned subtraction keeps the elapsed time right
    // across a tick-count wrap.
    DWORD limit = static_cast<DWORD>(milliseconds);
    DWORD waited = Qin_GetTickCount() - start;
    if (limit != kInfinite && waited >= limit)
        return false;
    // Example: with a limit of 25, a wait of 20 gives a slice of 5, and a wait of 3 gives a slice
    // of 10.
    DWORD slice = limit == kInfinite || limit - waited > kPollMilliseconds ? kPollMilliseconds : limit - waited;
    // The event is set as soon as the host tells of the end; the slice
    // bounds the wait for what only a poll finds.
    GetEventHandle(nullptr);
    // GetEventHandle creates the event when needed, so there is always something to wait on.
    Qin_WaitForSingleObject(mEventHandle, slice);
    return true;
}

HRESULT GraphBuilderImp::GetEvent(LONG* code, LONG_PTR* first, LONG_PTR* second, LONG milliseconds)
{
    if (!code || !first || !second)
        return E_POINTER;
    *code = 0;
    *first = 0;
    *second = 0;
    DWORD start = Qin_GetTickCount();
    Event event{};
    while (!TakeEvent(&event)) {
        // A zero wait returns E_ABORT at once when nothing is queued.
        if (!WaitAWhile(start, milliseconds))
            return E_ABORT;
    }
    // Taking the completion stops the graph, and so stops the movie.
    if (event.code == EC_COMPLETE)
        SetRunState(RunState::Stopped);
    *code = event.code;
    *first = event.first;
    *second = event.second;
    return S_OK;
}

HRESULT GraphBuilderImp::WaitForCompletion(LONG milliseconds, LONG* code)
{
    if (!code)
        return E_POINTER;
    *code = 0;
    DWORD start = Qin_GetTickCount();
    for (;;) {
        // Only the flag is read here, so EC_COMPLETE stays queued for GetEvent.
        if (mMovieStarted && mMovie.IsDone())
            NoticeEnd();
        {
            std::lock_guard<std::mutex> hold(mEventMutex);
            if (mCompletionQueued) {
                *code = EC_COMPLETE;
                return S_OK;
            }
        }
        // A graph that does not run never completes.
        if (mRunState != RunState::Running)
            return VFW_E_WRONG_STATE;
        if (!WaitAWhile(start, milliseconds))
            return E_ABORT;
    }
}

HRESULT GraphBuilderImp::GetEventHandle(OAEVENT* handle)
{
    std::lock_guard<std::mutex> hold(mEventMutex);
    if (!mEventHandle) {
        // The event is manual-reset and starts set when events are already queued, so a handle
        // made late still reflects the queue.
        mEventHandle = Qin_CreateEventA(nullptr, TRUE_, mEvents.empty() ? FALSE_ : TRUE_, nullptr);
        if (!mEventHandle) {
            if (handle)
                *handle = 0;
            return E_OUTOFMEMORY;
        }
    }
    if (handle)
        *handle = reinterpret_cast<OAEVENT>(mEventHandle);
    return S_OK;
}

void GraphBuilderImp::SetNotifyWindow(OAHWND window, LONG message, LONG_PTR parameter)
{
    // QueueEvent reads these while holding the lock, during the end notice.
    std::lock_guard<std::mutex> hold(mEventMutex);
    mNotifyWindow = window;
    mNotifyMessage = message;
    mNotifyParameter = parameter;
}
