/*
 * Implements the resource functions over the resource directory of a loaded image. The Find
 * functions pick a module and walk the three directory levels (type, name, language) through
 * bounds-checked views, answering the address of a data entry. LoadResource and SizeofResource
 * turn such an address back into the data's address or size, after checking that it lies in
 * readable image memory. The A functions convert text keys to UTF-16 and call the W ones, while
 * integer ids below 0x10000 pass through unchanged. Enumeration visits the names of an integer
 * type and hands each one to the game's callback as text.
 */
#include "kernel32/loader/resources.h"

#include "common/logging.h"
#include "common/winerror.h"
#include "kernel32/loader/dll.h"
#include "kernel32/loader/peformat.h"
#include "kernel32/strings/strings.h"
#include "kernel32/threads/threads.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Set in an entry's name field when the name is a text offset, and in its target when the target
// is a subdirectory rather than a data entry; masking it off leaves an offset from the directory
// root.
constexpr DWORD kSubdirectoryBit = 0x80000000;
// A directory's fixed header: its counts of named and id entries are the WORDs at bytes 12 and 14,
// and the 8-byte entries follow it.
constexpr DWORD kDirectoryHeaderSize = 16;
// A data entry holds the data's RVA and size as its first two DWORDs; all 16 bytes must lie in the
// view before either is read.
constexpr DWORD kDataEntrySize = 16;

// One 8-byte directory entry, copied out of the view with memcpy rather than read in place.
struct Entry {
    DWORD name;
    DWORD target;
};

// Folds only ASCII A-Z, so names that differ in case outside that range compare as different.
WCHAR LowerUnit(WCHAR unit)
{
    return unit >= 'A' && unit <= 'Z' ? static_cast<WCHAR>(unit - 'A' + 'a') : unit;
}

// The entries of the directory at `offset`, named and ID entries together
// in directory order; false when the directory runs outside the view.
bool DirectoryEntries(const ResourceDirectoryView& view, DWORD offset, std::vector<Entry>* entries)
{
    // The offset is checked against the size before the subtraction, so no sum can wrap.
    if (offset > view.size || view.size - offset < kDirectoryHeaderSize)
        return false;
    WORD named, ids;
    std::memcpy(&named, view.root + offset + 12, 2);
    std::memcpy(&ids, view.root + offset + 14, 2);
    DWORD count = DWORD(named) + ids;
    DWORD first = offset + kDirectoryHeaderSize;
    // Example: 2 named and 3 id entries give count 5, needing 40 bytes after the 16-byte header;
    // count is at most 131070, so count * 8 cannot overflow.
    if (view.size - first < count * sizeof(Entry))
        return false;
    entries->resize(count);
    std::memcpy(entries->data(), view.root + first, count * sizeof(Entry));
    return true;
}

// The counted UTF-16 name an entry points at, or false.
bool EntryName(const ResourceDirectoryView& view, const Entry& entry, const WCHAR** text, WORD* length)
{
    DWORD offset = entry.name & ~kSubdirectoryBit;
    if (offset > view.size || view.size - offset < 2)
        return false;
    std::memcpy(length, view.root + offset, 2);
    // The length counts UTF-16 units: with 10 bytes left past the offset, 2 hold the length and at
    // most 4 units fit.
    if ((view.size - offset - 2) / 2 < *length)
        return false;
    *text = reinterpret_cast<const WCHAR*>(view.root + offset + 2);
    return true;
}

bool Matches(const ResourceDirectoryView& view, const Entry& entry, const ResourceKey& key)
{
    // An id key matches only entries with an id name, comparing the low 16 bits.
    if (!key.text)
        return !(entry.name & kSubdirectoryBit) && (entry.name & 0xFFFF) == key.id;
    if (!(entry.name & kSubdirectoryBit))
        return false;
    const WCHAR* text;
    WORD length;
    if (!EntryName(view, entry, &text, &length))
        return false;
    // Stops at a key that ends early; the final check then requires the key to end exactly at the
    // name's length, so the key "icons" does not match the name "ICON" while "icon" does.
    for (WORD i = 0; i < length; ++i) {
        WCHAR unit;
        std::memcpy(&unit, text + i, 2);
        if (key.text[i] == 0 || LowerUnit(unit) != LowerUnit(key.text[i]))
            return false;
    }
    return key.text[length] == 0;
}

