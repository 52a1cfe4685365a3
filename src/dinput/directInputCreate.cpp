/*
 * Builds the object behind DirectInputCreateA. A version other than kDirectInputVersion7 is only
 * logged, and instance is ignored. A missing out-pointer gives E_POINTER, and an outer object
 * gives CLASS_E_NOAGGREGATION with *out already cleared. Otherwise the new DirectInput 7 object
 * and out go to DirectInput_Hand.
 */
#include "dinput/dinput.h"

#include "common/logging.h"
#include "dinput8/directInput7.h"
#include "dinput8/directInput8.h"

HRESULT WINAPI Qin_DirectInputCreateA(HINSTANCE, DWORD version, void** out, void* outer)
{
    if (version != kDirectInputVersion7)
        Qin_Log(QIN_LOG_WARNING, "DirectInputCreateA - requested DirectInput version 0x%x, which is not supported",
                version);
    if (!out) {
        Qin_Log(QIN_LOG_WARNING, "DirectInputCreateA(0x%x) without an out-pointer", version);
        return E_POINTER;
    }
    *out = nullptr;
    if (outer) {
        Qin_Log(QIN_LOG_ERROR, "DirectInputCreateA - unhandled parameter value!");
        return CLASS_E_NOAGGREGATION;
    }
    return DirectInput_Hand(DirectInput7_Create(), out);
}
