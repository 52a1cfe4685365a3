// Signals the runtime uses to act on its own threads: the suspension signal
// and each thread's alternate signal stack.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

// The registers of an interrupted thread.
struct RegisterSnapshot {
    std::uint32_t eax, ebx, ecx, edx, esi, edi, ebp, esp, eip, eflags;
    std::uint16_t cs, ds, es, fs, gs, ss;
};

class Signals {
public:
    // Runs on the interrupted thread, on its alternate stack, with the
    // registers it was stopped at. Must be async-signal-safe.
    using SuspendHandler = void (*)(const RegisterSnapshot& interrupted);

    static bool InstallSuspendHandler(SuspendHandler handler);
    // Interrupts one thread of this process (by kernel id) with the
    // suspension signal.
    static bool SendSuspend(int threadId);

    static bool SetAlternateStack(void* base, std::size_t size);
    static void RemoveAlternateStack();
};

} // namespace host