// The subdirectory of the first entry matching `key`; only entries whose
// target is a subdirectory count.
bool FindSubdirectory(const ResourceDirectoryView& view, DWORD directory, const ResourceKey& key, DWORD* found)
{
    std::vector<Entry> entries;
    if (!DirectoryEntries(view, directory, &entries))
        return false;
    for (const Entry& entry : entries) {
        // An entry whose target is a data entry is skipped even when its name matches, and the
        // search goes on.
        if ((entry.target & kSubdirectoryBit) && Matches(view, entry, key)) {
            *found = entry.target & ~kSubdirectoryBit;
            return true;
        }
    }
    return false;
}

struct ResourceModule {
    HMODULE handle;
    ResourceDirectoryView view;
    DWORD base;
    DWORD imageSize;
};

// The module whose resources a call reads; logs why when there is none.
bool ChooseModule(HMODULE module, const char* caller, ResourceModule* chosen)
{
    // A null module means the main executable.
    HMODULE handle = module ? module : gMainExecutableHandle;
    DLLInfo info;
    bool found = handle && DLL_Find(handle, &info);
    // Modules of the emulated kind are refused with their own message, before the resource-section
    // check.
    if (found && info.kind == kDLLKindEmulated) {
        Qin_Log(QIN_LOG_ERROR, "%s is trying to get resources from a DYLIB module!", caller);
        return false;
    }
    if (!found || !info.resourceSection) {
        Qin_Log(QIN_LOG_ERROR, "%s returning NULL. No resource section in module.", caller);
        return false;
    }
    chosen->handle = handle;
    chosen->base = info.base;
    chosen->imageSize = info.imageSize;
    chosen->view.root = static_cast<const BYTE*>(info.resourceSection);
    chosen->view.size = info.resourceSize;
    return true;
}

// The data entry a resource handle names, when it lies where the runtime
// may read the module's image; a handle the game made up is refused, not
// followed.
const BYTE* DataEntryOf(HMODULE module, HRSRC resource, DLLInfo* info)
{
    HMODULE handle = module ? module : gMainExecutableHandle;
    if (!resource || !handle || !DLL_Find(handle, info) || info->kind == kDLLKindEmulated)
        return nullptr;
    // A handle is an absolute address; one below the base is refused first, since the subtraction
    // would wrap.
    DWORD address = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(resource));
    if (address < info->base || !Loader_ImageReadable(info->base, address - info->base, kDataEntrySize))
        return nullptr;
    return static_cast<const BYTE*>(resource);
}

// A text key converted for the W functions; ids pass through unchanged.
struct WideKey {
    std::u16string text;
    LPCWSTR key;
    explicit WideKey(LPCSTR narrow)
    {
        // An id keeps its pointer value as the key.
        key = reinterpret_cast<LPCWSTR>(narrow);
        if (reinterpret_cast<std::uintptr_t>(narrow) < 0x10000)
            return;
        // With length -1 the count includes the terminator; on failure the text is one null unit,
        // an empty name. The key points into `text`, so it is valid only while this WideKey lives.
        int length = Qin_MultiByteToWideChar(0, 0, narrow, -1, nullptr, 0);
        text.assign(length > 0 ? length : 1, u'\0');
        if (length > 0)
            Qin_MultiByteToWideChar(0, 0, narrow, -1, text.data(), length);
        key = text.c_str();
    }
};

} // namespace

ResourceKey ResourceKey::From(LPCWSTR nameOrId)
{
    ResourceKey key;
    auto value = reinterpret_cast<std::uintptr_t>(nameOrId);
    if (value < 0x10000)
        key.id = static_cast<WORD>(value);
    else
        key.text = nameOrId;
    return key;
}

