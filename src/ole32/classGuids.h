// The published class and interface identifiers the COM class table
// compares against (Windows SDK values), and those of COM itself.
#pragma once

#include "common/wintypes.h"

extern const GUID IID_IUnknown;
extern const GUID IID_IMalloc;
extern const GUID IID_IRunnableObject;

extern const GUID IID_IDirectSound;
extern const GUID IID_IDirectSound8;
extern const GUID IID_IGraphBuilder;
extern const GUID IID_IDxDiagProvider;
extern const GUID IID_IAMMultiMediaStream;
extern const GUID IID_IBaseFilter;
extern const GUID IID_IAudioData;
extern const GUID IID_ICreateDevEnum;
extern const GUID IID_IGameExplorer;
extern const GUID CLSID_DirectPlay8Peer;
extern const GUID IID_IDirectPlay8Peer;
extern const GUID CLSID_DirectPlay8LobbiedApplication;
extern const GUID IID_IDirectPlay8LobbiedApplication;
extern const GUID CLSID_DirectPlay8Address;
extern const GUID IID_IDirectPlay8Address;
extern const GUID CLSID_DirectPlay;
extern const GUID IID_IDirectPlay4;
extern const GUID IID_IDirectPlay4A;
extern const GUID CLSID_DirectPlayLobby;
extern const GUID IID_IDirectPlayLobby3;
extern const GUID IID_IDirectPlayLobby3A;
extern const GUID CLSID_XACTEngine;
extern const GUID CLSID_DirectMusicLoader;
extern const GUID IID_IDirectMusicLoader8;
extern const GUID CLSID_DirectMusicPerformance;
extern const GUID IID_IDirectMusicPerformance8;
// The XML document class is reached through this interface's value.
extern const GUID IID_IXMLDOMDocument;
extern const GUID CLSID_WbemLocator;
extern const GUID IID_IXAudio2;
extern const GUID CLSID_RegExp;
extern const GUID CLSID_MMDeviceEnumerator;
extern const GUID IID_IMMDeviceEnumerator;
extern const GUID CLSID_TF_InputProcessorProfiles;
extern const GUID IID_ITfInputProcessorProfiles;
extern const GUID IID_IMemAllocator;

// The placeholder filters' classes.
extern const GUID CLSID_MPEG3Decoder;
extern const GUID CLSID_MPEGIStreamSplitter;
extern const GUID CLSID_DSoundRender;
extern const GUID CLSID_DMOWrapperFilter;
extern const GUID CLSID_CMpegVideoCodec;
extern const GUID CLSID_CMpegAudioCodec;
extern const GUID CLSID_WMAsfReader;
