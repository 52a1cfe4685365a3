// What the video and audio streams share, and what their samples share.
#pragma once

#include "quartz/mmstream/streamTypes.h"

class AMMultiMediaStreamImp;

class MediaStreamImp : public ComImp {
public:
    MediaStreamImp(const char* className, void* wrapper, AMMultiMediaStreamImp* owner, const GUID& purpose);

    HRESULT GetMultiMediaStream(IMultiMediaStreamQIN** owner);
    HRESULT GetInformation(GUID* purpose, STREAM_TYPE* type);

    // The wrapper pointer seen as the stream interface; samples use it to hand the stream out and
    // to release their reference.
    IMediaStreamQIN* Interface() const { return static_cast<IMediaStreamQIN*>(Wrapper()); }
    // Null once the multimedia stream has gone.
    AMMultiMediaStreamImp* Owner() const { return mOwner; }
    // After this every Owner() check fails for the stream and its samples: CreateSample and Update
    // return E_UNEXPECTED, and GetSampleTimes falls back to mEnd.
    void Detach() { mOwner = nullptr; }

private:
    // Not owned: no reference is taken on the multimedia stream.
    AMMultiMediaStreamImp* mOwner;
    // The purpose reported by GetInformation; the audio stream passes MSPID_PrimaryAudio.
    GUID mPurpose;
};

class StreamSampleImp : public ComImp {
public:
    // Holds a reference on the stream.
    StreamSampleImp(const char* className, void* wrapper, MediaStreamImp* stream);
    ~StreamSampleImp() override;

    HRESULT GetMediaStream(IMediaStreamQIN** stream);
    HRESULT GetSampleTimes(STREAM_TIME* start, STREAM_TIME* end, STREAM_TIME* current);
    HRESULT SetSampleTimes(const STREAM_TIME* start, const STREAM_TIME* end);

protected:
    // Goes through the stream, so a sample loses its owner as soon as its stream is detached.
    AMMultiMediaStreamImp* Owner() const { return mStream->Owner(); }

    // Counted reference, taken in the constructor and released in the destructor.
    MediaStreamImp* mStream;
    // Sample times, 0 until SetSampleTimes or an update sets them.
    STREAM_TIME mStart = 0;
    STREAM_TIME mEnd = 0;
};

// The wrappers' methods of IMediaStream and IStreamSample, which both
// streams and both samples answer alike.
template <class Interface, class Imp>
class MediaStreamWrapper : public ComWrapper<Interface, Imp> {
public:
    using ComWrapper<Interface, Imp>::ComWrapper;
    HRESULT WINAPI GetMultiMediaStream(IMultiMediaStreamQIN** owner) override
    {
        return this->mImp.GetMultiMediaStream(owner);
    }
    HRESULT WINAPI GetInformation(GUID* purpose, STREAM_TYPE* type) override
    {
        return this->mImp.GetInformation(purpose, type);
    }
    // Accepted without effect, since samples convert to their own data's format.
    HRESULT WINAPI SetSameFormat(IMediaStreamQIN*, DWORD) override { return S_OK; }
    // Shared samples are left to Com_Unoffered together with the out pointer.
    HRESULT WINAPI CreateSharedSample(IStreamSampleQIN*, DWORD, IStreamSampleQIN** sample) override
    {
        return Com_Unoffered("IMediaStream::CreateSharedSample", sample);
    }
    // Accepted without effect; the end is reported by a sample's Update instead.
    HRESULT WINAPI SendEndOfStream(DWORD) override { return S_OK; }
};

// Forwards the IStreamSample methods to the Imp; each concrete sample adds Update and its data
// accessor.
template <class Interface, class Imp>
class StreamSampleWrapper : public ComWrapper<Interface, Imp> {
public:
    using ComWrapper<Interface, Imp>::ComWrapper;
    HRESULT WINAPI GetMediaStream(IMediaStreamQIN** stream) override { return this->mImp.GetMediaStream(stream); }
    HRESULT WINAPI GetSampleTimes(STREAM_TIME* start, STREAM_TIME* end, STREAM_TIME* current) override
    {
        return this->mImp.GetSampleTimes(start, end, current);
    }
    HRESULT WINAPI SetSampleTimes(const STREAM_TIME* start, const STREAM_TIME* end) override
    {
        return this->mImp.SetSampleTimes(start, end);
    }
};
