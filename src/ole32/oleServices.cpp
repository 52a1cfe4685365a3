/*
 * Answers the OLE calls declared in oleServices.h. OleRun asks the object for IRunnableObject and
 * calls its Run method through the vtable. CoFileTimeToDosDateTime packs a FILETIME into the
 * MS-DOS date and time words, and CoFileTimeNow reads the system clock. The moniker,
 * running-object-table, stream, marshaler and clipboard-reading calls go through NoObject, which
 * logs, writes null through a given out-pointer and returns E_NOTIMPL. The rest do nothing: those
 * with a result report S_OK, except IsAccelerator, which reports FALSE_.
 */
#include "ole32/oleServices.h"

#include "common/comobject.h"
#include "common/logging.h"
#include "common/wintime.h"
#include "kernel32/threads/time.h"
#include "ole32/classGuids.h"

namespace {

// Slots 0 to 2 belong to IUnknown and slot 3 to GetRunningClass, so Run is the fifth entry of the
// IRunnableObject vtable.
constexpr int kRunnableObjectRun = 4; // IRunnableObject::Run(bind context)

// The null written through a given out-pointer means a caller that inspects or releases it after
// the failure finds null, not what was there before.
HRESULT NoObject(const char* name, void** object)
{
    Qin_Log(QIN_LOG_WARNING, "%s() is not provided", name);
    if (object)
        *object = nullptr;
    return E_NOTIMPL;
}

} // namespace

HRESULT WINAPI Qin_OleRun(void* pUnknown)
{
    if (!pUnknown)
        return E_INVALIDARG_OLE;
    void* runnable = nullptr;
    // A failed query and a null interface both count as "already running"; only a found interface
    // reaches the Release below.
    if (Com_QueryInterface(pUnknown, &IID_IRunnableObject, &runnable) < 0 || !runnable)
        return S_OK; // not a runnable object: it is running already
    Qin_Log(QIN_LOG_DEBUG, "OleRun( pUnknown = 0x%x )", static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(pUnknown)));
    using Run = HRESULT(__attribute__((stdcall)) *)(void* self, void* bindContext);
    // Run gets a null bind context, and its HRESULT is returned unchanged after the reference
    // taken by the query is dropped.
    HRESULT result = Com_Method<Run>(runnable, kRunnableObjectRun)(runnable, nullptr);
    Com_Release(runnable);
    return result;
}

BOOL WINAPI Qin_CoFileTimeToDosDateTime(const FILETIME* fileTime, WORD* dosDate, WORD* dosTime)
{
    if (!fileTime || !dosDate || !dosTime)
        return FALSE_;
    SYSTEMTIME time;
    // Example: 14:30:59 on 5 March 2001 packs as time (59>>1)|(30<<5)|(14<<11) = 0x73DD and date
    // (21<<9)|(3<<5)|5 = 0x2A65; the halving keeps seconds to even values.
    if (!Qin_FileTimeToSystemTime(fileTime, &time))
        return FALSE_;
    // The MS-DOS date counts years 1980 to 2107 in seven bits.
    if (time.wYear < 1980 || time.wYear > 2107)
        return FALSE_;
    *dosTime = static_cast<WORD>((time.wSecond >> 1) | (time.wMinute << 5) | (time.wHour << 11));
    *dosDate = static_cast<WORD>(((time.wYear - 1980) << 9) | (time.wMonth << 5) | time.wDay);
    return TRUE_;
}

HRESULT WINAPI Qin_CoFileTimeNow(FILETIME* fileTime)
{
    if (!fileTime)
        return E_INVALIDARG_OLE;
    // With a place to write, this cannot fail; the value is the current system time.
    Qin_GetSystemTimeAsFileTime(fileTime);
    return S_OK;
}

HRESULT WINAPI Qin_CreateItemMoniker(LPCOLESTR, LPCOLESTR, void** moniker)
{
    return NoObject("CreateItemMoniker", moniker);
}

HRESULT WINAPI Qin_GetRunningObjectTable(DWORD, void** table)
{
    return NoObject("GetRunningObjectTable", table);
}

HRESULT WINAPI Qin_CreateStreamOnHGlobal(HANDLE, BOOL, void** stream)
{
    return NoObject("CreateStreamOnHGlobal", stream);
}

HRESULT WINAPI Qin_CoCreateFreeThreadedMarshaler(void*, void** marshaler)
{
    return NoObject("CoCreateFreeThreadedMarshaler", marshaler);
}

HRESULT WINAPI Qin_OleGetClipboard(void** dataObject)
{
    return NoObject("OleGetClipboard", dataObject);
}

// Security settings are accepted and dropped; nothing here keeps them.
HRESULT WINAPI Qin_CoSetProxyBlanket(void*, DWORD, DWORD, LPOLESTR, DWORD, DWORD, void*, DWORD)
{
    return S_OK;
}

// Nothing is unregistered, matching RegisterDragDrop, which keeps no target.
HRESULT WINAPI Qin_RevokeDragDrop(HWND)
{
    return S_OK;
}

HRESULT WINAPI Qin_RegisterDragDrop(HWND, void*)
{
    return S_OK;
}

HRESULT WINAPI Qin_OleSetClipboard(void*)
{
    return S_OK;
}

HRESULT WINAPI Qin_OleFlushClipboard()
{
    return S_OK;
}

HRESULT WINAPI Qin_CoLockObjectExternal(void*, BOOL, BOOL)
{
    return S_OK;
}

// No message counts as an accelerator, and command is left unwritten.
BOOL WINAPI Qin_IsAccelerator(HANDLE, INT, void*, WORD*)
{
    return FALSE_;
}

HRESULT WINAPI Qin_OleDraw(void*, DWORD, HANDLE, const void*)
{
    return S_OK;
}

HRESULT WINAPI Qin_OleSetMenuDescriptor(HANDLE, HWND, HWND, void*, void*)
{
    return S_OK;
}

HRESULT WINAPI Qin_CoResumeClassObjects()
{
    return S_OK;
}

HRESULT WINAPI Qin_CoSuspendClassObjects()
{
    return S_OK;
}

void WINAPI Qin_CoFreeUnusedLibraries()
{
}

void WINAPI Qin_ReleaseStgMedium(void*)
{
}
