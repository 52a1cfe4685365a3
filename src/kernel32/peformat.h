// The PE image loader.
#pragma once

struct DLLInfo;

DLLInfo* LoadWindowsPEFile(const char* folder, const char* file, bool executable);
// TLS set-up, TLS callbacks and the entry points of the start-up modules.
bool FinishExecutableInitialization();
// The entry point of a loaded executable image.
void* DLLInfo_EntryPoint(const DLLInfo* image);
