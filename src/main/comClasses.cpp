// The COM classes whose builders live in DLLs above ole32: the process
// start knows every layer, so it hands them to ole32's class table.
#include "common/guids.h"
#include "dmloader/directMusic.h"
#include "dpnet/address.h"
#include "dpnet/lobbiedApplication.h"
#include "dpnet/peer.h"
#include "dplayx/directPlay4.h"
#include "dplayx/lobby.h"
#include "dsound/device.h"
#include "dxdiag/dxdiag.h"
#include "main/startup.h"
#include "msctf/inputProcessorProfiles.h"
#include "msxml/xmlDomDocument.h"
#include "ole32/classTable.h"
#include "quartz/allocator.h"
#include "quartz/filters.h"
#include "quartz/graph.h"
#include "quartz/mmstream/audioData.h"
#include "quartz/mmstream/multiMediaStream.h"
#include "vbscript/regExp.h"
#include "wbemcore/wbem.h"
#include "winmm/endpoints.h"
#include "x3daudio1_4/engine.h"
#include "xaudio2/engine.h"

#include <cstring>

namespace {

// Adapts a builder that takes nothing to the table's builder shape, which receives the request.
// Build is fixed at compile time, so each instantiation is its own plain function, and the request
// is ignored.
template <auto Build>
IUnknownQIN* BuildFor(const ClassRequest&)
{
    return Build();
}

// The ANSI interfaces take and give ANSI texts.
IUnknownQIN* NewDirectPlay4(const ClassRequest& request)
{
    // The requested interface id is compared byte for byte with the ANSI one. Only an exact match
    // gives true, so any other id, the wide one included, gets the wide object.
    return DirectPlay4_Create(std::memcmp(request.iid, &IID_IDirectPlay4A, sizeof(IID)) == 0);
}

IUnknownQIN* NewDirectPlayLobby3(const ClassRequest& request)
{
    // Same rule as DirectPlay4: an exact match with the ANSI lobby id selects ANSI, and anything
    // else selects wide.
    return DirectPlayLobby3_Create(std::memcmp(request.iid, &IID_IDirectPlayLobby3A, sizeof(IID)) == 0);
}

// The placeholder's kind follows the class asked for.
IUnknownQIN* NewBaseFilter(const ClassRequest& request)
{
    // The request supplies both the filter type and the class id. The clsid pointer is
    // dereferenced here, so a request reaching this builder must carry one.
    return Quartz_NewBaseFilter(request.filterType, *request.clsid);
}

} // namespace

// Each of the 22 provided classes gets one builder. Classes whose object does not depend on the
// request go through BuildFor. DirectPlay4, DirectPlayLobby3 and BaseFilter read the request, so
// they pass their own builders.
void ProvideComClasses()
{
    ClassTable_Provide(ProvidedClass::DirectSound, BuildFor<DirectSound_NewDevice>);
    ClassTable_Provide(ProvidedClass::XAudio2, BuildFor<XAudio2_NewEngine>);
    ClassTable_Provide(ProvidedClass::XACTEngine, BuildFor<XACT_NewEngine>);
    ClassTable_Provide(ProvidedClass::DeviceEnumerator, BuildFor<Endpoints_NewEnumerator>);
    ClassTable_Provide(ProvidedClass::DirectMusicLoader, BuildFor<DirectMusic_NewLoader>);
    ClassTable_Provide(ProvidedClass::DirectMusicPerformance, BuildFor<DirectMusic_NewPerformance>);
    ClassTable_Provide(ProvidedClass::DxDiagProvider, BuildFor<DxDiag_NewProvider>);
    ClassTable_Provide(ProvidedClass::XmlDocument, BuildFor<Msxml_NewDocument>);
    ClassTable_Provide(ProvidedClass::WbemLocator, BuildFor<Wbem_NewLocator>);
    ClassTable_Provide(ProvidedClass::RegExp, BuildFor<RegExp_New>);
    ClassTable_Provide(ProvidedClass::InputProcessorProfiles, BuildFor<TextServices_NewInputProcessorProfiles>);
    ClassTable_Provide(ProvidedClass::DirectPlay8Peer, BuildFor<DirectPlay8Peer_Create>);
    ClassTable_Provide(ProvidedClass::DirectPlay8LobbiedApplication, BuildFor<DirectPlay8LobbiedApplication_Create>);
    ClassTable_Provide(ProvidedClass::DirectPlay8Address, BuildFor<DirectPlay8Address_Create>);
    // Unlike the entries above, these two choose ANSI or wide from the requested interface, so
    // they take the request-reading builders.
    ClassTable_Provide(ProvidedClass::DirectPlay4, NewDirectPlay4);
    ClassTable_Provide(ProvidedClass::DirectPlayLobby3, NewDirectPlayLobby3);
    ClassTable_Provide(ProvidedClass::GraphBuilder, BuildFor<Quartz_NewGraphBuilder>);
    // The placeholder filter needs the request's filter type and class id, so BuildFor cannot
    // serve it.
    ClassTable_Provide(ProvidedClass::BaseFilter, NewBaseFilter);
    ClassTable_Provide(ProvidedClass::CreateDevEnum, BuildFor<Quartz_NewCreateDevEnum>);
    ClassTable_Provide(ProvidedClass::MemAllocator, BuildFor<Quartz_NewMemAllocator>);
    ClassTable_Provide(ProvidedClass::AMMultiMediaStream, BuildFor<Quartz_NewAMMultiMediaStream>);
    ClassTable_Provide(ProvidedClass::AudioData, BuildFor<Quartz_NewAudioData>);
}
