// Placeholder filters: objects that carry their kind, their name in a
// graph, a file name and up to three pins made on first request, and that
// accept a game's calls without processing any media. The graph looks only
// at their kind and file name. Also the pins, the pin and media-type
// enumerators, and the filter enumerator of a graph.
//
// Pins and the filter's other faces (IDMOWrapperFilter, IFileSourceFilter)
// count their references on their filter, as DirectShow's do: a game that
// still holds a pin keeps the filter, and the filter destroys its parts.
#pragma once

#include "ole32/classTable.h"
#include "quartz/dshowTypes.h"

#include <algorithm>
#include <string>
#include <vector>

class BaseFilterImp;
class GraphBuilderImp;

// A wrapper whose AddRef and Release are its filter's. The part's own
// count (1) is given back by the filter when it goes.
template <class Interface, class Imp>
class FilterPartWrapper : public ComWrapper<Interface, Imp> {
public:
    using ComWrapper<Interface, Imp>::ComWrapper;
    ULONG WINAPI AddRef() override;
    ULONG WINAPI Release() override;
    HRESULT WINAPI QueryInterface(const IID* riid, void** object) override;
    void ReleaseFromFilter() { ComWrapper<Interface, Imp>::Release(); }
};

// Next and Skip over a snapshot of referenced objects: n = min(count,
// what is left) handed out, each with a reference; S_FALSE when fewer than
// `count`.
template <class Item>
HRESULT Snapshot_Next(const std::vector<Item*>& items, size_t& position, ULONG count, Item** out, ULONG* fetched)
{
    if (!out || (count > 1 && !fetched))
        return E_POINTER;
    ULONG n = static_cast<ULONG>(std::min<size_t>(count, items.size() - position));
    for (ULONG i = 0; i < n; ++i) {
        out[i] = items[position + i];
        out[i]->AddRef();
    }
    position += n;
    if (fetched)
        *fetched = n;
    return n == count ? S_OK : S_FALSE;
}

template <class Item>
HRESULT Snapshot_Skip(const std::vector<Item*>& items, size_t& position, ULONG count)
{
    size_t n = std::min<size_t>(count, items.size() - position);
    position += n;
    return n == count ? S_OK : S_FALSE;
}

// --- Pins -------------------------------------------------------------------------------------------------------

class PinImp : public ComImp {
public:
    PinImp(void* wrapper, BaseFilterImp* filter, const char16_t* name);
    ~PinImp() override;
    HRESULT QueryInterface(const IID* riid, void** object);
    BaseFilterImp& Filter() const { return *mFilter; }

    HRESULT Connect(IPinQIN* receivePin, const AM_MEDIA_TYPE* type);
    HRESULT ReceiveConnection(IPinQIN* connector, const AM_MEDIA_TYPE* type);
    HRESULT Disconnect();
    HRESULT ConnectedTo(IPinQIN** pin);
    HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type);
    HRESULT QueryPinInfo(PIN_INFO* info);
    HRESULT QueryDirection(PIN_DIRECTION* direction);
    HRESULT QueryId(LPWSTR* id);
    HRESULT EnumMediaTypes(IEnumMediaTypesQIN** types);
    HRESULT QueryInternalConnections(IPinQIN** pins, ULONG* count);

private:
    BaseFilterImp* mFilter;
    std::u16string mName;
    IPinQIN* mConnectedTo = nullptr;
};

