// Process start-up and its one way out.
#pragma once

#include "common/wintypes.h"
#include "kernel32/process/process.h"

#include <string>

// The host application: start-up after process entry, then the main loop.
int QinApplicationMain(int argc, char** argv);

// The host folder of the game's archive; bundle files such as the intro
// movie are found relative to it.
std::string ArchiveFolder();
DWORD WINAPI MainGameThreadRun(void* windowsPath);

// Hands ole32 the builders of the COM classes that DLLs above it make.
void ProvideComClasses();
