#include "host/signals.h"

#include <cerrno>
#include <csignal>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace host {
namespace {

Signals::SuspendHandler gSuspendHandler = nullptr;

int SuspendSignal()
{
    return SIGRTMIN + 2;
}

void OnSuspendSignal(int, siginfo_t*, void* rawContext)
{
    int savedErrno = errno;
    const auto* context = static_cast<const ucontext_t*>(rawContext);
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
    if (gSuspendHandler)
        gSuspendHandler(registers);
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
