// The filter graph: one host movie stands for the whole chain of filters.
// The graph opens the file, starts and stops the movie as the game runs,
// pauses and stops the graph, plays the movie's sound (at the graph's
// volume) when a sound renderer is in the graph, answers positions and
// durations from the movie's clock, and reports the one completion event
// every way a game may wait for it. The filters in it are placeholders;
// only their kind matters here.
//
// The graph is used from the game's threads; the host tells it of the
// movie's end from the main loop, so what both touch is under a lock.
#pragma once

#include "quartz/dshowTypes.h"
#include "quartz/graphMovie.h"

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class BaseFilterImp;
class MediaControl;
class MediaEventEx;
class MediaSeeking;
class MediaPosition;
class BasicAudio;
class BasicVideo2;
class VideoWindow;
class MediaEventSink;

class GraphBuilderImp : public ComImp {
public:
    explicit GraphBuilderImp(void* wrapper);
    ~GraphBuilderImp() override;
    HRESULT QueryInterface(const IID* riid, void** object);

    // IFilterGraph, IGraphBuilder
    HRESULT AddFilter(IBaseFilterQIN* filter, LPCWSTR name);
    HRESULT RemoveFilter(IBaseFilterQIN* filter);
    HRESULT EnumFilters(IEnumFiltersQIN** filters);
    HRESULT FindFilterByName(LPCWSTR name, IBaseFilterQIN** filter);
    HRESULT Render(IPinQIN* pin);
    HRESULT RenderFile(LPCWSTR file);
    HRESULT AddSourceFilter(LPCWSTR file, LPCWSTR filterName, IBaseFilterQIN** filter);

    // The graph's wrapper, as the faces and filters know it.
    IGraphBuilderQIN* Interface() const { return static_cast<IGraphBuilderQIN*>(Wrapper()); }
    // The graph behind a filter graph pointer, or null for one the runtime
    // did not make.
    static GraphBuilderImp* Of(const void* graph);

    // For the filters and their enumerator.
    DWORD FilterListChanges() const { return mFilterListChanges; }
    std::vector<IBaseFilterQIN*> Filters() const;
    bool HasVideo() const { return mMovie.HasVideo(); }
    bool HasAudio() const { return mMovie.HasSound(); }
    // Opens the movie (closing the one before once the new file is found).
    HRESULT OpenFile(LPCWSTR fileName);

    // For the faces.
    enum class RunState { Stopped = 0, Running = 1, Paused = 2 };
    void SetRunState(RunState state);
    RunState GetRunState() const { return mRunState; }
    HRESULT GetEvent(LONG* code, LONG_PTR* first, LONG_PTR* second, LONG milliseconds);
    HRESULT WaitForCompletion(LONG milliseconds, LONG* code);
    HRESULT GetEventHandle(OAEVENT* handle);
    void SetNotifyWindow(OAHWND window, LONG message, LONG_PTR parameter);
    void SetVolume(LONG volume);
    LONG Volume() const { return mVolume; }
    // Media times: 100 ns units.
    LONGLONG Duration() const { return mMovie.Duration(); }
    LONGLONG Position() const { return mMovie.Position(); }
    void Seek(LONGLONG position);
    GUID TimeFormat() const { return mTimeFormat; }
    void SetTimeFormat(const GUID& format) { mTimeFormat = format; }
    GraphMovie& Movie() { return mMovie; }

    // For the multimedia streams. A graph whose frames are taken one by one
    // keeps the movie's clock stopped while it runs.
    void SetClockless(bool clockless);
    // Set with the completion, reset when the movie may end again; null
    // for none. The caller keeps the handle.
    void SetEndEvent(HANDLE event);
    // The end, found by a stream that takes the frames one by one.
    void NoticeStreamEnd() { NoticeEnd(); }

    // Each face clears its field as it goes.
    MediaControl* mMediaControl = nullptr;
    MediaEventEx* mMediaEventEx = nullptr;
    MediaSeeking* mMediaSeeking = nullptr;
    MediaPosition* mMediaPosition = nullptr;
    BasicAudio* mBasicAudio = nullptr;
    BasicVideo2* mBasicVideo2 = nullptr;

private:
    struct Entry {
        IBaseFilterQIN* filter;
        std::u16string name;
    };
    struct Event {
        LONG code;
        LONG_PTR first;
        LONG_PTR second;
    };

