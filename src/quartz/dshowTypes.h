// DirectShow's structures, results and interfaces as 32-bit Windows code
// lays them out and calls them (interface methods in their published
// order).
#pragma once

#include "common/comStubs.h"
#include "common/comobject.h"
#include "common/comtypes.h"

#include <cstddef>

using REFERENCE_TIME = LONGLONG;
using REFTIME = double;
using OAEVENT = LONG_PTR;
using OAHWND = LONG_PTR;
using OAFilterState = LONG;

// Results.
constexpr HRESULT VFW_S_DUPLICATE_NAME = 0x0004022D;
// Each failure literal has its high bit set, so it is cast to make a negative HRESULT, which
// FAILED treats as an error. The values must match the platform's own codes, because callers
// compare results against those codes.
constexpr HRESULT VFW_E_ENUM_OUT_OF_SYNC = static_cast<HRESULT>(0x80040203);
constexpr HRESULT VFW_E_ALREADY_CONNECTED = static_cast<HRESULT>(0x80040204);
constexpr HRESULT VFW_E_INVALID_DIRECTION = static_cast<HRESULT>(0x80040208);
constexpr HRESULT VFW_E_NOT_CONNECTED = static_cast<HRESULT>(0x80040209);
constexpr HRESULT VFW_E_ALREADY_COMMITTED = static_cast<HRESULT>(0x8004020F);
constexpr HRESULT VFW_E_NOT_COMMITTED = static_cast<HRESULT>(0x80040211);
constexpr HRESULT VFW_E_WRONG_STATE = static_cast<HRESULT>(0x80040227);
constexpr HRESULT VFW_E_NOT_FOUND = static_cast<HRESULT>(0x80040216);
constexpr HRESULT VFW_E_CANNOT_CONNECT = static_cast<HRESULT>(0x80040217);
constexpr HRESULT VFW_E_NO_CLOCK = static_cast<HRESULT>(0x80040224);
// Differs from VFW_S_DUPLICATE_NAME only in the high bit: the same condition reported as a failure
// instead of a success.
constexpr HRESULT VFW_E_DUPLICATE_NAME = static_cast<HRESULT>(0x8004022D);
constexpr HRESULT VFW_E_SAMPLE_TIME_NOT_SET = static_cast<HRESULT>(0x80040249);
constexpr HRESULT VFW_E_NOT_IN_GRAPH = static_cast<HRESULT>(0x8004025F);
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004);

// An event code, not an HRESULT.
constexpr LONG EC_COMPLETE = 1;
// OATRUE is -1 with all bits set, not 1, so a plain BOOL TRUE of 1 does not compare equal to it.
constexpr LONG OATRUE = -1;
constexpr LONG OAFALSE = 0;

// The int base keeps these enums 4 bytes wide, matching the C layout. PIN_INFO's size check relies
// on that.
enum PIN_DIRECTION : int { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };
// The states rise in order Stopped, Paused, Running. BaseFilterImp stores and returns them as
// given.
enum FILTER_STATE : int { State_Stopped = 0, State_Paused = 1, State_Running = 2 };

// Positioning flags of IMediaSeeking::SetPositions.
constexpr DWORD AM_SEEKING_NoPositioning = 0;
// These four values form a two-bit field, not separate flags. Mask the flags with
// AM_SEEKING_PositioningBitsMask to get one of them: 0x5 & 3 = 1, absolute positioning.
constexpr DWORD AM_SEEKING_AbsolutePositioning = 1;
constexpr DWORD AM_SEEKING_RelativePositioning = 2;
constexpr DWORD AM_SEEKING_IncrementalPositioning = 3;
constexpr DWORD AM_SEEKING_PositioningBitsMask = 3;
// Capabilities of IMediaSeeking.
constexpr DWORD AM_SEEKING_CanSeekAbsolute = 0x1;
// Capabilities are single bits that are ORed together. CanSeekAbsolute | CanGetDuration gives
// 0x21.
constexpr DWORD AM_SEEKING_CanSeekForwards = 0x2;
constexpr DWORD AM_SEEKING_CanSeekBackwards = 0x4;
constexpr DWORD AM_SEEKING_CanGetCurrentPos = 0x8;
constexpr DWORD AM_SEEKING_CanGetStopPos = 0x10;
constexpr DWORD AM_SEEKING_CanGetDuration = 0x20;

