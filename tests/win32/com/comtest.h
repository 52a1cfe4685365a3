/* Shared pieces of the COM test programs: the COM interfaces they call,
   declared here from the Windows documentation (their methods in table
   order, stdcall, the object first). */
#ifndef COMTEST_H
#define COMTEST_H

#include "qincalls.h"

/* What an out-pointer holds before a call that must write it. */
#define MARKER ((void *)0xBAADF00D)

/* IUnknown: QueryInterface, AddRef, Release. */
typedef struct QinUnknown QinUnknown;
typedef struct {
    HRESULT(WINAPI *QueryInterface)(QinUnknown *self, const GUID *iid, void **object);
    ULONG(WINAPI *AddRef)(QinUnknown *self);
    ULONG(WINAPI *Release)(QinUnknown *self);
} QinUnknownVtbl;
struct QinUnknown {
    const QinUnknownVtbl *vtbl;
};

/* IMalloc: IUnknown, then Alloc, Realloc, Free, GetSize, DidAlloc,
   HeapMinimize. */
typedef struct QinMalloc QinMalloc;
typedef struct {
    HRESULT(WINAPI *QueryInterface)(QinMalloc *self, const GUID *iid, void **object);
    ULONG(WINAPI *AddRef)(QinMalloc *self);
    ULONG(WINAPI *Release)(QinMalloc *self);
    void *(WINAPI *Alloc)(QinMalloc *self, SIZE_T size);
    void *(WINAPI *Realloc)(QinMalloc *self, void *block, SIZE_T size);
    void(WINAPI *Free)(QinMalloc *self, void *block);
    SIZE_T(WINAPI *GetSize)(QinMalloc *self, void *block);
    int(WINAPI *DidAlloc)(QinMalloc *self, void *block);
    void(WINAPI *HeapMinimize)(QinMalloc *self);
} QinMallocVtbl;
struct QinMalloc {
    const QinMallocVtbl *vtbl;
};

__attribute__((unused)) static int same_bytes(const void *a, const void *b, DWORD size)
{
    const unsigned char *x = a, *y = b;
    for (DWORD i = 0; i < size; ++i)
        if (x[i] != y[i])
            return 0;
    return 1;
}

__attribute__((unused)) static int same_guid(const GUID *a, const GUID *b)
{
    return same_bytes(a, b, sizeof(GUID));
}

/* The address of `name` in `dll`, which the program has loaded. */
__attribute__((unused)) static void *export_of(const char *dll, const char *name)
{
    HMODULE module = GetModuleHandleA(dll);
    if (!module)
        module = LoadLibraryA(dll);
    return module ? (void *)GetProcAddress(module, name) : NULL;
}

/* The whole of a file packed beside the program, zero-terminated, or null. */
__attribute__((unused)) static char *read_beside(const char *name, DWORD *size)
{
    HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return NULL;
    DWORD length = GetFileSize(file, NULL);
    char *text = VirtualAlloc(NULL, length + 1, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    DWORD read = 0;
    if (text && ReadFile(file, text, length, &read, NULL) && read == length)
        text[length] = 0;
    else
        text = NULL;
    CloseHandle(file);
    if (size)
        *size = length;
    return text;
}

/* "call NAME" as one line of output (one log line), so that a check of the
   log afterwards finds what the next call wrote. */
__attribute__((unused)) static void mark_call(const char *name)
{
    char line[128] = "call ";
    int length = 5;
    while (*name && length < 126)
        line[length++] = *name++;
    line[length++] = '\n';
    line[length] = 0;
    qintest_write(line);
}

/* Whether a pointer the runtime handed out lies where 32-bit Windows code
   expects its memory: below 2 GB. */
#define CHECK_LOW(pointer, name) CHECK((pointer) != NULL && (DWORD)(pointer) < 0x80000000u, name)

#endif
