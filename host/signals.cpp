#include "host/signals.h"

#include <asm/ldt.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace host {
namespace {

// The page-fault error code's bits, as the kernel hands them on.
constexpr greg_t kPageFaultWrite = 0x2;
constexpr greg_t kPageFaultInstructionFetch = 0x10;

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};

Signals::SuspendHandler gSuspendHandler = nullptr;
std::atomic<Signals::FaultHandler> gFaultHandler{nullptr};
// What each fault signal did before the runtime took it: faults that are
// not the runtime's get it back.
struct sigaction gPreviousFaultActions[NSIG];

int SuspendSignal()
{
    return SIGRTMIN + 2;
}

RegisterSnapshot Snapshot(const ucontext_t* context)
{
    const greg_t* r = context->uc_mcontext.gregs;
    RegisterSnapshot registers{};
    registers.eax = static_cast<std::uint32_t>(r[REG_EAX]);
    registers.ebx = static_cast<std::uint32_t>(r[REG_EBX]);
    registers.ecx = static_cast<std::uint32_t>(r[REG_ECX]);
    registers.edx = static_cast<std::uint32_t>(r[REG_EDX]);
    registers.esi = static_cast<std::uint32_t>(r[REG_ESI]);
    registers.edi = static_cast<std::uint32_t>(r[REG_EDI]);
    registers.ebp = static_cast<std::uint32_t>(r[REG_EBP]);
    registers.esp = static_cast<std::uint32_t>(r[REG_ESP]);
    registers.eip = static_cast<std::uint32_t>(r[REG_EIP]);
    registers.eflags = static_cast<std::uint32_t>(r[REG_EFL]);
    registers.cs = static_cast<std::uint16_t>(r[REG_CS]);
    registers.ds = static_cast<std::uint16_t>(r[REG_DS]);
    registers.es = static_cast<std::uint16_t>(r[REG_ES]);
    registers.fs = static_cast<std::uint16_t>(r[REG_FS]);
    registers.gs = static_cast<std::uint16_t>(r[REG_GS]);
    registers.ss = static_cast<std::uint16_t>(r[REG_SS]);
    return registers;
}

// A user-mode emulator keeps one descriptor for the C library's thread
// pointer (GS) of every thread and reloads GS from it as a signal's handler
// returns, which would hand the thread the storage of the thread created
// last. Pointing the descriptor at this thread's own storage just before
// the return keeps GS as it was; where the kernel keeps the descriptor per
// thread, this writes what it holds already.
void KeepThreadPointer()
{
    std::uint16_t selector;
    asm volatile("movw %%gs, %0" : "=r"(selector));
    constexpr std::uint16_t kLocalTable = 4;
    if (selector & kLocalTable)
        return;
    // The thread control block begins with a pointer to itself: GS's base.
    std::uint32_t base;
    asm volatile("movl %%gs:0, %0" : "=r"(base));
    user_desc entry{};
    entry.entry_number = selector >> 3;
    entry.base_addr = base;
    entry.limit = 0xFFFFF;
    entry.seg_32bit = 1;
    entry.contents = MODIFY_LDT_CONTENTS_DATA;
    entry.limit_in_pages = 1;
    entry.useable = 1;
    syscall(SYS_set_thread_area, &entry);
}

void OnSuspendSignal(int, siginfo_t*, void* rawContext)
{
    int savedErrno = errno;
    auto* context = static_cast<ucontext_t*>(rawContext);
    RegisterSnapshot registers = Snapshot(context);
    FaultResume resume{};
    if (gSuspendHandler && gSuspendHandler(registers, &resume)) {
        context->uc_mcontext.gregs[REG_ESP] = static_cast<greg_t>(resume.esp);
        context->uc_mcontext.gregs[REG_EIP] = static_cast<greg_t>(resume.eip);
    }
    KeepThreadPointer();
    errno = savedErrno;
}

Fault::Kind KindOf(int signal, int code)
{
    switch (signal) {
    case SIGSEGV:
        if (code == SEGV_MAPERR)
            return Fault::Kind::Unmapped;
        return code == SI_KERNEL ? Fault::Kind::General : Fault::Kind::Protection;
    case SIGBUS:
        return code == BUS_ADRALN ? Fault::Kind::Misaligned : Fault::Kind::BusError;
    case SIGILL:
        return code == ILL_PRVOPC || code == ILL_PRVREG ? Fault::Kind::PrivilegedInstruction
                                                        : Fault::Kind::IllegalInstruction;
    case SIGFPE:
        switch (code) {
        case FPE_INTDIV: return Fault::Kind::IntegerDivide;
        case FPE_INTOVF: return Fault::Kind::IntegerOverflow;
        case FPE_FLTDIV: return Fault::Kind::FloatDivide;
        case FPE_FLTOVF: return Fault::Kind::FloatOverflow;
        case FPE_FLTUND: return Fault::Kind::FloatUnderflow;
        case FPE_FLTRES: return Fault::Kind::FloatInexact;
        default: return Fault::Kind::FloatInvalid;
        }
    default:
        return Fault::Kind::Other;
    }
}

