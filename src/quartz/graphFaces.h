// The graph's control faces, each its own object made on request by the
// graph's QueryInterface: run, pause and stop; the completion event;
// seeking and positions; volume; the video's size; and the video window
// and event sink, which take calls and show nothing. The faces that act
// hold a reference on the graph; what they answer comes from its movie.
#pragma once

#include "quartz/graph.h"

// --- Interfaces ---------------------------------------------------------------------------------------------------

class IMediaControlQIN : public IDispatchQIN {
public:
    // The methods are declared in the interface's slot order, which callers reach by position.
    // Adding, removing or reordering any of them shifts every slot after it, and the same holds
    // for each interface below.
    virtual HRESULT WINAPI Run() = 0;
    virtual HRESULT WINAPI Pause() = 0;
    virtual HRESULT WINAPI Stop() = 0;
    virtual HRESULT WINAPI GetState(LONG milliseconds, OAFilterState* state) = 0;
    virtual HRESULT WINAPI RenderFile(BSTR name) = 0;
    virtual HRESULT WINAPI AddSourceFilter(BSTR name, IDispatchQIN** filter) = 0;
    virtual HRESULT WINAPI get_FilterCollection(IDispatchQIN** collection) = 0;
    virtual HRESULT WINAPI get_RegFilterCollection(IDispatchQIN** collection) = 0;
    virtual HRESULT WINAPI StopWhenReady() = 0;

protected:
    // The destructor is protected and non-virtual, so no caller can delete a face through this
    // interface pointer; lifetime runs through the reference count instead. Every interface here
    // follows the same pattern.
    ~IMediaControlQIN() = default;
};

// The face implementing this is also handed out for IID_IMediaEvent. That interface's methods are
// the first six here, up to FreeEventParams, so one vtable serves both ids.
class IMediaEventExQIN : public IDispatchQIN {
public:
    virtual HRESULT WINAPI GetEventHandle(OAEVENT* handle) = 0;
    virtual HRESULT WINAPI GetEvent(LONG* code, LONG_PTR* first, LONG_PTR* second, LONG milliseconds) = 0;
    virtual HRESULT WINAPI WaitForCompletion(LONG milliseconds, LONG* code) = 0;
    virtual HRESULT WINAPI CancelDefaultHandling(LONG code) = 0;
    virtual HRESULT WINAPI RestoreDefaultHandling(LONG code) = 0;
    virtual HRESULT WINAPI FreeEventParams(LONG code, LONG_PTR first, LONG_PTR second) = 0;
    virtual HRESULT WINAPI SetNotifyWindow(OAHWND window, LONG message, LONG_PTR parameter) = 0;
    virtual HRESULT WINAPI SetNotifyFlags(LONG flags) = 0;
    virtual HRESULT WINAPI GetNotifyFlags(LONG* flags) = 0;

protected:
    ~IMediaEventExQIN() = default;
};

// Derives from IUnknownQIN rather than IDispatchQIN, and its wrapper below takes it directly
// instead of through ComNoDispatch.
class IMediaSeekingQIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI GetCapabilities(DWORD* capabilities) = 0;
    virtual HRESULT WINAPI CheckCapabilities(DWORD* capabilities) = 0;
    virtual HRESULT WINAPI IsFormatSupported(const GUID* format) = 0;
    virtual HRESULT WINAPI QueryPreferredFormat(GUID* format) = 0;
    virtual HRESULT WINAPI GetTimeFormat(GUID* format) = 0;
    virtual HRESULT WINAPI IsUsingTimeFormat(const GUID* format) = 0;
    virtual HRESULT WINAPI SetTimeFormat(const GUID* format) = 0;
    virtual HRESULT WINAPI GetDuration(LONGLONG* duration) = 0;
    virtual HRESULT WINAPI GetStopPosition(LONGLONG* stop) = 0;
    virtual HRESULT WINAPI GetCurrentPosition(LONGLONG* current) = 0;
    virtual HRESULT WINAPI ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                             const GUID* sourceFormat) = 0;
    virtual HRESULT WINAPI SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) = 0;
    virtual HRESULT WINAPI GetPositions(LONGLONG* current, LONGLONG* stop) = 0;
    virtual HRESULT WINAPI GetAvailable(LONGLONG* earliest, LONGLONG* latest) = 0;
    virtual HRESULT WINAPI SetRate(double rate) = 0;
    virtual HRESULT WINAPI GetRate(double* rate) = 0;
    virtual HRESULT WINAPI GetPreroll(LONGLONG* preroll) = 0;

protected:
    ~IMediaSeekingQIN() = default;
};

