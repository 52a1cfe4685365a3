// sensapi.dll: whether the machine is on a network. On the host that is an
// interface other than loopback that is up, and a default route.
#include "common/fail.h"
#include "common/logging.h"
#include "common/winiphlp.h"
#include "host/net.h"
#include "kernel32/threads/threads.h"
#include "sensapi/sensapi.h"

BOOL WINAPI Qin_IsNetworkAlive(DWORD* flags)
{
    if (!flags)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "IsNetworkAlive without a flags pointer");
    std::vector<host::NetInterface> interfaces;
    std::vector<host::Route> routes;
    if (!host::Net::Interfaces(&interfaces) || !host::Net::Routes(&routes))
        return Qin_Fail(FALSE_, ERROR_BAD_NET_RESP, QIN_LOG_ERROR,
                        "IsNetworkAlive: the host's interfaces or routes cannot be read");
    bool linkUp = false;
    for (const host::NetInterface& item : interfaces)
        linkUp = linkUp || (!item.loopback && item.up && item.running);
    bool defaultRoute = false;
    for (const host::Route& route : routes)
        defaultRoute = defaultRoute || (route.up && route.destination == 0 && route.mask == 0);
    Qin_SetLastError(ERROR_SUCCESS);
    if (!linkUp || !defaultRoute)
        return FALSE_;
    *flags = NETWORK_ALIVE_LAN;
    return TRUE_;
}