const void* Resource_FindDataEntry(const ResourceDirectoryView& view, ResourceKey type, ResourceKey name,
                                   bool* typeFound)
{
    DWORD typeDirectory, nameDirectory;
    *typeFound = FindSubdirectory(view, 0, type, &typeDirectory);
    if (!*typeFound || !FindSubdirectory(view, typeDirectory, name, &nameDirectory))
        return nullptr;
    std::vector<Entry> languages;
    if (!DirectoryEntries(view, nameDirectory, &languages) || languages.empty())
        return nullptr;
    // Whatever language was asked for, the first one answers.
    DWORD data = languages[0].target;
    // The first language entry must name a data entry, not a deeper directory, with all 16 bytes
    // inside the view.
    if ((data & kSubdirectoryBit) || data > view.size || view.size - data < kDataEntrySize)
        return nullptr;
    return view.root + data;
}

bool Resource_ForEachName(const ResourceDirectoryView& view, WORD type,
                          const std::function<bool(const ResourceName&)>& visit)
{
    DWORD typeDirectory;
    std::vector<Entry> entries;
    // Only integer types can be walked; the root directory sits at offset 0.
    if (!FindSubdirectory(view, 0, ResourceKey{nullptr, type}, &typeDirectory) ||
        !DirectoryEntries(view, typeDirectory, &entries))
        return false;
    for (const Entry& entry : entries) {
        ResourceName name{nullptr, 0, 0};
        if (entry.name & kSubdirectoryBit) {
            // A named entry whose text runs outside the view is skipped rather than ending the
            // walk.
            if (!EntryName(view, entry, &name.text, &name.length))
                continue;
        } else {
            name.id = entry.name & 0xFFFF;
        }
        if (!visit(name))
            break;
    }
    // True once the type exists, whether or not `visit` stopped early.
    return true;
}

// The language argument is never read.
HRSRC WINAPI Qin_FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD)
{
    ResourceModule chosen;
    if (!ChooseModule(module, "FindResourceExW()", &chosen))
        return nullptr;
    bool typeFound = false;
    ResourceKey typeKey = ResourceKey::From(type);
    const void* entry = Resource_FindDataEntry(chosen.view, typeKey, ResourceKey::From(name), &typeFound);
    // Only id types are logged.
    if (!typeFound && !typeKey.text) {
        Qin_Log(QIN_LOG_WARNING, "FindResourceExW() returning NULL. Directory %x not found in module %p",
                typeKey.id, chosen.handle);
    }
    // Sets the last error only on failure, choosing name-not-found when the type exists.
    if (!entry)
        Qin_SetLastError(typeFound ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return const_cast<void*>(entry);
}

HRSRC WINAPI Qin_FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type)
{
    return Qin_FindResourceExW(module, type, name, 0);
}

HRSRC WINAPI Qin_FindResourceExA(HMODULE module, LPCSTR type, LPCSTR name, WORD language)
{
    // Both keys live until the W call returns, which keeps their converted texts valid.
    WideKey wideType(type), wideName(name);
    return Qin_FindResourceExW(module, wideType.key, wideName.key, language);
}

HRSRC WINAPI Qin_FindResourceA(HMODULE module, LPCSTR name, LPCSTR type)
{
    return Qin_FindResourceExA(module, type, name, 0);
}

HGLOBAL WINAPI Qin_LoadResource(HMODULE module, HRSRC resource)
{
    // An explicitly named emulated module is refused here with LoadResource's message; DataEntryOf
    // would also refuse it, but without a log.
    if (module && module != gMainExecutableHandle) {
        DLLInfo info;
        if (DLL_Find(module, &info) && info.kind == kDLLKindEmulated) {
            Qin_Log(QIN_LOG_ERROR, "LoadResource() is trying to get resources from a DYLIB module!");
            return nullptr;
        }
    }
    DLLInfo info;
    const BYTE* entry = DataEntryOf(module, resource, &info);
    if (!entry)
        return nullptr;
    DWORD offset, size;
    // The data entry's first DWORD is the data's RVA, the second its size.
    std::memcpy(&offset, entry, 4);
    std::memcpy(&size, entry + 4, 4);
    offset &= 0x7FFFFFFF;
    // The runtime's own readers (strings, dialogs, bitmaps) read what this
    // answers.
    if (!Loader_ImageReadable(info.base, offset, size)) {
        Qin_Log(QIN_LOG_ERROR, "LoadResource() - resource data lies outside module %p", module);
        return nullptr;
    }
    // The loaded resource is the data's absolute address, the base plus the RVA.
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(info.base + offset));
}