// Times here are REFTIME seconds held as doubles. The implementation converts them to and from the
// graph's media time through kUnitsPerSecond.
class IMediaPositionQIN : public IDispatchQIN {
public:
    virtual HRESULT WINAPI get_Duration(REFTIME* length) = 0;
    virtual HRESULT WINAPI put_CurrentPosition(REFTIME time) = 0;
    virtual HRESULT WINAPI get_CurrentPosition(REFTIME* time) = 0;
    virtual HRESULT WINAPI get_StopTime(REFTIME* time) = 0;
    virtual HRESULT WINAPI put_StopTime(REFTIME time) = 0;
    virtual HRESULT WINAPI get_PrerollTime(REFTIME* time) = 0;
    virtual HRESULT WINAPI put_PrerollTime(REFTIME time) = 0;
    virtual HRESULT WINAPI put_Rate(double rate) = 0;
    virtual HRESULT WINAPI get_Rate(double* rate) = 0;
    virtual HRESULT WINAPI CanSeekForward(LONG* can) = 0;
    virtual HRESULT WINAPI CanSeekBackward(LONG* can) = 0;

protected:
    ~IMediaPositionQIN() = default;
};

// Only volume reaches the graph. Balance is dropped on set and goes to Com_Unoffered on get.
class IBasicAudioQIN : public IDispatchQIN {
public:
    virtual HRESULT WINAPI put_Volume(LONG volume) = 0;
    virtual HRESULT WINAPI get_Volume(LONG* volume) = 0;
    virtual HRESULT WINAPI put_Balance(LONG balance) = 0;
    virtual HRESULT WINAPI get_Balance(LONG* balance) = 0;

protected:
    ~IBasicAudioQIN() = default;
};

// One flat interface holds the IBasicVideo methods followed by the single method IBasicVideo2
// adds, so one face can answer both interface ids.
class IBasicVideo2QIN : public IDispatchQIN {
public:
    virtual HRESULT WINAPI get_AvgTimePerFrame(REFTIME* time) = 0;
    virtual HRESULT WINAPI get_BitRate(LONG* rate) = 0;
    virtual HRESULT WINAPI get_BitErrorRate(LONG* rate) = 0;
    virtual HRESULT WINAPI get_VideoWidth(LONG* width) = 0;
    virtual HRESULT WINAPI get_VideoHeight(LONG* height) = 0;
    virtual HRESULT WINAPI put_SourceLeft(LONG value) = 0;
    virtual HRESULT WINAPI get_SourceLeft(LONG* value) = 0;
    virtual HRESULT WINAPI put_SourceWidth(LONG value) = 0;
    virtual HRESULT WINAPI get_SourceWidth(LONG* value) = 0;
    virtual HRESULT WINAPI put_SourceTop(LONG value) = 0;
    virtual HRESULT WINAPI get_SourceTop(LONG* value) = 0;
    virtual HRESULT WINAPI put_SourceHeight(LONG value) = 0;
    virtual HRESULT WINAPI get_SourceHeight(LONG* value) = 0;
    virtual HRESULT WINAPI put_DestinationLeft(LONG value) = 0;
    virtual HRESULT WINAPI get_DestinationLeft(LONG* value) = 0;
    virtual HRESULT WINAPI put_DestinationWidth(LONG value) = 0;
    virtual HRESULT WINAPI get_DestinationWidth(LONG* value) = 0;
    virtual HRESULT WINAPI put_DestinationTop(LONG value) = 0;
    virtual HRESULT WINAPI get_DestinationTop(LONG* value) = 0;
    virtual HRESULT WINAPI put_DestinationHeight(LONG value) = 0;
    virtual HRESULT WINAPI get_DestinationHeight(LONG* value) = 0;
    virtual HRESULT WINAPI SetSourcePosition(LONG left, LONG top, LONG width, LONG height) = 0;
    virtual HRESULT WINAPI GetSourcePosition(LONG* left, LONG* top, LONG* width, LONG* height) = 0;
    virtual HRESULT WINAPI SetDefaultSourcePosition() = 0;
    virtual HRESULT WINAPI SetDestinationPosition(LONG left, LONG top, LONG width, LONG height) = 0;
    virtual HRESULT WINAPI GetDestinationPosition(LONG* left, LONG* top, LONG* width, LONG* height) = 0;
    virtual HRESULT WINAPI SetDefaultDestinationPosition() = 0;
    virtual HRESULT WINAPI GetVideoSize(LONG* width, LONG* height) = 0;
    virtual HRESULT WINAPI GetVideoPaletteEntries(LONG start, LONG count, LONG* retrieved, LONG* palette) = 0;
    virtual HRESULT WINAPI GetCurrentImage(LONG* size, LONG* image) = 0;
    virtual HRESULT WINAPI IsUsingDefaultSource() = 0;
    virtual HRESULT WINAPI IsUsingDefaultDestination() = 0;
    // IBasicVideo2
    virtual HRESULT WINAPI GetPreferredAspectRatio(LONG* x, LONG* y) = 0;

protected:
    ~IBasicVideo2QIN() = default;
};

