// Processor faults of emulated threads become Windows exceptions: the fault
// signal's handler writes a record and a CONTEXT below the faulting stack
// pointer and sends the thread to the dispatcher, which then runs on the
// thread's own stack like any other code.
#include "common/winexcept.h"
#include "common/winteb.h"
#include "kernel32/process/exceptions_handling.h"
#include "kernel32/process/exceptionsInternal.h"
#include "kernel32/threads/threadRecord.h"
#include "kernel32/threads/threads.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace {

// The host main thread runs the host's event loop, never game code.
constexpr DWORD kHostMainThreadId = 1;
// Faults this far below a stack's lowest address are its overflow.
constexpr DWORD kStackOverflowReach = 0x10000;
// What the dispatcher and the game's handlers need below a fault.
constexpr DWORD kDispatchRoom = 16 * 1024;
// Left untouched below the faulting stack pointer.
constexpr DWORD kFaultStackGap = 128;

// x87 status and control word bits.
constexpr WORD kX87ExceptionMask = 0x3F;
constexpr WORD kX87Invalid = 0x01;
constexpr WORD kX87Denormal = 0x02;
constexpr WORD kX87ZeroDivide = 0x04;
constexpr WORD kX87Overflow = 0x08;
constexpr WORD kX87Underflow = 0x10;
constexpr WORD kX87StackFault = 0x40;
constexpr WORD kX87ErrorSummary = 0x80;
constexpr DWORD kMxcsrFlags = 0x3F;
constexpr DWORD kMxcsrMaskShift = 7;
// MXCSR bits every SSE2 processor accepts, when the image names none.
constexpr DWORD kDefaultMxcsrMask = 0xFFBF;
constexpr DWORD kX87EmptyTag = 3;
constexpr DWORD kUpperWordSet = 0xFFFF0000;

// The two words Seh_FaultEntry finds on its stack.
struct FaultFrame {
    EXCEPTION_RECORD* record;
    CONTEXT* context;
};

DWORD Address(const void* pointer)
{
    return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(pointer));
}

template <typename T>
T* At(DWORD address)
{
    return reinterpret_cast<T*>(static_cast<std::uintptr_t>(address));
}

FXSAVE_IMAGE* ImageOf(CONTEXT* context)
{
    return reinterpret_cast<FXSAVE_IMAGE*>(context->ExtendedRegisters);
}

ULONG_PTR AccessCode(host::Fault::Access access)
{
    switch (access) {
    case host::Fault::Access::Write: return EXCEPTION_WRITE_FAULT;
    case host::Fault::Access::Execute: return EXCEPTION_EXECUTE_FAULT;
    default: return EXCEPTION_READ_FAULT;
    }
}

void SetParameters(EXCEPTION_RECORD* record, std::initializer_list<ULONG_PTR> parameters)
{
    record->NumberParameters = 0;
    for (ULONG_PTR parameter : parameters)
        record->ExceptionInformation[record->NumberParameters++] = parameter;
}

bool IsFloatingPointCode(DWORD code)
{
    return code >= EXCEPTION_FLT_DENORMAL_OPERAND && code <= EXCEPTION_FLT_UNDERFLOW;
}

// The x87 tag of one register's contents: 0 valid, 1 zero, 2 special
// (infinity, NaN, denormal, unnormal).
DWORD X87TagOf(const BYTE* value)
{
    std::uint64_t significand;
    std::memcpy(&significand, value, sizeof significand);
    DWORD exponent = (value[8] | (value[9] << 8)) & 0x7FFF;
    if (exponent == 0x7FFF)
        return 2;
    if (exponent == 0)
        return significand == 0 ? 1 : 2;
    return (significand >> 63) ? 0 : 2;
}

void FloatSaveFromImage(const FXSAVE_IMAGE& image, FLOATING_SAVE_AREA* save)
{
    save->ControlWord = kUpperWordSet | image.ControlWord;
    save->StatusWord = kUpperWordSet | image.StatusWord;
    // The image keeps one bit per physical register; the save area two, by
    // the value in it. Physical register p is ST((p - TOP) mod 8).
    DWORD top = (image.StatusWord >> 11) & 7;
    DWORD tags = 0;
    for (DWORD physical = 0; physical < 8; ++physical) {
        DWORD tag = kX87EmptyTag;
        if (image.AbridgedTagWord & (1u << physical))
            tag = X87TagOf(image.FloatRegisters[(physical - top) & 7]);
        tags |= tag << (2 * physical);
    }
    save->TagWord = kUpperWordSet | tags;
    save->ErrorOffset = image.ErrorOffset;
    save->ErrorSelector = image.ErrorSelector | (static_cast<DWORD>(image.Opcode & 0x7FF) << 16);
    save->DataOffset = image.DataOffset;
    save->DataSelector = image.DataSelector;
    for (int i = 0; i < 8; ++i)
        std::memcpy(save->RegisterArea + 10 * i, image.FloatRegisters[i], 10);
    save->Cr0NpxState = image.StatusWord;
}

