// Calls into COM interfaces the runtime holds only as pointers: the
// methods of IUnknown by their slot in the interface's table, stdcall with
// the object first, as every COM object is laid out.
#pragma once

#include "common/wintypes.h"

inline ULONG Com_AddRef(void* object)
{
    using AddRefMethod = ULONG(WINAPI*)(void*);
    AddRefMethod* table = *static_cast<AddRefMethod**>(object);
    return table[1](object);
}

inline ULONG Com_Release(void* object)
{
    using ReleaseMethod = ULONG(WINAPI*)(void*);
    ReleaseMethod* table = *static_cast<ReleaseMethod**>(object);
    return table[2](object);
}