class IVideoWindowQIN : public IDispatchQIN {
public:
    virtual HRESULT WINAPI put_Caption(BSTR caption) = 0;
    virtual HRESULT WINAPI get_Caption(BSTR* caption) = 0;
    virtual HRESULT WINAPI put_WindowStyle(LONG value) = 0;
    virtual HRESULT WINAPI get_WindowStyle(LONG* value) = 0;
    virtual HRESULT WINAPI put_WindowStyleEx(LONG value) = 0;
    virtual HRESULT WINAPI get_WindowStyleEx(LONG* value) = 0;
    virtual HRESULT WINAPI put_AutoShow(LONG value) = 0;
    virtual HRESULT WINAPI get_AutoShow(LONG* value) = 0;
    virtual HRESULT WINAPI put_WindowState(LONG value) = 0;
    virtual HRESULT WINAPI get_WindowState(LONG* value) = 0;
    virtual HRESULT WINAPI put_BackgroundPalette(LONG value) = 0;
    virtual HRESULT WINAPI get_BackgroundPalette(LONG* value) = 0;
    virtual HRESULT WINAPI put_Visible(LONG value) = 0;
    virtual HRESULT WINAPI get_Visible(LONG* value) = 0;
    virtual HRESULT WINAPI put_Left(LONG value) = 0;
    virtual HRESULT WINAPI get_Left(LONG* value) = 0;
    virtual HRESULT WINAPI put_Width(LONG value) = 0;
    virtual HRESULT WINAPI get_Width(LONG* value) = 0;
    virtual HRESULT WINAPI put_Top(LONG value) = 0;
    virtual HRESULT WINAPI get_Top(LONG* value) = 0;
    virtual HRESULT WINAPI put_Height(LONG value) = 0;
    virtual HRESULT WINAPI get_Height(LONG* value) = 0;
    virtual HRESULT WINAPI put_Owner(OAHWND owner) = 0;
    virtual HRESULT WINAPI get_Owner(OAHWND* owner) = 0;
    virtual HRESULT WINAPI put_MessageDrain(OAHWND drain) = 0;
    virtual HRESULT WINAPI get_MessageDrain(OAHWND* drain) = 0;
    virtual HRESULT WINAPI get_BorderColor(LONG* color) = 0;
    virtual HRESULT WINAPI put_BorderColor(LONG color) = 0;
    virtual HRESULT WINAPI get_FullScreenMode(LONG* mode) = 0;
    virtual HRESULT WINAPI put_FullScreenMode(LONG mode) = 0;
    virtual HRESULT WINAPI SetWindowForeground(LONG focus) = 0;
    virtual HRESULT WINAPI NotifyOwnerMessage(OAHWND window, LONG message, LONG_PTR wParam, LONG_PTR lParam) = 0;
    virtual HRESULT WINAPI SetWindowPosition(LONG left, LONG top, LONG width, LONG height) = 0;
    virtual HRESULT WINAPI GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) = 0;
    virtual HRESULT WINAPI GetMinIdealImageSize(LONG* width, LONG* height) = 0;
    virtual HRESULT WINAPI GetMaxIdealImageSize(LONG* width, LONG* height) = 0;
    virtual HRESULT WINAPI GetRestorePosition(LONG* left, LONG* top, LONG* width, LONG* height) = 0;
    virtual HRESULT WINAPI HideCursor(LONG hide) = 0;
    virtual HRESULT WINAPI IsCursorHidden(LONG* hidden) = 0;

protected:
    ~IVideoWindowQIN() = default;
};

// A single method taking an event code and two parameters. The implementation accepts every call
// and drops it.
class IMediaEventSinkQIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI Notify(LONG code, LONG_PTR first, LONG_PTR second) = 0;

protected:
    ~IMediaEventSinkQIN() = default;
};

// --- Implementations ----------------------------------------------------------------------------------------------