// Laid out as 32-bit code sees it, with 4-byte pointers. Code that cannot fill a type here zeroes
// the whole struct.
struct AM_MEDIA_TYPE {
    GUID majortype;
    GUID subtype;
    BOOL bFixedSizeSamples;
    BOOL bTemporalCompression;
    ULONG lSampleSize;
    GUID formattype;
    void* pUnk;
    ULONG cbFormat;
    BYTE* pbFormat;
};
// 16 + 16 + 4 + 4 + 4 puts formattype at 44. Then 16 + 4 + 4 + 4 brings the size to 72. A build
// with 8-byte pointers or other padding fails these checks.
static_assert(sizeof(AM_MEDIA_TYPE) == 72);
static_assert(offsetof(AM_MEDIA_TYPE, formattype) == 44);

// Sizes are in WCHARs and include the terminator, so a stored name holds at most 127 characters.
constexpr int MAX_FILTER_NAME = 128;
constexpr int MAX_PIN_NAME = 128;

// Declared ahead because the info structs hold pointers to these interfaces.
class IBaseFilterQIN;
class IFilterGraphQIN;

struct PIN_INFO {
    IBaseFilterQIN* pFilter;
    PIN_DIRECTION dir;
    WCHAR achName[MAX_PIN_NAME];
};
// 4 (pointer) + 4 (direction) + 128 × 2 = 264.
static_assert(sizeof(PIN_INFO) == 264);

struct FILTER_INFO {
    WCHAR achName[MAX_FILTER_NAME];
    IFilterGraphQIN* pGraph;
};
// 128 × 2 + 4 = 260.
static_assert(sizeof(FILTER_INFO) == 260);

struct ALLOCATOR_PROPERTIES {
    LONG cBuffers;
    LONG cbBuffer;
    LONG cbAlign;
    LONG cbPrefix;
};
// Four LONGs, with no room for padding.
static_assert(sizeof(ALLOCATOR_PROPERTIES) == 16);

class IPinQIN;

// Each interface lists its methods in vtable order after IUnknownQIN's three. Callers reach
// methods by slot, so inserting, removing or reordering one breaks every call that follows. The
// protected destructors prevent deletion through an interface pointer; objects end only through
// Release.
class IEnumPinsQIN : public IUnknownQIN {
public:
    // Fills up to count entries and reports how many in fetched.
    virtual HRESULT WINAPI Next(ULONG count, IPinQIN** pins, ULONG* fetched) = 0;
    virtual HRESULT WINAPI Skip(ULONG count) = 0;
    virtual HRESULT WINAPI Reset() = 0;
    virtual HRESULT WINAPI Clone(IEnumPinsQIN** copy) = 0;

protected:
    ~IEnumPinsQIN() = default;
};

class IEnumMediaTypesQIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) = 0;
    virtual HRESULT WINAPI Skip(ULONG count) = 0;
    virtual HRESULT WINAPI Reset() = 0;
    virtual HRESULT WINAPI Clone(IEnumMediaTypesQIN** copy) = 0;

protected:
    ~IEnumMediaTypesQIN() = default;
};

