/*
 * Implements the multimedia stream object. Initialize attaches the caller's graph or builds one
 * and adds a media-stream filter to it. AddMediaStream fills the video and audio slots, OpenFile
 * loads a movie into the graph, and SetState and Seek drive playback. Samples call back through
 * WriteFrame, which either steps the movie one frame at a time or waits for the frame due on the
 * graph's clock, and through StreamEnded. mState, mNoClock and mSteppedTime together choose
 * stepping or clocked delivery and pass the position between the two. Initialize must come before
 * OpenFile, SetState and AddMediaStream with a renderer, and OpenFile before GetDuration and Seek.
 */
#include "quartz/mmstream/multiMediaStream.h"

#include "common/guids.h"
#include "common/logging.h"
#include "kernel32/threads/handles.h"
#include "kernel32/threads/synchronisationPrimitives.h"
#include "kernel32/threads/threads.h"
#include "kernel32/threads/time.h"
#include "quartz/filters.h"
#include "quartz/mmstream/audioStream.h"
#include "quartz/mmstream/videoStream.h"

#include <algorithm>

namespace {

// Result AddMediaStream gives for any purpose other than the primary video or the primary audio.
constexpr HRESULT MS_E_PURPOSEID = static_cast<HRESULT>(0x80040402);

// Every out-of-order call logs what it was and returns E_UNEXPECTED, so callers can return this
// directly.
HRESULT OutOfOrder(const char* what)
{
    Qin_Log(QIN_LOG_WARNING, "IAMMultiMediaStream: %s", what);
    return E_UNEXPECTED;
}

} // namespace

// Class-table entry point: hands out the wrapper, whose implementation is the class below.
IUnknownQIN* Quartz_NewAMMultiMediaStream()
{
    return new AMMultiMediaStream;
}

AMMultiMediaStreamImp::AMMultiMediaStreamImp(void* wrapper) : ComImp("AMMultiMediaStreamImp", wrapper)
{
    // A manual-reset event, created unsignalled, so once set it stays set for every waiter.
    // Initialize hands it to the graph, and a null handle shows up later as E_OUTOFMEMORY from
    // GetEndOfStreamEventHandle.
    mEndEvent = Qin_CreateEventA(nullptr, TRUE_, FALSE_, nullptr);
}

AMMultiMediaStreamImp::~AMMultiMediaStreamImp()
{
    // Undoes what Initialize and SetState set on the graph, because a graph passed in by the
    // caller can outlive this object.
    if (mGraph) {
        if (mState != STREAMSTATE_STOP)
            mGraph->SetRunState(GraphBuilderImp::RunState::Stopped);
        mGraph->SetEndEvent(nullptr);
        mGraph->SetClockless(false);
    }
    // Streams and samples the game still holds answer without us.
    for (MediaStreamImp* stream : mOwnStreams)
        stream->Detach();
    // Releases the references Place took, including those of streams a later AddMediaStream
    // displaced.
    for (IMediaStreamQIN* stream : mStreams)
        stream->Release();
    // The filter is taken out of the graph before the builder reference is dropped, while the
    // builder is still held.
    if (mMediaStreamFilter) {
        mBuilder->RemoveFilter(mMediaStreamFilter);
        mMediaStreamFilter->Release();
    }
    if (mBuilder)
        mBuilder->Release();
    if (mEndEvent)
        Qin_CloseHandle(mEndEvent);
}

HRESULT AMMultiMediaStreamImp::QueryInterface(const IID* riid, void** object)
{
    // Any other interface is refused, and the request is logged with the IID described, or "null".
    if (AnswerAmong(riid, object, {&IID_IUnknown, &IID_IMultiMediaStream, &IID_IAMMultiMediaStream}))
        return S_OK;
    if (!object)
        return E_POINTER;
    char text[kGuidDescriptionSize];
    Qin_Log(QIN_LOG_DEBUG, "AMMultiMediaStreamImp::QueryInterface called with iid = %s",
            riid ? Qin_GUID_Describe(riid, text) : "null");
    return E_NOINTERFACE;
}

GraphMovie* AMMultiMediaStreamImp::Movie() const
{
    // Null unless a graph is attached and its movie is open; callers treat null as "before
    // Initialize or OpenFile".
    return mGraph && mGraph->Movie().IsOpen() ? &mGraph->Movie() : nullptr;
}

// --- Streams ------------------------------------------------------------------------------------------------------

HRESULT AMMultiMediaStreamImp::GetInformation(DWORD* flags, STREAM_TYPE* type)
{
    if (flags)
        *flags = (mNoClock ? 0 : MMSSF_HASCLOCK) | MMSSF_SUPPORTSEEK;
    if (type)
        *type = STREAMTYPE_READ;
    return S_OK;
}

