// The machine-level pieces of structured exceptions: entry points that
// capture their caller's registers into a CONTEXT, the resumption of a
// thread from a CONTEXT, the entry a processor fault is sent to, and the
// call of a handler of the chain.
#include "common/winexcept.h"
#include "kernel32/process/exceptions_handling.h"
#include "kernel32/process/exceptionsInternal.h"

// The offsets the assembly below is written with.
static_assert(offsetof(CONTEXT, ContextFlags) == 0x00);
// The x87 save area at this offset runs 0x70 bytes up to SegGs; frstor loads it on resume when the
// CONTEXT_FLOATING_POINT bits are set and the extended-register bits are not.
static_assert(offsetof(CONTEXT, FloatSave) == 0x1C);
// The capture zeroes 0x8C / 4 = 35 words from the CONTEXT's start, so the flags word, the debug
// registers and the x87 area all begin as zero before ContextFlags is written.
static_assert(offsetof(CONTEXT, SegGs) == 0x8C);
static_assert(offsetof(CONTEXT, SegFs) == 0x90);
static_assert(offsetof(CONTEXT, SegEs) == 0x94);
static_assert(offsetof(CONTEXT, SegDs) == 0x98);
static_assert(offsetof(CONTEXT, Edi) == 0x9C);
// Esi and Eax are set last on resume: esi addresses the CONTEXT until the end and eax is the
// scratch register, so both travel in words on the target stack and are popped after the switch.
static_assert(offsetof(CONTEXT, Esi) == 0xA0);
static_assert(offsetof(CONTEXT, Ebx) == 0xA4);
static_assert(offsetof(CONTEXT, Edx) == 0xA8);
static_assert(offsetof(CONTEXT, Ecx) == 0xAC);
static_assert(offsetof(CONTEXT, Eax) == 0xB0);
static_assert(offsetof(CONTEXT, Ebp) == 0xB4);
// A captured Eip is the stub's return address, so the caller resumes just after its call of
// Qin_RtlUnwind or Qin_RtlRaiseException.
static_assert(offsetof(CONTEXT, Eip) == 0xB8);
static_assert(offsetof(CONTEXT, SegCs) == 0xBC);
static_assert(offsetof(CONTEXT, EFlags) == 0xC0);
// A captured Esp is the stack as the stdcall stub's return would leave it, 20 + 4n above the
// routine's ebp: for Qin_RtlUnwind, n = 4, so ebp + 36, just past its last argument word.
static_assert(offsetof(CONTEXT, Esp) == 0xC4);
static_assert(offsetof(CONTEXT, SegSs) == 0xC8);
// The FXSAVE image here is 512 bytes, the 128 words the capture zeroes, and it ends at
// sizeof(CONTEXT).
static_assert(offsetof(CONTEXT, ExtendedRegisters) == 0xCC);
// The capture reserves CTX_SIZE + 32 bytes; after rounding down to 16 (losing up to 15) and moving
// up 4, the CONTEXT still ends at least 28 bytes below the saved ebp.
static_assert(sizeof(CONTEXT) == 0x2CC);
// A captured CONTEXT carries CONTEXT_FULL, which has neither the 0x8 nor the 0x20 bit, so resume
// restores no floating-point state for it unless its flags gain those bits first.
static_assert(CONTEXT_FULL == 0x10007 && CONTEXT_FLOATING_POINT == 0x10008 && CONTEXT_EXTENDED_REGISTERS == 0x10020);
// A CONTEXT at an address 4 above a multiple of 16 has its FXSAVE image
// 16-byte aligned, as FXSAVE and FXRSTOR require.
static_assert((4 + offsetof(CONTEXT, ExtendedRegisters)) % 16 == 0);
// The capture places its CONTEXT with 'andl $-16' followed by 'addl $4'; that step and this
// constant must change together.
static_assert(kContextAlignmentOffset == 4);
// The flags a resumed thread may set: carry, parity, adjust, zero, sign,
// direction and overflow.
static_assert(kResumableFlags == 0xCD5);

