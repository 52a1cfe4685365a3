/* A stream of the program's own over memory, as a game hands one to the
   runtime (GDI+ images, the XML DOM): Read, Write, Seek and Stat over a
   copy of the bytes, every call counted. Seek to the end and Stat may
   claim more than it holds. Buffers handed to Read and Write at or above
   2 GB are counted: they are game memory and must lie below. */
#ifndef QINSTREAM_H
#define QINSTREAM_H

#include "qincalls.h"

#include <objidl.h>

typedef struct {
    IStream stream;
    LONG references;
    BYTE *data;
    DWORD size;
    DWORD capacity;
    DWORD position;
    /* What Seek to the end and Stat report instead of the size, when not 0. */
    ULONGLONG claimedSize;
    DWORD reads;
    DWORD writes;
    DWORD seeks;
    DWORD writeSizes[16];
    /* Write fails (E_FAIL) once this many writes went through; 0: never. */
    DWORD failWriteAfter;
    DWORD highBuffers;
} MemoryStream;

static HRESULT STDMETHODCALLTYPE ms_QueryInterface(IStream *self, REFIID riid, void **object)
{
    if (qintest_same_bytes(riid, &IID_IStream, sizeof(GUID)) ||
        qintest_same_bytes(riid, &IID_IUnknown, sizeof(GUID)) ||
        qintest_same_bytes(riid, &IID_ISequentialStream, sizeof(GUID))) {
        *object = self;
        self->lpVtbl->AddRef(self);
        return S_OK;
    }
    *object = NULL;
    return E_NOINTERFACE;
}

static ULONG STDMETHODCALLTYPE ms_AddRef(IStream *self)
{
    return (ULONG)++((MemoryStream *)self)->references;
}

/* The program owns the block: the last Release only counts. */
static ULONG STDMETHODCALLTYPE ms_Release(IStream *self)
{
    return (ULONG)--((MemoryStream *)self)->references;
}

static HRESULT STDMETHODCALLTYPE ms_Read(IStream *self, void *buffer, ULONG size, ULONG *read)
{
    MemoryStream *s = (MemoryStream *)self;
    ++s->reads;
    if ((DWORD)buffer >= 0x80000000u)
        ++s->highBuffers;
    ULONG left = s->size - s->position;
    ULONG count = size < left ? size : left;
    memcpy(buffer, s->data + s->position, count);
    s->position += count;
    if (read)
        *read = count;
    return count == size ? S_OK : S_FALSE;
}

static BOOL ms_reserve(MemoryStream *s, DWORD size)
{
    if (size <= s->capacity)
        return TRUE;
    DWORD capacity = s->capacity ? s->capacity : 4096;
    while (capacity < size)
        capacity *= 2;
    BYTE *data = VirtualAlloc(NULL, capacity, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!data)
        return FALSE;
    memcpy(data, s->data, s->size);
    if (s->data)
        VirtualFree(s->data, 0, MEM_RELEASE);
    s->data = data;
    s->capacity = capacity;
    return TRUE;
}

static HRESULT STDMETHODCALLTYPE ms_Write(IStream *self, const void *buffer, ULONG size, ULONG *written)
{
    MemoryStream *s = (MemoryStream *)self;
    if (s->writes < 16)
        s->writeSizes[s->writes] = size;
    ++s->writes;
    if ((DWORD)buffer >= 0x80000000u)
        ++s->highBuffers;
    if (s->failWriteAfter && s->writes > s->failWriteAfter)
        return E_FAIL;
    if (!ms_reserve(s, s->position + size))
        return E_OUTOFMEMORY;
    memcpy(s->data + s->position, buffer, size);
    s->position += size;
    if (s->position > s->size)
        s->size = s->position;
    if (written)
        *written = size;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE ms_Seek(IStream *self, LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER *position)
{
    MemoryStream *s = (MemoryStream *)self;
    ++s->seeks;
    LONGLONG base = origin == STREAM_SEEK_SET ? 0 : origin == STREAM_SEEK_CUR ? s->position : s->size;
    if (origin == STREAM_SEEK_END && s->claimedSize)
        base = (LONGLONG)s->claimedSize;
    LONGLONG target = base + move.QuadPart;
    if (target < 0)
        return STG_E_INVALIDFUNCTION;
    s->position = target > s->size ? s->size : (DWORD)target;
    if (position)
        position->QuadPart = (ULONGLONG)target;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE ms_SetSize(IStream *self, ULARGE_INTEGER size)
{
    (void)self;
    (void)size;
    return E_NOTIMPL;
}

static HRESULT STDMETHODCALLTYPE ms_CopyTo(IStream *self, IStream *to, ULARGE_INTEGER size, ULARGE_INTEGER *read,
                                          ULARGE_INTEGER *written)
{
    (void)self, (void)to, (void)size, (void)read, (void)written;
    return E_NOTIMPL;
}

static HRESULT STDMETHODCALLTYPE ms_Commit(IStream *self, DWORD flags)
{
    (void)self, (void)flags;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE ms_Revert(IStream *self)
{
    (void)self;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE ms_Region(IStream *self, ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD type)
{
    (void)self, (void)offset, (void)size, (void)type;
    return STG_E_INVALIDFUNCTION;
}

static HRESULT STDMETHODCALLTYPE ms_Stat(IStream *self, STATSTG *stat, DWORD flags)
{
    MemoryStream *s = (MemoryStream *)self;
    (void)flags;
    memset(stat, 0, sizeof *stat);
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = s->claimedSize ? s->claimedSize : s->size;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE ms_Clone(IStream *self, IStream **copy)
{
    (void)self;
    *copy = NULL;
    return E_NOTIMPL;
}

static IStreamVtbl kMemoryStreamTable = {
    ms_QueryInterface, ms_AddRef, ms_Release, ms_Read,   ms_Write,  ms_Seek, ms_SetSize,
    ms_CopyTo,         ms_Commit, ms_Revert,  ms_Region, ms_Region, ms_Stat, ms_Clone,
};

/* A stream holding a copy of `size` bytes at `data` (none when null). */
__attribute__((unused)) static void stream_init(MemoryStream *s, const void *data, DWORD size)
{
    memset(s, 0, sizeof *s);
    s->stream.lpVtbl = &kMemoryStreamTable;
    s->references = 1;
    if (data && size && ms_reserve(s, size)) {
        memcpy(s->data, data, size);
        s->size = size;
    }
}

__attribute__((unused)) static void stream_free(MemoryStream *s)
{
    if (s->data)
        VirtualFree(s->data, 0, MEM_RELEASE);
    s->data = NULL;
    s->size = s->capacity = 0;
}

#endif
