// The COM classes whose builders live in DLLs above ole32: the process
// start knows every layer, so it hands them to ole32's class table.
#include "dmloader/directMusic.h"
#include "dsound/device.h"
#include "dxdiag/dxdiag.h"
#include "main/startup.h"
#include "msctf/inputProcessorProfiles.h"
#include "msxml/xmlDomDocument.h"
#include "ole32/classTable.h"
#include "vbscript/regExp.h"
#include "wbemcore/wbem.h"
#include "winmm/endpoints.h"
#include "xaudio2/engine.h"

namespace {

template <IUnknownQIN* (*Build)()>
IUnknownQIN* BuildFor(const ClassRequest&)
{
    return Build();
}

} // namespace

void ProvideComClasses()
{
    ClassTable_Provide(ProvidedClass::DirectSound, BuildFor<DirectSound_NewDevice>);
    ClassTable_Provide(ProvidedClass::XAudio2, BuildFor<XAudio2_NewEngine>);
    ClassTable_Provide(ProvidedClass::DeviceEnumerator, BuildFor<Endpoints_NewEnumerator>);
    ClassTable_Provide(ProvidedClass::DirectMusicLoader, BuildFor<DirectMusic_NewLoader>);
    ClassTable_Provide(ProvidedClass::DirectMusicPerformance, BuildFor<DirectMusic_NewPerformance>);
    ClassTable_Provide(ProvidedClass::DxDiagProvider, BuildFor<DxDiag_NewProvider>);
    ClassTable_Provide(ProvidedClass::XmlDocument, BuildFor<Msxml_NewDocument>);
    ClassTable_Provide(ProvidedClass::WbemLocator, BuildFor<Wbem_NewLocator>);
    ClassTable_Provide(ProvidedClass::RegExp, BuildFor<RegExp_New>);
    ClassTable_Provide(ProvidedClass::InputProcessorProfiles, BuildFor<TextServices_NewInputProcessorProfiles>);
}