class Pin final : public FilterPartWrapper<IPinQIN, PinImp> {
public:
    using FilterPartWrapper::FilterPartWrapper;
    HRESULT WINAPI Connect(IPinQIN* receivePin, const AM_MEDIA_TYPE* type) override
    {
        return mImp.Connect(receivePin, type);
    }
    HRESULT WINAPI ReceiveConnection(IPinQIN* connector, const AM_MEDIA_TYPE* type) override
    {
        return mImp.ReceiveConnection(connector, type);
    }
    HRESULT WINAPI Disconnect() override { return mImp.Disconnect(); }
    HRESULT WINAPI ConnectedTo(IPinQIN** pin) override { return mImp.ConnectedTo(pin); }
    HRESULT WINAPI ConnectionMediaType(AM_MEDIA_TYPE* type) override { return mImp.ConnectionMediaType(type); }
    HRESULT WINAPI QueryPinInfo(PIN_INFO* info) override { return mImp.QueryPinInfo(info); }
    HRESULT WINAPI QueryDirection(PIN_DIRECTION* direction) override { return mImp.QueryDirection(direction); }
    HRESULT WINAPI QueryId(LPWSTR* id) override { return mImp.QueryId(id); }
    HRESULT WINAPI QueryAccept(const AM_MEDIA_TYPE*) override { return S_OK; }
    HRESULT WINAPI EnumMediaTypes(IEnumMediaTypesQIN** types) override { return mImp.EnumMediaTypes(types); }
    HRESULT WINAPI QueryInternalConnections(IPinQIN** pins, ULONG* count) override
    {
        return mImp.QueryInternalConnections(pins, count);
    }
    HRESULT WINAPI EndOfStream() override { return S_OK; }
    HRESULT WINAPI BeginFlush() override { return S_OK; }
    HRESULT WINAPI EndFlush() override { return S_OK; }
    HRESULT WINAPI NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }
};

// A pin's media types: it has none.
class EnumMediaTypesImp : public ComImp {
public:
    explicit EnumMediaTypesImp(void* wrapper) : ComImp("EnumMediaTypesImp", wrapper) {}
    HRESULT QueryInterface(const IID* riid, void** object);
    HRESULT Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched);
    HRESULT Clone(IEnumMediaTypesQIN** copy);
};

class EnumMediaTypes final : public ComWrapper<IEnumMediaTypesQIN, EnumMediaTypesImp> {
public:
    HRESULT WINAPI Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override
    {
        return mImp.Next(count, types, fetched);
    }
    HRESULT WINAPI Skip(ULONG count) override { return count ? S_FALSE : S_OK; }
    HRESULT WINAPI Reset() override { return S_OK; }
    HRESULT WINAPI Clone(IEnumMediaTypesQIN** copy) override { return mImp.Clone(copy); }
};

// A filter's pins as they were when the enumerator was made; it holds a
// reference on each (so on the filter).
class EnumPinsImp : public ComImp {
public:
    EnumPinsImp(void* wrapper, std::vector<IPinQIN*> pins, size_t position = 0);
    ~EnumPinsImp() override;
    HRESULT QueryInterface(const IID* riid, void** object);
    HRESULT Next(ULONG count, IPinQIN** pins, ULONG* fetched);
    HRESULT Skip(ULONG count);
    HRESULT Reset();
    HRESULT Clone(IEnumPinsQIN** copy);

private:
    std::vector<IPinQIN*> mPins;
    size_t mPosition;
};

class EnumPins final : public ComWrapper<IEnumPinsQIN, EnumPinsImp> {
public:
    using ComWrapper::ComWrapper;
    HRESULT WINAPI Next(ULONG count, IPinQIN** pins, ULONG* fetched) override
    {
        return mImp.Next(count, pins, fetched);
    }
    HRESULT WINAPI Skip(ULONG count) override { return mImp.Skip(count); }
    HRESULT WINAPI Reset() override { return mImp.Reset(); }
    HRESULT WINAPI Clone(IEnumPinsQIN** copy) override { return mImp.Clone(copy); }
};

// --- The filter's faces -------------------------------------------------------------------------------------

class DMOWrapperFilterImp : public ComImp {
public:
    DMOWrapperFilterImp(void* wrapper, BaseFilterImp* filter) : ComImp("DMOWrapperFilterImp", wrapper), mFilter(filter)
    {
    }
    HRESULT QueryInterface(const IID* riid, void** object);
    HRESULT Init(const CLSID* dmo, const GUID* category);
    BaseFilterImp& Filter() const { return *mFilter; }

private:
    BaseFilterImp* mFilter;
};