// A face that acts on its graph: it holds a reference on the graph and
// clears the graph's field for it as it goes, so that the next request
// makes a new face.
template <class Face>
class GraphFaceImp : public ComImp {
public:
    // Looks up the graph's GraphBuilderImp through GraphBuilderImp::Of and keeps it by reference,
    // then adds a reference on the graph so that reference stays valid for the face's whole life.
    // A face answering one id passes no second one; mAlsoAnswered then repeats the first, so
    // QueryInterface always has two entries to offer.
    GraphFaceImp(void* wrapper, const char* className, IGraphBuilderQIN* graph, Face* GraphBuilderImp::*field,
                 const IID* answered, const IID* alsoAnswered = nullptr)
        : ComImp(className, wrapper), mGraphWrapper(graph), mGraph(*GraphBuilderImp::Of(graph)), mField(field),
          mAnswered(answered), mAlsoAnswered(alsoAnswered ? alsoAnswered : answered)
    {
        // Balanced by the Release in the destructor.
        mGraphWrapper->AddRef();
    }
    // Clears the graph's slot only if it still names this face's wrapper, so a newer face stored
    // there is left alone. Once the slot is cleared, the graph's next request builds a fresh face
    // instead of handing out one that is being destroyed.
    ~GraphFaceImp() override
    {
        // The slot is reset before Release because the released reference may be the graph's last,
        // after which mGraph would refer to a destroyed object.
        if (static_cast<void*>(mGraph.*mField) == Wrapper())
            mGraph.*mField = nullptr;
        mGraphWrapper->Release();
    }
    // Answers the face's own ids first, then leaves every other id to ComImp.
    HRESULT QueryInterface(const IID* riid, void** object)
    {
        if (AnswerAmong(riid, object, {mAnswered, mAlsoAnswered}))
            return S_OK;
        return ComImp::QueryInterface(riid, object);
    }
    // Valid for as long as this face lives, because of the reference taken in the constructor.
    GraphBuilderImp& Graph() const { return mGraph; }

private:
    // The COM pointer the face's reference is held on; it is released in the destructor.
    IGraphBuilderQIN* mGraphWrapper;
    // The implementation behind mGraphWrapper, which every getter and setter of the face reads or
    // changes.
    GraphBuilderImp& mGraph;
    // Pointer to the GraphBuilderImp member that stores this face type, for example
    // &GraphBuilderImp::mMediaSeeking for MediaSeekingImp. The destructor compares and clears it.
    Face* GraphBuilderImp::*mField;
    // The ids QueryInterface answers. mAlsoAnswered equals mAnswered when only one id was given.
    const IID* mAnswered;
    const IID* mAlsoAnswered;
};

// Holds only the run state mapping; run, pause and stop are set straight from the wrapper.
class MediaControlImp : public GraphFaceImp<MediaControl> {
public:
    MediaControlImp(void* wrapper, IGraphBuilderQIN* graph);
    HRESULT GetState(LONG milliseconds, OAFilterState* state);
};

class MediaControl final : public ComWrapper<ComNoDispatch<IMediaControlQIN>, MediaControlImp> {
public:
    using ComWrapper::ComWrapper;
    // The comma operator sets the run state and then yields S_OK, so Run, Pause and Stop always
    // report success.
    HRESULT WINAPI Run() override { return mImp.Graph().SetRunState(GraphBuilderImp::RunState::Running), S_OK; }
    HRESULT WINAPI Pause() override { return mImp.Graph().SetRunState(GraphBuilderImp::RunState::Paused), S_OK; }
    HRESULT WINAPI Stop() override { return mImp.Graph().SetRunState(GraphBuilderImp::RunState::Stopped), S_OK; }
    HRESULT WINAPI GetState(LONG milliseconds, OAFilterState* state) override
    {
        return mImp.GetState(milliseconds, state);
    }
    // Takes the name and does nothing with it, returning S_OK.
    HRESULT WINAPI RenderFile(BSTR) override { return S_OK; }
    // Filters and filter collections are not offered. The out-pointer goes to Com_Unoffered and
    // its result is returned, as in the two getters after this one.
    HRESULT WINAPI AddSourceFilter(BSTR, IDispatchQIN** filter) override
    {
        return Com_Unoffered("IMediaControl::AddSourceFilter", filter);
    }
    HRESULT WINAPI get_FilterCollection(IDispatchQIN** collection) override
    {
        return Com_Unoffered("IMediaControl::get_FilterCollection", collection);
    }
    HRESULT WINAPI get_RegFilterCollection(IDispatchQIN** collection) override
    {
        return Com_Unoffered("IMediaControl::get_RegFilterCollection", collection);
    }
    // Returns S_OK without changing the run state.
    HRESULT WINAPI StopWhenReady() override { return S_OK; }
};

// Adds nothing to GraphFaceImp; the wrapper sends its calls to the graph itself.
class MediaEventExImp : public GraphFaceImp<MediaEventEx> {
public:
    MediaEventExImp(void* wrapper, IGraphBuilderQIN* graph);
};

class MediaEventEx final : public ComWrapper<ComNoDispatch<IMediaEventExQIN>, MediaEventExImp> {
public:
    using ComWrapper::ComWrapper;
    // Null is refused here before the graph is asked. GetEvent and WaitForCompletion pass their
    // pointers through unchecked, so for those the graph's methods decide what null means.
    HRESULT WINAPI GetEventHandle(OAEVENT* handle) override
    {
        return handle ? mImp.Graph().GetEventHandle(handle) : E_POINTER;
    }
    HRESULT WINAPI GetEvent(LONG* code, LONG_PTR* first, LONG_PTR* second, LONG milliseconds) override
    {
        return mImp.Graph().GetEvent(code, first, second, milliseconds);
    }
    HRESULT WINAPI WaitForCompletion(LONG milliseconds, LONG* code) override
    {
        return mImp.Graph().WaitForCompletion(milliseconds, code);
    }
    // Default handling, releasing event parameters and setting notify flags are all accepted
    // without effect.
    HRESULT WINAPI CancelDefaultHandling(LONG) override { return S_OK; }
    HRESULT WINAPI RestoreDefaultHandling(LONG) override { return S_OK; }
    HRESULT WINAPI FreeEventParams(LONG, LONG_PTR, LONG_PTR) override { return S_OK; }
    // The window, message and parameter go to the graph, and the call always reports S_OK.
    HRESULT WINAPI SetNotifyWindow(OAHWND window, LONG message, LONG_PTR parameter) override
    {
        mImp.Graph().SetNotifyWindow(window, message, parameter);
        return S_OK;
    }
    HRESULT WINAPI SetNotifyFlags(LONG) override { return S_OK; }
    // Reading the flags goes to Com_Unoffered, even though SetNotifyFlags accepts them.
    HRESULT WINAPI GetNotifyFlags(LONG* flags) override { return Com_Unoffered("IMediaEventEx::GetNotifyFlags", flags); }
};

