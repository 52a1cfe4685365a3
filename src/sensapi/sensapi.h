// sensapi.dll: network reachability.
#pragma once

#include "common/wintypes.h"

BOOL WINAPI Qin_IsNetworkAlive(DWORD* flags);
