// TEMPORARY STAND-INS. The loader needs a few services of areas that are
// being built at the same time (the archive, the file layer, code pages,
// heaps, virtual memory, thread TLS and the clipboard). Each function here
// is the least behaviour the loader and its tests need, declared in the
// header its area owns. When an area lands, delete its part of this file;
// when all have, delete the file.
#include "common/logging.h"
#include "host/memory.h"
#include "kernel32/filesystem.h"
#include "kernel32/heapImplementation.h"
#include "kernel32/memoryVirtual.h"
#include "kernel32/strings.h"
#include "kernel32/threads.h"
#include "kernel32/zafs.h"
#include "main/startup.h"
#include "user32/clipboard.h"

#include <cstring>
#include <string>

// --- archive (ZAFS_Open, ZAFS_GetSize, ZAFS_Read): no archive is mounted yet.
HANDLE ZAFS_Open(const char*, int, DWORD)
{
    return nullptr;
}

ULONGLONG ZAFS_GetSize(HANDLE)
{
    return 0;
}

BOOL ZAFS_Read(HANDLE, DWORD, void*, OVERLAPPED*, DWORD* bytesRead)
{
    if (bytesRead)
        *bytesRead = 0;
    return FALSE_;
}

// --- file layer: relative names resolve against the executable's folder,
// which start-up makes the current directory.
DWORD WINAPI Qin_GetFullPathNameA(LPCSTR name, DWORD size, LPSTR buffer, LPSTR* filePart)
{
    if (!name || !*name)
        return 0;
    std::string full;
    if (name[0] && name[1] == ':') {
        full = name;
    } else {
        std::string current = gWin32ExePath;
        size_t lastBackslash = current.find_last_of('\\');
        current = lastBackslash == std::string::npos ? std::string("C:") : current.substr(0, lastBackslash);
        full = current + "\\" + (std::strncmp(name, ".\\", 2) == 0 ? name + 2 : name);
    }
    if (full.size() + 1 > size)
        return full.size() + 1;
    for (char& c : full)
        c = c == '/' ? '\\' : c;
    std::memcpy(buffer, full.c_str(), full.size() + 1);
    if (filePart) {
        *filePart = nullptr;
        size_t lastBackslash = full.find_last_of('\\');
        if (lastBackslash != std::string::npos && lastBackslash >= 2 && lastBackslash + 1 < full.size())
            *filePart = buffer + lastBackslash + 1;
    }
    return full.size();
}

// Standard streams arrive with the file objects.
HANDLE WINAPI Qin_GetStdHandle(DWORD)
{
    return nullptr;
}

// --- window layer: the clipboard mirror arrives with user32.
void InitializeClipboard()
{
}