// Fifteen methods after IUnknown's, from Connect at slot 3 to NewSegment at slot 17.
class IPinQIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI Connect(IPinQIN* receivePin, const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT WINAPI ReceiveConnection(IPinQIN* connector, const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT WINAPI Disconnect() = 0;
    virtual HRESULT WINAPI ConnectedTo(IPinQIN** pin) = 0;
    virtual HRESULT WINAPI ConnectionMediaType(AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT WINAPI QueryPinInfo(PIN_INFO* info) = 0;
    virtual HRESULT WINAPI QueryDirection(PIN_DIRECTION* direction) = 0;
    virtual HRESULT WINAPI QueryId(LPWSTR* id) = 0;
    virtual HRESULT WINAPI QueryAccept(const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT WINAPI EnumMediaTypes(IEnumMediaTypesQIN** types) = 0;
    virtual HRESULT WINAPI QueryInternalConnections(IPinQIN** pins, ULONG* count) = 0;
    virtual HRESULT WINAPI EndOfStream() = 0;
    virtual HRESULT WINAPI BeginFlush() = 0;
    virtual HRESULT WINAPI EndFlush() = 0;
    virtual HRESULT WINAPI NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) = 0;

protected:
    ~IPinQIN() = default;
};

// Three published interfaces flattened into one vtable, in the order IPersist, IMediaFilter,
// IBaseFilter. Clocks pass as void* because no clock interface is declared here.
class IBaseFilterQIN : public IUnknownQIN {
public:
    // IPersist
    virtual HRESULT WINAPI GetClassID(CLSID* clsid) = 0;
    // IMediaFilter
    virtual HRESULT WINAPI Stop() = 0;
    virtual HRESULT WINAPI Pause() = 0;
    virtual HRESULT WINAPI Run(REFERENCE_TIME start) = 0;
    virtual HRESULT WINAPI GetState(DWORD milliseconds, FILTER_STATE* state) = 0;
    virtual HRESULT WINAPI SetSyncSource(void* clock) = 0;
    virtual HRESULT WINAPI GetSyncSource(void** clock) = 0;
    // IBaseFilter
    virtual HRESULT WINAPI EnumPins(IEnumPinsQIN** pins) = 0;
    virtual HRESULT WINAPI FindPin(LPCWSTR id, IPinQIN** pin) = 0;
    virtual HRESULT WINAPI QueryFilterInfo(FILTER_INFO* info) = 0;
    virtual HRESULT WINAPI JoinFilterGraph(IFilterGraphQIN* graph, LPCWSTR name) = 0;
    virtual HRESULT WINAPI QueryVendorInfo(LPWSTR* vendor) = 0;

protected:
    ~IBaseFilterQIN() = default;
};

class IEnumFiltersQIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI Next(ULONG count, IBaseFilterQIN** filters, ULONG* fetched) = 0;
    virtual HRESULT WINAPI Skip(ULONG count) = 0;
    virtual HRESULT WINAPI Reset() = 0;
    virtual HRESULT WINAPI Clone(IEnumFiltersQIN** copy) = 0;

protected:
    ~IEnumFiltersQIN() = default;
};

// Load takes an optional media type. GetCurFile returns a task-memory string and fills the type
// when one is given.
class IFileSourceFilterQIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI Load(LPCWSTR fileName, const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT WINAPI GetCurFile(LPWSTR* fileName, AM_MEDIA_TYPE* type) = 0;

protected:
    ~IFileSourceFilterQIN() = default;
};

class IDMOWrapperFilterQIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI Init(const CLSID* dmo, const GUID* category) = 0;

protected:
    ~IDMOWrapperFilterQIN() = default;
};

// Eight methods, taking slots 3 to 10.
class IFilterGraphQIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI AddFilter(IBaseFilterQIN* filter, LPCWSTR name) = 0;
    virtual HRESULT WINAPI RemoveFilter(IBaseFilterQIN* filter) = 0;
    virtual HRESULT WINAPI EnumFilters(IEnumFiltersQIN** filters) = 0;
    virtual HRESULT WINAPI FindFilterByName(LPCWSTR name, IBaseFilterQIN** filter) = 0;
    virtual HRESULT WINAPI ConnectDirect(IPinQIN* out, IPinQIN* in, const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT WINAPI Reconnect(IPinQIN* pin) = 0;
    virtual HRESULT WINAPI Disconnect(IPinQIN* pin) = 0;
    virtual HRESULT WINAPI SetDefaultSyncSource() = 0;

protected:
    ~IFilterGraphQIN() = default;
};

