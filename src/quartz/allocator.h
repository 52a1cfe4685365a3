// The memory allocator a game makes on its own: one media sample with a
// plain buffer in low memory, handed out again on every GetBuffer; and the
// system device enumerator, which knows no devices.
#pragma once

#include "quartz/dshowTypes.h"

// Holds a sample's single buffer. mSize stays 0 until InitBuffer succeeds, and a second InitBuffer
// keeps the first buffer and size.
class MediaSampleImp : public ComImp {
public:
    explicit MediaSampleImp(void* wrapper) : ComImp("MediaSampleImp", wrapper) {}
    ~MediaSampleImp() override;
    HRESULT QueryInterface(const IID* riid, void** object);
    // Gives the sample its buffer once; false when there was no memory.
    bool InitBuffer(LONG size);

    HRESULT GetPointer(BYTE** buffer);
    LONG GetSize() const { return mSize; }
    HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end);
    HRESULT GetMediaType(AM_MEDIA_TYPE** type);
    HRESULT GetMediaTime(LONGLONG* start, LONGLONG* end);

private:
    LONG mSize = 0;
    BYTE* mBuffer = nullptr;
};

// Setters keep nothing. SetMediaType answers S_FALSE and the other setters S_OK, so each getter
// reports the same values every time.
class MediaSample final : public ComWrapper<IMediaSampleQIN, MediaSampleImp> {
public:
    HRESULT WINAPI GetPointer(BYTE** buffer) override { return mImp.GetPointer(buffer); }
    LONG WINAPI GetSize() override { return mImp.GetSize(); }
    HRESULT WINAPI GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override { return mImp.GetTime(start, end); }
    HRESULT WINAPI SetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return S_OK; }
    HRESULT WINAPI IsSyncPoint() override { return S_OK; }
    HRESULT WINAPI SetSyncPoint(BOOL) override { return S_OK; }
    HRESULT WINAPI IsPreroll() override { return S_FALSE; }
    HRESULT WINAPI SetPreroll(BOOL) override { return S_OK; }
    // Reports the whole buffer size, since SetActualDataLength stores nothing.
    LONG WINAPI GetActualDataLength() override { return mImp.GetSize(); }
    HRESULT WINAPI SetActualDataLength(LONG) override { return S_OK; }
    HRESULT WINAPI GetMediaType(AM_MEDIA_TYPE** type) override { return mImp.GetMediaType(type); }
    HRESULT WINAPI SetMediaType(AM_MEDIA_TYPE*) override { return S_FALSE; }
    HRESULT WINAPI IsDiscontinuity() override { return S_FALSE; }
    HRESULT WINAPI SetDiscontinuity(BOOL) override { return S_OK; }
    HRESULT WINAPI GetMediaTime(LONGLONG* start, LONGLONG* end) override { return mImp.GetMediaTime(start, end); }
    HRESULT WINAPI SetMediaTime(LONGLONG*, LONGLONG*) override { return S_OK; }
};

// mCommitted is true only while mSample holds a sample. Commit needs SetProperties to have asked
// for exactly 1 buffer of at least 1 byte.
class MemAllocatorImp : public ComImp {
public:
    explicit MemAllocatorImp(void* wrapper) : ComImp("MemAllocatorImp", wrapper) {}
    ~MemAllocatorImp() override;
    HRESULT QueryInterface(const IID* riid, void** object);

    HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual);
    HRESULT GetProperties(ALLOCATOR_PROPERTIES* properties);
    HRESULT Commit();
    HRESULT Decommit();
    HRESULT GetBuffer(IMediaSampleQIN** sample, REFERENCE_TIME* start, REFERENCE_TIME* end, DWORD flags);
    HRESULT ReleaseBuffer(IMediaSampleQIN* sample);

private:
    // Copied from the request as it is, never adjusted.
    ALLOCATOR_PROPERTIES mProperties{};
    bool mCommitted = false;
    // The allocator's own reference, taken in Commit and dropped by Decommit or the destructor.
    MediaSample* mSample = nullptr;
};

// Spelled as the class table names it.
class MemAlloctor final : public ComWrapper<IMemAllocatorQIN, MemAllocatorImp> {
public:
    HRESULT WINAPI SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override
    {
        return mImp.SetProperties(request, actual);
    }
    HRESULT WINAPI GetProperties(ALLOCATOR_PROPERTIES* properties) override
    {
        return mImp.GetProperties(properties);
    }
    HRESULT WINAPI Commit() override { return mImp.Commit(); }
    HRESULT WINAPI Decommit() override { return mImp.Decommit(); }
    HRESULT WINAPI GetBuffer(IMediaSampleQIN** sample, REFERENCE_TIME* start, REFERENCE_TIME* end,
                             DWORD flags) override
    {
        return mImp.GetBuffer(sample, start, end, flags);
    }
    // Drops a reference only while more than the allocator's own remain.
    HRESULT WINAPI ReleaseBuffer(IMediaSampleQIN* sample) override { return mImp.ReleaseBuffer(sample); }
};

// Keeps no state; for any device class it answers S_FALSE and a null enumerator.
class CreateDevEnumImp : public ComImp {
public:
    explicit CreateDevEnumImp(void* wrapper) : ComImp("CreateDevEnumImp", wrapper) {}
    HRESULT CreateClassEnumerator(const CLSID* deviceClass, void** monikers, DWORD flags);
};

class CreateDevEnum final : public ComWrapper<ICreateDevEnumQIN, CreateDevEnumImp> {
public:
    HRESULT WINAPI CreateClassEnumerator(const CLSID* deviceClass, void** monikers, DWORD flags) override
    {
        return mImp.CreateClassEnumerator(deviceClass, monikers, flags);
    }
};

// New objects for the class table; null when memory ran out.
IUnknownQIN* Quartz_NewMemAllocator();
IUnknownQIN* Quartz_NewCreateDevEnum();
