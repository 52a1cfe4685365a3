// Object creation by class: there is no registry and no class factory.
// CoCreateInstance walks one fixed, ordered table of GUID tests, and the
// first row that holds builds its object directly (one low-memory block:
// the wrapper, then its implementation, reference count 1).
#pragma once

#include "common/comobject.h"

// The kind of placeholder filter an IBaseFilter request builds, by class.
enum class BaseFilterType {
    Other = 0,
    Mpeg3Decoder = 1,
    MpegStreamSplitter = 2,
    DirectSoundRenderer = 3,
    DmoWrapper = 4,
    MpegVideoCodec = 5,
    FileSource = 6,  // made by the graph's AddSourceFilter, holding its file
    MpegAudioCodec = 7,
    MediaStream = 8, // the multimedia streams' filter: no automatic sound renderer
    WmAsfReader = 9,
};

struct ClassRequest {
    const CLSID* clsid;
    const IID* iid;
    BaseFilterType filterType; // for the IBaseFilter row
};

// Builds a row's object with `new` on its wrapper (which lands in low
// memory) and applies the row's extra step, such as an ANSI flag when the
// ANSI interface was asked for. Null when memory ran out.
using ClassFactory = IUnknownQIN* (*)(const ClassRequest& request);

// The classes built by DLLs above this one. ole32 looks only down, so the
// process start hands each builder in (ClassTable_Provide) before the game
// runs; a class not handed in answers as an unknown class does.
enum class ProvidedClass {
    None, // the row builds nothing in this runtime
    DirectSound,
    XAudio2,
    XACTEngine,
    DeviceEnumerator,
    DirectMusicLoader,
    DirectMusicPerformance,
    DxDiagProvider,
    XmlDocument,
    WbemLocator,
    RegExp,
    InputProcessorProfiles,
    DirectPlay8Peer,
    DirectPlay8LobbiedApplication,
    DirectPlay8Address,
    DirectPlay4,
    DirectPlayLobby3,
    GraphBuilder,
    BaseFilter,
    CreateDevEnum,
    MemAllocator,
    AMMultiMediaStream,
    AudioData,
    Count,
};
void ClassTable_Provide(ProvidedClass which, ClassFactory build);

HRESULT WINAPI Qin_CoCreateInstance(const CLSID* rclsid, void* pUnkOuter, DWORD dwClsContext, const IID* riid,
                                    void** ppv);
HRESULT WINAPI Qin_CoCreateInstanceEx(const CLSID* rclsid, void* pUnkOuter, DWORD dwClsCtx, void* pServerInfo,
                                      DWORD dwCount, void* pResults);
HRESULT WINAPI Qin_CoGetClassObject(const CLSID* rclsid, DWORD dwClsContext, void* pvReserved, const IID* riid,
                                    void** ppv);
HRESULT WINAPI Qin_CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* lpclsid);

// "CLSCTX_INPROC_SERVER|CLSCTX_LOCAL_SERVER"...: the names of bits 0 to 15
// joined by "|", or "0". `text` holds kClsContextTextSize bytes.
constexpr size_t kClsContextTextSize = 400;
void Qin_Int_ClsContextText(DWORD context, char* text);