// Deriving continues the same vtable, so Connect takes slot 11, right after IFilterGraph's eight
// methods.
class IGraphBuilderQIN : public IFilterGraphQIN {
public:
    virtual HRESULT WINAPI Connect(IPinQIN* out, IPinQIN* in) = 0;
    virtual HRESULT WINAPI Render(IPinQIN* out) = 0;
    virtual HRESULT WINAPI RenderFile(LPCWSTR file, LPCWSTR playList) = 0;
    virtual HRESULT WINAPI AddSourceFilter(LPCWSTR file, LPCWSTR filterName, IBaseFilterQIN** filter) = 0;
    virtual HRESULT WINAPI SetLogFile(DWORD_PTR file) = 0;
    virtual HRESULT WINAPI Abort() = 0;
    virtual HRESULT WINAPI ShouldOperationContinue() = 0;

protected:
    ~IGraphBuilderQIN() = default;
};

// Adds three more methods after IGraphBuilder's seven, so they start at slot 18.
class IFilterGraph2QIN : public IGraphBuilderQIN {
public:
    // The moniker and bind context are passed untyped because no interfaces are declared for them.
    virtual HRESULT WINAPI AddSourceFilterForMoniker(void* moniker, void* context, LPCWSTR filterName,
                                                     IBaseFilterQIN** filter) = 0;
    virtual HRESULT WINAPI ReconnectEx(IPinQIN* pin, const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT WINAPI RenderEx(IPinQIN* pin, DWORD flags, DWORD* context) = 0;

protected:
    ~IFilterGraph2QIN() = default;
};

// GetSize and GetActualDataLength return the LONG value directly, not an HRESULT.
class IMediaSampleQIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI GetPointer(BYTE** buffer) = 0;
    virtual LONG WINAPI GetSize() = 0;
    virtual HRESULT WINAPI GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) = 0;
    virtual HRESULT WINAPI SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) = 0;
    virtual HRESULT WINAPI IsSyncPoint() = 0;
    virtual HRESULT WINAPI SetSyncPoint(BOOL syncPoint) = 0;
    virtual HRESULT WINAPI IsPreroll() = 0;
    virtual HRESULT WINAPI SetPreroll(BOOL preroll) = 0;
    virtual LONG WINAPI GetActualDataLength() = 0;
    virtual HRESULT WINAPI SetActualDataLength(LONG length) = 0;
    virtual HRESULT WINAPI GetMediaType(AM_MEDIA_TYPE** type) = 0;
    virtual HRESULT WINAPI SetMediaType(AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT WINAPI IsDiscontinuity() = 0;
    virtual HRESULT WINAPI SetDiscontinuity(BOOL discontinuity) = 0;
    virtual HRESULT WINAPI GetMediaTime(LONGLONG* start, LONGLONG* end) = 0;
    virtual HRESULT WINAPI SetMediaTime(LONGLONG* start, LONGLONG* end) = 0;

protected:
    ~IMediaSampleQIN() = default;
};

class IMemAllocatorQIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) = 0;
    virtual HRESULT WINAPI GetProperties(ALLOCATOR_PROPERTIES* properties) = 0;
    virtual HRESULT WINAPI Commit() = 0;
    virtual HRESULT WINAPI Decommit() = 0;
    // start and end may carry time limits for the wait, and flags modify how the buffer is
    // obtained.
    virtual HRESULT WINAPI GetBuffer(IMediaSampleQIN** sample, REFERENCE_TIME* start, REFERENCE_TIME* end,
                                     DWORD flags) = 0;
    virtual HRESULT WINAPI ReleaseBuffer(IMediaSampleQIN* sample) = 0;

protected:
    ~IMemAllocatorQIN() = default;
};

class ICreateDevEnumQIN : public IUnknownQIN {
public:
    // The enumerator comes back as an untyped pointer because no moniker enumerator interface is
    // declared here.
    virtual HRESULT WINAPI CreateClassEnumerator(const CLSID* deviceClass, void** monikers, DWORD flags) = 0;

protected:
    ~ICreateDevEnumQIN() = default;
};
