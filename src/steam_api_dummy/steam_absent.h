// steam_api.dll answered as if no Steam client were running: SteamAPI_Init
// fails, so a game that can do without Steam takes that path, and every
// interface accessor gives null. Every call is logged. The Steam library
// uses the C calling convention.
#pragma once

#include "common/wintypes.h"

#define STEAM_CALL __attribute__((cdecl, force_align_arg_pointer))

bool STEAM_CALL Qin_SteamAPI_Init();
void STEAM_CALL Qin_SteamAPI_Shutdown();
void STEAM_CALL Qin_SteamAPI_RegisterCallResult(void* callback, ULONGLONG apiCall);
void STEAM_CALL Qin_SteamAPI_UnregisterCallResult(void* callback, ULONGLONG apiCall);
void STEAM_CALL Qin_SteamAPI_RegisterCallback(void* callback, int id);
void STEAM_CALL Qin_SteamAPI_UnregisterCallback(void* callback);
void STEAM_CALL Qin_SteamAPI_RunCallbacks();
void* STEAM_CALL Qin_SteamApps();
void* STEAM_CALL Qin_SteamUser();
void* STEAM_CALL Qin_SteamFriends();
void* STEAM_CALL Qin_SteamNetworking();
void* STEAM_CALL Qin_SteamMatchmaking();
void* STEAM_CALL Qin_SteamUtils();
void* STEAM_CALL Qin_SteamScreenshots();
void* STEAM_CALL Qin_SteamRemoteStorage();