class DMOWrapperFilter final : public FilterPartWrapper<IDMOWrapperFilterQIN, DMOWrapperFilterImp> {
public:
    using FilterPartWrapper::FilterPartWrapper;
    HRESULT WINAPI Init(const CLSID* dmo, const GUID* category) override { return mImp.Init(dmo, category); }
};

class FileSourceFilterImp : public ComImp {
public:
    FileSourceFilterImp(void* wrapper, BaseFilterImp* filter) : ComImp("FileSourceFilterImp", wrapper), mFilter(filter)
    {
    }
    HRESULT QueryInterface(const IID* riid, void** object);
    HRESULT Load(LPCWSTR fileName, const AM_MEDIA_TYPE* type);
    HRESULT GetCurFile(LPWSTR* fileName, AM_MEDIA_TYPE* type);
    BaseFilterImp& Filter() const { return *mFilter; }

private:
    BaseFilterImp* mFilter;
};

class FileSourceFilter final : public FilterPartWrapper<IFileSourceFilterQIN, FileSourceFilterImp> {
public:
    using FilterPartWrapper::FilterPartWrapper;
    HRESULT WINAPI Load(LPCWSTR fileName, const AM_MEDIA_TYPE* type) override { return mImp.Load(fileName, type); }
    HRESULT WINAPI GetCurFile(LPWSTR* fileName, AM_MEDIA_TYPE* type) override
    {
        return mImp.GetCurFile(fileName, type);
    }
};

// --- The filter ---------------------------------------------------------------------------------------------

class BaseFilterImp : public ComImp {
public:
    BaseFilterImp(void* wrapper, BaseFilterType kind, const CLSID& clsid, const char* className = "BaseFilterImp");
    ~BaseFilterImp() override;
    HRESULT QueryInterface(const IID* riid, void** object);

    HRESULT GetClassID(CLSID* clsid);
    HRESULT SetState(FILTER_STATE state);
    HRESULT GetState(DWORD milliseconds, FILTER_STATE* state);
    HRESULT GetSyncSource(void** clock);
    HRESULT EnumPins(IEnumPinsQIN** pins);
    HRESULT FindPin(LPCWSTR id, IPinQIN** pin);
    HRESULT QueryFilterInfo(FILTER_INFO* info);
    HRESULT JoinFilterGraph(IFilterGraphQIN* graph, LPCWSTR name);
    HRESULT QueryVendorInfo(LPWSTR* vendor);

    BaseFilterType Kind() const { return mKind; }
    IBaseFilterQIN* Interface() const { return static_cast<IBaseFilterQIN*>(Wrapper()); }
    IFilterGraphQIN* JoinedGraph() const { return mGraph; }
    const std::u16string& FileName() const { return mFileName; }
    void SetFileName(LPCWSTR name);
    // While the filter is being destroyed its parts no longer count on it.
    bool Dying() const { return mDying; }

    // The placeholder behind a filter pointer, or null for a filter the
    // game made itself.
    static BaseFilterImp* Of(IBaseFilterQIN* filter);

private:
    Pin* MakePin(Pin*& slot, const char16_t* name);
    bool HasTrack(bool video) const;

    BaseFilterType mKind;
    CLSID mClsid;
    char16_t mName[MAX_FILTER_NAME] = {};
    IFilterGraphQIN* mGraph = nullptr;
    std::u16string mFileName;
    FILTER_STATE mState = State_Stopped;
    DMOWrapperFilter* mDmoWrapper = nullptr;
    FileSourceFilter* mFileSource = nullptr;
    Pin* mOutput = nullptr;
    Pin* mRawVideo = nullptr;
    Pin* mRawAudio = nullptr;
    bool mDying = false;
};