    bool HasFilterOfKind(int kind) const;
    void AddSoundRendererIfNone();
    bool NameTaken(const std::u16string& name) const;
    void UpdateRunState();
    void CloseMovie();
    // The movie may end (again): no completion queued yet.
    void ClearCompletion();
    // The movie's end, once per run, from the host or from a poll.
    void NoticeEnd();
    void QueueEvent(LONG code);
    bool TakeEvent(Event* event);
    // Waits a little while less than `milliseconds` (INFINITE: no limit)
    // have passed since `start`; false once they have.
    bool WaitAWhile(DWORD start, LONG milliseconds);

    std::vector<Entry> mFilters;
    DWORD mFilterListChanges = 0;
    RunState mRunState = RunState::Stopped;
    bool mMovieStarted = false;
    bool mOpenedByRender = false;
    bool mClockless = false;
    GUID mTimeFormat;
    LONG mVolume = 0;
    GraphMovie mMovie;
    VideoWindow* mVideoWindow = nullptr;
    MediaEventSink* mMediaEventSink = nullptr;

    // Shared with the host's end notice.
    mutable std::mutex mEventMutex;
    std::deque<Event> mEvents;
    bool mCompletionQueued = false;
    HANDLE mEventHandle = nullptr; // set while events are queued
    HANDLE mEndEvent = nullptr;    // a stream's, set at the completion
    OAHWND mNotifyWindow = 0;
    LONG mNotifyMessage = 0;
    LONG_PTR mNotifyParameter = 0;
};

class GraphBuilder final : public ComWrapper<IFilterGraph2QIN, GraphBuilderImp> {
public:
    HRESULT WINAPI AddFilter(IBaseFilterQIN* filter, LPCWSTR name) override { return mImp.AddFilter(filter, name); }
    HRESULT WINAPI RemoveFilter(IBaseFilterQIN* filter) override { return mImp.RemoveFilter(filter); }
    HRESULT WINAPI EnumFilters(IEnumFiltersQIN** filters) override { return mImp.EnumFilters(filters); }
    HRESULT WINAPI FindFilterByName(LPCWSTR name, IBaseFilterQIN** filter) override
    {
        return mImp.FindFilterByName(name, filter);
    }
    HRESULT WINAPI ConnectDirect(IPinQIN*, IPinQIN*, const AM_MEDIA_TYPE*) override { return VFW_E_NOT_IN_GRAPH; }
    HRESULT WINAPI Reconnect(IPinQIN*) override { return E_FAIL; }
    HRESULT WINAPI Disconnect(IPinQIN*) override { return E_FAIL; }
    HRESULT WINAPI SetDefaultSyncSource() override { return VFW_E_NO_CLOCK; }
    HRESULT WINAPI Connect(IPinQIN*, IPinQIN*) override { return VFW_E_CANNOT_CONNECT; }
    HRESULT WINAPI Render(IPinQIN* pin) override { return mImp.Render(pin); }
    HRESULT WINAPI RenderFile(LPCWSTR file, LPCWSTR) override { return mImp.RenderFile(file); }
    HRESULT WINAPI AddSourceFilter(LPCWSTR file, LPCWSTR filterName, IBaseFilterQIN** filter) override
    {
        return mImp.AddSourceFilter(file, filterName, filter);
    }
    HRESULT WINAPI SetLogFile(DWORD_PTR) override { return S_OK; }
    HRESULT WINAPI Abort() override { return S_OK; }
    HRESULT WINAPI ShouldOperationContinue() override { return S_OK; }
    HRESULT WINAPI AddSourceFilterForMoniker(void*, void*, LPCWSTR, IBaseFilterQIN** filter) override
    {
        return Com_Unoffered("IFilterGraph2::AddSourceFilterForMoniker", filter);
    }
    HRESULT WINAPI ReconnectEx(IPinQIN*, const AM_MEDIA_TYPE*) override { return S_OK; }
    HRESULT WINAPI RenderEx(IPinQIN* pin, DWORD, DWORD*) override { return mImp.Render(pin); }
};

// A new graph for the class table; null when memory ran out.
IUnknownQIN* Quartz_NewGraphBuilder();
