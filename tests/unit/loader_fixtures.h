// PE images built by tests/win32/loader, and loading them the way the
// game thread does: the DLL from the game's folder, the executable last.
#pragma once

#include "common/wintypes.h"

#include <string>
#include <vector>

constexpr const char* kGameFolder = "c:\\game";

std::vector<BYTE> ReadFixture(const char* name);
// A fresh module map and start-up state, the executable's path in the game
// folder and the low 2 GB managed.
void ResetLoaderState();
// The process heap as the executable's arrival makes it, for a test that
// loads DLLs alone: the thread storage the game reads comes from it.
void MakeProcessHeap();
// Loads loaderdll.dll (or other bytes under that name) from the game folder.
HMODULE LoadFixtureDll(const std::vector<BYTE>& bytes);
HMODULE LoadFixtureDll();
