// Invariants of the archive library's own use: they hold whatever an
// archive contains, so a failure is a fault of the program using it. The
// library stays free of any logging of its own; the program installs a
// handler that reports the fault its way, and the process ends either way.
#pragma once

namespace archive {

using FaultHandler = void (*)(const char* condition, const char* file, int line);

// Replaces the default report (a line on standard error).
void SetFaultHandler(FaultHandler handler);

[[noreturn]] void Fault(const char* condition, const char* file, int line);

} // namespace archive

#define ARCHIVE_CHECK(condition)                                 \
    do {                                                         \
        if (!(condition))                                        \
            ::archive::Fault(#condition, __FILE__, __LINE__);    \
    } while (0)
