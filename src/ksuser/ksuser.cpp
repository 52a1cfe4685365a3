// ksuser.dll: each maker writes a null handle and answers that the
// operation is not supported, so a game never closes a handle of its own
// garbage.
#include "ksuser/ksuser.h"

#include "common/logging.h"
#include "common/winerror.h"

namespace {

DWORD NoHandle(const char* function, HANDLE* handle)
{
    Qin_Log(QIN_LOG_WARNING, "%s: there are no kernel-streaming devices", function);
    if (handle)
        *handle = nullptr;
    return ERROR_NOT_SUPPORTED;
}

} // namespace

DWORD WINAPI Qin_KsCreateAllocator(HANDLE, void*, HANDLE* allocator)
{
    return NoHandle("KsCreateAllocator", allocator);
}

DWORD WINAPI Qin_KsCreateClock(HANDLE, void*, HANDLE* clock)
{
    return NoHandle("KsCreateClock", clock);
}

DWORD WINAPI Qin_KsCreatePin(HANDLE, void*, DWORD, HANDLE* connection)
{
    return NoHandle("KsCreatePin", connection);
}

DWORD WINAPI Qin_KsCreateTopologyNode(HANDLE, void*, DWORD, HANDLE* node)
{
    return NoHandle("KsCreateTopologyNode", node);
}
