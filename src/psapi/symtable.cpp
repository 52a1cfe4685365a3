// psapi.dll's exports.
#include "kernel32/loader/libtable.h"
#include "psapi/psapi.h"

// Each of the 18 functions declared in psapi.h appears once, and QIN_END_OF_EXPORTS closes the
// table.
const Qin_ExportedSyms psapi_syms[] = {
    QIN_EXPORT(GetProcessMemoryInfo),
    QIN_EXPORT(GetModuleFileNameExA),
    QIN_EXPORT(GetModuleFileNameExW),
    QIN_EXPORT(GetModuleInformation),
    QIN_EXPORT(EnumProcessModules),
    QIN_EXPORT(GetModuleBaseNameA),
    QIN_EXPORT(GetModuleBaseNameW),
    QIN_EXPORT(EnumProcesses),
    QIN_EXPORT(EmptyWorkingSet),
    QIN_EXPORT(QueryWorkingSet),
    QIN_EXPORT(InitializeProcessForWsWatch),
    QIN_EXPORT(GetMappedFileNameW),
    QIN_EXPORT(GetMappedFileNameA),
    QIN_EXPORT(GetDeviceDriverBaseNameA),
    QIN_EXPORT(GetDeviceDriverBaseNameW),
    QIN_EXPORT(GetDeviceDriverFileNameA),
    QIN_EXPORT(GetDeviceDriverFileNameW),
    QIN_EXPORT(EnumDeviceDrivers),
    QIN_END_OF_EXPORTS,
};
