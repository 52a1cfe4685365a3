// NetStatisticsGet answers the workstation's statistics with every counter
// at 0: there is no Windows networking service on the host to count.
#include "common/fail.h"
#include "common/logging.h"
#include "kernel32/memory/memoryHeap.h"
#include "netapi32/netapi32.h"

namespace {

constexpr DWORD NERR_InvalidComputer = 2351;
// STAT_WORKSTATION_0
constexpr std::size_t kWorkstationStatisticsSize = 212;

bool IsWorkstationService(const WCHAR* service)
{
    static const char kName[] = "LanmanWorkstation";
    std::size_t i = 0;
    for (; kName[i]; ++i)
        if (service[i] != static_cast<WCHAR>(kName[i]))
            return false;
    return service[i] == 0;
}

} // namespace

DWORD WINAPI Qin_NetStatisticsGet(const WCHAR* server, const WCHAR* service, DWORD, DWORD, BYTE** buffer)
{
    if (server && server[0])
        return Qin_Fail(NERR_InvalidComputer, NERR_InvalidComputer, QIN_LOG_WARNING,
                        "NetStatisticsGet of another computer");
    if (!service || !buffer || !IsWorkstationService(service))
        return Qin_Fail(ERROR_INVALID_PARAMETER, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "NetStatisticsGet of a service other than LanmanWorkstation");
    // The game reads it and gives it back to NetApiBufferFree: low memory.
    *buffer = static_cast<BYTE*>(Qin_HeapAlloc(Qin_GetProcessHeap(), HEAP_ZERO_MEMORY, kWorkstationStatisticsSize));
    if (!*buffer)
        return Qin_Fail(ERROR_NOT_ENOUGH_MEMORY, ERROR_NOT_ENOUGH_MEMORY, QIN_LOG_ERROR,
                        "NetStatisticsGet: no memory for the statistics");
    return 0;
}

DWORD WINAPI Qin_NetApiBufferFree(void* buffer)
{
    if (buffer && !Qin_HeapFree(Qin_GetProcessHeap(), 0, buffer))
        return Qin_Fail(ERROR_INVALID_PARAMETER, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "NetApiBufferFree(%p): not a buffer of the network functions", buffer);
    return 0;
}