void ImageFromFloatSave(const FLOATING_SAVE_AREA& save, FXSAVE_IMAGE* image)
{
    image->ControlWord = static_cast<WORD>(save.ControlWord);
    image->StatusWord = static_cast<WORD>(save.StatusWord);
    BYTE abridged = 0;
    for (DWORD physical = 0; physical < 8; ++physical) {
        if (((save.TagWord >> (2 * physical)) & 3) != kX87EmptyTag)
            abridged = static_cast<BYTE>(abridged | (1u << physical));
    }
    image->AbridgedTagWord = abridged;
    image->ErrorOffset = save.ErrorOffset;
    image->ErrorSelector = static_cast<WORD>(save.ErrorSelector);
    image->Opcode = static_cast<WORD>((save.ErrorSelector >> 16) & 0x7FF);
    image->DataOffset = save.DataOffset;
    image->DataSelector = static_cast<WORD>(save.DataSelector);
    for (int i = 0; i < 8; ++i)
        std::memcpy(image->FloatRegisters[i], save.RegisterArea + 10 * i, 10);
}

// The code of the x87 exceptions waiting to be taken, 0 when none is.
DWORD X87FaultCode(WORD status, WORD control)
{
    WORD pending = status & ~control & kX87ExceptionMask;
    if (!pending || !(status & kX87ErrorSummary))
        return 0;
    if (pending & kX87Invalid)
        return (status & kX87StackFault) ? EXCEPTION_FLT_STACK_CHECK : EXCEPTION_FLT_INVALID_OPERATION;
    if (pending & kX87Denormal)
        return EXCEPTION_FLT_DENORMAL_OPERAND;
    if (pending & kX87ZeroDivide)
        return EXCEPTION_FLT_DIVIDE_BY_ZERO;
    if (pending & kX87Overflow)
        return EXCEPTION_FLT_OVERFLOW;
    if (pending & kX87Underflow)
        return EXCEPTION_FLT_UNDERFLOW;
    return EXCEPTION_FLT_INEXACT_RESULT;
}

bool SseFaultPending(DWORD mxcsr)
{
    return (mxcsr & kMxcsrFlags & ~(mxcsr >> kMxcsrMaskShift)) != 0;
}

} // namespace

void Exceptions_DescribeFault(const host::Fault& fault, DWORD stackLimit, EXCEPTION_RECORD* record)
{
    std::memset(record, 0, sizeof *record);
    record->ExceptionAddress = At<void>(fault.registers.eip);
    using Kind = host::Fault::Kind;
    switch (fault.kind) {
    case Kind::Unmapped:
    case Kind::Protection:
        record->ExceptionCode = fault.address < stackLimit && stackLimit - fault.address <= kStackOverflowReach
                                    ? EXCEPTION_STACK_OVERFLOW
                                    : EXCEPTION_ACCESS_VIOLATION;
        SetParameters(record, {AccessCode(fault.access), fault.address});
        break;
    case Kind::General:
        // No address: a privileged or malformed instruction, a bad selector.
        record->ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
        SetParameters(record, {EXCEPTION_READ_FAULT, 0xFFFFFFFF});
        break;
    case Kind::Misaligned: record->ExceptionCode = EXCEPTION_DATATYPE_MISALIGNMENT; break;
    case Kind::BusError:
        // Mapped memory the host cannot supply: a file view past the file's end.
        record->ExceptionCode = EXCEPTION_IN_PAGE_ERROR;
        SetParameters(record, {AccessCode(fault.access), fault.address, STATUS_END_OF_FILE});
        break;
    case Kind::PrivilegedInstruction: record->ExceptionCode = EXCEPTION_PRIV_INSTRUCTION; break;
    case Kind::IntegerDivide: record->ExceptionCode = EXCEPTION_INT_DIVIDE_BY_ZERO; break;
    case Kind::IntegerOverflow: record->ExceptionCode = EXCEPTION_INT_OVERFLOW; break;
    case Kind::FloatDivide: record->ExceptionCode = EXCEPTION_FLT_DIVIDE_BY_ZERO; break;
    case Kind::FloatOverflow: record->ExceptionCode = EXCEPTION_FLT_OVERFLOW; break;
    case Kind::FloatUnderflow: record->ExceptionCode = EXCEPTION_FLT_UNDERFLOW; break;
    case Kind::FloatInexact: record->ExceptionCode = EXCEPTION_FLT_INEXACT_RESULT; break;
    case Kind::FloatInvalid: record->ExceptionCode = EXCEPTION_FLT_INVALID_OPERATION; break;
    case Kind::IllegalInstruction:
    case Kind::Other: record->ExceptionCode = EXCEPTION_ILLEGAL_INSTRUCTION; break;
    }
}