HRESULT AMMultiMediaStreamImp::GetMediaStream(const GUID* purpose, IMediaStreamQIN** stream)
{
    if (!stream || !purpose)
        return E_POINTER;
    // Only the two primary purposes map to slots; any other purpose, or an empty slot, gives
    // MS_E_NOSTREAM.
    IMediaStreamQIN* found = *purpose == MSPID_PrimaryVideo   ? mVideo
                             : *purpose == MSPID_PrimaryAudio ? mAudio
                                                              : nullptr;
    if (!found)
        return MS_E_NOSTREAM;
    found->AddRef();
    *stream = found;
    return S_OK;
}

HRESULT AMMultiMediaStreamImp::EnumMediaStreams(LONG index, IMediaStreamQIN** stream)
{
    if (!stream)
        return E_POINTER;
    *stream = nullptr;
    // Indices count only filled slots, video first: with only audio added, index 0 yields audio
    // and index 1 yields S_FALSE.
    IMediaStreamQIN* present[2];
    LONG count = 0;
    for (IMediaStreamQIN* each : {mVideo, mAudio}) {
        if (each)
            present[count++] = each;
    }
    if (index < 0 || index >= count)
        return S_FALSE;
    present[index]->AddRef();
    *stream = present[index];
    return S_OK;
}

void AMMultiMediaStreamImp::Place(IMediaStreamQIN** place, IMediaStreamQIN* stream)
{
    if (*place)
        Qin_Log(QIN_LOG_WARNING, "IAMMultiMediaStream::AddMediaStream: a second stream of one purpose replaces the "
                                 "first");
    *place = stream;
    // The list also keeps streams that were displaced, so the destructor still releases their
    // references.
    mStreams.push_back(stream);
}

HRESULT AMMultiMediaStreamImp::AddMediaStream(IUnknownQIN* streamObject, const GUID* purpose, DWORD flags,
                                              IMediaStreamQIN** newStream)
{
    if (newStream)
        *newStream = nullptr;
    bool video = purpose && *purpose == MSPID_PrimaryVideo;
    bool audio = purpose && *purpose == MSPID_PrimaryAudio;
    if (!video && !audio) {
        Qin_Log(QIN_LOG_WARNING, "IAMMultiMediaStream::AddMediaStream: only the primary video and audio are streamed");
        return MS_E_PURPOSEID;
    }
    // The renderer is added only for audio with AMMSF_ADDDEFAULTRENDERER, and only once a builder
    // exists; the local reference is dropped as soon as the graph has the filter.
    if (audio && (flags & AMMSF_ADDDEFAULTRENDERER)) {
        if (!mBuilder)
            return OutOfOrder("AddMediaStream with a renderer before Initialize");
        // The graph plays the sound itself while this renderer is in it.
        auto* renderer = static_cast<IBaseFilterQIN*>(
            Quartz_NewBaseFilter(BaseFilterType::DirectSoundRenderer, CLSID_DSoundRender));
        if (!renderer)
            return E_OUTOFMEMORY;
        mBuilder->AddFilter(renderer, nullptr);
        renderer->Release();
    }

    IMediaStreamQIN* stream = nullptr;
    MediaStreamImp* own = nullptr;
    void* directDraw7 = nullptr;
    // Four cases: a DirectDraw7 object for video gets a stream of ours that draws through it; any
    // other object must answer IMediaStream and is used as it is; no object gives our own video or
    // audio stream. An audio purpose with a DirectDraw7 object falls to the second case.
    if (streamObject && video && Com_QueryInterface(streamObject, &IID_IDirectDraw7, &directDraw7) == S_OK) {
        // A DirectDraw object: the stream's surfaces are made through it.
        Com_Release(directDraw7);
        auto* made = new DirectDrawMediaStream(this, streamObject);
        if (made)
            own = &made->GetImplementation();
        stream = made;
    } else if (streamObject) {
        void* answered = nullptr;
        if (Com_QueryInterface(streamObject, &IID_IMediaStream, &answered) != S_OK || !answered) {
            Qin_Log(QIN_LOG_WARNING, "IAMMultiMediaStream::AddMediaStream: the object is no media stream");
            return E_NOINTERFACE;
        }
        // The reference taken by QueryInterface becomes the one Place keeps.
        stream = static_cast<IMediaStreamQIN*>(answered);
    } else if (video) {
        auto* made = new DirectDrawMediaStream(this, nullptr);
        if (made)
            own = &made->GetImplementation();
        stream = made;
    } else {
        auto* made = new AudioMediaStream(this);
        if (made)
            own = &made->GetImplementation();
        stream = made;
    }
    if (!stream)
        return E_OUTOFMEMORY;
    // Only streams made here are detached in the destructor; a stream the caller supplied is not
    // ours to detach.
    if (own)
        mOwnStreams.push_back(own);
    Place(video ? &mVideo : &mAudio, stream);
    if (newStream) {
        // The caller receives its own reference, separate from the one Place keeps.
        stream->AddRef();
        *newStream = stream;
    }
    return S_OK;
}

