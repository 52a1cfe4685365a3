/* The runtime's GUID table against the SDK's own definitions: every
   published GUID and property key the table names is compared, byte for
   byte, with the value the mingw-w64 headers give that name (device
   property keys under their DEVPKEY_ names, values the SDK names twice
   under their other name). The runtime's own ids, and the few published
   ones these headers lack or give for another SDK version (IID_IXAudio2,
   CLSID_XACTEngine), are not compared; nor are Direct3D 8's, whose header
   cannot stand beside d3d9.h (the Direct3D 8 programs use them). */
#define DIRECTINPUT_VERSION 0x0800
#define INITGUID
#include "qintest.h"

#include <initguid.h>
#include <objidl.h>
#include <oaidl.h>
#include <dinput.h>
#include <dinputd.h>
#include <ddraw.h>
#include <dplay8.h>
#include <dplobby8.h>
#include <dpaddr.h>
#include <dplay.h>
#include <dplobby.h>
#include <dmusici.h>
#include <dsound.h>
#include <dxfile.h>
#include <d3d9.h>
#include <dxgi.h>
#include <strmif.h>
#include <control.h>
#include <uuids.h>
#include <dmodshow.h>
#include <mmstream.h>
#include <amstream.h>
#include <austream.h>
#include <ddstream.h>
#include <mmdeviceapi.h>
#include <audioclient.h>
#include <propsys.h>
#include <wmsdkidl.h>
#include <wmsbuffer.h>
#include <wbemcli.h>
#include <dxdiag.h>
#include <msctf.h>
#include <msxml.h>
#include <hidclass.h>
#include <mmreg.h>
#include <devpkey.h>

/* The runtime's rows, under a prefix of their own. */
#define QIN_GUID(name, d1, d2, d3, b0, b1, b2, b3, b4, b5, b6, b7) \
    static const GUID qin_##name = {d1, d2, d3, {b0, b1, b2, b3, b4, b5, b6, b7}};
/* Each property key row becomes a static DEVPROPKEY, the GUID together with the property id pid,
   named qin_ followed by the table's name. */
#define QIN_PROPERTY_KEY(name, d1, d2, d3, b0, b1, b2, b3, b4, b5, b6, b7, pid) \
    static const DEVPROPKEY qin_##name = {{d1, d2, d3, {b0, b1, b2, b3, b4, b5, b6, b7}}, pid};
#include "../../../src/common/guidTable.inc"
#undef QIN_GUID
#undef QIN_PROPERTY_KEY

/* One count for every row. */
#define QIN_GUID(name, ...) +1
/* With both macros redefined to +1, the second inclusion of the table turns into 0 +1 +1 …, a
   constant equal to the number of rows of either kind. */
#define QIN_PROPERTY_KEY(name, ...) +1
/* kRows is fixed at compile time, so a row added to or dropped from the table changes it and fails
   the count check. */
static const int kRows = 0
#include "../../../src/common/guidTable.inc"
    ;

/* INITGUID and initguid.h turn the headers' DEFINE_GUID names into real objects, so each SDK value
   has an address to compare; SAME compares 16 bytes and reports under the table's name. */
#define SAME(name) CHECK(qintest_same_bytes(&qin_##name, &name, sizeof(GUID)), #name)
/* For values the SDK names differently: the table's entry is compared with sdkName, and only the
   table's name appears in the report. */
#define SAME_AS(name, sdkName) CHECK(qintest_same_bytes(&qin_##name, &sdkName, sizeof(GUID)), #name)
/* DEV is pasted in front of the name, so the table's PKEY_Device_Class meets DEVPKEY_Device_Class;
   20 bytes cover the GUID and the 4-byte property id, so both must match. */
#define SAME_KEY(name) CHECK(qintest_same_bytes(&qin_##name, &DEV##name, sizeof(DEVPROPKEY)), #name)