// The seeking methods that check pointers, formats or flags. The wrapper maps the remaining
// methods onto these or answers them inline.
class MediaSeekingImp : public GraphFaceImp<MediaSeeking> {
public:
    MediaSeekingImp(void* wrapper, IGraphBuilderQIN* graph);
    HRESULT GetCapabilities(DWORD* capabilities);
    HRESULT CheckCapabilities(DWORD* capabilities);
    HRESULT IsFormatSupported(const GUID* format);
    HRESULT QueryPreferredFormat(GUID* format);
    HRESULT IsUsingTimeFormat(const GUID* format);
    HRESULT SetTimeFormat(const GUID* format);
    HRESULT GetDuration(LONGLONG* duration);
    HRESULT GetCurrentPosition(LONGLONG* current);
    HRESULT ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source, const GUID* sourceFormat);
    HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags);
    HRESULT GetPositions(LONGLONG* current, LONGLONG* stop);
    HRESULT GetAvailable(LONGLONG* earliest, LONGLONG* latest);
    HRESULT GetRate(double* rate);
};

// Wraps IMediaSeekingQIN directly, because that interface is not dispatch-based.
class MediaSeeking final : public ComWrapper<IMediaSeekingQIN, MediaSeekingImp> {
public:
    using ComWrapper::ComWrapper;
    HRESULT WINAPI GetCapabilities(DWORD* capabilities) override { return mImp.GetCapabilities(capabilities); }
    HRESULT WINAPI CheckCapabilities(DWORD* capabilities) override { return mImp.CheckCapabilities(capabilities); }
    HRESULT WINAPI IsFormatSupported(const GUID* format) override { return mImp.IsFormatSupported(format); }
    HRESULT WINAPI QueryPreferredFormat(GUID* format) override { return mImp.QueryPreferredFormat(format); }
    // Reports the preferred format as the one in use. That holds because SetTimeFormat refuses
    // every other format.
    HRESULT WINAPI GetTimeFormat(GUID* format) override { return mImp.QueryPreferredFormat(format); }
    HRESULT WINAPI IsUsingTimeFormat(const GUID* format) override { return mImp.IsUsingTimeFormat(format); }
    HRESULT WINAPI SetTimeFormat(const GUID* format) override { return mImp.SetTimeFormat(format); }
    HRESULT WINAPI GetDuration(LONGLONG* duration) override { return mImp.GetDuration(duration); }
    // The stop position is the duration, matching what GetPositions reports for stop.
    HRESULT WINAPI GetStopPosition(LONGLONG* stop) override { return mImp.GetDuration(stop); }
    HRESULT WINAPI GetCurrentPosition(LONGLONG* current) override { return mImp.GetCurrentPosition(current); }
    HRESULT WINAPI ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                     const GUID* sourceFormat) override
    {
        return mImp.ConvertTimeFormat(target, targetFormat, source, sourceFormat);
    }
    HRESULT WINAPI SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override
    {
        return mImp.SetPositions(current, currentFlags, stop, stopFlags);
    }
    HRESULT WINAPI GetPositions(LONGLONG* current, LONGLONG* stop) override
    {
        return mImp.GetPositions(current, stop);
    }
    HRESULT WINAPI GetAvailable(LONGLONG* earliest, LONGLONG* latest) override
    {
        return mImp.GetAvailable(earliest, latest);
    }
    // Rate changes are accepted and dropped, so GetRate keeps reporting 1.0.
    HRESULT WINAPI SetRate(double) override { return S_OK; }
    HRESULT WINAPI GetRate(double* rate) override { return mImp.GetRate(rate); }
    // Preroll is not offered; the out-pointer goes to Com_Unoffered.
    HRESULT WINAPI GetPreroll(LONGLONG* preroll) override { return Com_Unoffered("IMediaSeeking::GetPreroll", preroll); }
};

