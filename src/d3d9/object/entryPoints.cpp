/*
 * Holds the library's exported functions other than the Direct3D 9 object's methods. They create
 * the Direct3D 9 object and the shader validator, and they answer the D3DPERF profiler calls.
 * Qin_Direct3DCreate9 runs Initialize before it hands out the object, so a caller never receives
 * an object whose displays were not listed. Of the profiler calls, only BeginEvent and EndEvent
 * keep any state: one shared nesting counter. The rest ignore their arguments and return fixed
 * values.
 */
#include "d3d9/object/entryPoints.h"

#include "common/logging.h"

#include <atomic>

namespace {

// The nesting of the game's profiler events, process-wide.
std::atomic<int> gEventsLevel{0};

} // namespace

IDirect3D9QIN* WINAPI Qin_Direct3DCreate9(UINT sdkVersion)
{
    Qin_Log(QIN_LOG_DEBUG, "Direct3D9 object created through Direct3DCreate9( 0x%x )", sdkVersion);
    auto* direct3D = new Direct3D9;
    if (!direct3D) {
        Qin_Log(QIN_LOG_ERROR, "Direct3DCreate9: no memory for the object");
        return nullptr;
    }
    // When Initialize fails, the object is released through its reference counting, not deleted.
    // The caller then gets nullptr instead of an object with no listed displays.
    if (!direct3D->GetImplementation().Initialize()) {
        direct3D->Release();
        return nullptr;
    }
    return direct3D;
}

IDirect3DShaderValidator9QIN* WINAPI Qin_Direct3DShaderValidatorCreate9()
{
    auto* validator = new Direct3DShaderValidator9;
    if (!validator)
        Qin_Log(QIN_LOG_ERROR, "Direct3DShaderValidatorCreate9: no memory for the object");
    return validator;
}

void WINAPI Qin_DebugSetMute() {}

int WINAPI Qin_D3DPERF_BeginEvent(D3DCOLOR, const WCHAR*)
{
    // fetch_add returns the level as it was before the increment, so the outermost BeginEvent
    // returns 0.
    return gEventsLevel.fetch_add(1);
}

int WINAPI Qin_D3DPERF_EndEvent()
{
    // Returns the level after the decrement, so each matched pair reports the same number. For
    // example, BeginEvent returns 0 and moves the level to 1, then EndEvent moves it back to 0 and
    // returns 0.
    return gEventsLevel.fetch_sub(1) - 1;
}

void WINAPI Qin_D3DPERF_SetMarker(D3DCOLOR, const WCHAR*) {}

void WINAPI Qin_D3DPERF_SetRegion(D3DCOLOR, const WCHAR*) {}

BOOL WINAPI Qin_D3DPERF_QueryRepeatFrame()
{
    return 0;
}

void WINAPI Qin_D3DPERF_SetOptions(DWORD) {}

DWORD WINAPI Qin_D3DPERF_GetStatus()
{
    return 0;
}
