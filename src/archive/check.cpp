/*
 * Reports broken invariants and ends the process. The current handler sits in an atomic, which
 * starts as a report on standard error. SetFaultHandler replaces it, and null restores the
 * default. Fault calls whichever handler is current and then aborts, so a handler that returns
 * still ends the process.
 */
#include "archive/check.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace archive {

namespace {

void ReportOnStandardError(const char* condition, const char* file, int line)
{
    std::fprintf(stderr, "archive: assertion failed: %s (%s:%d)\n", condition, file, line);
}

std::atomic<FaultHandler> gHandler{ReportOnStandardError};

} // namespace

void SetFaultHandler(FaultHandler handler)
{
    gHandler = handler ? handler : ReportOnStandardError;
}

void Fault(const char* condition, const char* file, int line)
{
    gHandler.load()(condition, file, line);
    std::abort();
}

} // namespace archive