template <class Imp>
class BaseFilterWrapper : public ComWrapper<IBaseFilterQIN, Imp> {
public:
    using ComWrapper<IBaseFilterQIN, Imp>::ComWrapper;
    using ComWrapper<IBaseFilterQIN, Imp>::mImp;
    HRESULT WINAPI GetClassID(CLSID* clsid) override { return mImp.GetClassID(clsid); }
    HRESULT WINAPI Stop() override { return mImp.SetState(State_Stopped); }
    HRESULT WINAPI Pause() override { return mImp.SetState(State_Paused); }
    HRESULT WINAPI Run(REFERENCE_TIME) override { return mImp.SetState(State_Running); }
    HRESULT WINAPI GetState(DWORD milliseconds, FILTER_STATE* state) override
    {
        return mImp.GetState(milliseconds, state);
    }
    HRESULT WINAPI SetSyncSource(void*) override { return S_OK; }
    HRESULT WINAPI GetSyncSource(void** clock) override { return mImp.GetSyncSource(clock); }
    HRESULT WINAPI EnumPins(IEnumPinsQIN** pins) override { return mImp.EnumPins(pins); }
    HRESULT WINAPI FindPin(LPCWSTR id, IPinQIN** pin) override { return mImp.FindPin(id, pin); }
    HRESULT WINAPI QueryFilterInfo(FILTER_INFO* info) override { return mImp.QueryFilterInfo(info); }
    HRESULT WINAPI JoinFilterGraph(IFilterGraphQIN* graph, LPCWSTR name) override
    {
        return mImp.JoinFilterGraph(graph, name);
    }
    HRESULT WINAPI QueryVendorInfo(LPWSTR* vendor) override { return mImp.QueryVendorInfo(vendor); }
};

class BaseFilter final : public BaseFilterWrapper<BaseFilterImp> {
public:
    using BaseFilterWrapper::BaseFilterWrapper;
};

// The source filter the graph's AddSourceFilter makes: only "Output" is a
// pin of it.
class FakeSourceFilterImp : public BaseFilterImp {
public:
    FakeSourceFilterImp(void* wrapper, LPCWSTR fileName);
};

class FakeSourceFilter final : public BaseFilterWrapper<FakeSourceFilterImp> {
public:
    using BaseFilterWrapper::BaseFilterWrapper;
};

// A placeholder of `kind` for the class table (`clsid` is what its
// GetClassID reports); null when memory ran out.
IUnknownQIN* Quartz_NewBaseFilter(BaseFilterType kind, const CLSID& clsid);

// --- The graph's filter enumerator -----------------------------------------------------------------------------

class EnumFiltersImp : public ComImp {
public:
    EnumFiltersImp(void* wrapper, IGraphBuilderQIN* graph);
    ~EnumFiltersImp() override;
    HRESULT QueryInterface(const IID* riid, void** object);
    HRESULT Next(ULONG count, IBaseFilterQIN** filters, ULONG* fetched);
    HRESULT Skip(ULONG count);
    HRESULT Reset();
    HRESULT Clone(IEnumFiltersQIN** copy);

private:
    bool OutOfSync() const;

    IGraphBuilderQIN* mGraphWrapper;
    GraphBuilderImp& mGraph;
    std::vector<IBaseFilterQIN*> mSnapshot;
    DWORD mChanges = 0;
    size_t mPosition = 0;
};

class EnumFilters final : public ComWrapper<IEnumFiltersQIN, EnumFiltersImp> {
public:
    using ComWrapper::ComWrapper;
    HRESULT WINAPI Next(ULONG count, IBaseFilterQIN** filters, ULONG* fetched) override
    {
        return mImp.Next(count, filters, fetched);
    }
    HRESULT WINAPI Skip(ULONG count) override { return mImp.Skip(count); }
    HRESULT WINAPI Reset() override { return mImp.Reset(); }
    HRESULT WINAPI Clone(IEnumFiltersQIN** copy) override { return mImp.Clone(copy); }
};
