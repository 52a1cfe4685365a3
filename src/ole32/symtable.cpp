// ole32.dll's exports, by name only.
#include "kernel32/loader/libtable.h"
#include "ole32/classTable.h"
#include "ole32/guidText.h"
#include "ole32/initialisation.h"
#include "ole32/oleServices.h"
#include "ole32/propVariant.h"
#include "ole32/taskMemory.h"

// ole32's exports, grouped by area and ending with QIN_END_OF_EXPORTS. Each entry's name matches a
// Qin_-prefixed function in one of the headers included above: the OLE group in oleServices.h,
// property values in propVariant.h, task memory in taskMemory.h.
const Qin_ExportedSyms ole32_syms[] = {
    // Objects by class
    QIN_EXPORT(CoCreateInstance),
    QIN_EXPORT(CoCreateInstanceEx),
    QIN_EXPORT(CoGetClassObject),
    QIN_EXPORT(CLSIDFromProgID),

    // Initialisation
    QIN_EXPORT(CoInitialize),
    QIN_EXPORT(CoInitializeEx),
    QIN_EXPORT(CoUninitialize),
    QIN_EXPORT(OleInitialize),
    QIN_EXPORT(OleUninitialize),
    QIN_EXPORT(CoInitializeSecurity),
    QIN_EXPORT(CoAddRefServerProcess),
    QIN_EXPORT(CoReleaseServerProcess),

    // Task memory
    QIN_EXPORT(CoTaskMemAlloc),
    QIN_EXPORT(CoTaskMemRealloc),
    QIN_EXPORT(CoTaskMemFree),
    QIN_EXPORT(CoGetMalloc),

    // GUIDs
    QIN_EXPORT(StringFromGUID2),
    QIN_EXPORT(StringFromCLSID),
    QIN_EXPORT(CLSIDFromString),
    QIN_EXPORT(CoCreateGuid),
    QIN_EXPORT(IsEqualGUID),

    // Property values
    QIN_EXPORT(PropVariantCopy),
    QIN_EXPORT(PropVariantClear),
    QIN_EXPORT(FreePropVariantArray),

    // OLE
    QIN_EXPORT(OleRun),
    QIN_EXPORT(CoFileTimeToDosDateTime),
    QIN_EXPORT(CoFileTimeNow),
    QIN_EXPORT(CreateItemMoniker),
    QIN_EXPORT(GetRunningObjectTable),
    QIN_EXPORT(CreateStreamOnHGlobal),
    QIN_EXPORT(CoSetProxyBlanket),
    QIN_EXPORT(CoCreateFreeThreadedMarshaler),
    QIN_EXPORT(RevokeDragDrop),
    QIN_EXPORT(RegisterDragDrop),
    QIN_EXPORT(OleSetClipboard),
    QIN_EXPORT(OleGetClipboard),
    QIN_EXPORT(OleFlushClipboard),
    QIN_EXPORT(CoLockObjectExternal),
    QIN_EXPORT(IsAccelerator),
    QIN_EXPORT(OleDraw),
    QIN_EXPORT(OleSetMenuDescriptor),
    QIN_EXPORT(CoResumeClassObjects),
    QIN_EXPORT(CoSuspendClassObjects),
    QIN_EXPORT(CoFreeUnusedLibraries),
    QIN_EXPORT(ReleaseStgMedium),

    QIN_END_OF_EXPORTS,
};
