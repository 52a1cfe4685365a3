/*
 * ReportFault ignores its exception pointers and options and always answers that no reporting
 * service is available.
 */
#include "faultrep/faultrep.h"

DWORD WINAPI Qin_ReportFault(LPVOID, DWORD)
{
    return kFaultReportNoService;
}
