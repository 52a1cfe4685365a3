/*
 * Answers a game's DirectShow filter, pin and enumerator calls without moving any media. Each
 * BaseFilterImp registers itself in gFilters so that Of can map an interface pointer back to it.
 * It makes its pins and its IDMOWrapperFilter and IFileSourceFilter faces on first request, and
 * gives back their own counts through ReleaseFromFilter when it is destroyed. Loading a file
 * stores the name on the filter and passes it to the filter's graph, which opens the movie. Pin
 * enumerators hand out references from a vector copied at creation, and the filter enumerator also
 * compares a change counter with the graph's before each step.
 */
#include "quartz/filters.h"

#include "common/guids.h"
#include "common/logging.h"
#include "kernel32/strings/strings.h"
#include "ole32/taskMemory.h"
#include "quartz/graph.h"
#include "quartz/liveObjects.h"

#include <algorithm>
#include <cstring>

namespace {

// WmAsfReader filters use the two raw pin names, one per track. Every other kind has only the
// "Output" pin.
constexpr char16_t kOutputPin[] = u"Output";
constexpr char16_t kRawVideoPin[] = u"Raw Video 0";
constexpr char16_t kRawAudioPin[] = u"Raw Audio 0";

// Filled by BaseFilterImp's constructor and emptied by its destructor, so Of finds a filter only
// while it is alive.
LiveObjects<BaseFilterImp> gFilters;

// A null riid never matches, so callers do not need to test it first.
bool SameIid(const IID* a, const IID& b)
{
    return a && std::memcmp(a, &b, sizeof(IID)) == 0;
}

// Used only for log text. The first call passes length -1 and no buffer, so the size it returns
// includes the terminator. For u"Output" size is 7, the string is made 7 long, and the resize to
// strlen trims it to 6. A failed conversion returns 0, giving one NUL that is then resized to an
// empty string.
std::string Narrow(LPCWSTR text)
{
    if (!text)
        return "(null)";
    int size = Qin_WideCharToMultiByte(0, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(size > 0 ? static_cast<size_t>(size) : 1, '\0');
    if (size > 0)
        Qin_WideCharToMultiByte(0, 0, text, -1, narrow.data(), size, nullptr, nullptr);
    narrow.resize(std::strlen(narrow.c_str()));
    return narrow;
}

// A copy of `text` in task memory, freed by the game with CoTaskMemFree.
HRESULT TaskString(const std::u16string& text, LPWSTR* out)
{
    // The size includes one WCHAR for the terminator: "Output" needs 7 × 2 = 14 bytes. The copy
    // relies on char16_t and WCHAR having the same size.
    auto* copy = static_cast<LPWSTR>(Qin_CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
    // On failure the out pointer is nulled, so the caller is never left with an unset pointer.
    if (!copy) {
        *out = nullptr;
        return E_OUTOFMEMORY;
    }
    std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
    *out = copy;
    return S_OK;
}

} // namespace

// --- Parts counted on their filter --------------------------------------------------------------------------

template <class Interface, class Imp>
ULONG WINAPI FilterPartWrapper<Interface, Imp>::AddRef()
{
    // A part has no count of its own for callers; it forwards to its filter. While the filter is
    // dying it returns 1 and does not touch the filter, so releases that happen during the
    // filter's destruction cannot re-enter it.
    BaseFilterImp& filter = this->mImp.Filter();
    return filter.Dying() ? 1 : filter.Interface()->AddRef();
}

template <class Interface, class Imp>
ULONG WINAPI FilterPartWrapper<Interface, Imp>::Release()
{
    BaseFilterImp& filter = this->mImp.Filter();
    return filter.Dying() ? 1 : filter.Interface()->Release();
}

template <class Interface, class Imp>
HRESULT WINAPI FilterPartWrapper<Interface, Imp>::QueryInterface(const IID* riid, void** object)
{
    return QueryInterfaceCountedByWrapper(*this, this->mImp, riid, object);
}

// The member templates are defined in this file, so the three part types that use them are
// instantiated here.
template class FilterPartWrapper<IPinQIN, PinImp>;
template class FilterPartWrapper<IDMOWrapperFilterQIN, DMOWrapperFilterImp>;
template class FilterPartWrapper<IFileSourceFilterQIN, FileSourceFilterImp>;

// --- Pins -------------------------------------------------------------------------------------------------------

PinImp::PinImp(void* wrapper, BaseFilterImp* filter, const char16_t* name)
    : ComImp("PinImp", wrapper), mFilter(filter), mName(name)
{
}

// Connect and ReceiveConnection each took a reference on the peer, and that reference is returned
// here.
PinImp::~PinImp()
{
    // A pin that goes while connected gives its connection back.
    if (mConnectedTo)
        mConnectedTo->Release();
}

HRESULT PinImp::QueryInterface(const IID* riid, void** object)
{
    if (AnswerAmong(riid, object, {&IID_IPin}))
        return S_OK;
    return ComImp::QueryInterface(riid, object);
}

// Only records the peer, with a reference. The media type is not checked and no call is made on
// the receiving pin.
HRESULT PinImp::Connect(IPinQIN* receivePin, const AM_MEDIA_TYPE*)
{
    if (!receivePin)
        return E_POINTER;
    if (mConnectedTo)
        return VFW_E_ALREADY_CONNECTED;
    receivePin->AddRef();
    mConnectedTo = receivePin;
    return S_OK;
}

// Accepts only a connector that answers QueryDirection with S_OK and PINDIR_OUTPUT. Any other
// result, or an input pin, gives VFW_E_INVALID_DIRECTION and leaves the pin unconnected.
HRESULT PinImp::ReceiveConnection(IPinQIN* connector, const AM_MEDIA_TYPE*)
{
    if (!connector)
        return E_POINTER;
    if (mConnectedTo)
        return VFW_E_ALREADY_CONNECTED;
    PIN_DIRECTION direction = PINDIR_INPUT;
    if (connector->QueryDirection(&direction) != S_OK || direction != PINDIR_OUTPUT)
        return VFW_E_INVALID_DIRECTION;
    connector->AddRef();
    mConnectedTo = connector;
    return S_OK;
}

// Returns S_FALSE when already disconnected. The field is cleared before Release, so anything
// reached from that Release sees the pin already disconnected.
HRESULT PinImp::Disconnect()
{
    if (!mConnectedTo)
        return S_FALSE;
    IPinQIN* connected = mConnectedTo;
    mConnectedTo = nullptr;
    connected->Release();
    return S_OK;
}

// *pin is written even when not connected, so the caller gets null together with
// VFW_E_NOT_CONNECTED.
HRESULT PinImp::ConnectedTo(IPinQIN** pin)
{
    if (!pin)
        return E_POINTER;
    *pin = mConnectedTo;
    if (!mConnectedTo)
        return VFW_E_NOT_CONNECTED;
    mConnectedTo->AddRef();
    return S_OK;
}

HRESULT PinImp::ConnectionMediaType(AM_MEDIA_TYPE* type)
{
    if (!type)
        return E_POINTER;
    // No media flows: the type of a connection is empty.
    std::memset(type, 0, sizeof *type);
    // The zeroed type is written in both cases. Only the result tells the caller whether the pin
    // is connected.
    return mConnectedTo ? S_OK : VFW_E_NOT_CONNECTED;
}

// The filter pointer carries a new reference that the caller must release. The name is copied into
// a zeroed 128-WCHAR buffer, so the pin names used here (at most 11 characters) stay terminated.
HRESULT PinImp::QueryPinInfo(PIN_INFO* info)
{
    if (!info)
        return E_POINTER;
    std::memset(info, 0, sizeof *info);
    info->pFilter = mFilter->Interface();
    info->pFilter->AddRef();
    info->dir = PINDIR_OUTPUT;
    std::copy(mName.begin(), mName.end(), info->achName);
    return S_OK;
}

// Every pin reports itself as an output pin, whatever its filter.
HRESULT PinImp::QueryDirection(PIN_DIRECTION* direction)
{
    if (!direction)
        return E_POINTER;
    *direction = PINDIR_OUTPUT;
    return S_OK;
}

// The id is the pin's name, returned as a task-memory copy.
HRESULT PinImp::QueryId(LPWSTR* id)
{
    if (!id)
        return E_POINTER;
    return TaskString(mName, id);
}

// Each call makes a new empty enumerator and gives the caller its only reference.
HRESULT PinImp::EnumMediaTypes(IEnumMediaTypesQIN** types)
{
    if (!types)
        return E_POINTER;
    auto* enumerator = new ::EnumMediaTypes;
    *types = enumerator;
    return enumerator ? S_OK : E_OUTOFMEMORY;
}

HRESULT PinImp::QueryInternalConnections(IPinQIN**, ULONG* count)
{
    return Com_Unoffered("IPin::QueryInternalConnections", count);
}

// --- Media-type and pin enumerators -------------------------------------------------------------------------

HRESULT EnumMediaTypesImp::QueryInterface(const IID* riid, void** object)
{
    if (AnswerAmong(riid, object, {&IID_IEnumMediaTypes}))
        return S_OK;
    return ComImp::QueryInterface(riid, object);
}

// Never yields a type. A count of 0 gives S_OK, and any positive count gives S_FALSE with fetched
// set to 0. fetched may be null only when count is at most 1.
HRESULT EnumMediaTypesImp::Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched)
{
    if (!types || (count > 1 && !fetched))
        return E_POINTER;
    if (fetched)
        *fetched = 0;
    return count ? S_FALSE : S_OK;
}

// The enumerator is always empty, so a clone needs no position; a new one is enough.
HRESULT EnumMediaTypesImp::Clone(IEnumMediaTypesQIN** copy)
{
    if (!copy)
        return E_POINTER;
    auto* enumerator = new EnumMediaTypes;
    *copy = enumerator;
    return enumerator ? S_OK : E_OUTOFMEMORY;
}

// The reference taken on each pin lands on its filter, so the enumerator keeps the filter alive.
// position lets Clone continue from where the source enumerator stands.
EnumPinsImp::EnumPinsImp(void* wrapper, std::vector<IPinQIN*> pins, size_t position)
    : ComImp("EnumPinsImp", wrapper), mPins(std::move(pins)), mPosition(position)
{
    for (IPinQIN* pin : mPins)
        pin->AddRef();
}

EnumPinsImp::~EnumPinsImp()
{
    for (IPinQIN* pin : mPins)
        pin->Release();
}

HRESULT EnumPinsImp::QueryInterface(const IID* riid, void** object)
{
    if (AnswerAmong(riid, object, {&IID_IEnumPins}))
        return S_OK;
    return ComImp::QueryInterface(riid, object);
}

// Example: two pins at position 1, Next(3) hands out one pin, sets fetched to 1 and returns
// S_FALSE.
HRESULT EnumPinsImp::Next(ULONG count, IPinQIN** pins, ULONG* fetched)
{
    return Snapshot_Next(mPins, mPosition, count, pins, fetched);
}

HRESULT EnumPinsImp::Skip(ULONG count)
{
    return Snapshot_Skip(mPins, mPosition, count);
}

HRESULT EnumPinsImp::Reset()
{
    mPosition = 0;
    return S_OK;
}

HRESULT EnumPinsImp::Clone(IEnumPinsQIN** copy)
{
    if (!copy)
        return E_POINTER;
    // The clone's constructor takes its own references on the copied pins, so each enumerator
    // releases only its own.
    auto* enumerator = new EnumPins(mPins, mPosition);
    *copy = enumerator;
    return enumerator ? S_OK : E_OUTOFMEMORY;
}

// --- The filter's faces -------------------------------------------------------------------------------------

HRESULT DMOWrapperFilterImp::QueryInterface(const IID* riid, void** object)
{
    if (AnswerAmong(riid, object, {&IID_IDMOWrapperFilter}))
        return S_OK;
    return ComImp::QueryInterface(riid, object);
}

// Only logs the ids and always returns S_OK. A missing pointer is logged as "(null)".
HRESULT DMOWrapperFilterImp::Init(const CLSID* dmo, const GUID* category)
{
    char dmoText[kGuidDescriptionSize] = "(null)";
    char categoryText[kGuidDescriptionSize] = "(null)";
    if (dmo)
        Qin_GUID_Describe(dmo, dmoText);
    if (category)
        Qin_GUID_Describe(category, categoryText);
    Qin_Log(QIN_LOG_DEBUG, "Initializing DMOWrapperFilter with class id %s and category %s", dmoText, categoryText);
    return S_OK;
}

HRESULT FileSourceFilterImp::QueryInterface(const IID* riid, void** object)
{
    if (AnswerAmong(riid, object, {&IID_IFileSourceFilter}))
        return S_OK;
    return ComImp::QueryInterface(riid, object);
}

HRESULT FileSourceFilterImp::Load(LPCWSTR fileName, const AM_MEDIA_TYPE*)
{
    if (!fileName)
        return E_POINTER;
    // The name is stored before the graph is checked, so GetCurFile reports it even when the movie
    // cannot be opened.
    mFilter->SetFileName(fileName);
    GraphBuilderImp* graph = GraphBuilderImp::Of(mFilter->JoinedGraph());
    // Of yields null when the filter has joined no graph, or a graph that is not this code's
    // GraphBuilderImp.
    if (!graph) {
        Qin_Log(QIN_LOG_WARNING, "IFileSourceFilter::Load() on a filter in no graph: the movie is not opened");
        return S_OK;
    }
    return graph->OpenFile(fileName);
}

// The type is zeroed whenever given. With no name stored the result is a null string and E_FAIL.
HRESULT FileSourceFilterImp::GetCurFile(LPWSTR* fileName, AM_MEDIA_TYPE* type)
{
    if (!fileName)
        return E_POINTER;
    if (type)
        std::memset(type, 0, sizeof *type);
    if (mFilter->FileName().empty()) {
        *fileName = nullptr;
        return E_FAIL;
    }
    return TaskString(mFilter->FileName(), fileName);
}

// --- The filter ---------------------------------------------------------------------------------------------

IUnknownQIN* Quartz_NewBaseFilter(BaseFilterType kind, const CLSID& clsid)
{
    return new BaseFilter(kind, clsid);
}

BaseFilterImp::BaseFilterImp(void* wrapper, BaseFilterType kind, const CLSID& clsid, const char* className)
    : ComImp(className, wrapper), mKind(kind), mClsid(clsid)
{
    // Registering here is what lets Of resolve this filter's interface pointer.
    gFilters.Add(this);
}

BaseFilterImp::~BaseFilterImp()
{
    // The filter leaves the registry first, so Of stops finding it. mDying is set before the parts
    // go, so their releases, and releases made inside their destructors, do not forward to this
    // filter. ReleaseFromFilter drops the single count each part kept for itself.
    gFilters.Remove(this);
    mDying = true;
    if (mDmoWrapper)
        mDmoWrapper->ReleaseFromFilter();
    if (mFileSource)
        mFileSource->ReleaseFromFilter();
    for (Pin* pin : {mOutput, mRawAudio, mRawVideo}) {
        if (pin)
            pin->ReleaseFromFilter();
    }
}

BaseFilterImp* BaseFilterImp::Of(IBaseFilterQIN* filter)
{
    return gFilters.Find(filter);
}

// IBaseFilter and IUnknown both return the filter's own wrapper. Faces are made on first request
// and then kept, and each hand-out adds a reference on the filter, because the face forwards its
// counting there.
HRESULT BaseFilterImp::QueryInterface(const IID* riid, void** object)
{
    if (!object)
        return E_POINTER;
    if (SameIid(riid, IID_IBaseFilter) || SameIid(riid, IID_IUnknown)) {
        AddRef();
        *object = Wrapper();
        return S_OK;
    }
    // IDMOWrapperFilter is offered only by filters of the DmoWrapper kind. Other kinds fall
    // through to the log and E_NOINTERFACE.
    if (SameIid(riid, IID_IDMOWrapperFilter) && mKind == BaseFilterType::DmoWrapper) {
        if (!mDmoWrapper)
            mDmoWrapper = new DMOWrapperFilter(this);
        if (!mDmoWrapper)
            return Com_UnofferedWith(E_OUTOFMEMORY, "IDMOWrapperFilter", object);
        AddRef();
        *object = mDmoWrapper;
        return S_OK;
    }
    // Offered by every kind, not only FileSource.
    if (SameIid(riid, IID_IFileSourceFilter)) {
        if (!mFileSource)
            mFileSource = new FileSourceFilter(this);
        if (!mFileSource)
            return Com_UnofferedWith(E_OUTOFMEMORY, "IFileSourceFilter", object);
        AddRef();
        *object = mFileSource;
        return S_OK;
    }
    char text[kGuidDescriptionSize] = "(null)";
    if (riid)
        Qin_GUID_Describe(riid, text);
    Qin_Log(QIN_LOG_DEBUG, "BaseFilterImp::QueryInterface called with iid = %s", text);
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT BaseFilterImp::GetClassID(CLSID* clsid)
{
    if (!clsid)
        return E_POINTER;
    *clsid = mClsid;
    return S_OK;
}

// Stop, Pause and Run only record the state. Any state may follow any other.
HRESULT BaseFilterImp::SetState(FILTER_STATE state)
{
    mState = state;
    return S_OK;
}

// The timeout is ignored; the recorded state is returned at once.
HRESULT BaseFilterImp::GetState(DWORD, FILTER_STATE* state)
{
    if (!state)
        return E_POINTER;
    *state = mState;
    return S_OK;
}

HRESULT BaseFilterImp::GetSyncSource(void** clock)
{
    return Com_Unoffered("IBaseFilter::GetSyncSource", clock);
}

HRESULT BaseFilterImp::QueryVendorInfo(LPWSTR* vendor)
{
    return Com_Unoffered("IBaseFilter::QueryVendorInfo", vendor);
}

// Made once and kept in its slot, so every later request returns the same pin object.
Pin* BaseFilterImp::MakePin(Pin*& slot, const char16_t* name)
{
    if (!slot)
        slot = new Pin(this, name);
    return slot;
}

// False when the filter has joined no graph or a graph that is not a GraphBuilderImp.
bool BaseFilterImp::HasTrack(bool video) const
{
    const GraphBuilderImp* graph = GraphBuilderImp::Of(mGraph);
    return graph && (video ? graph->HasVideo() : graph->HasAudio());
}

// For WmAsfReader the list holds raw video and then raw audio, each only if the graph has that
// track. A graph with audio only gives the single pin "Raw Audio 0". Every other kind lists
// "Output".
HRESULT BaseFilterImp::EnumPins(IEnumPinsQIN** pins)
{
    if (!pins)
        return E_POINTER;
    std::vector<IPinQIN*> list;
    if (mKind == BaseFilterType::WmAsfReader) {
        if (HasTrack(true) && MakePin(mRawVideo, kRawVideoPin))
            list.push_back(mRawVideo);
        if (HasTrack(false) && MakePin(mRawAudio, kRawAudioPin))
            list.push_back(mRawAudio);
    } else if (MakePin(mOutput, kOutputPin)) {
        list.push_back(mOutput);
    }
    auto* enumerator = new ::EnumPins(std::move(list));
    *pins = enumerator;
    return enumerator ? S_OK : E_OUTOFMEMORY;
}

HRESULT BaseFilterImp::FindPin(LPCWSTR id, IPinQIN** pin)
{
    const char* className = mKind == BaseFilterType::FileSource ? "FakeSourceFilterImp" : "BaseFilterImp";
    // A small value is logged as a number rather than read as a string.
    if (reinterpret_cast<std::uintptr_t>(id) < 0x10000)
        Qin_Log(QIN_LOG_DEBUG, "%s( %p )::FindPin( Id = 0x%x, ppPin = %p )", className, Wrapper(),
                static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(id)), static_cast<void*>(pin));
    else
        Qin_Log(QIN_LOG_DEBUG, "%s( %p )::FindPin( Id = '%s', ppPin = %p )", className, Wrapper(), Narrow(id).c_str(),
                static_cast<void*>(pin));
    if (!pin)
        return E_POINTER;
    *pin = nullptr;
    // An integer in place of a name is no pin's id.
    if (reinterpret_cast<std::uintptr_t>(id) < 0x10000)
        return VFW_E_NOT_FOUND;
    Pin* found = nullptr;
    if (mKind == BaseFilterType::WmAsfReader) {
        if (Qin_lstrcmpW(id, kRawVideoPin) == 0 && HasTrack(true))
            found = MakePin(mRawVideo, kRawVideoPin);
        else if (Qin_lstrcmpW(id, kRawAudioPin) == 0 && HasTrack(false))
            found = MakePin(mRawAudio, kRawAudioPin);
    } else if (mKind != BaseFilterType::FileSource || Qin_lstrcmpW(id, kOutputPin) == 0) {
        // Kinds other than FileSource return "Output" for any id; FileSource returns it only for
        // the exact name. For example, FindPin(u"In") finds the pin on a BaseFilter but gives
        // VFW_E_NOT_FOUND on a FakeSourceFilter.
        found = MakePin(mOutput, kOutputPin);
    }
    if (!found)
        return VFW_E_NOT_FOUND;
    // The caller gets its own reference, which lands on the filter.
    found->AddRef();
    *pin = found;
    Qin_Log(QIN_LOG_DEBUG, "%s::FindPin returning %p", className, static_cast<void*>(found));
    return S_OK;
}

HRESULT BaseFilterImp::QueryFilterInfo(FILTER_INFO* info)
{
    if (!info)
        return E_POINTER;
    // The whole 128-WCHAR buffer is copied. JoinFilterGraph zero-fills it, so the name is always
    // terminated.
    std::memcpy(info->achName, mName, sizeof mName);
    // The caller must release the graph when it is set. No graph gives null.
    info->pGraph = mGraph;
    if (mGraph)
        mGraph->AddRef();
    return S_OK;
}

// The graph is stored without a reference, and a null graph clears it. With a 200-character name,
// start is 200 − 127 = 73, so the last 127 characters are kept and the final WCHAR stays 0.
HRESULT BaseFilterImp::JoinFilterGraph(IFilterGraphQIN* graph, LPCWSTR name)
{
    mGraph = graph;
    std::memset(mName, 0, sizeof mName);
    if (name) {
        // A long name keeps its end, where graphs put their numbers.
        int length = Qin_lstrlenW(name);
        int start = std::max(0, length - (MAX_FILTER_NAME - 1));
        std::copy(name + start, name + length, mName);
    }
    return S_OK;
}

// A null name keeps the name already stored.
void BaseFilterImp::SetFileName(LPCWSTR name)
{
    if (!name)
        return;
    mFileName.assign(name, static_cast<size_t>(Qin_lstrlenW(name)));
    Qin_Log(QIN_LOG_DEBUG, "Base filter filename set to: '%s'", Narrow(name).c_str());
}

FakeSourceFilterImp::FakeSourceFilterImp(void* wrapper, LPCWSTR fileName)
    : BaseFilterImp(wrapper, BaseFilterType::FileSource, CLSID_AsyncReader, "FakeSourceFilterImp")
{
    SetFileName(fileName);
}

// --- The graph's filter enumerator -----------------------------------------------------------------------------

EnumFiltersImp::EnumFiltersImp(void* wrapper, IGraphBuilderQIN* graph)
    : ComImp("EnumFiltersImp", wrapper), mGraphWrapper(graph), mGraph(*GraphBuilderImp::Of(graph))
{
    mGraphWrapper->AddRef();
    Reset();
}

EnumFiltersImp::~EnumFiltersImp()
{
    mGraphWrapper->Release();
}

HRESULT EnumFiltersImp::QueryInterface(const IID* riid, void** object)
{
    if (AnswerAmong(riid, object, {&IID_IEnumFilters}))
        return S_OK;
    return ComImp::QueryInterface(riid, object);
}

// Set by Reset from the graph's counter. Any change to the graph's filter list makes Next and Skip
// fail until the next Reset.
bool EnumFiltersImp::OutOfSync() const
{
    return mChanges != mGraph.FilterListChanges();
}

// Clears the out-of-sync state by reading the counter and the filter list again.
HRESULT EnumFiltersImp::Reset()
{
    mChanges = mGraph.FilterListChanges();
    mSnapshot = mGraph.Filters();
    mPosition = 0;
    return S_OK;
}

HRESULT EnumFiltersImp::Next(ULONG count, IBaseFilterQIN** filters, ULONG* fetched)
{
    // Pointers are checked and fetched is zeroed before the sync test, so fetched reads 0 even on
    // VFW_E_ENUM_OUT_OF_SYNC.
    if (!filters || (count > 1 && !fetched))
        return E_POINTER;
    if (fetched)
        *fetched = 0;
    if (OutOfSync())
        return VFW_E_ENUM_OUT_OF_SYNC;
    return Snapshot_Next(mSnapshot, mPosition, count, filters, fetched);
}

HRESULT EnumFiltersImp::Skip(ULONG count)
{
    if (OutOfSync())
        return VFW_E_ENUM_OUT_OF_SYNC;
    return Snapshot_Skip(mSnapshot, mPosition, count);
}

HRESULT EnumFiltersImp::Clone(IEnumFiltersQIN** copy)
{
    if (!copy)
        return E_POINTER;
    // The constructor's Reset is overwritten below with the source's counter, snapshot and
    // position. The clone therefore continues at the same place, and goes out of sync exactly when
    // the source does.
    auto* enumerator = new EnumFilters(mGraphWrapper);
    *copy = enumerator;
    if (!enumerator)
        return E_OUTOFMEMORY;
    EnumFiltersImp& clone = enumerator->GetImplementation();
    clone.mChanges = mChanges;
    clone.mSnapshot = mSnapshot;
    clone.mPosition = mPosition;
    return S_OK;
}
