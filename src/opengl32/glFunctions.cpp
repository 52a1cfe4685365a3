#include "opengl32/glFunctions.h"

#include "common/logging.h"
#include "host/glcontext.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// An extension whose commands are all exported: `count` indices from
// `first` in kOpenGLExtensionCommands.
struct OpenGLExtensionInfo {
    const char* name;
    int first;
    int count;
};

} // namespace

#include "opengl32/glTables.inc"

namespace {

// Without a current context every function does nothing and answers 0, as
// on Windows. Host functions are called in the host's convention, in which
// the caller removes the arguments, so one function stands for them all.
std::uint32_t WithoutContext()
{
    return 0;
}

// One flag per function, so each missing function is reported at most once; exchange lets only the
// first caller log.
std::atomic<bool> gMissingReported[kOpenGLFunctionCount];

template <int Index>
std::uint32_t MissingHostFunction()
{
    if (!gMissingReported[Index].exchange(true))
        Qin_Log(QIN_LOG_WARNING, "OpenGL: the host does not offer %s; calls to it do nothing",
                kOpenGLFunctions[Index].name);
    return 0;
}

template <std::size_t... Index>
constexpr std::array<OpenGLEntry, kOpenGLFunctionCount> StandIns(std::index_sequence<Index...>)
{
    return {&MissingHostFunction<int(Index)>...};
}

constexpr std::array<OpenGLEntry, kOpenGLFunctionCount> kStandIns =
    StandIns(std::make_index_sequence<kOpenGLFunctionCount>());

template <std::size_t... Index>
constexpr std::array<OpenGLEntry, kOpenGLFunctionCount> NothingEverywhere(std::index_sequence<Index...>)
{
    // The cast only expands the pack: every slot gets the same WithoutContext.
    return {((void)Index, &WithoutContext)...};
}

// Splits on spaces only, skipping runs of them: " a  b " gives "a" and "b". The views point into
// text, which must outlive them.
std::vector<std::string_view> Words(std::string_view text)
{
    std::vector<std::string_view> words;
    size_t at = 0;
    while (at < text.size()) {
        size_t start = text.find_first_not_of(' ', at);
        if (start == std::string_view::npos)
            break;
        size_t end = text.find(' ', start);
        if (end == std::string_view::npos)
            end = text.size();
        words.push_back(text.substr(start, end - start));
        at = end;
    }
    return words;
}

const OpenGLExtensionInfo* FindExtension(std::string_view name)
{
    auto* end = std::end(kOpenGLExtensions);
    // Binary search: kOpenGLExtensions must be sorted by name in string_view order.
    auto* found = std::lower_bound(std::begin(kOpenGLExtensions), end, name,
                                   [](const OpenGLExtensionInfo& row, std::string_view key) { return row.name < key; });
    return found != end && found->name == name ? found : nullptr;
}

// The text after a leading "M.m" (and a ".r" release), from `host`.
std::string ReplaceNumber(const std::string& host, const char* number)
{
    // With "2.1", a host "4.6.0 Build 7" gives "2.1 Build 7"; a host of only digits and dots gives
    // just the number.
    size_t end = host.find_first_not_of("0123456789.");
    return number + (end == std::string::npos ? std::string() : host.substr(end));
}

} // namespace

namespace {

constexpr std::array<OpenGLEntry, kOpenGLFunctionCount> kWithoutContext =
    NothingEverywhere(std::make_index_sequence<kOpenGLFunctionCount>());

} // namespace

const OpenGLEntry* const kOpenGLWithoutContext = kWithoutContext.data();
// Each thread starts on the table that answers 0, so calls before any context is current do
// nothing.
__thread const OpenGLEntry* tOpenGLEntries = kWithoutContext.data();

void OpenGL_Resolve(const host::GLContext& context, const OpenGLHostOffer& offer, OpenGLFunctionTable* table)
{
    std::unordered_set<std::string_view> offered;
    for (std::string_view name : Words(offer.extensions))
        offered.insert(name);
    for (int i = 0; i < kOpenGLFunctionCount; ++i) {
        const OpenGLFunctionInfo& info = kOpenGLFunctions[i];
        // A version of 0 means no core version serves it; any one listed extension the host offers
        // also makes it available.
        bool available = info.version && offer.version >= info.version;
        for (std::string_view extension : Words(info.extensions))
            available = available || offered.count(extension);
        void* found = available ? context.ProcAddress(info.hostName) : nullptr;
        table->served[i] = found != nullptr;
        table->entries[i] = found ? reinterpret_cast<OpenGLEntry>(found) : kStandIns[i];
    }
}

// Gives major times ten plus the first minor digit, with major capped at 99: "4.6.0" gives 46 and
// "2.10" gives 21. Text not starting with digits, a dot and a digit gives 0.
int OpenGL_ParseVersion(const std::string& text)
{
    unsigned major = 0, minor = 0;
    size_t at = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9')
        major = major * 10 + unsigned(text[at++] - '0');
    if (at == 0 || at >= text.size() || text[at] != '.' || at + 1 >= text.size() || text[at + 1] < '0' ||
        text[at + 1] > '9')
        return 0;
    minor = unsigned(text[at + 1] - '0');
    return int(std::min(major, 99u) * 10 + minor);
}

std::string OpenGL_ServedVersion(const std::string& host)
{
    // A host version above 2.1 keeps its trailing text behind "2.1"; one that parses to 0 passes
    // unchanged.
    return OpenGL_ParseVersion(host) > 21 ? ReplaceNumber(host, "2.1") : host;
}

std::string OpenGL_ServedShadingLanguageVersion(const std::string& host)
{
    return OpenGL_ParseVersion(host) > 12 ? ReplaceNumber(host, "1.20") : host;
}

// Keeps, in the host's order and space-separated, only extensions known here whose every command
// the table serves.
std::string OpenGL_ServedExtensions(const std::string& host, const OpenGLFunctionTable& table)
{
    std::string served;
    for (std::string_view name : Words(host)) {
        const OpenGLExtensionInfo* extension = FindExtension(name);
        if (!extension)
            continue;
        bool all = true;
        for (int i = 0; i < extension->count && all; ++i)
            all = table.served[kOpenGLExtensionCommands[extension->first + i]];
        if (!all)
            continue;
        if (!served.empty())
            served += ' ';
        served += name;
    }
    return served;
}

int OpenGL_FunctionIndex(const char* name)
{
    // Built on the first call; C++ initializes a function-local static once even across threads.
    // Keys view the table's own names.
    static const std::unordered_map<std::string_view, int> index = [] {
        std::unordered_map<std::string_view, int> built;
        for (int i = 0; i < kOpenGLFunctionCount; ++i)
            built.emplace(kOpenGLFunctions[i].name, i);
        return built;
    }();
    // A null name, or one not in the table, gives -1.
    auto found = name ? index.find(name) : index.end();
    return found == index.end() ? -1 : found->second;
}
