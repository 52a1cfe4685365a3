#include "quartz/allocator.h"

#include "common/guids.h"
#include "common/logging.h"

#include <cstring>

namespace {

constexpr HRESULT VFW_E_MEDIA_TIME_NOT_SET = static_cast<HRESULT>(0x80040251);

} // namespace

IUnknownQIN* Quartz_NewMemAllocator()
{
    return new MemAlloctor;
}

IUnknownQIN* Quartz_NewCreateDevEnum()
{
    return new CreateDevEnum;
}

// --- The sample ---------------------------------------------------------------------------------------------

MediaSampleImp::~MediaSampleImp()
{
    Com_Free(mBuffer);
}

HRESULT MediaSampleImp::QueryInterface(const IID* riid, void** object)
{
    if (riid && std::memcmp(riid, &IID_IMediaSample2, sizeof(IID)) != 0) {
        char text[kGuidDescriptionSize];
        Qin_Log(QIN_LOG_DEBUG, "MediaSampleImp::QueryInterface called with iid = %s", Qin_GUID_Describe(riid, text));
    }
    return ComImp::QueryInterface(riid, object);
}

bool MediaSampleImp::InitBuffer(LONG size)
{
    if (mBuffer)
        return true;
    // Game code reads and writes it: low memory.
    mBuffer = static_cast<BYTE*>(Com_Allocate(static_cast<SIZE_T>(size), true));
    if (!mBuffer)
        return false;
    mSize = size;
    return true;
}

HRESULT MediaSampleImp::GetPointer(BYTE** buffer)
{
    if (!buffer)
        return E_POINTER;
    *buffer = mBuffer;
    return mBuffer ? S_OK : S_FALSE;
}

HRESULT MediaSampleImp::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end)
{
    // No time was ever set: the game's values stay as they are, and the
    // result says so.
    (void)start;
    (void)end;
    return VFW_E_SAMPLE_TIME_NOT_SET;
}

HRESULT MediaSampleImp::GetMediaType(AM_MEDIA_TYPE** type)
{
    if (!type)
        return E_POINTER;
    // The type never changes: S_FALSE with no new type.
    *type = nullptr;
    return S_FALSE;
}

HRESULT MediaSampleImp::GetMediaTime(LONGLONG*, LONGLONG*)
{
    return VFW_E_MEDIA_TIME_NOT_SET;
}

// --- The allocator ------------------------------------------------------------------------------------------

MemAllocatorImp::~MemAllocatorImp()
{
    // A sample still handed out keeps itself alive; only the allocator's
    // own reference goes.
    if (mSample)
        mSample->Release();
}

HRESULT MemAllocatorImp::QueryInterface(const IID* riid, void** object)
{
    if (AnswerAmong(riid, object, {&IID_IMemAllocator}))
        return S_OK;
    return ComImp::QueryInterface(riid, object);
}

HRESULT MemAllocatorImp::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual)
{
    if (mCommitted)
        return VFW_E_ALREADY_COMMITTED;
    if (!request)
        return E_POINTER;
    mProperties = *request;
    if (actual)
        *actual = mProperties;
    return S_OK;
}

HRESULT MemAllocatorImp::GetProperties(ALLOCATOR_PROPERTIES* properties)
{
    if (!properties)
        return E_POINTER;
    *properties = mProperties;
    return S_OK;
}

HRESULT MemAllocatorImp::Commit()
{
    if (mCommitted) {
        Qin_Log(QIN_LOG_DEBUG, "MemAllocatorImp::Commit() buffer already commited");
        return S_OK;
    }
    if (mProperties.cBuffers != 1 || mProperties.cbBuffer < 1) {
        Qin_Log(QIN_LOG_WARNING, "IMemAllocator::Commit() of %d buffers of %d bytes: only one buffer is offered",
                static_cast<int>(mProperties.cBuffers), static_cast<int>(mProperties.cbBuffer));
        return E_OUTOFMEMORY;
    }
    auto* sample = new MediaSample;
    if (!sample)
        return E_OUTOFMEMORY;
    if (!sample->GetImplementation().InitBuffer(mProperties.cbBuffer)) {
        Qin_Log(QIN_LOG_WARNING, "IMemAllocator::Commit(): no memory for a buffer of %d bytes",
                static_cast<int>(mProperties.cbBuffer));
        sample->Release();
        return E_OUTOFMEMORY;
    }
    mSample = sample;
    mCommitted = true;
    return S_OK;
}

HRESULT MemAllocatorImp::Decommit()
{
    if (!mCommitted) {
        Qin_Log(QIN_LOG_DEBUG, "MemAllocatorImp::Decommit() called on not commited allocator");
        return S_FALSE;
    }
    mSample->Release();
    mSample = nullptr;
    mCommitted = false;
    return S_OK;
}

HRESULT MemAllocatorImp::GetBuffer(IMediaSampleQIN** sample, REFERENCE_TIME* start, REFERENCE_TIME* end,
                                   DWORD flags)
{
    if (!sample)
        return E_POINTER;
    *sample = nullptr;
    if (start || end || flags)
        return S_FALSE;
    if (!mCommitted) {
        Qin_Log(QIN_LOG_DEBUG, "MemAllocatorImp::GetBuffer() called without commiting buffer");
        return VFW_E_NOT_COMMITTED;
    }
    mSample->AddRef();
    *sample = mSample;
    return S_OK;
}

HRESULT MemAllocatorImp::ReleaseBuffer(IMediaSampleQIN* sample)
{
    // Gives back a reference GetBuffer handed out, never the allocator's
    // own: a game that both releases the sample and hands it back must not
    // free it under the allocator.
    if (mSample && sample == mSample && mSample->GetImplementation().RefCount() > 1)
        mSample->Release();
    return S_OK;
}

// --- The device enumerator ----------------------------------------------------------------------------------

HRESULT CreateDevEnumImp::CreateClassEnumerator(const CLSID*, void** monikers, DWORD)
{
    if (!monikers)
        return E_POINTER;
    // No device of any class: S_FALSE and no enumerator.
    *monikers = nullptr;
    return S_FALSE;
}
