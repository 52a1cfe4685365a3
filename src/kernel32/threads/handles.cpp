/*
 * Closes and duplicates handle-table entries for the Win32 calls. The current thread and process
 * pseudo-handles bypass the table: closing either succeeds without effect, and duplicating the
 * process one yields itself. A failed table lookup returns FALSE through Qin_Fail with
 * ERROR_INVALID_HANDLE.
 */
#include "kernel32/threads/handles.h"

#include "common/fail.h"
#include "common/handles.h"
#include "common/winsync.h"

BOOL WINAPI Qin_CloseHandle(HANDLE handle)
{
    if (handle == kCurrentThreadPseudoHandle || handle == kCurrentProcessPseudoHandle)
        return TRUE_;
    if (!Handle_Close(handle))
        return Qin_Fail(FALSE_, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "CloseHandle(%p), which is no handle", handle);
    return TRUE_;
}

BOOL WINAPI Qin_DuplicateHandle(HANDLE, HANDLE source, HANDLE, HANDLE* target, DWORD, BOOL, DWORD options)
{
    if (source == kCurrentProcessPseudoHandle) {
        if (target)
            *target = source;
        return TRUE_;
    }
    HANDLE duplicate = nullptr;
    if (!Handle_Duplicate(source, &duplicate))
        return Qin_Fail(FALSE_, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "DuplicateHandle() of %p, which is no handle",
                        source);
    // With no target the duplicate is closed again, so only the close-source option has any
    // effect.
    if (target)
        *target = duplicate;
    else
        Handle_Close(duplicate);
    if (options & DUPLICATE_CLOSE_SOURCE)
        Handle_Close(source);
    return TRUE_;
}
