// Process start-up and its one way out.
#pragma once

#include "common/wintypes.h"

#include <string>

constexpr int kCommandLineSize = 1024;
constexpr int kExitFailure = 1;

// The game executable's command line: its Windows path, quoted when it has
// a blank. Written before the game thread starts, read-only afterwards.
extern char gCmdLine[kCommandLineSize];
extern WCHAR gCmdLineW[kCommandLineSize];
extern char gWin32ExePath[kCommandLineSize];

// Ends the process with `status`; with `immediate` non-null no exit handlers
// run. Never returns.
[[noreturn]] void Exit_Qin(int status, const void* immediate);

// The host application: start-up after process entry, then the main loop.
int QinApplicationMain(int argc, char** argv);

void PrepareCommandLineStrings();
// The host folder of the game's archive; bundle files such as the intro
// movie are found relative to it.
std::string ArchiveFolder();
DWORD WINAPI MainGameThreadRun(void* windowsPath);