// --- The graph and its movie --------------------------------------------------------------------------------------

HRESULT AMMultiMediaStreamImp::Initialize(IGraphBuilderQIN* graph)
{
    // A second Initialize is refused whether the first one received a graph or built one.
    if (mBuilder)
        return OutOfOrder("a second Initialize");
    if (graph) {
        // Of gives null for a graph this runtime did not make; such a graph is refused before any
        // reference is taken.
        mGraph = GraphBuilderImp::Of(graph);
        if (!mGraph) {
            Qin_Log(QIN_LOG_WARNING, "IAMMultiMediaStream::Initialize: the graph is not the runtime's");
            return E_INVALIDARG;
        }
        graph->AddRef();
        mBuilder = graph;
    } else {
        auto* made = new GraphBuilder;
        if (!made)
            return E_OUTOFMEMORY;
        mGraph = &made->GetImplementation();
        // The creation reference of the new graph becomes the one mBuilder holds.
        mBuilder = made;
    }
    // Its presence keeps the graph from adding a sound renderer of its own.
    mMediaStreamFilter =
        static_cast<IBaseFilterQIN*>(Quartz_NewBaseFilter(BaseFilterType::MediaStream, CLSID_MediaStreamFilter));
    // When the filter cannot be made, Initialize still succeeds, and GetFilter later reports it as
    // out of order.
    if (mMediaStreamFilter)
        mBuilder->AddFilter(mMediaStreamFilter, nullptr);
    // The end event and clock mode reach the graph now; OpenFile may change the clock mode later.
    mGraph->SetEndEvent(mEndEvent);
    mGraph->SetClockless(mNoClock);
    return S_OK;
}

HRESULT AMMultiMediaStreamImp::GetFilterGraph(IGraphBuilderQIN** graph)
{
    if (!graph)
        return E_POINTER;
    *graph = mBuilder;
    if (mBuilder)
        mBuilder->AddRef();
    return S_OK;
}

HRESULT AMMultiMediaStreamImp::GetFilter(IBaseFilterQIN** filter)
{
    if (!filter)
        return E_POINTER;
    *filter = mMediaStreamFilter;
    // The out parameter is set before the check, so it is null on the failure path too.
    if (!mMediaStreamFilter)
        return OutOfOrder("GetFilter before Initialize");
    mMediaStreamFilter->AddRef();
    return S_OK;
}

HRESULT AMMultiMediaStreamImp::OpenFile(LPCWSTR fileName, DWORD flags)
{
    if (!fileName)
        return E_POINTER;
    if (!mGraph)
        return OutOfOrder("OpenFile before Initialize");
    // The clock mode comes from each OpenFile's flags and replaces whatever an earlier call set.
    mNoClock = (flags & AMMSF_NOCLOCK) != 0;
    mGraph->SetClockless(mNoClock);
    HRESULT opened = mGraph->OpenFile(fileName);
    // On failure the state and stepped time stay as they were.
    if (opened < 0)
        return opened;
    // Opening stops the graph.
    mState = STREAMSTATE_STOP;
    // Stepping starts again from the movie's beginning.
    mSteppedTime = 0;
    // The result of SetState is not checked; the caller gets OpenFile's result.
    if (flags & AMMSF_RUN)
        SetState(STREAMSTATE_RUN);
    return opened;
}

HRESULT AMMultiMediaStreamImp::GetState(STREAM_STATE* state)
{
    if (!state)
        return E_POINTER;
    *state = mState;
    return S_OK;
}

HRESULT AMMultiMediaStreamImp::SetState(STREAM_STATE state)
{
    // Only stop and run are accepted; any other state value is E_INVALIDARG.
    if (state != STREAMSTATE_STOP && state != STREAMSTATE_RUN)
        return E_INVALIDARG;
    if (!mGraph)
        return OutOfOrder("SetState before Initialize");
    if (state == mState)
        return S_OK;
    GraphMovie* movie = Movie();
    // Example: run to 5,000,000 and stop, and mSteppedTime becomes 5,000,000, so Updates while
    // stopped step on from there. After those steps reach 6,000,000, SetState(RUN) finds the
    // graph's position differs and seeks to 6,000,000 before running. Without a clock no handoff
    // is made.
    if (movie && !mNoClock) {
        // The clock and the frames taken one by one carry on from each other.
        if (state == STREAMSTATE_STOP)
            mSteppedTime = movie->Position();
        else if (mSteppedTime != movie->Position())
            mGraph->Seek(mSteppedTime);
    }
    mState = state;
    mGraph->SetRunState(state == STREAMSTATE_RUN ? GraphBuilderImp::RunState::Running
                                                 : GraphBuilderImp::RunState::Stopped);
    return S_OK;
}

