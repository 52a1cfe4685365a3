// Invariants of the archive layer's own configuration. They hold whatever
// the game does, so a failure is a fault of the runtime: it is logged with
// the condition and the source file and ends the process, in every build.
#pragma once

#include "common/logging.h"

#include <cstdlib>

#define ZAFS_ASSERT(condition)                                                                     \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            Qin_Log(QIN_LOG_ERROR, "Assertion failed: %s (%s:%d)", #condition, __FILE__, __LINE__); \
            Qin_LogFlush();                                                                        \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)
