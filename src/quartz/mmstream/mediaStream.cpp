/*
 * Supplies the behavior that media streams and stream samples share. A stream keeps a non-owning
 * pointer to its multimedia stream and the GUID of its purpose. A sample takes a counted reference
 * on its stream when constructed and gives it back when destroyed. It also keeps its start and end
 * times and reads the current time from the owner's clock.
 */
#include "quartz/mmstream/mediaStream.h"

#include "quartz/mmstream/multiMediaStream.h"

MediaStreamImp::MediaStreamImp(const char* className, void* wrapper, AMMultiMediaStreamImp* owner,
                               const GUID& purpose)
    : ComImp(className, wrapper), mOwner(owner), mPurpose(purpose)
{
}

HRESULT MediaStreamImp::GetMultiMediaStream(IMultiMediaStreamQIN** owner)
{
    if (!owner)
        return E_POINTER;
    *owner = mOwner ? mOwner->Interface() : nullptr;
    // With the owner gone the result is null but still S_OK; a reference is added only when there
    // is a real owner.
    if (*owner)
        (*owner)->AddRef();
    return S_OK;
}

HRESULT MediaStreamImp::GetInformation(GUID* purpose, STREAM_TYPE* type)
{
    if (purpose)
        *purpose = mPurpose;
    // Every stream here reports itself as read-only.
    if (type)
        *type = STREAMTYPE_READ;
    return S_OK;
}

StreamSampleImp::StreamSampleImp(const char* className, void* wrapper, MediaStreamImp* stream)
    : ComImp(className, wrapper), mStream(stream)
{
    // The reference taken here is released through the stream's interface in the destructor.
    mStream->AddRef();
}

StreamSampleImp::~StreamSampleImp()
{
    mStream->Interface()->Release();
}

HRESULT StreamSampleImp::GetMediaStream(IMediaStreamQIN** stream)
{
    if (!stream)
        return E_POINTER;
    mStream->AddRef();
    *stream = mStream->Interface();
    return S_OK;
}

HRESULT StreamSampleImp::GetSampleTimes(STREAM_TIME* start, STREAM_TIME* end, STREAM_TIME* current)
{
    // All three outputs are required; a null in any of them writes nothing.
    if (!start || !end || !current)
        return E_POINTER;
    *start = mStart;
    *end = mEnd;
    // A sample whose multimedia stream has gone is where it stopped.
    if (!Owner() || Owner()->GetTime(current) != S_OK)
        *current = mEnd;
    return S_OK;
}

HRESULT StreamSampleImp::SetSampleTimes(const STREAM_TIME* start, const STREAM_TIME* end)
{
    if (!start || !end)
        return E_POINTER;
    // Stored as given, with no check that start precedes end; an audio Update later overwrites
    // both.
    mStart = *start;
    mEnd = *end;
    return S_OK;
}