// Only the methods that convert units or check input live here; the wrapper answers the rest
// inline.
class MediaPositionImp : public GraphFaceImp<MediaPosition> {
public:
    MediaPositionImp(void* wrapper, IGraphBuilderQIN* graph);
    HRESULT get_Duration(REFTIME* length);
    HRESULT put_CurrentPosition(REFTIME time);
    HRESULT get_CurrentPosition(REFTIME* time);
    HRESULT get_Rate(double* rate);
    HRESULT CanSeek(LONG* can);
};

class MediaPosition final : public ComWrapper<ComNoDispatch<IMediaPositionQIN>, MediaPositionImp> {
public:
    using ComWrapper::ComWrapper;
    HRESULT WINAPI get_Duration(REFTIME* length) override { return mImp.get_Duration(length); }
    HRESULT WINAPI put_CurrentPosition(REFTIME time) override { return mImp.put_CurrentPosition(time); }
    HRESULT WINAPI get_CurrentPosition(REFTIME* time) override { return mImp.get_CurrentPosition(time); }
    // The stop time reads as the duration. put_StopTime below drops whatever it is given, so that
    // reading never changes.
    HRESULT WINAPI get_StopTime(REFTIME* time) override { return mImp.get_Duration(time); }
    HRESULT WINAPI put_StopTime(REFTIME) override { return S_OK; }
    HRESULT WINAPI get_PrerollTime(REFTIME* time) override
    {
        return Com_Unoffered("IMediaPosition::get_PrerollTime", time);
    }
    // The preroll and rate setters are accepted without effect, while reading preroll goes to
    // Com_Unoffered.
    HRESULT WINAPI put_PrerollTime(REFTIME) override { return S_OK; }
    HRESULT WINAPI put_Rate(double) override { return S_OK; }
    HRESULT WINAPI get_Rate(double* rate) override { return mImp.get_Rate(rate); }
    // Both directions share CanSeek, which answers OATRUE.
    HRESULT WINAPI CanSeekForward(LONG* can) override { return mImp.CanSeek(can); }
    HRESULT WINAPI CanSeekBackward(LONG* can) override { return mImp.CanSeek(can); }
};

// Holds only the volume getter; setting volume is done in the wrapper.
class BasicAudioImp : public GraphFaceImp<BasicAudio> {
public:
    BasicAudioImp(void* wrapper, IGraphBuilderQIN* graph);
    HRESULT get_Volume(LONG* volume);
};

class BasicAudio final : public ComWrapper<ComNoDispatch<IBasicAudioQIN>, BasicAudioImp> {
public:
    using ComWrapper::ComWrapper;
    // The volume goes to the graph as given, with no range check here, and S_OK is returned
    // through the comma operator.
    HRESULT WINAPI put_Volume(LONG volume) override { return mImp.Graph().SetVolume(volume), S_OK; }
    HRESULT WINAPI get_Volume(LONG* volume) override { return mImp.get_Volume(volume); }
    // Balance is accepted and dropped, while reading it goes to Com_Unoffered.
    HRESULT WINAPI put_Balance(LONG) override { return S_OK; }
    HRESULT WINAPI get_Balance(LONG* balance) override { return Com_Unoffered("IBasicAudio::get_Balance", balance); }
};

// Supplies the frame time and the one rectangle that every size and position getter of the wrapper
// reads.
class BasicVideo2Imp : public GraphFaceImp<BasicVideo2> {
public:
    BasicVideo2Imp(void* wrapper, IGraphBuilderQIN* graph);
    HRESULT get_AvgTimePerFrame(REFTIME* time);
    // The movie box's values: 0 for left and top, its width and height.
    HRESULT Rectangle(LONG* left, LONG* top, LONG* width, LONG* height);
};

