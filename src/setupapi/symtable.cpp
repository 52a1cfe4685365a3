// setupapi.dll's exports.
#include "kernel32/loader/libtable.h"
#include "setupapi/setupapi.h"

// All eight SetupDi functions declared in setupapi.h, followed by the end-of-exports marker.
const Qin_ExportedSyms setupapi_syms[] = {
    QIN_EXPORT(SetupDiGetClassDevsA),
    QIN_EXPORT(SetupDiGetClassDevsW),
    QIN_EXPORT(SetupDiGetClassDevsExA),
    QIN_EXPORT(SetupDiGetClassDevsExW),
    QIN_EXPORT(SetupDiEnumDeviceInterfaces),
    QIN_EXPORT(SetupDiGetDeviceInterfaceDetailA),
    QIN_EXPORT(SetupDiGetDeviceInterfaceDetailW),
    QIN_EXPORT(SetupDiDestroyDeviceInfoList),
    QIN_END_OF_EXPORTS,
};