LPVOID WINAPI Qin_LockResource(HGLOBAL resource)
{
    // A loaded resource is already the data's address, so locking returns it unchanged.
    return resource;
}

DWORD WINAPI Qin_SizeofResource(HMODULE module, HRSRC resource)
{
    auto value = reinterpret_cast<std::uintptr_t>(module);
    // Module values 1 to 0xFFFF answer 0 without any lookup; null still means the main executable.
    if (value >= 1 && value <= 0xFFFF)
        return 0;
    DLLInfo info;
    const BYTE* entry = DataEntryOf(module, resource, &info);
    if (!entry)
        return 0;
    DWORD size;
    // The size is the data entry's second DWORD; the data it describes is not checked here.
    std::memcpy(&size, entry + 4, 4);
    return size;
}

BOOL WINAPI Qin_FreeResource(HGLOBAL)
{
    // Answers FALSE for any input; loaded resources are addresses inside the image, so there is
    // nothing to release.
    return FALSE_;
}

namespace {

// Calls `callback` with each name of the type as text: "#id" for an id, the
// name itself for a named entry, in the caller's character type.
template <typename Char, typename Callback, typename Type>
BOOL EnumerateNames(const char* caller, HMODULE module, Type type, Callback callback, LONG_PTR param,
                    std::basic_string<Char> (*toText)(const ResourceName&))
{
    ResourceModule chosen;
    if (!ChooseModule(module, caller, &chosen))
        return FALSE_;
    auto typeId = reinterpret_cast<std::uintptr_t>(type);
    // Text types and a null callback are reported as not found. Enumeration stops when the
    // callback returns 0, and the result is still TRUE.
    bool found = typeId < 0x10000 && callback &&
                 Resource_ForEachName(chosen.view, static_cast<WORD>(typeId), [&](const ResourceName& name) {
                     // The text lives until the callback returns, and the callback gets a pointer
                     // into it.
                     std::basic_string<Char> text = toText(name);
                     return callback(module, type, text.data(), param) != 0;
                 });
    if (!found) {
        Qin_Log(QIN_LOG_ERROR, "%s returning FALSE. Directory %x not found\n", caller, static_cast<unsigned>(typeId));
        return FALSE_;
    }
    return TRUE_;
}

std::string IdText(WORD id)
{
    char text[20];
    // Example: id 101 gives "#101".
    std::snprintf(text, sizeof text, "#%d", id);
    return text;
}

std::string NarrowName(const ResourceName& name)
{
    if (!name.text)
        return IdText(name.id);
    // The copy adds the terminator that the conversion's -1 length needs; the result keeps it, and
    // a failed conversion yields a single null.
    std::u16string wide(name.text, name.length);
    int length = Qin_WideCharToMultiByte(0, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string text(length > 0 ? length : 1, '\0');
    if (length > 0)
        Qin_WideCharToMultiByte(0, 0, wide.c_str(), -1, text.data(), length, nullptr, nullptr);
    return text;
}

std::u16string WideName(const ResourceName& name)
{
    if (name.text)
        return std::u16string(name.text, name.length);
    std::string id = IdText(name.id);
    // Widened unit by unit, which holds because '#' and digits are ASCII.
    return std::u16string(id.begin(), id.end());
}

} // namespace

BOOL WINAPI Qin_EnumResourceNamesA(HMODULE module, LPCSTR type, ENUMRESNAMEPROCA callback, LONG_PTR param)
{
    return EnumerateNames<char>("EnumResourceNamesA()", module, type, callback, param, NarrowName);
}

BOOL WINAPI Qin_EnumResourceNamesW(HMODULE module, LPCWSTR type, ENUMRESNAMEPROCW callback, LONG_PTR param)
{
    return EnumerateNames<WCHAR>("EnumResourceNamesW()", module, type, callback, param, WideName);
}

BOOL WINAPI Qin_EnumResourceLanguagesA(HMODULE, LPCSTR, LPCSTR, ENUMRESLANGPROCA, LONG_PTR)
{
    return FALSE_;
}

BOOL WINAPI Qin_EnumResourceLanguagesW(HMODULE, LPCWSTR, LPCWSTR, ENUMRESLANGPROCW, LONG_PTR)
{
    return FALSE_;
}
