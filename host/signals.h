// Signals the runtime uses on its own threads: the suspension signal, the
// processor faults that become Windows exceptions, and each thread's
// alternate signal stack.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

// The registers of an interrupted thread.
struct RegisterSnapshot {
    std::uint32_t eax, ebx, ecx, edx, esi, edi, ebp, esp, eip, eflags;
    std::uint16_t cs, ds, es, fs, gs, ss;
};

// A processor fault as the host reports it: what went wrong, never the
// processor's trap number (an emulating host does not tell it).
struct Fault {
    enum class Kind {
        Unmapped,              // a memory access where nothing is mapped
        Protection,            // a memory access the page's protection refuses
        General,               // a protection fault without an address
        Misaligned,            // the alignment check
        BusError,              // mapped memory the host cannot supply
        IllegalInstruction,
        PrivilegedInstruction,
        IntegerDivide,
        IntegerOverflow,
        FloatDivide,           // floating-point faults as the host names them
        FloatOverflow,
        FloatUnderflow,
        FloatInexact,
        FloatInvalid,
        Other,
    };
    enum class Access { Unknown, Read, Write, Execute };

    Kind kind = Kind::Other;
    // How the faulting instruction touched `address` (memory faults).
    Access access = Access::Unknown;
    // The memory address of a memory fault; the instruction's otherwise.
    std::uint32_t address = 0;
    RegisterSnapshot registers{};
};

// Where an interrupted thread goes on once the signal's handler returns.
struct FaultResume {
    std::uint32_t esp;
    std::uint32_t eip;
};

class Signals {
public:
    // Runs on the interrupted thread, on its alternate stack, with the
    // registers it was stopped at. True: the thread goes on at `resume`
    // instead of where it was stopped. Must be async-signal-safe.
    using SuspendHandler = bool (*)(const RegisterSnapshot& interrupted, FaultResume* resume);
    // Runs on the faulting thread, on its alternate stack when it has one.
    // True: the thread continues at `resume`. False: the fault is not the
    // runtime's, and the host's default action (the process's end) follows.
    // Must be async-signal-safe.
    using FaultHandler = bool (*)(const Fault& fault, FaultResume* resume);

    static bool InstallSuspendHandler(SuspendHandler handler);
    // Interrupts one thread of this process (by kernel id) with the
    // suspension signal.
    static bool SendSuspend(int threadId);

    // Takes memory faults, illegal instructions and arithmetic faults of
    // every thread. Fault signals sent by a process never reach `handler`.
    static bool InstallFaultHandler(FaultHandler handler);

    static bool SetAlternateStack(void* base, std::size_t size);
    static void RemoveAlternateStack();
};

} // namespace host
