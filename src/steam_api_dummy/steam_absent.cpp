/*
 * Stands in for the Steam API with no client present. SteamAPI_Init logs and returns false. The
 * other lifecycle and callback functions only write a debug log line and keep nothing, so a
 * registered callback is never called. RunCallbacks does nothing at all. Each interface accessor
 * goes through NoInterface, which logs the accessor's name and returns null. No state is shared,
 * so the calls may come in any order.
 */
#include "steam_api_dummy/steam_absent.h"

#include "common/logging.h"

namespace {

void* NoInterface(const char* accessor)
{
    Qin_Log(QIN_LOG_DEBUG, "SteamWrap: %s()", accessor);
    return nullptr;
}

} // namespace

bool STEAM_CALL Qin_SteamAPI_Init()
{
    Qin_Log(QIN_LOG_DEBUG, "SteamWrap: SteamAPI_Init()");
    Qin_Log(QIN_LOG_DEBUG, "   returns false");
    return false;
}

void STEAM_CALL Qin_SteamAPI_Shutdown()
{
    Qin_Log(QIN_LOG_DEBUG, "SteamWrap: SteamAPI_Shutdown()");
}

void STEAM_CALL Qin_SteamAPI_RegisterCallResult(void* callback, ULONGLONG apiCall)
{
    // The callback pointer is logged through an unsigned cast to fit %x, so only its low 32 bits
    // show where pointers are wider.
    Qin_Log(QIN_LOG_DEBUG, "SteamWrap: SteamAPI_RegisterCallResult( pCalback = 0x%x, hAPICall = 0x%llx )",
            static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(callback)), apiCall);
}

void STEAM_CALL Qin_SteamAPI_UnregisterCallResult(void* callback, ULONGLONG apiCall)
{
    Qin_Log(QIN_LOG_DEBUG, "SteamWrap: SteamAPI_UnregisterCallResult( pCalback = 0x%x, hAPICall = 0x%llx )",
            static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(callback)), apiCall);
}

void STEAM_CALL Qin_SteamAPI_RegisterCallback(void* callback, int id)
{
    Qin_Log(QIN_LOG_DEBUG, "SteamWrap: SteamAPI_RegisterCallback( pCalback = 0x%x, iCallback = %d )",
            static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(callback)), id);
}

void STEAM_CALL Qin_SteamAPI_UnregisterCallback(void* callback)
{
    Qin_Log(QIN_LOG_DEBUG, "SteamWrap: SteamAPI_UnregisterCallback( pCalback = 0x%x )",
            static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(callback)));
}

void STEAM_CALL Qin_SteamAPI_RunCallbacks() {}

void* STEAM_CALL Qin_SteamApps()
{
    return NoInterface("SteamApps");
}

void* STEAM_CALL Qin_SteamUser()
{
    return NoInterface("SteamUser");
}

void* STEAM_CALL Qin_SteamFriends()
{
    return NoInterface("SteamFriends");
}

void* STEAM_CALL Qin_SteamNetworking()
{
    return NoInterface("SteamNetworking");
}

void* STEAM_CALL Qin_SteamMatchmaking()
{
    return NoInterface("SteamMatchmaking");
}

void* STEAM_CALL Qin_SteamUtils()
{
    return NoInterface("SteamUtils");
}

void* STEAM_CALL Qin_SteamScreenshots()
{
    return NoInterface("SteamScreenshots");
}

void* STEAM_CALL Qin_SteamRemoteStorage()
{
    return NoInterface("SteamRemoteStorage");
}