void Exceptions_ContextFromRegisters(const host::RegisterSnapshot& registers, CONTEXT* context)
{
    std::memset(context, 0, sizeof *context);
    context->ContextFlags = CONTEXT_FULL | CONTEXT_FLOATING_POINT | CONTEXT_EXTENDED_REGISTERS;
    context->Eax = registers.eax;
    context->Ebx = registers.ebx;
    context->Ecx = registers.ecx;
    context->Edx = registers.edx;
    context->Esi = registers.esi;
    context->Edi = registers.edi;
    context->Ebp = registers.ebp;
    context->Esp = registers.esp;
    context->Eip = registers.eip;
    context->EFlags = registers.eflags;
    context->SegCs = registers.cs;
    context->SegDs = registers.ds;
    context->SegEs = registers.es;
    context->SegFs = registers.fs;
    context->SegGs = registers.gs;
    context->SegSs = registers.ss;
}

void Exceptions_CompleteFaultContext(EXCEPTION_RECORD* record, CONTEXT* context)
{
    const FXSAVE_IMAGE& image = *ImageOf(context);
    FloatSaveFromImage(image, &context->FloatSave);
    if (!IsFloatingPointCode(record->ExceptionCode))
        return;
    // The host's name for the fault says little; the units' own state tells
    // which unit faulted and why.
    if (DWORD x87 = X87FaultCode(image.StatusWord, image.ControlWord))
        record->ExceptionCode = x87;
    else if (SseFaultPending(image.MxCsr))
        record->ExceptionCode = STATUS_FLOAT_MULTIPLE_FAULTS;
}

void Exceptions_PrepareResume(CONTEXT* context)
{
    if (!ContextHas(*context, CONTEXT_EXTENDED_REGISTERS))
        return;
    if (Address(context->ExtendedRegisters) % 16 != 0) {
        // Not loadable as it lies; the x87 save area stands in.
        context->ContextFlags &= ~(CONTEXT_EXTENDED_REGISTERS & ~CONTEXT_i386);
        return;
    }
    FXSAVE_IMAGE* image = ImageOf(context);
    if (ContextHas(*context, CONTEXT_FLOATING_POINT))
        ImageFromFloatSave(context->FloatSave, image);
    image->MxCsr &= image->MxCsrMask ? image->MxCsrMask : kDefaultMxcsrMask;
}

namespace {

// Below the faulting stack pointer, from high to low: the record, the
// CONTEXT, and the two words Seh_FaultEntry takes; the thread is sent there
// as the signal's handler returns.
void PrepareTheStackForRaiseException(const host::Fault& fault, const EXCEPTION_RECORD& described,
                                      host::FaultResume* resume)
{
    DWORD recordAt = (fault.registers.esp - kFaultStackGap - sizeof(EXCEPTION_RECORD)) & ~15u;
    DWORD contextAt = ((recordAt - sizeof(CONTEXT)) & ~15u) - 16 + kContextAlignmentOffset;
    auto* record = At<EXCEPTION_RECORD>(recordAt);
    auto* context = At<CONTEXT>(contextAt);
    auto* frame = At<FaultFrame>(contextAt - sizeof(FaultFrame));
    std::memcpy(record, &described, sizeof described);
    Exceptions_ContextFromRegisters(fault.registers, context);
    frame->record = record;
    frame->context = context;
    resume->esp = Address(frame);
    resume->eip = Address(reinterpret_cast<void*>(&Seh_FaultEntry));
}

} // namespace

bool Exceptions_OnFault(const host::Fault& fault, host::FaultResume* resume)
{
    Qin_ThreadInfo* thread = Threads_CurrentRecord();
    Qin_TEB* teb = Threads_CurrentTeb();
    if (!thread || !teb || thread->ThreadId == kHostMainThreadId)
        return false;
    DWORD esp = fault.registers.esp;
    // A fault inside one of the thread's own signal handlers.
    if (esp - (Address(teb) + kSignalStackOffset) < kSignalStackSize)
        return false;

    EXCEPTION_RECORD described;
    Exceptions_DescribeFault(fault, teb->StackLimit, &described);
    // Too little of the thread's stack is left (an overflow has used it
    // up) for the dispatcher and the handlers: the process ends from here.
    bool onOwnStack = esp <= teb->StackBase && esp >= teb->StackLimit - std::min(teb->StackLimit, kStackOverflowReach);
    if (onOwnStack && esp < teb->StackLimit + kDispatchRoom)
        Exceptions_EndProcessUnhandled(described);
    PrepareTheStackForRaiseException(fault, described, resume);
    return true;
}