void entry(void)
{
    /* 237 GUIDs and 92 property keys. */
    CHECK_EQ(kRows, 329, "table-rows");
    /* The COM base interfaces. */
    SAME(IID_IUnknown);
    SAME(IID_IDispatch);
    SAME(IID_IRunnableObject);
    /* DirectInput's device and object-type GUIDs, followed by its interface ids, which dinput.h
       declares here under DIRECTINPUT_VERSION 0x0800. */
    SAME(GUID_SysMouse);
    SAME(GUID_SysKeyboard);
    SAME(GUID_Button);
    SAME(GUID_Key);
    SAME(GUID_XAxis);
    SAME(GUID_YAxis);
    SAME(GUID_ZAxis);
    SAME(GUID_RxAxis);
    SAME(GUID_RyAxis);
    SAME(GUID_RzAxis);
    SAME(GUID_Slider);
    SAME(GUID_Joystick);
    SAME(GUID_POV);
    SAME(GUID_Unknown);
    SAME(IID_IDirectInputJoyConfig8);
    SAME(IID_IDirectInputDevice2A);
    SAME(IID_IDirectInputDevice7A);
    SAME(IID_IDirectInputDevice8A);
    SAME(IID_IDirectInput7A);
    SAME(IID_IDirectInput8A);
    /* DirectDraw's interfaces, surfaces, palette and clipper. */
    SAME(IID_IDirectDraw);
    SAME(IID_IDirectDraw2);
    SAME(IID_IDirectDraw4);
    SAME(IID_IDirectDraw7);
    SAME(IID_IDirectDrawSurface);
    SAME(IID_IDirectDrawSurface2);
    SAME(IID_IDirectDrawSurface3);
    SAME(IID_IDirectDrawSurface4);
    SAME(IID_IDirectDrawSurface7);
    SAME(IID_IDirectDrawPalette);
    SAME(IID_IDirectDrawClipper);
    /* DirectPlay 8's service provider, interfaces and classes, which dplay8.h, dplobby8.h and
       dpaddr.h supply. */
    SAME(CLSID_DP8SP_TCPIP);
    SAME(IID_IDirectPlay8LobbiedApplication);
    SAME(IID_IDirectPlay8Peer);
    SAME(IID_IDirectPlay8Address);
    SAME(CLSID_DirectPlay8Peer);
    SAME(CLSID_DirectPlay8LobbiedApplication);
    SAME(CLSID_DirectPlay8Address);
    /* The older DirectPlay and its lobby interfaces and classes. */
    SAME(IID_IDirectPlay4);
    SAME(IID_IDirectPlay4A);
    SAME(CLSID_DirectPlay);
    SAME(IID_IDirectPlayLobby3);
    SAME(IID_IDirectPlayLobby3A);
    SAME(CLSID_DirectPlayLobby);
    /* The address data ids of the older DirectPlay, in both their ANSI and wide forms. */
    SAME(DPSPGUID_TCPIP);
    SAME(DPAID_TotalSize);
    SAME(DPAID_ServiceProvider);
    SAME(DPAID_LobbyProvider);
    SAME(DPAID_Phone);
    SAME(DPAID_PhoneW);
    SAME(DPAID_Modem);
    SAME(DPAID_ModemW);
    SAME(DPAID_INet);
    SAME(DPAID_INetW);
    SAME(DPAID_INetPort);
    SAME(DPAID_ComPort);
    /* DirectMusic's loader, performance, script, audio path and type ids. */
    SAME(IID_IDirectMusicLoader8);
    SAME(CLSID_DirectMusicPerformance);
    SAME(CLSID_DirectMusicLoader);
    SAME(IID_IDirectMusicPerformance8);
    SAME(CLSID_DirectSoundWave);
    SAME(CLSID_DirectMusicAudioPathConfig);
    SAME(CLSID_DirectMusicScript);
    SAME(GUID_DirectMusicAllTypes);
    SAME(IID_IDirectMusicAudioPath);
    /* DirectSound's interfaces, including 3D and notification. */
    SAME(IID_IDirectSound);
    SAME(IID_IDirectSound8);
    SAME(IID_IDirectSoundBuffer);
    SAME(IID_IDirectSoundBuffer8);
    SAME(IID_IDirectSound3DListener);
    SAME(IID_IDirectSound3DBuffer);
    SAME(IID_IDirectSoundNotify);
    SAME(IID_IKsPropertySet);
    /* The four default device ids of DirectSound. */
    SAME(DSDEVID_DefaultPlayback);
    SAME(DSDEVID_DefaultCapture);
    SAME(DSDEVID_DefaultVoicePlayback);
    SAME(DSDEVID_DefaultVoiceCapture);
    /* The interfaces of dxfile.h. */
    SAME(IID_IDirectXFileObject);
    SAME(IID_IDirectXFileData);
    SAME(IID_IDirectXFileDataReference);
    SAME(IID_IDirectXFileBinary);
    /* Direct3D 9's interfaces, including the Ex device. */
    SAME(IID_IDirect3D9);
    SAME(IID_IDirect3DBaseTexture9);
    SAME(IID_IDirect3DDevice9);
    SAME(IID_IDirect3DDevice9Ex);
    SAME(IID_IDirect3DCubeTexture9);
    SAME(IID_IDirect3DTexture9);
    SAME(IID_IDirect3DVolume9);
    SAME(IID_IDirect3DVolumeTexture9);
    SAME(IID_IDirect3DVertexShader9);
    SAME(IID_IDirect3DPixelShader9);
    SAME(IID_IDirect3DVertexBuffer9);
    SAME(IID_IDirect3DIndexBuffer9);
    SAME(IID_IDirect3DStateBlock9);
    SAME(IID_IDirect3DQuery9);
    SAME(IID_IDirect3DResource9);
    SAME(IID_IDirect3DSurface9);
    SAME(IID_IDirect3DVertexDeclaration9);
    /* The basic DXGI interfaces. */
    SAME(IID_IDXGIFactory);
    SAME(IID_IDXGIObject);
    SAME(IID_IDXGIAdapter);
    SAME(IID_IDXGIOutput);
    /* DirectShow's control and event interfaces, then its media types, samples, filters and pins. */
    SAME(IID_IMediaControl);
    SAME(IID_IVideoWindow);
    SAME(IID_IMediaEvent);
    SAME(IID_IMediaEventEx);
    SAME(IID_IMediaSeeking);
    SAME(IID_IMediaPosition);
    SAME(IID_IBasicVideo);
    SAME(IID_IBasicVideo2);
    SAME(IID_IBasicAudio);
    SAME(IID_IGraphBuilder);
    SAME(IID_IMediaEventSink);
    SAME(IID_IFilterGraph2);
    /* One media subtype, one media type and one format type, each compared with uuids.h. */
    SAME(MEDIASUBTYPE_RGB24);
    SAME(MEDIATYPE_Video);
    SAME(FORMAT_VideoInfo);
    SAME(IID_IMemInputPin);
    SAME(IID_IMemAllocator);
    SAME(IID_IMediaSample2);
    SAME(IID_IBaseFilter);
    SAME(IID_IDMOWrapperFilter);
    SAME(IID_IFileSourceFilter);
    SAME(CLSID_DSoundRender);
    SAME(CLSID_DMOWrapperFilter);
    SAME(CLSID_CMpegVideoCodec);
    SAME(CLSID_CMpegAudioCodec);
    SAME(CLSID_WMAsfReader);
    SAME(CLSID_AsyncReader);
    SAME(CLSID_MediaStreamFilter);
    SAME(IID_IPin);
    SAME(IID_IEnumPins);
    SAME(IID_IEnumFilters);
    SAME(IID_IEnumMediaTypes);
    SAME(IID_IMediaSample);
    SAME(IID_IFilterGraph);
    /* The time formats that IMediaSeeking takes. */
    SAME(TIME_FORMAT_NONE);
    SAME(TIME_FORMAT_FRAME);
    SAME(TIME_FORMAT_BYTE);
    SAME(TIME_FORMAT_SAMPLE);
    SAME(TIME_FORMAT_FIELD);
    SAME(TIME_FORMAT_MEDIA_TIME);
    /* The multimedia streaming interfaces and stream ids from mmstream.h, amstream.h, austream.h
       and ddstream.h. */
    SAME(IID_IAudioMediaStream);
    SAME(IID_IAMMultiMediaStream);
    SAME(IID_IDirectDrawMediaStream);
    SAME(MSPID_PrimaryVideo);
    SAME(MSPID_PrimaryAudio);
    SAME(IID_IMultiMediaStream);
    SAME(IID_IMediaStream);
    SAME(IID_IStreamSample);
    SAME(IID_IDirectDrawStreamSample);
    SAME(IID_IAudioStreamSample);
    /* Core audio: device enumeration, the property store and the audio clients. */
    SAME(CLSID_MMDeviceEnumerator);
    SAME(IID_IMMDeviceEnumerator);
    SAME(IID_IMMDevice);
    SAME(IID_IPropertyStore);
    SAME(IID_IMMDeviceCollection);
    SAME(IID_IMMEndpoint);
    SAME(IID_IAudioClient);
    SAME(IID_IAudioCaptureClient);
    SAME(IID_IAudioRenderClient);
    /* The Windows Media format interfaces and subtypes, followed by the buffer interfaces of
       wmsbuffer.h. */
    SAME(IID_IWMProfileManager);
    SAME(IID_IWMProfileManager2);
    SAME(IID_IWMSyncReader);
    SAME(IID_IWMProfile);
    SAME(IID_IWMStreamConfig);
    SAME(WMMEDIASUBTYPE_WMV3);
    SAME(WMMEDIATYPE_Video);
    SAME(IID_IWMMediaProps);
    SAME(IID_IWMOutputMediaProps);
    SAME(WMMEDIASUBTYPE_YV12);
    SAME(IID_INSSBuffer);
    SAME(IID_INSSBuffer2);
    SAME(IID_INSSBuffer3);
    /* The WMI locator and its interfaces. */
    SAME(IID_IEnumWbemClassObject);
    SAME(IID_IWbemClassObject);
    SAME(IID_IWbemLocator);
    SAME(IID_IWbemServices);
    SAME(CLSID_WbemLocator);
    /* DxDiag's provider and container. */
    SAME(IID_IDxDiagProvider);
    SAME(IID_IDxDiagContainer);
    SAME(CLSID_DxDiagProvider);
    /* Text services profiles, device enumeration, error info, IStream and IAudioData. */
    SAME(IID_ITfInputProcessorProfiles);
    SAME(IID_ICreateDevEnum);
    SAME(IID_ISupportErrorInfo);
    SAME(IID_IStream);
    SAME(IID_IAudioData);
    /* The device property keys begin here, each compared as GUID and pid together. */
    SAME_KEY(PKEY_NAME);
    SAME_KEY(PKEY_Device_DeviceDesc);
    SAME_KEY(PKEY_Device_HardwareIds);
    SAME_KEY(PKEY_Device_CompatibleIds);
    SAME_KEY(PKEY_Device_Service);
    SAME_KEY(PKEY_Device_Class);
    SAME_KEY(PKEY_Device_ClassGuid);
    SAME_KEY(PKEY_Device_Driver);
    SAME_KEY(PKEY_Device_ConfigFlags);
    SAME_KEY(PKEY_Device_Manufacturer);
    SAME_KEY(PKEY_Device_FriendlyName);
    SAME_KEY(PKEY_Device_LocationInfo);
    SAME_KEY(PKEY_Device_PDOName);
    SAME_KEY(PKEY_Device_Capabilities);
    SAME_KEY(PKEY_Device_UINumber);
    SAME_KEY(PKEY_Device_UpperFilters);
    SAME_KEY(PKEY_Device_LowerFilters);
    SAME_KEY(PKEY_Device_BusTypeGuid);
    SAME_KEY(PKEY_Device_LegacyBusType);
    SAME_KEY(PKEY_Device_BusNumber);
    SAME_KEY(PKEY_Device_EnumeratorName);
    SAME_KEY(PKEY_Device_Security);
    SAME_KEY(PKEY_Device_SecuritySDS);
    SAME_KEY(PKEY_Device_DevType);
    SAME_KEY(PKEY_Device_Exclusive);
    SAME_KEY(PKEY_Device_Characteristics);
    SAME_KEY(PKEY_Device_Address);
    SAME_KEY(PKEY_Device_UINumberDescFormat);
    SAME_KEY(PKEY_Device_PowerData);
    SAME_KEY(PKEY_Device_RemovalPolicy);
    SAME_KEY(PKEY_Device_RemovalPolicyDefault);
    SAME_KEY(PKEY_Device_RemovalPolicyOverride);
    SAME_KEY(PKEY_Device_InstallState);
    SAME_KEY(PKEY_Device_LocationPaths);
    SAME_KEY(PKEY_Device_DevNodeStatus);
    SAME_KEY(PKEY_Device_ProblemCode);
    SAME_KEY(PKEY_Device_EjectionRelations);
    SAME_KEY(PKEY_Device_RemovalRelations);
    SAME_KEY(PKEY_Device_PowerRelations);
    SAME_KEY(PKEY_Device_BusRelations);
    SAME_KEY(PKEY_Device_Parent);
    SAME_KEY(PKEY_Device_Children);
    SAME_KEY(PKEY_Device_Siblings);
    SAME_KEY(PKEY_Device_Reported);
    SAME_KEY(PKEY_Device_Legacy);
    SAME_KEY(PKEY_Device_InstanceId);
    SAME_KEY(PKEY_Numa_Proximity_Domain);
    SAME_KEY(PKEY_Device_DriverDate);
    SAME_KEY(PKEY_Device_DriverVersion);
    SAME_KEY(PKEY_Device_DriverDesc);
    SAME_KEY(PKEY_Device_DriverInfPath);
    SAME_KEY(PKEY_Device_DriverInfSection);
    SAME_KEY(PKEY_Device_DriverInfSectionExt);
    SAME_KEY(PKEY_Device_MatchingDeviceId);
    SAME_KEY(PKEY_Device_DriverProvider);
    SAME_KEY(PKEY_Device_DriverPropPageProvider);
    SAME_KEY(PKEY_Device_DriverCoInstallers);
    SAME_KEY(PKEY_Device_ResourcePickerTags);
    SAME_KEY(PKEY_Device_ResourcePickerExceptions);
    SAME_KEY(PKEY_Device_DriverRank);
    SAME_KEY(PKEY_Device_DriverLogoLevel);
    SAME_KEY(PKEY_Device_NoConnectSound);
    SAME_KEY(PKEY_Device_GenericDriverInstalled);
    /* The driver package keys. */
    SAME_KEY(PKEY_DrvPkg_Model);
    SAME_KEY(PKEY_DrvPkg_VendorWebSite);
    SAME_KEY(PKEY_DrvPkg_DetailedDescription);
    SAME_KEY(PKEY_DrvPkg_DocumentationLink);
    SAME_KEY(PKEY_DrvPkg_Icon);
    SAME_KEY(PKEY_DrvPkg_BrandingIcon);
    /* The device class keys. */
    SAME_KEY(PKEY_DeviceClass_UpperFilters);
    SAME_KEY(PKEY_DeviceClass_LowerFilters);
    SAME_KEY(PKEY_DeviceClass_Security);
    SAME_KEY(PKEY_DeviceClass_SecuritySDS);
    SAME_KEY(PKEY_DeviceClass_DevType);
    SAME_KEY(PKEY_DeviceClass_Exclusive);
    SAME_KEY(PKEY_DeviceClass_Characteristics);
    SAME_KEY(PKEY_DeviceClass_Name);
    SAME_KEY(PKEY_DeviceClass_ClassName);
    SAME_KEY(PKEY_DeviceClass_Icon);
    SAME_KEY(PKEY_DeviceClass_ClassInstaller);
    SAME_KEY(PKEY_DeviceClass_PropPageProvider);
    SAME_KEY(PKEY_DeviceClass_NoInstallClass);
    SAME_KEY(PKEY_DeviceClass_NoDisplayClass);
    SAME_KEY(PKEY_DeviceClass_SilentInstall);
    SAME_KEY(PKEY_DeviceClass_NoUseClass);
    SAME_KEY(PKEY_DeviceClass_DefaultService);
    SAME_KEY(PKEY_DeviceClass_IconPath);
    SAME_KEY(PKEY_DeviceClass_ClassCoInstallers);
    /* The device interface and interface class keys. */
    SAME_KEY(PKEY_DeviceInterface_FriendlyName);
    SAME_KEY(PKEY_DeviceInterface_Enabled);
    SAME_KEY(PKEY_DeviceInterface_ClassGuid);
    SAME_KEY(PKEY_DeviceInterfaceClass_DefaultInterface);
    /* Values that the table holds under a second name, each compared with the SDK's own name for
       the same value; TIME_FORMAT_NONE is thus checked both against its SDK name and against
       GUID_NULL. */
    SAME_AS(IDS_DIRECTPLAY8_TCPSP, CLSID_DP8SP_TCPIP);
    SAME_AS(TIME_FORMAT_NONE, GUID_NULL);
    SAME_AS(WMFORMAT_VideoInfo, FORMAT_VideoInfo);
    SAME_AS(CLSID_MPEGIStreamSplitter, CLSID_MPEG1Splitter);
    SAME_AS(HID_GUID, GUID_DEVINTERFACE_HID);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-braces"
    /* The SDK spells this value out only as a flat list. */
    static const GUID pcm = {STATIC_KSDATAFORMAT_SUBTYPE_PCM};
    /* The STATIC_ macros expand to a flat list of the GUID's parts, leaving out the braces that
       GCC expects around the byte array, so that warning is turned off for these two lines only. */
    static const GUID ieeeFloat = {STATIC_KSDATAFORMAT_SUBTYPE_IEEE_FLOAT};
#pragma GCC diagnostic pop
    /* The two wave subtypes are compared with these locally built copies. */
    SAME_AS(KSDATAFORMAT_SUBTYPE_PCM, pcm);
    SAME_AS(KSDATAFORMAT_SUBTYPE_IEEE_FLOAT, ieeeFloat);
    /* The MSXML DOM interfaces. */
    SAME(IID_IXMLDOMCharacterData);
    SAME(IID_IXMLDOMComment);
    SAME(IID_IXMLDOMDocument);
    SAME(IID_IXMLDOMElement);
    SAME(IID_IXMLDOMNamedNodeMap);
    SAME(IID_IXMLDOMNode);
    SAME(IID_IXMLDOMNodeList);
    SAME(IID_IXMLDOMProcessingInstruction);
    SAME(IID_IXMLDOMText);
    /* The text services profiles class is the last one compared, and qintest_finish follows after
       every check. */
    SAME(CLSID_TF_InputProcessorProfiles);
    qintest_finish();
}
