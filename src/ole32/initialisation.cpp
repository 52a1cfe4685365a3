/*
 * Records COM start-up as a flag and a counter only. The first CoInitialize or CoInitializeEx of
 * the process logs its choices and returns S_OK, and every later call returns S_FALSE.
 * CoUninitialize does nothing, so the flag never resets. The server process count only moves up
 * and down.
 */
#include "ole32/initialisation.h"

#include "common/logging.h"

#include <atomic>

namespace {

constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
constexpr DWORD COINIT_DISABLE_OLE1DDE = 0x4;
constexpr DWORD COINIT_SPEED_OVER_MEMORY = 0x8;

// exchange tests and sets in one step, so two threads that call first at the same moment get one
// S_OK and one S_FALSE.
std::atomic<bool> sComInitialised{false};
// Starts at 1. The two calls below return the count after their change, and nothing else reads it.
std::atomic<LONG> sServerProcessCount{1};

HRESULT Initialise(void* pvReserved, DWORD dwCoInit)
{
    // Only the first call of the process says what it asked for.
    if (sComInitialised.exchange(true))
        return S_FALSE;
    Qin_Log(QIN_LOG_DEBUG, "CoInitializeEx called");
    if (pvReserved)
        Qin_Log(QIN_LOG_DEBUG, "    Non-null pvReserved passed to CoInitializeEx!!! Problem?");
    if (dwCoInit & COINIT_SPEED_OVER_MEMORY)
        Qin_Log(QIN_LOG_DEBUG, "    SpeedOverMemory flag set");
    if (dwCoInit & COINIT_DISABLE_OLE1DDE)
        Qin_Log(QIN_LOG_DEBUG, "    DisableOLE1DDE flag set");
    // Without this bit the call is logged as multithreaded; no threading model is applied either
    // way.
    if (dwCoInit & COINIT_APARTMENTTHREADED)
        Qin_Log(QIN_LOG_DEBUG, "    apartment-threaded COM chosen");
    else
        Qin_Log(QIN_LOG_DEBUG, "    multithreaded COM chosen");
    return S_OK;
}

} // namespace

HRESULT WINAPI Qin_CoInitializeEx(void* pvReserved, DWORD dwCoInit)
{
    return Initialise(pvReserved, dwCoInit);
}

HRESULT WINAPI Qin_CoInitialize(void* pvReserved)
{
    // CoInitialize is CoInitializeEx with the apartment-threaded flag.
    return Initialise(pvReserved, COINIT_APARTMENTTHREADED);
}

void WINAPI Qin_CoUninitialize()
{
}

// Succeeds without touching the COM flag, so a later CoInitialize still gets S_OK.
HRESULT WINAPI Qin_OleInitialize(void*)
{
    return S_OK;
}

void WINAPI Qin_OleUninitialize()
{
}

HRESULT WINAPI Qin_CoInitializeSecurity(void* pSecDesc, LONG cAuthSvc, void* asAuthSvc, void* pReserved1,
                                        DWORD dwAuthnLevel, DWORD dwImpLevel, void* pAuthList, DWORD dwCapabilities,
                                        void* pReserved3)
{
    Qin_Log(QIN_LOG_DEBUG,
            "CoInitializeSecurity( pSecDesc = %p, cAuthSvc = %u, asAuthSvc = %p, pReserved1 = %p, dwAuthnLevel = %u, "
            "dwImpLevel = %u, pAuthList = %p, dwCapabilities = %u, pReserved3 = %p )",
            pSecDesc, static_cast<unsigned>(cAuthSvc), asAuthSvc, pReserved1, dwAuthnLevel, dwImpLevel, pAuthList,
            dwCapabilities, pReserved3);
    return S_OK;
}

ULONG WINAPI Qin_CoAddRefServerProcess()
{
    return static_cast<ULONG>(++sServerProcessCount);
}

ULONG WINAPI Qin_CoReleaseServerProcess()
{
    return static_cast<ULONG>(--sServerProcessCount);
}
