// OLE calls games make in passing: running an object, file-time dates, and
// the monikers, streams, clipboard, drag and drop and class-object calls
// the runtime answers without doing anything. Calls with an out-pointer
// write null there and answer E_NOTIMPL.
#pragma once

#include "common/comtypes.h"

HRESULT WINAPI Qin_OleRun(void* pUnknown);
BOOL WINAPI Qin_CoFileTimeToDosDateTime(const FILETIME* fileTime, WORD* dosDate, WORD* dosTime);
HRESULT WINAPI Qin_CoFileTimeNow(FILETIME* fileTime);

HRESULT WINAPI Qin_CreateItemMoniker(LPCOLESTR delimiter, LPCOLESTR item, void** moniker);
HRESULT WINAPI Qin_GetRunningObjectTable(DWORD reserved, void** table);
HRESULT WINAPI Qin_CreateStreamOnHGlobal(HANDLE global, BOOL deleteOnRelease, void** stream);
HRESULT WINAPI Qin_CoCreateFreeThreadedMarshaler(void* outer, void** marshaler);
HRESULT WINAPI Qin_OleGetClipboard(void** dataObject);
HRESULT WINAPI Qin_CoSetProxyBlanket(void* proxy, DWORD authnService, DWORD authzService, LPOLESTR serverName,
                                     DWORD authnLevel, DWORD impLevel, void* authInfo, DWORD capabilities);
HRESULT WINAPI Qin_RevokeDragDrop(HWND window);
HRESULT WINAPI Qin_RegisterDragDrop(HWND window, void* dropTarget);
HRESULT WINAPI Qin_OleSetClipboard(void* dataObject);
HRESULT WINAPI Qin_OleFlushClipboard();
HRESULT WINAPI Qin_CoLockObjectExternal(void* object, BOOL lock, BOOL lastUnlockReleases);
BOOL WINAPI Qin_IsAccelerator(HANDLE accelerators, INT count, void* message, WORD* command);
HRESULT WINAPI Qin_OleDraw(void* object, DWORD aspect, HANDLE dc, const void* bounds);
HRESULT WINAPI Qin_OleSetMenuDescriptor(HANDLE oleMenu, HWND frame, HWND activeObject, void* frameObject,
                                        void* activeObjectInterface);
HRESULT WINAPI Qin_CoResumeClassObjects();
HRESULT WINAPI Qin_CoSuspendClassObjects();
void WINAPI Qin_CoFreeUnusedLibraries();
void WINAPI Qin_ReleaseStgMedium(void* medium);
