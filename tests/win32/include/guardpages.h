/* Buffers placed against inaccessible pages, so that a read or write past
   either end faults, and the check that those pages stayed so. */
#ifndef GUARDPAGES_H
#define GUARDPAGES_H

#include <windows.h>

#define PAGE 4096

/* `size` bytes that end where an inaccessible page begins (or, with
   `at_start`, begin where one ends). */
__attribute__((unused)) static BYTE *guarded(DWORD size, int at_start)
{
    DWORD pages = (size + PAGE - 1) / PAGE;
    BYTE *block = VirtualAlloc(NULL, (pages + 2) * PAGE, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    DWORD old;
    VirtualProtect(block, PAGE, PAGE_NOACCESS, &old);
    VirtualProtect(block + (pages + 1) * PAGE, PAGE, PAGE_NOACCESS, &old);
    return at_start ? block + PAGE : block + (pages + 1) * PAGE - size;
}

/* Whether the inaccessible pages on either side of a guarded buffer are
   still inaccessible. */
__attribute__((unused)) static int guards_intact(const BYTE *buffer)
{
    MEMORY_BASIC_INFORMATION before, inside, after;
    VirtualQuery(buffer, &inside, sizeof inside);
    VirtualQuery(inside.AllocationBase, &before, sizeof before);
    VirtualQuery((const BYTE *)inside.BaseAddress + inside.RegionSize, &after, sizeof after);
    return before.Protect == PAGE_NOACCESS && before.RegionSize == PAGE && after.Protect == PAGE_NOACCESS &&
           after.AllocationBase == inside.AllocationBase;
}

__attribute__((unused)) static void release(BYTE *buffer)
{
    MEMORY_BASIC_INFORMATION info;
    VirtualQuery(buffer, &info, sizeof info);
    VirtualFree(info.AllocationBase, 0, MEM_RELEASE);
}

#endif
