// The multimedia stream: a filter graph whose movie a game pulls frame by
// frame into DirectDraw surfaces of its own and sound into buffers of its
// own, through a video and an audio stream and their samples.
//
// Which frame a video sample's Update gets: while the stream runs on the
// movie's clock, the frame due at the clock (waiting for the next one when
// the sample already has it); opened with AMMSF_NOCLOCK, or while the
// stream is stopped, simply the next frame, so a game decoding as fast as
// it can sees every frame once.
//
// The streams it made count on it without holding it: when it goes it
// detaches them, and their samples then answer E_UNEXPECTED.
#pragma once

#include "quartz/graph.h"
#include "quartz/mmstream/streamTypes.h"

#include <vector>

class MediaStreamImp;

class AMMultiMediaStreamImp : public ComImp {
public:
    explicit AMMultiMediaStreamImp(void* wrapper);
    ~AMMultiMediaStreamImp() override;
    HRESULT QueryInterface(const IID* riid, void** object);

    HRESULT GetInformation(DWORD* flags, STREAM_TYPE* type);
    HRESULT GetMediaStream(const GUID* purpose, IMediaStreamQIN** stream);
    HRESULT EnumMediaStreams(LONG index, IMediaStreamQIN** stream);
    HRESULT GetState(STREAM_STATE* state);
    HRESULT SetState(STREAM_STATE state);
    HRESULT GetTime(STREAM_TIME* time);
    HRESULT GetDuration(STREAM_TIME* duration);
    HRESULT Seek(STREAM_TIME time);
    HRESULT GetEndOfStreamEventHandle(HANDLE* event);
    HRESULT Initialize(IGraphBuilderQIN* graph);
    HRESULT GetFilterGraph(IGraphBuilderQIN** graph);
    HRESULT GetFilter(IBaseFilterQIN** filter);
    HRESULT AddMediaStream(IUnknownQIN* streamObject, const GUID* purpose, DWORD flags, IMediaStreamQIN** newStream);
    HRESULT OpenFile(LPCWSTR fileName, DWORD flags);

    IMultiMediaStreamQIN* Interface() const { return static_cast<IMultiMediaStreamQIN*>(Wrapper()); }

    // For the streams and their samples: the graph's open movie, or null
    // before Initialize and OpenFile.
    GraphMovie* Movie() const;
    // Writes the frame an Update is due into `target` (see above);
    // `previous` is the start of the frame the sample got last, -1 for
    // none. S_OK with the frame's times, MS_S_ENDOFSTREAM when none is left.
    HRESULT WriteFrame(const host::Movie::FrameTarget& target, LONGLONG previous, LONGLONG* start, LONGLONG* end);
    // A stream found the end of what it pulls. The sound's end ends the
    // whole only for a movie without video.
    void StreamEnded(const GUID& purpose);

private:
    bool TakesFramesOneByOne() const { return mNoClock || mState != STREAMSTATE_RUN; }
    // Keeps `stream` (its reference taken over) in the purpose's place;
    // one it displaces stays held until this object goes.
    void Place(IMediaStreamQIN** place, IMediaStreamQIN* stream);

    IGraphBuilderQIN* mBuilder = nullptr; // a reference held
    GraphBuilderImp* mGraph = nullptr;
    IBaseFilterQIN* mMediaStreamFilter = nullptr; // a reference held
    IMediaStreamQIN* mVideo = nullptr;
    IMediaStreamQIN* mAudio = nullptr;
    // Every stream ever placed, each with a reference.
    std::vector<IMediaStreamQIN*> mStreams;
    // Of those, the ones this object made, to detach when it goes.
    std::vector<MediaStreamImp*> mOwnStreams;
    STREAM_STATE mState = STREAMSTATE_STOP;
    bool mNoClock = false;
    // Frames taken one by one: the start of the latest.
    LONGLONG mSteppedTime = 0;
    HANDLE mEndEvent = nullptr;
};

class AMMultiMediaStream final : public ComWrapper<IAMMultiMediaStreamQIN, AMMultiMediaStreamImp> {
public:
    HRESULT WINAPI GetInformation(DWORD* flags, STREAM_TYPE* type) override { return mImp.GetInformation(flags, type); }
    HRESULT WINAPI GetMediaStream(const GUID* purpose, IMediaStreamQIN** stream) override
    {
        return mImp.GetMediaStream(purpose, stream);
    }
    HRESULT WINAPI EnumMediaStreams(LONG index, IMediaStreamQIN** stream) override
    {
        return mImp.EnumMediaStreams(index, stream);
    }
    HRESULT WINAPI GetState(STREAM_STATE* state) override { return mImp.GetState(state); }
    HRESULT WINAPI SetState(STREAM_STATE state) override { return mImp.SetState(state); }
    HRESULT WINAPI GetTime(STREAM_TIME* time) override { return mImp.GetTime(time); }
    HRESULT WINAPI GetDuration(STREAM_TIME* duration) override { return mImp.GetDuration(duration); }
    HRESULT WINAPI Seek(STREAM_TIME time) override { return mImp.Seek(time); }
    HRESULT WINAPI GetEndOfStreamEventHandle(HANDLE* event) override { return mImp.GetEndOfStreamEventHandle(event); }
    HRESULT WINAPI Initialize(STREAM_TYPE, DWORD, IGraphBuilderQIN* graph) override { return mImp.Initialize(graph); }
    HRESULT WINAPI GetFilterGraph(IGraphBuilderQIN** graph) override { return mImp.GetFilterGraph(graph); }
    HRESULT WINAPI GetFilter(IBaseFilterQIN** filter) override { return mImp.GetFilter(filter); }
    HRESULT WINAPI AddMediaStream(IUnknownQIN* streamObject, const GUID* purpose, DWORD flags,
                                  IMediaStreamQIN** newStream) override
    {
        return mImp.AddMediaStream(streamObject, purpose, flags, newStream);
    }
    HRESULT WINAPI OpenFile(LPCWSTR fileName, DWORD flags) override { return mImp.OpenFile(fileName, flags); }
    HRESULT WINAPI OpenMoniker(void*, void*, DWORD) override { return S_OK; }
    HRESULT WINAPI Render(DWORD) override { return S_OK; }
};

// A new multimedia stream for the class table; null when memory ran out.
IUnknownQIN* Quartz_NewAMMultiMediaStream();
