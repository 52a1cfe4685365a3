// d3d9.dll's functions besides the Direct3D 9 object's methods.
#pragma once

#include "common/wind3d9.h"
#include "d3d9/object/direct3d9.h"
#include "d3d9/object/shaderValidator.h"

using D3DCOLOR = DWORD;

// Returns the new validator, or nullptr only when allocation fails.
IDirect3DShaderValidator9QIN* WINAPI Qin_Direct3DShaderValidatorCreate9();
void WINAPI Qin_DebugSetMute();
// Returns the nesting level before this event begins; EndEvent returns the level after its event
// ends. Neither uses the color or the name.
int WINAPI Qin_D3DPERF_BeginEvent(D3DCOLOR color, const WCHAR* name);
int WINAPI Qin_D3DPERF_EndEvent();
void WINAPI Qin_D3DPERF_SetMarker(D3DCOLOR color, const WCHAR* name);
void WINAPI Qin_D3DPERF_SetRegion(D3DCOLOR color, const WCHAR* name);
BOOL WINAPI Qin_D3DPERF_QueryRepeatFrame();
void WINAPI Qin_D3DPERF_SetOptions(DWORD options);
DWORD WINAPI Qin_D3DPERF_GetStatus();
