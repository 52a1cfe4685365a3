// What the exception dispatcher, the fault path and their assembly share.
#pragma once

#include "common/winexcept.h"
#include "common/wintypes.h"
#include "host/signals.h"

// Every CONTEXT the runtime builds lies this far above a multiple of 16, so
// that its ExtendedRegisters suit FXSAVE and FXRSTOR.
constexpr DWORD kContextAlignmentOffset = 4;
// EFlags bits a resumed thread takes from its CONTEXT (the arithmetic flags
// and the direction flag; never the trap flag).
constexpr DWORD kResumableFlags = 0xCD5;

extern "C" {
// Calls a handler of the chain, cdecl, with the registers C code keeps
// preserved whatever the handler does.
DWORD Internal_CallExceptionHandler(DWORD handler, EXCEPTION_RECORD* record, DWORD frame, CONTEXT* context,
                        DWORD* dispatcherContext);
// Where a faulting thread goes once the fault signal's handler returns,
// with the record and CONTEXT addresses on its stack.
void Seh_FaultEntry();
// The targets of RtlRaiseException and RtlUnwind, with the CONTEXT their
// callers will resume from.
void ___sros_internal_RtlRaiseException(EXCEPTION_RECORD* record, CONTEXT* context);
void ___sros_internal_Qin_RtlUnwind(void* targetFrame, void* targetIp, EXCEPTION_RECORD* record,
                                    DWORD returnValue, CONTEXT* context);
}

// Makes the CONTEXT's floating-point state fit to be loaded: the x87 save
// area merged into the FXSAVE image (a handler may have changed either),
// MXCSR within what the processor accepts.
void Exceptions_PrepareResume(CONTEXT* context);

// The fault signal's handler: turns a fault of an emulated thread into a
// record and CONTEXT on that thread's stack and sends the thread to
// Seh_FaultEntry. False for faults that are not the game's.
bool Exceptions_OnFault(const host::Fault& fault, host::FaultResume* resume);

// The end of the process for an exception nobody handled: its log line,
// and the exception code as the exit status.
[[noreturn]] void Exceptions_EndProcessUnhandled(const EXCEPTION_RECORD& record);
