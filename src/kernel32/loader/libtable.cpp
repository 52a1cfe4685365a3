#include "kernel32/loader/libtable.h"

#include "common/logging.h"
#include "kernel32/process/process.h"

#include <string_view>
#include <unordered_map>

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
