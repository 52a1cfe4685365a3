/* What the component-service programs share: a results file that the
   after-run scripts read (in the game data folder's DataChanges), text
   helpers, and a count of what the runtime handed out above 2 GB. No C
   runtime: formatting goes through user32's wsprintfA. */
#ifndef COMSVC_H
#define COMSVC_H

#define COBJMACROS
#include "../com/comtest.h"
#include "qinstream.h"

#include <oleauto.h>

/* --- Streams --------------------------------------------------------------------------------- */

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
