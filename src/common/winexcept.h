// Structured exceptions as 32-bit Windows code sees them: the exception
// record, the registration records of the chain at fs:[0], the pointers a
// filter receives, and the codes and flags. CONTEXT (with its x87 save area
// and the FXSAVE image of ExtendedRegisters) comes from winsync.h.
#pragma once

#include "common/winsync.h"
#include "common/wintypes.h"

#include <cstddef>

constexpr DWORD EXCEPTION_MAXIMUM_PARAMETERS = 15;

// ExceptionFlags.
constexpr DWORD EXCEPTION_NONCONTINUABLE = 0x01;
constexpr DWORD EXCEPTION_UNWINDING = 0x02;
constexpr DWORD EXCEPTION_EXIT_UNWIND = 0x04;
constexpr DWORD EXCEPTION_STACK_INVALID = 0x08;
constexpr DWORD EXCEPTION_NESTED_CALL = 0x10;
constexpr DWORD EXCEPTION_UNWIND = EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND;

// Exception codes of the processor and of the system.
constexpr DWORD EXCEPTION_DATATYPE_MISALIGNMENT = 0x80000002;
constexpr DWORD EXCEPTION_ACCESS_VIOLATION = 0xC0000005;
constexpr DWORD EXCEPTION_IN_PAGE_ERROR = 0xC0000006;
constexpr DWORD EXCEPTION_ILLEGAL_INSTRUCTION = 0xC000001D;
constexpr DWORD EXCEPTION_NONCONTINUABLE_EXCEPTION = 0xC0000025;
constexpr DWORD EXCEPTION_INVALID_DISPOSITION = 0xC0000026;
constexpr DWORD EXCEPTION_ARRAY_BOUNDS_EXCEEDED = 0xC000008C;
constexpr DWORD EXCEPTION_FLT_DENORMAL_OPERAND = 0xC000008D;
constexpr DWORD EXCEPTION_FLT_DIVIDE_BY_ZERO = 0xC000008E;
constexpr DWORD EXCEPTION_FLT_INEXACT_RESULT = 0xC000008F;
constexpr DWORD EXCEPTION_FLT_INVALID_OPERATION = 0xC0000090;
constexpr DWORD EXCEPTION_FLT_OVERFLOW = 0xC0000091;
constexpr DWORD EXCEPTION_FLT_STACK_CHECK = 0xC0000092;
constexpr DWORD EXCEPTION_FLT_UNDERFLOW = 0xC0000093;
constexpr DWORD EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094;
constexpr DWORD EXCEPTION_INT_OVERFLOW = 0xC0000095;
constexpr DWORD EXCEPTION_PRIV_INSTRUCTION = 0xC0000096;
constexpr DWORD EXCEPTION_STACK_OVERFLOW = 0xC00000FD;
// Raised by RtlUnwind and for misbehaving handlers and chains, and by SSE
// instructions; the end-of-file status an in-page error names as its cause.
constexpr DWORD STATUS_UNWIND = 0xC0000027;
constexpr DWORD STATUS_BAD_STACK = 0xC0000028;
constexpr DWORD STATUS_INVALID_UNWIND_TARGET = 0xC0000029;
constexpr DWORD STATUS_FLOAT_MULTIPLE_FAULTS = 0xC00002B4;
constexpr DWORD STATUS_END_OF_FILE = 0xC0000011;
// Thrown by code of Microsoft's C++ compiler, and its thread-naming signal
// to a debugger.
constexpr DWORD EXCEPTION_MSVC_CPP = 0xE06D7363;
constexpr DWORD EXCEPTION_MSVC_SET_THREAD_NAME = 0x406D1388;

// ExceptionInformation[0] of an access violation.
constexpr ULONG_PTR EXCEPTION_READ_FAULT = 0;
constexpr ULONG_PTR EXCEPTION_WRITE_FAULT = 1;
constexpr ULONG_PTR EXCEPTION_EXECUTE_FAULT = 8;

struct EXCEPTION_RECORD {
    DWORD ExceptionCode;
    DWORD ExceptionFlags;
    EXCEPTION_RECORD* ExceptionRecord;
    LPVOID ExceptionAddress;
    DWORD NumberParameters;
    ULONG_PTR ExceptionInformation[EXCEPTION_MAXIMUM_PARAMETERS];
};
static_assert(sizeof(EXCEPTION_RECORD) == 80);
static_assert(offsetof(EXCEPTION_RECORD, ExceptionAddress) == 12);
static_assert(offsetof(EXCEPTION_RECORD, NumberParameters) == 16);
static_assert(offsetof(EXCEPTION_RECORD, ExceptionInformation) == 20);

