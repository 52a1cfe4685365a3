// Property frames, fonts and pictures: not provided; each answer carries a
// null object.
#pragma once

#include "common/comtypes.h"

HRESULT WINAPI Qin_OleCreatePropertyFrame(void* hwndOwner, UINT x, UINT y, LPCOLESTR caption, ULONG objectCount,
                                          void** objects, ULONG pageCount, const CLSID* pages, LCID lcid,
                                          DWORD reserved, void* reserved2);
HRESULT WINAPI Qin_OleCreateFontIndirect(void* fontDesc, const IID* riid, void** ppvObj);
HRESULT WINAPI Qin_OleCreatePictureIndirect(void* pictDesc, const IID* riid, BOOL own, void** ppvObj);
HRESULT WINAPI Qin_OleLoadPicture(void* stream, LONG size, BOOL runMode, const IID* riid, void** ppvObj);
