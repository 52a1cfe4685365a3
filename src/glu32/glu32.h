// glu32.dll: the OpenGL utility library, over the host's GLU. Every export
// takes the game's stdcall call with its arguments in their slots (doubles
// as their bits) and calls the host function of the same name. The game
// holds its quadric, tessellator and NURBS objects by handles below 2 GB;
// the callbacks it registers on them are reached through adapters that the
// host calls in its own convention and that call the game's function in
// the game's.
#pragma once

#include "common/wintypes.h"
#include "host/glu.h"

#include <type_traits>

// What an export hands back: 32 bits, a GLboolean zero-extended.
template <typename HostResult>
using GluExportResult = std::conditional_t<std::is_same_v<HostResult, host::GluByte>, host::GluWord, HostResult>;

using host::GluByte;
using host::GluDouble;
using host::GluWord;

#define QIN_DECLARE_GLU_EXPORT(result, name, parameters) GluExportResult<result> WINAPI Qin_##name parameters;
QIN_GLU_ENTRY_POINTS(QIN_DECLARE_GLU_EXPORT)
#undef QIN_DECLARE_GLU_EXPORT