// Each stub pushes its argument count and calls the capture routine, so the return address that
// call leaves is the stub's jmp; the routine calls through it to reach the C target. The target
// gets copies of the argument words and then the CONTEXT pointer on a 16-byte aligned stack, and
// ebx keeps the CONTEXT across that cdecl call. Resume puts esi, eax, the masked flags and eip in
// four words below the CONTEXT's esp, switches to them, pops three and returns, so esp ends equal
// to the CONTEXT's Esp. In Internal_CallExceptionHandler, lea -12(%ebp) undoes the three saves
// whatever the handler left in esp.
asm(R"(
    .set CTX_FLAGS, 0x00
    .set CTX_FLOAT, 0x1C
    .set CTX_GS, 0x8C
    .set CTX_FS, 0x90
    .set CTX_ES, 0x94
    .set CTX_DS, 0x98
    .set CTX_EDI, 0x9C
    .set CTX_ESI, 0xA0
    .set CTX_EBX, 0xA4
    .set CTX_EDX, 0xA8
    .set CTX_ECX, 0xAC
    .set CTX_EAX, 0xB0
    .set CTX_EBP, 0xB4
    .set CTX_EIP, 0xB8
    .set CTX_CS, 0xBC
    .set CTX_EFLAGS, 0xC0
    .set CTX_ESP, 0xC4
    .set CTX_SS, 0xC8
    .set CTX_EXTENDED, 0xCC
    .set CTX_SIZE, 0x2CC
    .set PARTS_FULL, 0x10007
    .set PARTS_FLOATING_POINT, 0x10008
    .set PARTS_EXTENDED_REGISTERS, 0x10020
    .set RESUMABLE_FLAGS, 0xCD5

    .text

# RtlUnwind(TargetFrame, TargetIp, ExceptionRecord, ReturnValue): stdcall,
# four argument words.
    .p2align 4
    .globl Qin_RtlUnwind
    .type Qin_RtlUnwind, @function
Qin_RtlUnwind:
    pushl $4
    call ___remember_regs_and_call
    jmp ___sros_internal_Qin_RtlUnwind
    .size Qin_RtlUnwind, .-Qin_RtlUnwind

# RtlRaiseException(ExceptionRecord): stdcall, one argument word.
    .p2align 4
    .globl Qin_RtlRaiseException
    .type Qin_RtlRaiseException, @function
Qin_RtlRaiseException:
    pushl $1
    call ___remember_regs_and_call
    jmp ___sros_internal_RtlRaiseException
    .size Qin_RtlRaiseException, .-Qin_RtlRaiseException

# Called by a stub that pushed the number n of its argument words; the
# call's return address is the stub's jump to its target, so the stack
# holds: target, n, the stub's return address, the n argument words.
# Captures the stub caller's registers as they will be once the stdcall
# stub has returned, calls target(arguments..., CONTEXT*) (cdecl) and
# resumes from the CONTEXT, never returning to the stub.
    .p2align 4
    .type ___remember_regs_and_call, @function
___remember_regs_and_call:
    pushfl
    pushl %ebp
    movl %esp, %ebp
    # ebp: saved ebp, +4 eflags, +8 target, +12 n, +16 return, +20 arguments
    subl $(CTX_SIZE + 32), %esp
    andl $-16, %esp
    addl $4, %esp
    movl %eax, CTX_EAX(%esp)
    movl %ecx, CTX_ECX(%esp)
    movl %edx, CTX_EDX(%esp)
    movl %ebx, CTX_EBX(%esp)
    movl %esi, CTX_ESI(%esp)
    movl %edi, CTX_EDI(%esp)
    cld
    xorl %eax, %eax
    movl %esp, %edi
    movl $(CTX_GS / 4), %ecx
    rep stosl
    leal CTX_EXTENDED(%esp), %edi
    movl $128, %ecx
    rep stosl
    movl $PARTS_FULL, CTX_FLAGS(%esp)
    movl (%ebp), %eax
    movl %eax, CTX_EBP(%esp)
    movl 4(%ebp), %eax
    movl %eax, CTX_EFLAGS(%esp)
    movl 16(%ebp), %eax
    movl %eax, CTX_EIP(%esp)
    movl 12(%ebp), %ecx
    leal 20(%ebp,%ecx,4), %eax
    movl %eax, CTX_ESP(%esp)
    xorl %eax, %eax
    movw %gs, %ax
    movl %eax, CTX_GS(%esp)
    movw %fs, %ax
    movl %eax, CTX_FS(%esp)
    movw %es, %ax
    movl %eax, CTX_ES(%esp)
    movw %ds, %ax
    movl %eax, CTX_DS(%esp)
    movw %cs, %ax
    movl %eax, CTX_CS(%esp)
    movw %ss, %ax
    movl %eax, CTX_SS(%esp)
    movl %esp, %ebx
    leal 4(,%ecx,4), %eax
    subl %eax, %esp
    andl $-16, %esp
    xorl %edx, %edx
1:  cmpl %ecx, %edx
    jae 2f
    movl 20(%ebp,%edx,4), %eax
    movl %eax, (%esp,%edx,4)
    incl %edx
    jmp 1b
2:  movl %ebx, (%esp,%ecx,4)
    call *8(%ebp)
    movl %ebx, %esi
    jmp Seh_ResumeFromContext
    .size ___remember_regs_and_call, .-___remember_regs_and_call

# Continues the thread from the CONTEXT at esi: the floating-point state
# when the CONTEXT holds it, the general registers, the flags a program may
# set, and then eip on the CONTEXT's stack. The four words written just
# below the new stack pointer lie above every CONTEXT the runtime builds.
    .p2align 4
    .type Seh_ResumeFromContext, @function
Seh_ResumeFromContext:
    movl CTX_FLAGS(%esi), %eax
    andl $PARTS_EXTENDED_REGISTERS, %eax
    cmpl $PARTS_EXTENDED_REGISTERS, %eax
    jne 3f
    fxrstor CTX_EXTENDED(%esi)
    jmp 4f
3:  movl CTX_FLAGS(%esi), %eax
    andl $PARTS_FLOATING_POINT, %eax
    cmpl $PARTS_FLOATING_POINT, %eax
    jne 4f
    frstor CTX_FLOAT(%esi)
4:  movl CTX_ESP(%esi), %edi
    subl $16, %edi
    movl CTX_ESI(%esi), %eax
    movl %eax, (%edi)
    movl CTX_EAX(%esi), %eax
    movl %eax, 4(%edi)
    movl CTX_EFLAGS(%esi), %eax
    andl $RESUMABLE_FLAGS, %eax
    orl $0x202, %eax                # the bits that always read as set
    movl %eax, 8(%edi)
    movl CTX_EIP(%esi), %eax
    movl %eax, 12(%edi)
    movl CTX_EBX(%esi), %ebx
    movl CTX_ECX(%esi), %ecx
    movl CTX_EDX(%esi), %edx
    movl CTX_EBP(%esi), %ebp
    movl %edi, %esp
    movl CTX_EDI(%esi), %edi
    popl %esi
    popl %eax
    popfl
    ret
    .size Seh_ResumeFromContext, .-Seh_ResumeFromContext

# Where a faulting thread continues once the fault signal's handler has
# returned: the stack holds the record and CONTEXT addresses. The
# floating-point state is still the faulting instruction's, so it is saved
# here; pending x87 exceptions are cleared so the dispatcher and the
# handlers can use the unit.
    .p2align 4
    .globl Seh_FaultEntry
    .type Seh_FaultEntry, @function
Seh_FaultEntry:
    movl 4(%esp), %ebx
    fxsave CTX_EXTENDED(%ebx)
    fnclex
    cld
    movl (%esp), %eax
    andl $-16, %esp
    subl $8, %esp
    pushl %ebx
    pushl %eax
    call Seh_DispatchFault
    movl %ebx, %esi
    jmp Seh_ResumeFromContext
    .size Seh_FaultEntry, .-Seh_FaultEntry

# Internal_CallExceptionHandler(handler, record, frame, context, dispatcherContext):
# calls a handler of the chain (cdecl) on an aligned stack. Handlers are
# Windows code: the registers C code keeps are kept here whatever they do.
    .p2align 4
    .globl Internal_CallExceptionHandler
    .type Internal_CallExceptionHandler, @function
Internal_CallExceptionHandler:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    andl $-16, %esp
    pushl 24(%ebp)
    pushl 20(%ebp)
    pushl 16(%ebp)
    pushl 12(%ebp)
    cld
    call *8(%ebp)
    leal -12(%ebp), %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
    .size Internal_CallExceptionHandler, .-Internal_CallExceptionHandler
)");
