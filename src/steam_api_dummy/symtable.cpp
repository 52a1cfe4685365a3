// steam_api.dll's exports.
#include "kernel32/loader/libtable.h"
#include "steam_api_dummy/steam_absent.h"

// Lists all fifteen functions declared in steam_absent.h, each by its name without the Qin_
// prefix, with QIN_END_OF_EXPORTS as the last entry.
const Qin_ExportedSyms steam_api_syms[] = {
    QIN_EXPORT(SteamAPI_Init),
    QIN_EXPORT(SteamAPI_Shutdown),
    QIN_EXPORT(SteamAPI_RegisterCallResult),
    QIN_EXPORT(SteamAPI_UnregisterCallResult),
    QIN_EXPORT(SteamAPI_RegisterCallback),
    QIN_EXPORT(SteamAPI_UnregisterCallback),
    QIN_EXPORT(SteamAPI_RunCallbacks),
    QIN_EXPORT(SteamApps),
    QIN_EXPORT(SteamUser),
    QIN_EXPORT(SteamFriends),
    QIN_EXPORT(SteamNetworking),
    QIN_EXPORT(SteamMatchmaking),
    QIN_EXPORT(SteamUtils),
    QIN_EXPORT(SteamScreenshots),
    QIN_EXPORT(SteamRemoteStorage),
    QIN_END_OF_EXPORTS,
};