bool IsMemoryFault(Fault::Kind kind)
{
    return kind == Fault::Kind::Unmapped || kind == Fault::Kind::Protection || kind == Fault::Kind::BusError;
}

// "grylhold: signal 11 at 0x0804a000 on a thread that runs no game code",
// with nothing but write(2).
void ReportForeignFault(int signal, std::uint32_t eip)
{
    char line[96];
    int at = 0;
    for (const char* c = "grylhold: signal "; *c; ++c)
        line[at++] = *c;
    if (signal >= 10)
        line[at++] = static_cast<char>('0' + signal / 10);
    line[at++] = static_cast<char>('0' + signal % 10);
    for (const char* c = " at 0x"; *c; ++c)
        line[at++] = *c;
    for (int shift = 28; shift >= 0; shift -= 4)
        line[at++] = "0123456789abcdef"[(eip >> shift) & 0xF];
    for (const char* c = " on a thread that runs no game code\n"; *c; ++c)
        line[at++] = *c;
    ssize_t ignored = write(STDERR_FILENO, line, static_cast<size_t>(at));
    (void)ignored;
}

void OnFaultSignal(int signal, siginfo_t* info, void* rawContext)
{
    int savedErrno = errno;
    auto* context = static_cast<ucontext_t*>(rawContext);
    // A code of 0 or below: sent by a process (kill, tgkill, sigqueue).
    bool fromProcessor = info->si_code > 0;
    Signals::FaultHandler handler = gFaultHandler.load();
    if (fromProcessor && handler) {
        Fault fault;
        fault.kind = KindOf(signal, info->si_code);
        fault.address = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(info->si_addr));
        fault.registers = Snapshot(context);
        if (IsMemoryFault(fault.kind)) {
            greg_t error = context->uc_mcontext.gregs[REG_ERR];
            fault.access = (error & kPageFaultInstructionFetch) ? Fault::Access::Execute
                           : (error & kPageFaultWrite)         ? Fault::Access::Write
                                                               : Fault::Access::Read;
        }
        FaultResume resume{};
        if (handler(fault, &resume)) {
            context->uc_mcontext.gregs[REG_ESP] = static_cast<greg_t>(resume.esp);
            context->uc_mcontext.gregs[REG_EIP] = static_cast<greg_t>(resume.eip);
            KeepThreadPointer();
            errno = savedErrno;
            return;
        }
        ReportForeignFault(signal, fault.registers.eip);
    }
    // Not the runtime's: the signal's earlier action takes it. A fault comes
    // back as the instruction runs again; a sent signal is sent again.
    sigaction(signal, &gPreviousFaultActions[signal], nullptr);
    if (!fromProcessor)
        syscall(SYS_tgkill, getpid(), gettid(), signal);
    errno = savedErrno;
}

} // namespace

bool Signals::InstallSuspendHandler(SuspendHandler handler)
{
    gSuspendHandler = handler;
    struct sigaction action {};
    action.sa_sigaction = OnSuspendSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    sigemptyset(&action.sa_mask);
    return sigaction(SuspendSignal(), &action, nullptr) == 0;
}

bool Signals::SendSuspend(int threadId)
{
    return syscall(SYS_tgkill, getpid(), threadId, SuspendSignal()) == 0;
}

bool Signals::InstallFaultHandler(FaultHandler handler)
{
    // Once: a second call must not save the runtime's own action as the
    // one to fall back to.
    if (gFaultHandler.exchange(handler))
        return true;
    struct sigaction action {};
    action.sa_sigaction = OnFaultSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    sigemptyset(&action.sa_mask);
    bool installed = true;
    for (int signal : kFaultSignals)
        installed = sigaction(signal, &action, &gPreviousFaultActions[signal]) == 0 && installed;
    return installed;
}

bool Signals::SetAlternateStack(void* base, std::size_t size)
{
    stack_t stack{};
    stack.ss_sp = base;
    stack.ss_size = size;
    return sigaltstack(&stack, nullptr) == 0;
}

void Signals::RemoveAlternateStack()
{
    stack_t stack{};
    stack.ss_flags = SS_DISABLE;
    sigaltstack(&stack, nullptr);
}

} // namespace host
