// Structured exceptions: RaiseException and the dispatcher that walks the
// calling thread's chain at fs:[0], RtlUnwind, the unhandled-exception
// filter, and processor faults of emulated threads turned into exceptions.
#pragma once

#include "common/winexcept.h"
#include "common/wintypes.h"
#include "host/signals.h"

#include <cstddef>

// Takes processor faults (memory, illegal instructions, arithmetic) of
// every emulated thread as Windows exceptions. Start-up calls it before the
// game thread exists; later calls do nothing.
void SetupArithmeticExceptionSignalHandler();

void WINAPI Qin_RaiseException(DWORD code, DWORD flags, DWORD argumentCount, const ULONG_PTR* arguments);
LPTOP_LEVEL_EXCEPTION_FILTER WINAPI Qin_SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter);
LONG WINAPI Qin_UnhandledExceptionFilter(EXCEPTION_POINTERS* pointers);

// Both capture the caller's registers into a CONTEXT, and the caller goes
// on from that CONTEXT as the handlers left it: RtlUnwind's caller with
// EAX = returnValue, RtlRaiseException's only when a handler continued.
extern "C" void __attribute__((stdcall)) Qin_RtlUnwind(void* targetFrame, void* targetIp, EXCEPTION_RECORD* record,
                                                       DWORD returnValue);
extern "C" void __attribute__((stdcall)) Qin_RtlRaiseException(EXCEPTION_RECORD* record);

// --- Pieces of the fault path, for its tests ---------------------------------------

// Fills the code and parameters of a fault's record. `stackLimit` is the
// lowest address of the thread's stack: faults just below it are stack
// overflows.
void Exceptions_DescribeFault(const host::Fault& fault, DWORD stackLimit, EXCEPTION_RECORD* record);
// The CONTEXT of an interrupted thread: registers from the snapshot, flags
// for every part the fault path fills (the floating-point state follows).
void Exceptions_ContextFromRegisters(const host::RegisterSnapshot& registers, CONTEXT* context);
// Once the floating-point state is in ExtendedRegisters: the x87 save area
// from it, and a floating-point fault's code from the pending exceptions
// of the x87 unit or, failing that, of SSE.
void Exceptions_CompleteFaultContext(EXCEPTION_RECORD* record, CONTEXT* context);
// The dispatch a fault enters on its own thread: returns when a handler (or
// the unhandled-exception filter) continues execution; otherwise the
// process ends.
extern "C" void Seh_DispatchFault(EXCEPTION_RECORD* record, CONTEXT* context);

// The decorated type name of a thrown C++ object (exception 0xE06D7363), read
// only through committed, readable memory. False, with `name` empty, when
// the record does not lead to one.
bool Exceptions_ThrownTypeName(const EXCEPTION_RECORD& record, char* name, std::size_t size);