// Each single-value getter calls Rectangle with one pointer set. Source and destination both
// report the movie box. Every setter is accepted and dropped, so a position that is set never
// changes a later read.
class BasicVideo2 final : public ComWrapper<ComNoDispatch<IBasicVideo2QIN>, BasicVideo2Imp> {
public:
    using ComWrapper::ComWrapper;
    HRESULT WINAPI get_AvgTimePerFrame(REFTIME* time) override { return mImp.get_AvgTimePerFrame(time); }
    HRESULT WINAPI get_BitRate(LONG* rate) override { return Com_Unoffered("IBasicVideo::get_BitRate", rate); }
    HRESULT WINAPI get_BitErrorRate(LONG* rate) override
    {
        return Com_Unoffered("IBasicVideo::get_BitErrorRate", rate);
    }
    // Width and height come from the movie. Without video they read 0, and the call returns
    // VFW_E_NOT_CONNECTED.
    HRESULT WINAPI get_VideoWidth(LONG* width) override { return mImp.Rectangle(nullptr, nullptr, width, nullptr); }
    HRESULT WINAPI get_VideoHeight(LONG* height) override
    {
        return mImp.Rectangle(nullptr, nullptr, nullptr, height);
    }
    HRESULT WINAPI put_SourceLeft(LONG) override { return S_OK; }
    HRESULT WINAPI get_SourceLeft(LONG* value) override { return mImp.Rectangle(value, nullptr, nullptr, nullptr); }
    HRESULT WINAPI put_SourceWidth(LONG) override { return S_OK; }
    HRESULT WINAPI get_SourceWidth(LONG* value) override { return mImp.Rectangle(nullptr, nullptr, value, nullptr); }
    HRESULT WINAPI put_SourceTop(LONG) override { return S_OK; }
    HRESULT WINAPI get_SourceTop(LONG* value) override { return mImp.Rectangle(nullptr, value, nullptr, nullptr); }
    HRESULT WINAPI put_SourceHeight(LONG) override { return S_OK; }
    HRESULT WINAPI get_SourceHeight(LONG* value) override { return mImp.Rectangle(nullptr, nullptr, nullptr, value); }
    HRESULT WINAPI put_DestinationLeft(LONG) override { return S_OK; }
    HRESULT WINAPI get_DestinationLeft(LONG* value) override
    {
        return mImp.Rectangle(value, nullptr, nullptr, nullptr);
    }
    HRESULT WINAPI put_DestinationWidth(LONG) override { return S_OK; }
    HRESULT WINAPI get_DestinationWidth(LONG* value) override
    {
        return mImp.Rectangle(nullptr, nullptr, value, nullptr);
    }
    HRESULT WINAPI put_DestinationTop(LONG) override { return S_OK; }
    HRESULT WINAPI get_DestinationTop(LONG* value) override { return mImp.Rectangle(nullptr, value, nullptr, nullptr); }
    HRESULT WINAPI put_DestinationHeight(LONG) override { return S_OK; }
    HRESULT WINAPI get_DestinationHeight(LONG* value) override
    {
        return mImp.Rectangle(nullptr, nullptr, nullptr, value);
    }
    HRESULT WINAPI SetSourcePosition(LONG, LONG, LONG, LONG) override { return S_OK; }
    HRESULT WINAPI GetSourcePosition(LONG* left, LONG* top, LONG* width, LONG* height) override
    {
        return mImp.Rectangle(left, top, width, height);
    }
    HRESULT WINAPI SetDefaultSourcePosition() override { return S_OK; }
    HRESULT WINAPI SetDestinationPosition(LONG, LONG, LONG, LONG) override { return S_OK; }
    HRESULT WINAPI GetDestinationPosition(LONG* left, LONG* top, LONG* width, LONG* height) override
    {
        return mImp.Rectangle(left, top, width, height);
    }
    HRESULT WINAPI SetDefaultDestinationPosition() override { return S_OK; }
    HRESULT WINAPI GetVideoSize(LONG* width, LONG* height) override
    {
        return mImp.Rectangle(nullptr, nullptr, width, height);
    }
    // Only retrieved is handed to Com_Unoffered; the palette buffer is not passed on.
    HRESULT WINAPI GetVideoPaletteEntries(LONG, LONG, LONG* retrieved, LONG*) override
    {
        return Com_Unoffered("IBasicVideo::GetVideoPaletteEntries", retrieved);
    }
    // No out-pointer is passed to Com_Unoffered, so neither size nor image is written here.
    HRESULT WINAPI GetCurrentImage(LONG*, LONG*) override { return Com_Unoffered("IBasicVideo::GetCurrentImage"); }
    // S_OK means the defaults are in use, which holds because the source and destination setters
    // drop every change.
    HRESULT WINAPI IsUsingDefaultSource() override { return S_OK; }
    HRESULT WINAPI IsUsingDefaultDestination() override { return S_OK; }
    // Both ratio outputs go to Com_Unoffered together.
    HRESULT WINAPI GetPreferredAspectRatio(LONG* x, LONG* y) override
    {
        return Com_Unoffered("IBasicVideo2::GetPreferredAspectRatio", x, y);
    }
};

// The video window is never shown: settings are taken, nothing is told.
class VideoWindowImp : public ComImp {
public:
    // Unlike the graph faces, it holds no graph reference and keeps only its wrapper.
    explicit VideoWindowImp(void* wrapper) : ComImp("VideoWindowImp", wrapper) {}
    HRESULT QueryInterface(const IID* riid, void** object);
};

