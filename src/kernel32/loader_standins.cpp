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

// --- heaps: the process heap arrives with the heap allocator.
_Qin_Heap* Heap_Create(DWORD, SIZE_T, SIZE_T)
{
    return nullptr;
}

// --- virtual memory: image regions straight from the host.
DWORD PrepareImageRegion(DWORD address, SIZE_T size)
{
    const DWORD pageSize = host::Memory::PageSize();
    SIZE_T rounded = (size + pageSize - 1) & ~(pageSize - 1);
    const int all = host::Memory::Read | host::Memory::Write | host::Memory::Execute;
    if (address) {
        // Clear of the runtime's ELF header page and below the top of the
        // low 2 GB.
        if (address < 0x20000 || rounded > 0x7FFF0000u - address)
            return 0;
        return host::Memory::MapFixed(address, rounded, all) ? address : 0;
    }
    void* block = VirtualMemory_AllocateInternal(rounded);
    if (!block)
        return 0;
    DWORD start = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(block));
    host::Memory::Protect(start, rounded, all);
    return start;
}

BOOL WINAPI Qin_VirtualProtect(LPVOID address, SIZE_T size, DWORD protection, DWORD* oldProtection)
{
    int access = host::Memory::None;
    if (protection & (PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE |
                      PAGE_EXECUTE_WRITECOPY))
        access |= host::Memory::Read;
    if (protection & (PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY))
        access |= host::Memory::Write;
    if (protection & (PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY))
        access |= host::Memory::Execute;
    const DWORD pageSize = host::Memory::PageSize();
    DWORD start = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(address)) & ~(pageSize - 1);
    DWORD end = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(address)) + size;
    if (oldProtection)
        *oldProtection = PAGE_EXECUTE_READWRITE;
    return host::Memory::Protect(start, ((end - start) + pageSize - 1) & ~(pageSize - 1), access);
}

// --- threads: the game thread's static TLS arrives with the thread records.
bool InitializeImplicitTLSForThread()
{
    return true;
}

// --- window layer: the clipboard mirror arrives with user32.
void InitializeClipboard()
{
}
