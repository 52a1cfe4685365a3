#include "vbscript/pcreSearch.h"

#include "common/logging.h"
#include "host/library.h"
#include "host/thread.h"

#include <algorithm>

namespace {

// Steps one start position may take before it is given up as runaway
// backtracking.
constexpr unsigned long kMatchSteps = 5000000;
// PCRE's compiler takes some 400 bytes of stack for every group nested
// in another, and nests no deeper than its limit of 250: it runs where
// this much is left, on a stack of its own if need be.
constexpr std::size_t kCompileStack = 512 * 1024;
// Kept free below a search for the calls it makes and the refusal path.
constexpr std::uintptr_t kStackReserve = 48 * 1024;

// Every pattern is compiled with a callout before each item; this one
// charges the item to the call's budget.
int ChargeItem(pcre_callout_block* block)
{
    auto* budget = static_cast<PcreBudget*>(block->callout_data);
    if (!budget)
        return 0;
    return --budget->items >= 0 ? 0 : PCRE_ERROR_MATCHLIMIT;
}

struct CompileJob {
    const PcreLibrary* library;
    const char* pattern;
    int options;
    const char* error;
    int errorOffset;
    pcre* compiled;
};

void RunCompile(void* raw)
{
    auto* job = static_cast<CompileJob*>(raw);
    job->compiled = job->library->compile(job->pattern, job->options, &job->error, &job->errorOffset, nullptr);
}

} // namespace

const PcreLibrary* Pcre_Library(const char* soname)
{
    static const PcreLibrary* const sLoaded = [soname]() -> const PcreLibrary* {
        static PcreLibrary table;
        void* library = host::OpenLibrary(soname);
        // pcre_free and pcre_callout are variables holding functions.
        void (**free)(void*) = nullptr;
        int (**callout)(pcre_callout_block*) = nullptr;
        bool complete = host::ResolveFunction(library, "pcre_compile", table.compile) &&
                        host::ResolveFunction(library, "pcre_exec", table.exec) &&
                        host::ResolveFunction(library, "pcre_fullinfo", table.fullinfo) &&
                        host::ResolveFunction(library, "pcre_free", free) && *free &&
                        host::ResolveFunction(library, "pcre_callout", callout);
        if (!complete) {
            Qin_Log(QIN_LOG_ERROR, "Regular expressions cannot be compiled: %s is missing or incomplete", soname);
            return nullptr;
        }
        table.free = *free;
        *callout = ChargeItem;
        return &table;
    }();
    return sLoaded;
}

PcreCompiled Pcre_Compile(const PcreLibrary& library, const char* pattern, int options, const char** error,
                          int* errorOffset)
{
    PcreCompiled compiled;
    for (bool charged : {true, false}) {
        CompileJob job{&library, pattern, options | (charged ? PCRE_AUTO_CALLOUT : 0), nullptr, 0, nullptr};
        if (!host::Thread::RunWithStack(kCompileStack, RunCompile, &job)) {
            *error = "no thread to compile on";
            *errorOffset = 0;
            return compiled;
        }
        *error = job.error;
        *errorOffset = job.errorOffset;
        if (job.compiled) {
            compiled.pattern = job.compiled;
            compiled.charged = charged;
            return compiled;
        }
    }
    return compiled;
}

unsigned long Pcre_RecursionLimit(const PcreLibrary& library, std::uintptr_t stackLeft)
{
    static const int frame = [&library] {
        // PCRE tells its frame size when asked with these arguments.
        int size = -library.exec(nullptr, nullptr, nullptr, -999, -999, 0, nullptr, 0);
        return size > 0 ? size : 1024;
    }();
    std::uintptr_t left = stackLeft > kStackReserve ? stackLeft - kStackReserve : 0;
    return std::max<unsigned long>(left / static_cast<std::uintptr_t>(frame), 1);
}

int Pcre_Search(const PcreLibrary& library, const PcreCompiled& compiled, const std::string& subject, int offset,
                unsigned long recursionLimit, PcreBudget* budget, PcreVector* vector)
{
    pcre_extra limits{};
    limits.flags = PCRE_EXTRA_MATCH_LIMIT | PCRE_EXTRA_MATCH_LIMIT_RECURSION | PCRE_EXTRA_CALLOUT_DATA;
    limits.match_limit = kMatchSteps;
    limits.match_limit_recursion = recursionLimit;
    limits.callout_data = budget;
    long positions = static_cast<long>(subject.size()) - offset + 1;
    long perPosition = 0;
    if (!compiled.charged) {
        perPosition = std::min<long>(budget->items / std::max(positions, 1L), long(kMatchSteps));
        if (perPosition < 1)
            return PCRE_ERROR_MATCHLIMIT;
        limits.match_limit = static_cast<unsigned long>(perPosition);
    }
    // PCRE answers 0 for a vector too small for the groups, but only when
    // the last group it filled was past the end: with the low groups
    // unset it answers 1 and the higher ones are lost. So the vector
    // starts large enough for every group, and still doubles on a 0.
    int groups = 0;
    library.fullinfo(compiled.pattern, nullptr, PCRE_INFO_CAPTURECOUNT, &groups);
    if (3 * (groups + 1) > vector->size)
        vector->Grow(3 * (groups + 1));
    int answer = 0;
    for (;;) {
        answer = library.exec(compiled.pattern, &limits, subject.data(), static_cast<int>(subject.size()), offset, 0,
                              vector->data, vector->size);
        if (answer != 0)
            break;
        vector->Grow(vector->size * 2);
    }
    if (!compiled.charged) {
        // Charged as if every start position it passed took its whole share.
        long passed = answer > 0 ? vector->data[0] - offset + 1 : positions;
        budget->items -= std::max(passed, 1L) * perPosition;
    }
    return answer;
}
