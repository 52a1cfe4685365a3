// The packed archive (Zafs) the game's files live in.
#pragma once

#include "common/wintypes.h"
#include "kernel32/zafs_format.h"

#include <cstdint>
#include <string>
#include <vector>

// Mounts the archive and its numbered packs; false when it cannot.
bool ZAFS_Setup(const char* archivePath, int staticFolder);
// Opens the archive's default executable and writes its Windows path into
// `path` (at most `size` bytes); 0 when the archive names none.
HANDLE ZAFS_OpenExec(char* path, unsigned size);
void ZAFS_Close(HANDLE handle);
void ZAFS_SetCurrentDirectory(const char* windowsPath);
void ZAFS_Destroy();

struct OVERLAPPED;

// Opens an archived file by Windows path; 0 on failure.
HANDLE ZAFS_Open(const char* path, int overlapped, DWORD desiredAccess);
ULONGLONG ZAFS_GetSize(HANDLE handle);
BOOL ZAFS_Read(HANDLE handle, DWORD count, void* buffer, OVERLAPPED* overlapped, DWORD* bytesRead);

// The mount's step from the main pack's encrypted directory to one the
// layer can use: deciphered with the archive key and validated against the
// header and each pack's data end. On failure `error` says why.
bool ZAFS_Int_DecodeDirectory(const uint8_t* encrypted, const zafs::PackHeader& header,
                              const std::vector<uint64_t>& packDataEnds, std::vector<uint8_t>* directory,
                              std::string* error);