// Every put and every window command returns S_OK with no effect, while every get passes its
// out-pointers to Com_Unoffered.
class VideoWindow final : public ComWrapper<ComNoDispatch<IVideoWindowQIN>, VideoWindowImp> {
public:
    HRESULT WINAPI put_Caption(BSTR) override { return S_OK; }
    HRESULT WINAPI get_Caption(BSTR* caption) override { return Com_Unoffered("IVideoWindow::get_Caption", caption); }
    HRESULT WINAPI put_WindowStyle(LONG) override { return S_OK; }
    HRESULT WINAPI get_WindowStyle(LONG* v) override { return Com_Unoffered("IVideoWindow::get_WindowStyle", v); }
    HRESULT WINAPI put_WindowStyleEx(LONG) override { return S_OK; }
    HRESULT WINAPI get_WindowStyleEx(LONG* v) override { return Com_Unoffered("IVideoWindow::get_WindowStyleEx", v); }
    HRESULT WINAPI put_AutoShow(LONG) override { return S_OK; }
    HRESULT WINAPI get_AutoShow(LONG* v) override { return Com_Unoffered("IVideoWindow::get_AutoShow", v); }
    HRESULT WINAPI put_WindowState(LONG) override { return S_OK; }
    HRESULT WINAPI get_WindowState(LONG* v) override { return Com_Unoffered("IVideoWindow::get_WindowState", v); }
    HRESULT WINAPI put_BackgroundPalette(LONG) override { return S_OK; }
    HRESULT WINAPI get_BackgroundPalette(LONG* v) override
    {
        return Com_Unoffered("IVideoWindow::get_BackgroundPalette", v);
    }
    HRESULT WINAPI put_Visible(LONG) override { return S_OK; }
    HRESULT WINAPI get_Visible(LONG* v) override { return Com_Unoffered("IVideoWindow::get_Visible", v); }
    HRESULT WINAPI put_Left(LONG) override { return S_OK; }
    HRESULT WINAPI get_Left(LONG* v) override { return Com_Unoffered("IVideoWindow::get_Left", v); }
    HRESULT WINAPI put_Width(LONG) override { return S_OK; }
    HRESULT WINAPI get_Width(LONG* v) override { return Com_Unoffered("IVideoWindow::get_Width", v); }
    HRESULT WINAPI put_Top(LONG) override { return S_OK; }
    HRESULT WINAPI get_Top(LONG* v) override { return Com_Unoffered("IVideoWindow::get_Top", v); }
    HRESULT WINAPI put_Height(LONG) override { return S_OK; }
    HRESULT WINAPI get_Height(LONG* v) override { return Com_Unoffered("IVideoWindow::get_Height", v); }
    HRESULT WINAPI put_Owner(OAHWND) override { return S_OK; }
    HRESULT WINAPI get_Owner(OAHWND* v) override { return Com_Unoffered("IVideoWindow::get_Owner", v); }
    HRESULT WINAPI put_MessageDrain(OAHWND) override { return S_OK; }
    HRESULT WINAPI get_MessageDrain(OAHWND* v) override { return Com_Unoffered("IVideoWindow::get_MessageDrain", v); }
    HRESULT WINAPI get_BorderColor(LONG* v) override { return Com_Unoffered("IVideoWindow::get_BorderColor", v); }
    HRESULT WINAPI put_BorderColor(LONG) override { return S_OK; }
    HRESULT WINAPI get_FullScreenMode(LONG* v) override
    {
        return Com_Unoffered("IVideoWindow::get_FullScreenMode", v);
    }
    HRESULT WINAPI put_FullScreenMode(LONG) override { return S_OK; }
    HRESULT WINAPI SetWindowForeground(LONG) override { return S_OK; }
    HRESULT WINAPI NotifyOwnerMessage(OAHWND, LONG, LONG_PTR, LONG_PTR) override { return S_OK; }
    HRESULT WINAPI SetWindowPosition(LONG, LONG, LONG, LONG) override { return S_OK; }
    HRESULT WINAPI GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) override
    {
        return Com_Unoffered("IVideoWindow::GetWindowPosition", left, top, width, height);
    }
    HRESULT WINAPI GetMinIdealImageSize(LONG* width, LONG* height) override
    {
        return Com_Unoffered("IVideoWindow::GetMinIdealImageSize", width, height);
    }
    HRESULT WINAPI GetMaxIdealImageSize(LONG* width, LONG* height) override
    {
        return Com_Unoffered("IVideoWindow::GetMaxIdealImageSize", width, height);
    }
    HRESULT WINAPI GetRestorePosition(LONG* left, LONG* top, LONG* width, LONG* height) override
    {
        return Com_Unoffered("IVideoWindow::GetRestorePosition", left, top, width, height);
    }
    HRESULT WINAPI HideCursor(LONG) override { return S_OK; }
    HRESULT WINAPI IsCursorHidden(LONG* v) override { return Com_Unoffered("IVideoWindow::IsCursorHidden", v); }
};

// Like VideoWindowImp, it keeps only its wrapper and holds no graph reference.
class MediaEventSinkImp : public ComImp {
public:
    explicit MediaEventSinkImp(void* wrapper) : ComImp("MediaEventSinkImp", wrapper) {}
    HRESULT QueryInterface(const IID* riid, void** object);
};

class MediaEventSink final : public ComWrapper<IMediaEventSinkQIN, MediaEventSinkImp> {
public:
    // Every event code and parameter is dropped, and S_OK is returned.
    HRESULT WINAPI Notify(LONG, LONG_PTR, LONG_PTR) override { return S_OK; }
};
