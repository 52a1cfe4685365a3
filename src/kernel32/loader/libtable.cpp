#include "kernel32/loader/libtable.h"

#include "common/logging.h"
#include "host/memory.h"
#include "kernel32/process/process.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#define QIN_LIST_EXPORT_TABLE(table, file) {file, table##_syms},
const Qin_Win32DLL Qin_Win32DLLs[] = {QIN_WIN32_DLLS(QIN_LIST_EXPORT_TABLE){nullptr, nullptr}};
#undef QIN_LIST_EXPORT_TABLE

namespace {

// Built once, on first lookup, for every listed table. Tables outside the
// list (looked up directly by their owners) fall back to a scan.
struct TableIndex {
    std::unordered_map<std::string_view, const Qin_ExportedSyms*> byName;
    std::unordered_map<DWORD, const Qin_ExportedSyms*> byOrdinal;
};

struct Index {
    std::unordered_map<std::string_view, const Qin_ExportedSyms*> dlls;
    std::unordered_map<const Qin_ExportedSyms*, TableIndex> tables;

    Index()
    {
        for (const Qin_Win32DLL* dll = Qin_Win32DLLs; dll->name; ++dll) {
            dlls.emplace(dll->name, dll->table);
            TableIndex& table = tables[dll->table];
            // emplace keeps the first of duplicate names or ordinals.
            for (const Qin_ExportedSyms* entry = dll->table; entry->name; ++entry) {
                table.byName.emplace(entry->name, entry);
                if (entry->ordinal)
                    table.byOrdinal.emplace(entry->ordinal, entry);
            }
        }
    }
};

const Index& TheIndex()
{
    static const Index index;
    return index;
}

} // namespace

const Qin_ExportedSyms* Qin_FindWin32DLL(const char* name)
{
    if (!name)
        return nullptr;
    const auto& dlls = TheIndex().dlls;
    auto found = dlls.find(name);
    return found == dlls.end() ? nullptr : found->second;
}

namespace {

// The table's index answers when the table is listed; other tables are
// scanned for the first entry that matches.
template <typename Key, typename Matches>
const Qin_ExportedSyms* Lookup(const Qin_ExportedSyms* table, Key key,
                               std::unordered_map<Key, const Qin_ExportedSyms*> TableIndex::*index, Matches matches)
{
    const auto& tables = TheIndex().tables;
    auto indexed = tables.find(table);
    if (indexed != tables.end()) {
        const auto& entries = indexed->second.*index;
        auto found = entries.find(key);
        return found == entries.end() ? nullptr : found->second;
    }
    for (const Qin_ExportedSyms* entry = table; entry->name; ++entry) {
        if (matches(*entry))
            return entry;
    }
    return nullptr;
}

} // namespace

const Qin_ExportedSyms* Qin_GetSymByName(const Qin_ExportedSyms* table, const char* name)
{
    if (!table || !name)
        return nullptr;
    std::string_view wanted(name);
    return Lookup(table, wanted, &TableIndex::byName,
                  [&](const Qin_ExportedSyms& entry) { return wanted == entry.name; });
}

const Qin_ExportedSyms* Qin_GetSymByOrdinal(const Qin_ExportedSyms* table, DWORD ordinal)
{
    if (!table || ordinal == 0)
        return nullptr;
    return Lookup(table, ordinal, &TableIndex::byOrdinal,
                  [&](const Qin_ExportedSyms& entry) { return entry.ordinal == ordinal; });
}

extern "C" void EmptyFunction()
{
    // The game called a function its DLL imports but the runtime does not
    // offer; going on would run with an undefined result.
    Qin_Log(QIN_LOG_ERROR, "EmptyFunction() called!!!");
    Exit_Qin(kExitFailure, nullptr);
}

namespace {

struct MissingFunction {
    std::string dll;
    std::string function;
};

// Each stand-in: push the record's address, then call the common ending
// through eax (i386 code: push imm32; mov eax, imm32; call eax).
constexpr std::uint32_t kStandInBytes = 16;
constexpr std::uint32_t kStandInPages = 16;

} // namespace

extern "C" [[noreturn]] __attribute__((cdecl, force_align_arg_pointer, used)) void
MissingFunctionCalled(const MissingFunction* missing)
{
    Qin_Log(QIN_LOG_ERROR, "EmptyFunction() called: the game called %s of %s, which the runtime does not offer",
            missing->function.c_str(), missing->dll.c_str());
    std::string text = "The game called " + missing->function + " of " + missing->dll +
                       ", a function this runtime does not offer. The game ends now.";
    Log_Alert("Missing function", text.c_str());
    Exit_Qin(kExitFailure, nullptr);
}

void* MissingFunction_StandIn(const char* dll, const char* function)
{
    static std::mutex lock;
    static std::map<std::pair<std::string, std::string>, void*> made;
    // Records live as long as the process: their stand-ins may be called
    // at any time.
    static std::deque<MissingFunction> records;
    static std::uint8_t* code = nullptr;
    static std::uint32_t used = 0;
    constexpr std::uint32_t kCodeBytes = kStandInPages * 4096;
    std::lock_guard<std::mutex> guard(lock);
    auto key = std::make_pair(std::string(dll), std::string(function));
    if (auto found = made.find(key); found != made.end())
        return found->second;
    if (!code) {
        host::Memory::Failure failure{};
        std::uint32_t address = host::Memory::ReserveAnywhere(0, kCodeBytes, &failure);
        if (!address || !host::Memory::Protect(address, kCodeBytes,
                                               host::Memory::Read | host::Memory::Write | host::Memory::Execute)) {
            Qin_Log(QIN_LOG_WARNING, "No stand-ins of missing functions can be made: %s of %s binds to EmptyFunction",
                    function, dll);
            return reinterpret_cast<void*>(&EmptyFunction);
        }
        code = reinterpret_cast<std::uint8_t*>(std::uintptr_t(address));
    }
    if (used + kStandInBytes > kCodeBytes) {
        Qin_Log(QIN_LOG_WARNING, "Too many missing functions: %s of %s binds to EmptyFunction", function, dll);
        return reinterpret_cast<void*>(&EmptyFunction);
    }
    records.push_back({key.first, key.second});
    std::uint8_t* standIn = code + used;
    auto record = std::uint32_t(reinterpret_cast<std::uintptr_t>(&records.back()));
    auto ending = std::uint32_t(reinterpret_cast<std::uintptr_t>(&MissingFunctionCalled));
    standIn[0] = 0x68; // push imm32
    std::memcpy(standIn + 1, &record, 4);
    standIn[5] = 0xB8; // mov eax, imm32
    std::memcpy(standIn + 6, &ending, 4);
    standIn[10] = 0xFF; // call eax
    standIn[11] = 0xD0;
    used += kStandInBytes;
    made.emplace(std::move(key), standIn);
    return standIn;
}
