// The regular expressions' use of PCRE against hostile patterns: a seeded
// run of patterns grown from those that once overflowed a game thread's
// stack or ran for minutes (groups nested short of PCRE's limit and past
// it, a repetition before "\X" over a long run, nested repetitions, a
// pattern too large to carry the work charges), damaged and joined, each
// compiled and searched from a thread with a game thread's 64 KB of stack
// under a small budget of work. Every call comes back, within its budget,
// with a match inside the subject or an error; the sanitizers, where the
// build has them, name the seed and case of a fault.
#include "fuzz_support.h"
#include "test_support.h"
#include "host/thread.h"
#include "vbscript/pcreSearch.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Under the emulator the run is the first cases of the build machine's.
const int kCases = UnderEmulator() ? 400 : 2000;
constexpr std::size_t kGameStack = 64 * 1024;

const char* const kPatterns[] = {
    "X*\\Xa", "(a+)+$", "(a|b)*c", "(x+x+)+y", "(?:a|a)*b", "^(\\w+\\s?)*$", "(.*){1,32000}[bc]", "\\d+foo",
    "a{0,1000}", "b(x)?(c)", "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)", "x*", "[^a]*a", "(?i)ab|cd", "(?m)^a$",
    "((((a))))\\4", "(?=a)*", "\\Q(((\\E", "[(((]+", "(?#((()a",
};
const char* const kPieces[] = {"(", ")", "*", "+", "?", "{2,}", "|", "\\", "[", "]", "^", "$", ".", "\\X", "(?:", "a"};

std::string Nested(int depth)
{
    return std::string(std::size_t(depth), '(') + "a" + std::string(std::size_t(depth), ')');
}

std::string Pattern(std::mt19937& random)
{
    std::string pattern;
    switch (random() % 8) {
    case 0: // short of PCRE's nesting limit and past it
        pattern = Nested(150 + int(random() % 110));
        break;
    case 1: // more items than PCRE can give each a charge
        pattern = std::string(9000 + random() % 4000, 'a') + "(a+)+$";
        break;
    default:
        pattern = kPatterns[random() % std::size(kPatterns)];
        if (random() % 3 == 0)
            pattern += kPatterns[random() % std::size(kPatterns)];
        break;
    }
    for (int i = 0, times = int(random() % 4); i < times; ++i) {
        std::size_t at = random() % (pattern.size() + 1);
        if (random() % 2)
            pattern.insert(at, kPieces[random() % std::size(kPieces)]);
        else
            pattern.erase(at, 1 + random() % 3);
    }
    return pattern;
}

std::string Subject(std::mt19937& random)
{
    static const char kLetters[] = "Xabcxy 1\n";
    std::size_t length = random() % 4 == 0 ? 20000 + random() % 80000 : random() % 64;
    std::string subject;
    char run = kLetters[random() % (sizeof kLetters - 1)];
    for (std::size_t i = 0; i < length; ++i)
        subject += random() % 16 ? run : kLetters[random() % (sizeof kLetters - 1)];
    return subject;
}

struct Outcome {
    int compiled = 0;
    int matched = 0;
    int limited = 0;
    int uncharged = 0;
};

struct Fuzz {
    const PcreLibrary* library;
    fuzz::Run* run;
    Outcome outcome;
};

// One case as the regular expressions do a game's Test, on the game's
// thread.
void RunCase(const PcreLibrary& library, std::mt19937& random, Outcome* outcome)
{
    std::string pattern = Pattern(random);
    std::string subject = Subject(random);
    const char* error = nullptr;
    int errorOffset = 0;
    PcreCompiled compiled = Pcre_Compile(library, pattern.c_str(), 0, &error, &errorOffset);
    if (!compiled.pattern)
        return;
    ++outcome->compiled;
    outcome->uncharged += !compiled.charged;
    std::uintptr_t low = 0;
    std::size_t size = 0;
    host::Thread::CurrentStack(&low, &size);
    auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    PcreBudget budget{20000 + long(random() % 200000)};
    PcreVector vector;
    int answer =
        Pcre_Search(library, compiled, subject, 0, Pcre_RecursionLimit(library, here - low), &budget, &vector);
    EXPECT_NE(answer, 0);
    if (answer > 0) {
        ++outcome->matched;
        EXPECT_LE(0, vector.data[0]);
        EXPECT_LE(vector.data[0], vector.data[1]);
        EXPECT_LE(vector.data[1], int(subject.size()));
    } else if (answer == PCRE_ERROR_MATCHLIMIT || answer == PCRE_ERROR_RECURSIONLIMIT) {
        ++outcome->limited;
    } else {
        EXPECT_EQ(answer, PCRE_ERROR_NOMATCH);
    }
    // A charged pattern stops at the first item past its budget.
    if (compiled.charged) {
        EXPECT_GE(budget.items, -1);
    }
    library.free(compiled.pattern);
}

void RunCases(void* raw)
{
    auto* fuzz = static_cast<Fuzz*>(raw);
    for (int index = fuzz->run->First(); index < fuzz->run->End(); ++index) {
        std::mt19937 random = fuzz->run->Case(index);
        SCOPED_TRACE(fuzz->run->Where());
        RunCase(*fuzz->library, random, &fuzz->outcome);
    }
}

} // namespace

TEST(RegExpFuzz, HostilePatternsCompileAndSearchWithinAGameThreadsStackAndTheirBudget)
{
    const PcreLibrary* library = Pcre_Library("libpcre.so.3");
    ASSERT_NE(library, nullptr);
    fuzz::Run run("RegExpFuzz", 20261215, kCases);
    Fuzz fuzz{library, &run, {}};
    ASSERT_TRUE(host::Thread::RunOnStack(kGameStack, RunCases, &fuzz));
    if (run.End() - run.First() == kCases) {
        EXPECT_GT(fuzz.outcome.compiled, kCases / 2);
        EXPECT_GT(fuzz.outcome.matched, kCases / 10);
        EXPECT_GT(fuzz.outcome.limited, kCases / 50);
        EXPECT_GT(fuzz.outcome.uncharged, kCases / 50);
    }
}
