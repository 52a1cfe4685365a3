// The memory managers' own invariants. A breach is a fault of the runtime,
// never of the game: it is logged and ends the process, in every build.
#pragma once

#include "common/logging.h"
#include "host/process.h"

#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void Memory_InvariantBroken(const char* file, const char* condition)
{
    char text[256];
    std::snprintf(text, sizeof text, "Assertion failed in %s: %s", file, condition);
    Qin_Log(QIN_LOG_ERROR, "%s", text);
    host::Process::Console(text);
    std::abort();
}

#define MEMORY_INVARIANT(file, condition) \
    ((condition) ? static_cast<void>(0) : Memory_InvariantBroken(file, #condition))
