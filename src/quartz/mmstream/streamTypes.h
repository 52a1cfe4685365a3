// The multimedia streams' interfaces, results and flags as 32-bit Windows
// code lays them out and calls them (methods in their published order).
#pragma once

#include "common/winaudio.h"
#include "ddraw/ddrawTypes.h"
#include "quartz/dshowTypes.h"

using STREAM_TIME = LONGLONG;
using STREAM_TYPE = int;
using STREAM_STATE = int;
// The only stream type; AMMultiMediaStreamImp::GetInformation reports it.
constexpr STREAM_TYPE STREAMTYPE_READ = 0;
// The only two states SetState accepts; any other value gives E_INVALIDARG.
constexpr STREAM_STATE STREAMSTATE_STOP = 0;
constexpr STREAM_STATE STREAMSTATE_RUN = 1;

// An asynchronous video Update returns this, although the frame is already in the surface when it
// returns.
constexpr HRESULT MS_S_PENDING = 0x00040001;
// A success code, not a failure: a caller testing only for negative results treats the end of
// stream as success, so it must compare for it explicitly.
constexpr HRESULT MS_S_ENDOFSTREAM = 0x00040003;
// Given when a purpose has no stream, or when the movie has no video.
constexpr HRESULT MS_E_NOSTREAM = static_cast<HRESULT>(0x80040403);

// IMultiMediaStream::GetInformation
constexpr DWORD MMSSF_HASCLOCK = 0x1;
// GetInformation ORs these together; seeking is always reported.
constexpr DWORD MMSSF_SUPPORTSEEK = 0x2;
// IAMMultiMediaStream::AddMediaStream
constexpr DWORD AMMSF_ADDDEFAULTRENDERER = 0x1;
// IAMMultiMediaStream::OpenFile
constexpr DWORD AMMSF_NOCLOCK = 0x4;
// AMMSF_NOCLOCK makes frames be taken one by one even while running; AMMSF_RUN makes OpenFile
// start the stream after opening.
constexpr DWORD AMMSF_RUN = 0x8;
// IStreamSample::Update
constexpr DWORD SSUPDATE_ASYNC = 0x1;
// The video sample rejects continuous updates; an asynchronous update turns S_OK into
// MS_S_PENDING.
constexpr DWORD SSUPDATE_CONTINUOUS = 0x2;

class IDirectDrawSurface7QIN;
class IMediaStreamQIN;
class IStreamSampleQIN;

// The destructor is protected and non-virtual: objects go through Release, never through delete on
// an interface pointer. Inserting or reordering a method shifts every later slot for the callers.
class IMultiMediaStreamQIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI GetInformation(DWORD* flags, STREAM_TYPE* type) = 0;
    virtual HRESULT WINAPI GetMediaStream(const GUID* purpose, IMediaStreamQIN** stream) = 0;
    virtual HRESULT WINAPI EnumMediaStreams(LONG index, IMediaStreamQIN** stream) = 0;
    virtual HRESULT WINAPI GetState(STREAM_STATE* state) = 0;
    virtual HRESULT WINAPI SetState(STREAM_STATE state) = 0;
    virtual HRESULT WINAPI GetTime(STREAM_TIME* time) = 0;
    virtual HRESULT WINAPI GetDuration(STREAM_TIME* duration) = 0;
    virtual HRESULT WINAPI Seek(STREAM_TIME time) = 0;
    virtual HRESULT WINAPI GetEndOfStreamEventHandle(HANDLE* event) = 0;

protected:
    ~IMultiMediaStreamQIN() = default;
};

class IAMMultiMediaStreamQIN : public IMultiMediaStreamQIN {
public:
    // The wrapper ignores the type and flags; only the graph reaches the implementation.
    virtual HRESULT WINAPI Initialize(STREAM_TYPE type, DWORD flags, IGraphBuilderQIN* graph) = 0;
    virtual HRESULT WINAPI GetFilterGraph(IGraphBuilderQIN** graph) = 0;
    virtual HRESULT WINAPI GetFilter(IBaseFilterQIN** filter) = 0;
    virtual HRESULT WINAPI AddMediaStream(IUnknownQIN* streamObject, const GUID* purpose, DWORD flags,
                                          IMediaStreamQIN** newStream) = 0;
    virtual HRESULT WINAPI OpenFile(LPCWSTR fileName, DWORD flags) = 0;
    virtual HRESULT WINAPI OpenMoniker(void* bindContext, void* moniker, DWORD flags) = 0;
    virtual HRESULT WINAPI Render(DWORD flags) = 0;

protected:
    ~IAMMultiMediaStreamQIN() = default;
};

