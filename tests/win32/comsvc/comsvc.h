/* What the component-service programs share: a stream of the program's
   own over memory (as a game hands the XML DOM one), a results file that
   the after-run scripts read (in the game data folder's DataChanges), and
   text helpers. No C runtime: formatting goes through user32's wsprintfA. */
#ifndef COMSVC_H
#define COMSVC_H

#define COBJMACROS
#include "../com/comtest.h"

#include <objidl.h>
#include <oleauto.h>

/* --- A stream over memory, counting its calls -------------------------------------------------- */

typedef struct {
    IStream stream;
    LONG references;
    BYTE *data;
    DWORD size;
    DWORD capacity;
    DWORD position;
    /* What Seek to the end reports instead of the size, when not 0. */
    ULONGLONG claimedSize;
    DWORD reads;
    DWORD writes;
    DWORD seeks;
    DWORD writeSizes[16];
    /* Write fails (E_FAIL) once this many writes went through; 0: never. */
    DWORD failWriteAfter;
} MemoryStream;

static HRESULT STDMETHODCALLTYPE ms_QueryInterface(IStream *self, REFIID riid, void **object)
{
    if (same_guid(riid, &IID_IStream) || same_guid(riid, &IID_IUnknown) ||
        same_guid(riid, &IID_ISequentialStream)) {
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

/* The stream as a VT_UNKNOWN variant, as a game passes it to load and save. */
__attribute__((unused)) static VARIANT stream_variant(MemoryStream *s)
{
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_UNKNOWN;
    V_UNKNOWN(&v) = (IUnknown *)&s->stream;
    return v;
}

/* --- Text -------------------------------------------------------------------------------------- */

__attribute__((unused)) static DWORD text_length(const char *text)
{
    DWORD length = 0;
    while (text[length])
        ++length;
    return length;
}

/* A BSTR's text in the ANSI code page, into `buffer`; "(null)" for null. */
__attribute__((unused)) static const char *narrow(BSTR text, char *buffer, int size)
{
    if (!text)
        return "(null)";
    int written = WideCharToMultiByte(CP_ACP, 0, text, -1, buffer, size, NULL, NULL);
    buffer[written > 0 ? written - 1 : 0] = 0;
    return buffer;
}

__attribute__((unused)) static BSTR wide(const char *text)
{
    int length = MultiByteToWideChar(CP_ACP, 0, text, -1, NULL, 0);
    BSTR result = SysAllocStringLen(NULL, length > 0 ? length - 1 : 0);
    if (result && length > 0)
        MultiByteToWideChar(CP_ACP, 0, text, -1, result, length);
    return result;
}

__attribute__((unused)) static int bstr_is(BSTR text, const char *expected)
{
    char buffer[1024];
    return text != NULL && qintest_same(narrow(text, buffer, sizeof buffer), expected);
}

/* --- Where the runtime's answers lie ---------------------------------------------------------- */

/* Objects and strings the runtime hands out must lie below 2 GB: game
   code may treat their addresses as signed. Each program notes what it
   got and checks the count at the end. */
static DWORD gHighPointers;

__attribute__((unused)) static void note_pointer(const void *pointer)
{
    if (pointer && (DWORD)pointer >= 0x80000000u)
        ++gHighPointers;
}

/* --- The results file -------------------------------------------------------------------------- */

static HANDLE gResults = INVALID_HANDLE_VALUE;
static char gResultsBuffer[4096];
static DWORD gResultsUsed;

__attribute__((unused)) static void results_flush(void)
{
    DWORD written;
    if (gResults != INVALID_HANDLE_VALUE && gResultsUsed)
        WriteFile(gResults, gResultsBuffer, gResultsUsed, &written, NULL);
    gResultsUsed = 0;
}

/* Opens NAME in the game data folder's DataChanges, for the after-run
   script. */
__attribute__((unused)) static BOOL results_open(const char *name)
{
    gResults = CreateFileA(name, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    return gResults != INVALID_HANDLE_VALUE;
}

__attribute__((unused)) static void results_write(const char *text)
{
    while (*text) {
        if (gResultsUsed == sizeof gResultsBuffer)
            results_flush();
        gResultsBuffer[gResultsUsed++] = *text++;
    }
}

__attribute__((unused)) static void results_close(void)
{
    results_flush();
    if (gResults != INVALID_HANDLE_VALUE)
        CloseHandle(gResults);
    gResults = INVALID_HANDLE_VALUE;
}

#endif
