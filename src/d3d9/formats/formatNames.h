// Names of Direct3D values for log lines.
#pragma once

#include "common/wind3d9.h"

#include <vector>

// The published enumerator name of a format ("D3DFMT_A8R8G8B8"; vendor
// formats by their four-character codes, "D3DFMT_INTZ"); "(unknown)" for
// any other value.
const char* Qin_Int_GetD3DFormatName(D3DFORMAT format);
// Every format Qin_Int_GetD3DFormatName names, in its table's order.
std::vector<D3DFORMAT> Qin_Int_NamedD3DFormats();