class IMediaStreamQIN : public IUnknownQIN {
public:
    // Each interface adds its methods after its base's, so a derived pointer also works as its
    // base.
    virtual HRESULT WINAPI GetMultiMediaStream(IMultiMediaStreamQIN** owner) = 0;
    virtual HRESULT WINAPI GetInformation(GUID* purpose, STREAM_TYPE* type) = 0;
    virtual HRESULT WINAPI SetSameFormat(IMediaStreamQIN* other, DWORD flags) = 0;
    virtual HRESULT WINAPI AllocateSample(DWORD flags, IStreamSampleQIN** sample) = 0;
    virtual HRESULT WINAPI CreateSharedSample(IStreamSampleQIN* existing, DWORD flags, IStreamSampleQIN** sample) = 0;
    virtual HRESULT WINAPI SendEndOfStream(DWORD flags) = 0;

protected:
    ~IMediaStreamQIN() = default;
};

class IDirectDrawStreamSampleQIN;

// Surface records are the 108-byte DDSURFACEDESC here; the runtime's own
// surfaces take either size.
class IDirectDrawMediaStreamQIN : public IMediaStreamQIN {
public:
    // The video stream fills only flags, size, pixel format and caps of each record given; the
    // caller sets dwSize.
    virtual HRESULT WINAPI GetFormat(DDSURFACEDESC2* current, IUnknownQIN** palette, DDSURFACEDESC2* desired,
                                     DWORD* flags) = 0;
    virtual HRESULT WINAPI SetFormat(const DDSURFACEDESC2* format, IUnknownQIN* palette) = 0;
    virtual HRESULT WINAPI GetDirectDraw(IUnknownQIN** directDraw) = 0;
    virtual HRESULT WINAPI SetDirectDraw(IUnknownQIN* directDraw) = 0;
    // A null surface makes the stream create one in the movie's format; a null rectangle means the
    // whole surface.
    virtual HRESULT WINAPI CreateSample(IDirectDrawSurface7QIN* surface, const RECT* rect, DWORD flags,
                                        IDirectDrawStreamSampleQIN** sample) = 0;
    virtual HRESULT WINAPI GetTimePerFrame(STREAM_TIME* time) = 0;

protected:
    ~IDirectDrawMediaStreamQIN() = default;
};

class IAudioStreamSampleQIN;

class IAudioMediaStreamQIN : public IMediaStreamQIN {
public:
    virtual HRESULT WINAPI GetFormat(WAVEFORMATEX* format) = 0;
    virtual HRESULT WINAPI SetFormat(const WAVEFORMATEX* format) = 0;
    virtual HRESULT WINAPI CreateSample(IUnknownQIN* audioData, DWORD flags, IAudioStreamSampleQIN** sample) = 0;

protected:
    ~IAudioMediaStreamQIN() = default;
};

class IStreamSampleQIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI GetMediaStream(IMediaStreamQIN** stream) = 0;
    virtual HRESULT WINAPI GetSampleTimes(STREAM_TIME* start, STREAM_TIME* end, STREAM_TIME* current) = 0;
    virtual HRESULT WINAPI SetSampleTimes(const STREAM_TIME* start, const STREAM_TIME* end) = 0;
    // The video sample refuses a non-null event or APC with E_INVALIDARG.
    virtual HRESULT WINAPI Update(DWORD flags, HANDLE event, void* apc, DWORD_PTR apcData) = 0;
    // The video sample ignores both arguments, since its updates finish before they return.
    virtual HRESULT WINAPI CompletionStatus(DWORD flags, DWORD milliseconds) = 0;

protected:
    ~IStreamSampleQIN() = default;
};

class IDirectDrawStreamSampleQIN : public IStreamSampleQIN {
public:
    // The surface comes back with a reference added; the rectangle is the one frames are written
    // into.
    virtual HRESULT WINAPI GetSurface(IDirectDrawSurface7QIN** surface, RECT* rect) = 0;
    virtual HRESULT WINAPI SetRect(const RECT* rect) = 0;

protected:
    ~IDirectDrawStreamSampleQIN() = default;
};

class IAudioStreamSampleQIN : public IStreamSampleQIN {
public:
    // Returns the object the sample was created with for holding its sound.
    virtual HRESULT WINAPI GetAudioData(IUnknownQIN** audioData) = 0;

protected:
    ~IAudioStreamSampleQIN() = default;
};
