// The PE image loader.
#pragma once

struct DLLInfo;

DLLInfo* LoadWindowsPEFile(const char* folder, const char* file, bool executable);
// TLS set-up, TLS callbacks and the entry points of the start-up modules.
bool FinishExecutableInitialization();
// The entry point of a loaded executable image.
void* DLLInfo_EntryPoint(const DLLInfo* image);
// At the orderly end of the process: TLS callbacks and entry points of the
// loaded modules with DLL_PROCESS_DETACH.
void Loader_ProcessDetach();
