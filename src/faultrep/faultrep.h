// faultrep.dll: there is no error-reporting service to report a fault to.
#pragma once

#include "common/wintypes.h"

// frrvErrNoDW: the reporting service could not be started.
constexpr DWORD kFaultReportNoService = 4;

DWORD WINAPI Qin_ReportFault(LPVOID exceptionPointers, DWORD options);
