// Names of Direct3D values in log lines.
#pragma once

#include "common/wind3d9.h"

#include <string>

// "D3DMULTISAMPLE_NONE" ... "D3DMULTISAMPLE_16_SAMPLES"; "!!!unknown!!!" above 16.
const char* Qin_Int_GetMultisampleName(D3DMULTISAMPLE_TYPE type);
// "D3DPOOL_DEFAULT" ...; "D3DPOOL_QIN_NONE" for kPoolNone; "!unknown!" otherwise.
const char* Qin_Int_GetResourcePoolName(D3DPOOL pool);
// The D3DRTYPE_ names of 1-7; "!unknown!" otherwise.
const char* Qin_Int_GetRTypeName(D3DRESOURCETYPE type);
// "D3DDEVTYPE_HAL" ...; "!unknown!" otherwise.
const char* Qin_Int_GetDeviceTypeName(D3DDEVTYPE type);
// The D3DUSAGE_ names of the set bits joined by "|"; "0" when none.
std::string Qin_Int_GetUsageName(DWORD usage);
// The presentation parameters, on three lines.
void Qin_Int_LogD3DPresentParameters(int level, const D3DPRESENT_PARAMETERS* parameters);

// The pool value that marks a resource outside every pool.
constexpr D3DPOOL kPoolNone = 0x0FFFFFFF;