// What a handler answers.
enum EXCEPTION_DISPOSITION : DWORD {
    ExceptionContinueExecution = 0,
    ExceptionContinueSearch = 1,
    ExceptionNestedException = 2,
    ExceptionCollidedUnwind = 3,
};

// A handler of the chain: cdecl, as compilers emit them.
using PEXCEPTION_ROUTINE = DWORD (*)(EXCEPTION_RECORD* record, void* establisherFrame, CONTEXT* context,
                                     void* dispatcherContext);

// One record of the chain at fs:[0], on the stack of the code it guards.
// Compilers append their own fields after these two.
struct EXCEPTION_REGISTRATION_RECORD {
    EXCEPTION_REGISTRATION_RECORD* Next;
    PEXCEPTION_ROUTINE Handler;
};
static_assert(sizeof(EXCEPTION_REGISTRATION_RECORD) == 8);

struct EXCEPTION_POINTERS {
    EXCEPTION_RECORD* ExceptionRecord;
    CONTEXT* ContextRecord;
};
static_assert(sizeof(EXCEPTION_POINTERS) == 8);

// What an exception filter answers.
constexpr LONG EXCEPTION_EXECUTE_HANDLER = 1;
constexpr LONG EXCEPTION_CONTINUE_SEARCH = 0;
constexpr LONG EXCEPTION_CONTINUE_EXECUTION = -1;
using LPTOP_LEVEL_EXCEPTION_FILTER = LONG(__attribute__((stdcall)) *)(EXCEPTION_POINTERS* pointers);

// CONTEXT's parts; the flags name which parts a CONTEXT holds.
constexpr DWORD CONTEXT_FLOATING_POINT = CONTEXT_i386 | 0x08;
constexpr DWORD CONTEXT_DEBUG_REGISTERS = CONTEXT_i386 | 0x10;
constexpr DWORD CONTEXT_EXTENDED_REGISTERS = CONTEXT_i386 | 0x20;
constexpr DWORD CONTEXT_FULL = CONTEXT_CONTROL | CONTEXT_INTEGER | CONTEXT_SEGMENTS;

inline bool ContextHas(const CONTEXT& context, DWORD part)
{
    return (context.ContextFlags & part) == part;
}

static_assert(offsetof(CONTEXT, FloatSave) == 0x1C);
static_assert(offsetof(FLOATING_SAVE_AREA, ErrorSelector) == 0x10);
static_assert(offsetof(FLOATING_SAVE_AREA, RegisterArea) == 0x1C);
static_assert(offsetof(FLOATING_SAVE_AREA, Cr0NpxState) == 0x6C);
static_assert(offsetof(CONTEXT, SegFs) == 0x90);
static_assert(offsetof(CONTEXT, Edi) == 0x9C);
static_assert(offsetof(CONTEXT, Ebp) == 0xB4);
static_assert(offsetof(CONTEXT, EFlags) == 0xC0);
static_assert(offsetof(CONTEXT, SegSs) == 0xC8);
static_assert(offsetof(CONTEXT, ExtendedRegisters) == 0xCC);

// The FXSAVE image that ExtendedRegisters holds: the x87 environment, MXCSR,
// the eight x87 registers in stack order (16 bytes apart) and the XMM
// registers.
struct FXSAVE_IMAGE {
    WORD ControlWord;
    WORD StatusWord;
    BYTE AbridgedTagWord; // one bit per physical register: 1 in use
    BYTE reserved1;
    WORD Opcode;
    DWORD ErrorOffset;
    WORD ErrorSelector;
    WORD reserved2;
    DWORD DataOffset;
    WORD DataSelector;
    WORD reserved3;
    DWORD MxCsr;
    DWORD MxCsrMask;
    BYTE FloatRegisters[8][16];
    BYTE XmmRegisters[8][16];
    BYTE reserved4[224];
};
static_assert(sizeof(FXSAVE_IMAGE) == 512);
static_assert(offsetof(FXSAVE_IMAGE, MxCsr) == 24);
static_assert(offsetof(FXSAVE_IMAGE, FloatRegisters) == 32);
static_assert(offsetof(FXSAVE_IMAGE, XmmRegisters) == 160);