HRESULT AMMultiMediaStreamImp::GetTime(STREAM_TIME* time)
{
    if (!time)
        return E_POINTER;
    *time = 0;
    if (!mGraph)
        return OutOfOrder("GetTime before Initialize");
    GraphMovie* movie = Movie();
    if (movie)
        *time = TakesFramesOneByOne() ? mSteppedTime : movie->Position();
    return S_OK;
}

HRESULT AMMultiMediaStreamImp::GetDuration(STREAM_TIME* duration)
{
    if (!duration)
        return E_POINTER;
    *duration = 0;
    GraphMovie* movie = Movie();
    if (!movie)
        return OutOfOrder("GetDuration before OpenFile");
    *duration = movie->Duration();
    return S_OK;
}

HRESULT AMMultiMediaStreamImp::Seek(STREAM_TIME time)
{
    GraphMovie* movie = Movie();
    if (!movie)
        return OutOfOrder("Seek before OpenFile");
    mGraph->Seek(time);
    LONGLONG limit = movie->Duration();
    // Clamps the stepped time: -5 gives 0; with a duration of 10,000,000, 12,000,000 gives
    // 10,000,000; a duration of 0 leaves large times unclamped.
    mSteppedTime = time < 0 ? 0 : limit > 0 && time > limit ? limit : time;
    return S_OK;
}

HRESULT AMMultiMediaStreamImp::GetEndOfStreamEventHandle(HANDLE* event)
{
    if (!event)
        return E_POINTER;
    *event = mEndEvent;
    // A failed event creation in the constructor surfaces here.
    return mEndEvent ? S_OK : E_OUTOFMEMORY;
}

void AMMultiMediaStreamImp::StreamEnded(const GUID& purpose)
{
    // The end of the audio is ignored when the movie has video, since the video's end decides, and
    // also when no movie is open.
    if (purpose == MSPID_PrimaryAudio && (!Movie() || Movie()->HasVideo()))
        return;
    // With a graph, the graph learns of the end (it was given the event in Initialize); otherwise
    // the event is set directly.
    if (mGraph)
        mGraph->NoticeStreamEnd();
    else if (mEndEvent)
        Qin_SetEvent(mEndEvent);
}

// --- Frames -------------------------------------------------------------------------------------------------------

HRESULT AMMultiMediaStreamImp::WriteFrame(const host::Movie::FrameTarget& target, LONGLONG previous,
                                          LONGLONG* start, LONGLONG* end)
{
    GraphMovie* movie = Movie();
    // A frame taken is gone: the target must be able to hold it.
    if (host::Movie::TargetBytes(target) <= 0)
        return DDERR_INVALIDPARAMS;
    LONGLONG time = 0;
    LONGLONG duration = 0;
    if (TakesFramesOneByOne()) {
        // Stepping takes the next frame whatever `previous` is; when none is left, the end is
        // reported.
        if (!movie || !movie->StepFrame(target, &time, &duration)) {
            StreamEnded(MSPID_PrimaryVideo);
            return MS_S_ENDOFSTREAM;
        }
        mSteppedTime = time;
    } else {
        // The sample waits for a frame it has not had yet. The wait ends
        // with the movie; its bound covers a clock that stalls.
        DWORD began = Qin_GetTickCount();
        // The wait bound is two frame times divided down, at least 1000: 333,333 per frame gives
        // 66, so 1000; 10,000,000 gives 2000.
        DWORD bound = static_cast<DWORD>(std::max<LONGLONG>(1000, movie->TimePerFrame() / 5000));
        for (;;) {
            bool wrote = movie->WriteDueFrame(target, &time, &duration);
            // A frame counts only if its start differs from the sample's last one, so an Update
            // faster than the frame rate waits; with `previous` at -1, any written frame counts.
            if (wrote && time != previous)
                break;
            int wait = movie->MillisecondsToNextFrame();
            // A negative wait means the movie has no further frame.
            if (wait < 0) {
                StreamEnded(MSPID_PrimaryVideo);
                return MS_S_ENDOFSTREAM;
            }
            // Unsigned subtraction keeps the elapsed count right across tick-count wraparound. At
            // the bound, a repeated frame already written is returned rather than failing.
            if (Qin_GetTickCount() - began >= bound) {
                if (wrote)
                    break;
                Qin_Log(QIN_LOG_WARNING, "IDirectDrawStreamSample::Update: the movie gave no frame");
                return E_FAIL;
            }
            // Sleeps at least 1 ms, so a zero wait does not spin.
            Qin_Sleep(wait > 0 ? static_cast<DWORD>(wait) : 1);
        }
    }
    *start = time;
    *end = time + duration;
    return S_OK;
}
