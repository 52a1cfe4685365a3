// ntdll.dll's exports.
#include "kernel32/loader/libtable.h"
#include "kernel32/process/exceptions_handling.h"
#include "ntdll/ntdll.h"

// Each entry names one exported function; QIN_END_OF_EXPORTS closes the list, so new entries go
// above it.
const Qin_ExportedSyms ntdll_syms[] = {
    QIN_EXPORT(RtlRaiseException),
    QIN_EXPORT(RtlUnwind),
    // Thread, process and system information
    QIN_EXPORT(NtQueryInformationThread),
    QIN_EXPORT(NtQueryInformationProcess),
    QIN_EXPORT(NtQuerySystemInformation),
    QIN_EXPORT(RtlGetNtVersionNumbers),
    QIN_EXPORT(RtlCaptureStackBackTrace),

    QIN_END_OF_EXPORTS,
};
