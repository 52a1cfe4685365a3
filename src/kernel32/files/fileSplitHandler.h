// Hooks through which a file could be served from several host pieces.
// Nothing registers a split file, so every hook gives its constant answer
// and no file or listing operation takes a split-file branch.
#pragma once

#include "common/wintypes.h"

#include <cstdint>

constexpr DWORD kSplitHandleBase = 0xF0AAAAAA;
constexpr size_t kSplitStatSize = 108;

extern "C" {
int SplitFile_Is(const char* path);
int SplitFile_IsHandleToSplitFile(HANDLE handle);
HANDLE SplitFile_Open(const char* path);
int SplitFile_AddSplitFile(const char* path);
int SplitFile_Read(HANDLE handle, void* buffer, DWORD count, DWORD* read);
int SplitFile_SetPointer(HANDLE handle, int64_t position);
int64_t SplitFile_GetPointer(HANDLE handle);
int SplitFile_SplitFilesInFolder(const char* folder);
void SplitFile_GetFileInFolder(const char* folder, int index, char* name, size_t size);
void SplitFile_GetStat(const char* path, void* stat);
void SplitFile_GetStatFromHandle(HANDLE handle, void* stat);
void SplitFile_Close(HANDLE handle);
}
