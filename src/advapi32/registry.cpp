// The registry functions. One lock covers the tree, the open keys and the
// store write: games call the registry from several threads.
//
// An HKEY the game holds is a handle of the kernel-object table, whose
// values are never reused: a stale handle finds nothing (6), never another
// key. Every open of a key hands out the same handle with one more open
// counted, until as many closes have come. A deleted key's handle answers
// ERROR_KEY_DELETED until it is closed.
//
// Games name the sizes of what they store, and the store is written whole
// after each change, so memory can run out in any call. Such a call answers
// ERROR_NOT_ENOUGH_MEMORY and leaves the tree as it found it: a change is
// undone, without allocating, when the store cannot be written for it.
#include "advapi32/registry.h"

#include "advapi32/registryInternal.h"
#include "common/commonWindowsFunctions.h"
#include "common/handles.h"
#include "common/logging.h"
#include "common/runtimeAllocation.h"
#include "common/winerror.h"
#include "host/files.h"
#include "kernel32/strings/strings.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

std::shared_ptr<RegistryNode> gRegistry;

namespace {

constexpr char kStoreDamagedSuffix[] = ".corrupt";
constexpr int kMostDamagedCopies = 1000;
constexpr int kMostProblemLines = 50;
// The narrow delete's own name limit, in bytes.
constexpr size_t kMaxNarrowDeleteName = 32767;

// Never torn down: game threads may call the registry while the process
// exits.
std::mutex& sRegistryLock = *new std::mutex;
std::string sStorePath;
// Off when a damaged store could not be moved aside: it is then never
// overwritten, and this run's changes are kept in memory only.
bool sStoreWritable = true;
// Set from a load until the store holds the tree it made: the defaults new
// to the store, or all that was kept of a damaged store moved aside, would
// otherwise reach the disk only with the game's next change.
bool sStoreBehind = false;
// Set by a test only, through Registry_SetStoreWriteFaultForTest.
void (*sStoreWriteFault)() = nullptr;

class RegistryKey : public KernelObject {
public:
    static constexpr Qin_HandleType kHandleType = HandleRegistryKey;
    explicit RegistryKey(std::shared_ptr<RegistryNode> node) : KernelObject(kHandleType), mNode(std::move(node)) {}

    const std::shared_ptr<RegistryNode>& Node() const { return mNode; }
    // Opens not yet closed; guarded by the registry lock.
    DWORD opens = 1;

private:
    std::shared_ptr<RegistryNode> mNode;
};

struct PredefinedKey {
    DWORD value;
    const char* name;
    const char16_t* path;
};

const PredefinedKey kPredefinedKeys[] = {
    {0x80000000, "HKEY_CLASSES_ROOT", u"HKEY_CLASSES_ROOT"},
    {0x80000001, "HKEY_CURRENT_USER", u"HKEY_CURRENT_USER"},
    {0x80000002, "HKEY_LOCAL_MACHINE", u"HKEY_LOCAL_MACHINE"},
    {0x80000003, "HKEY_USERS", u"HKEY_USERS"},
    {0x80000004, "HKEY_PERFORMANCE_DATA", u"HKEY_PERFORMANCE_DATA"},
    {0x80000005, "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Hardware Profiles\\Current",
     u"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Hardware Profiles\\Current"},
    {0x80000006, "HKEY_DYN_DATA", u"HKEY_DYN_DATA"},
};

const PredefinedKey* FindPredefined(HKEY key)
{
    DWORD value = HandleValue(key);
    for (const PredefinedKey& predefined : kPredefinedKeys)
        if (predefined.value == value)
            return &predefined;
    return nullptr;
}

// The log name of a key.
std::string Qin_GetHKeyName(HKEY key)
{
    if (const PredefinedKey* predefined = FindPredefined(key))
        return predefined->name;
    char name[32];
    std::snprintf(name, sizeof name, "(%p)", key);
    return name;
}

std::string Utf8(std::u16string_view text)
{
    return CodePage_WideToUtf8(text);
}

// A failed registry call: one line says why; the thread's last error stays.
LSTATUS Refuse(LSTATUS error, int level, const char* why, ...) __attribute__((format(printf, 3, 4)));
LSTATUS Refuse(LSTATUS error, int level, const char* why, ...)
{
    va_list args;
    va_start(args, why);
    Qin_LogV(level, why, args);
    va_end(args);
    return error;
}

// The answer of a registry function whose call ended in an exception, from
// within its handler of every exception: the game called it, and nothing
// may be thrown into the game's code. Running out of memory is what a call
// expects; any other exception is a fault of the runtime's own. Either way
// the call's change was undone on the way out.
LSTATUS RefuseForException(const char* function)
{
    try {
        throw;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    } catch (const std::exception& fault) {
        return Refuse(ERROR_INTERNAL_ERROR, QIN_LOG_ERROR, "%s: an unexpected exception (%s); nothing was changed",
                      function, fault.what());
    } catch (...) {
        return Refuse(ERROR_INTERNAL_ERROR, QIN_LOG_ERROR,
                      "%s: an unexpected exception of no standard type; nothing was changed", function);
    }
    return Refuse(ERROR_NOT_ENOUGH_MEMORY, QIN_LOG_ERROR, "%s: out of memory; nothing was changed", function);
}

// Undoes a change to the tree when the call that made it ends without
// keeping it, by an early return or by running out of memory. An undo
// allocates nothing.
template <typename Undo>
class UndoUnlessKept {
public:
    explicit UndoUnlessKept(Undo undo) : mUndo(std::move(undo)) {}
    ~UndoUnlessKept()
    {
        if (!mKept)
            mUndo();
    }
    UndoUnlessKept(const UndoUnlessKept&) = delete;
    UndoUnlessKept& operator=(const UndoUnlessKept&) = delete;
    void Keep() { mKept = true; }

private:
    Undo mUndo;
    bool mKept = false;
};

std::u16string_view WithoutTrailingSeparators(std::u16string_view path)
{
    while (!path.empty() && path.back() == u'\\')
        path.remove_suffix(1);
    return path;
}

size_t ComponentCount(std::u16string_view path)
{
    size_t count = 1;
    for (WCHAR unit : path)
        count += unit == u'\\';
    return count;
}

RegistryKey* FindKeyObject(HandleTableLock& table, HKEY key)
{
    KernelObject* object = Handle_Find(table, key);
    if (!object || !Handle_IsA<RegistryKey>(*object))
        return nullptr;
    return static_cast<RegistryKey*>(object);
}

// The node behind a handle (`Qin_DictionaryFromHKey`): a predefined key
// resolves through its path, creating nothing; any other value must be a
// key handle. The node is held for the caller.
LSTATUS Qin_DictionaryFromHKey(HKEY key, const char* function, std::shared_ptr<RegistryNode>* node)
{
    if (const PredefinedKey* predefined = FindPredefined(key)) {
        *node = Qin_GetKeyChild(gRegistry, predefined->path, false);
        if (!*node)
            return Refuse(ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "%s: the key %s is missing", function,
                          predefined->name);
        return ERROR_SUCCESS;
    }
    {
        HandleTableLock table;
        RegistryKey* object = FindKeyObject(table, key);
        if (!object)
            return Refuse(ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "%s: %p is no open registry key", function, key);
        *node = object->Node();
    }
    if ((*node)->deleted)
        return Refuse(ERROR_KEY_DELETED, QIN_LOG_WARNING, "%s: the key %s was deleted", function,
                      Qin_GetHKeyName(key).c_str());
    return ERROR_SUCCESS;
}

// Hands the game the key's handle, one more open counted.
HKEY OpenNode(const std::shared_ptr<RegistryNode>& node)
{
    if (node->openHandle) {
        HandleTableLock table;
        RegistryKey* object = FindKeyObject(table, node->openHandle);
        // The game may have closed it with CloseHandle behind our back.
        if (object && object->Node() == node) {
            ++object->opens;
            return node->openHandle;
        }
    }
    auto object = std::make_unique<RegistryKey>(node);
    node->openHandle = Handle_Create(object.get());
    object.release();
    return node->openHandle;
}

// Takes back one open of a key handle, the handle itself with the last;
// false when it is no open key.
bool CloseOpened(HKEY key)
{
    {
        HandleTableLock table;
        RegistryKey* object = FindKeyObject(table, key);
        if (!object)
            return false;
        if (object->opens > 1) {
            --object->opens;
            return true;
        }
        if (object->Node()->openHandle == key)
            object->Node()->openHandle = nullptr;
    }
    Handle_Close(key);
    return true;
}

// The key at `path` below `node` in `found`, made with every missing key
// above it when there is none; `made` tells what was made.
LSTATUS FindOrMakeKey(const std::shared_ptr<RegistryNode>& node, std::u16string_view path, const char* function,
                      std::shared_ptr<RegistryNode>* found, RegistryNewKeys* made)
{
    if (path.size() > kRegistryMaxPathLength)
        return Refuse(ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "%s: a subkey path of %u units is too long", function,
                      static_cast<unsigned>(path.size()));
    if (!Registry_IsStorableName(path))
        return Refuse(ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                      "%s: the subkey path '%s' holds a character the store cannot keep", function,
                      Utf8(path).c_str());
    *found = Qin_GetKeyChild(node, path, false);
    if (*found)
        return ERROR_SUCCESS;
    if (node->depth + static_cast<int>(ComponentCount(path)) > kRegistryMaxDepth)
        return Refuse(ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "%s: '%s' would nest keys deeper than %d levels",
                      function, Utf8(path).c_str(), kRegistryMaxDepth);
    *found = Qin_GetKeyChild(node, path, true, made);
    return ERROR_SUCCESS;
}

// A null or empty subkey gives the key itself: a predefined key as it is,
// any other with one more open, so that each of the game's closes has its
// open.
LSTATUS OpenSame(HKEY key, const char* function, PHKEY result)
{
    if (FindPredefined(key)) {
        *result = key;
        return ERROR_SUCCESS;
    }
    std::shared_ptr<RegistryNode> node;
    if (LSTATUS error = Qin_DictionaryFromHKey(key, function, &node))
        return error;
    *result = OpenNode(node);
    return ERROR_SUCCESS;
}

void MarkDeleted(RegistryNode* node)
{
    node->deleted = true;
    for (auto& [name, child] : node->subkeys)
        MarkDeleted(child.get());
}

// What a read found wrong with the store; no problems when it was whole or
// missing.
struct StoreDamage {
    // The document as a whole was a registry: only the keys and values the
    // problems tell were dropped.
    bool whole = false;
    std::vector<std::string> problems;
    // The damaged store as read; empty when it could not be read.
    std::vector<uint8_t> bytes;
    bool read = false;
};

// A damaged store is kept under a name no earlier copy has. One that was
// read is copied there: the store itself stays until the tree salvaged
// from it replaces it whole, so that the store never holds less than the
// last load found. One that could not be read (a folder, a file without
// access) holds nothing salvaged and is moved aside, so that a store can
// be written in its place.
void KeepDamagedStore(const StoreDamage& damage)
{
    std::string aside = sStorePath + kStoreDamagedSuffix;
    for (int copy = 1; copy <= kMostDamagedCopies; ++copy) {
        if (copy > 1)
            aside = sStorePath + kStoreDamagedSuffix + "." + std::to_string(copy);
        host::FileError error =
            damage.read ? host::WriteNewFile(aside.c_str(), damage.bytes.data(), damage.bytes.size(), true)
                        : host::RenameWithoutReplacing(sStorePath.c_str(), aside.c_str());
        if (error == host::FileError::None) {
            Qin_Log(QIN_LOG_ERROR, "The damaged registry store was kept as '%s'", aside.c_str());
            return;
        }
        if (error != host::FileError::Exists)
            break;
    }
    sStoreWritable = false;
    Qin_Log(QIN_LOG_ERROR,
            "The damaged registry store '%s' could not be kept aside: it is left as it is, and registry changes "
            "of this run are not saved",
            sStorePath.c_str());
}

// Reads the store into `root`, telling what was damaged. Nothing on the
// disk changes but the leftovers of unfinished writes.
void ReadStore(RegistryNode* root, StoreDamage* damage)
{
    if (int removed = host::RemoveAtomicWriteLeftovers(sStorePath.c_str()))
        Qin_Log(QIN_LOG_WARNING, "Removed %d unfinished registry store writes of an earlier run", removed);
    std::vector<uint8_t> bytes;
    switch (host::ReadWholeFile(sStorePath.c_str(), &bytes)) {
    case host::FileRead::Missing:
        return;
    case host::FileRead::NotAFile:
        damage->problems.push_back("the store is not a regular file but a folder, a FIFO, a device or a socket, "
                                   "and is never read");
        break;
    case host::FileRead::Failed:
        damage->problems.push_back("the file cannot be read");
        break;
    case host::FileRead::Done:
        damage->whole = RegistryStore_Read(std::string(bytes.begin(), bytes.end()), root, &damage->problems);
        damage->read = true;
        damage->bytes = std::move(bytes);
        break;
    }
}

// Logs what a read found damaged and keeps the damaged store aside.
void ReportDamagedStore(const StoreDamage& damage)
{
    const std::vector<std::string>& problems = damage.problems;
    if (!damage.whole)
        Qin_Log(QIN_LOG_ERROR, "Failed to decode registry - fix it! Error: %s", problems.front().c_str());
    for (size_t i = 0; damage.whole && i < problems.size() && i < kMostProblemLines; ++i)
        Qin_Log(QIN_LOG_ERROR, "Failed to decode part of the registry, dropped: %s", problems[i].c_str());
    if (damage.whole && problems.size() > kMostProblemLines)
        Qin_Log(QIN_LOG_ERROR, "... and %u more damaged entries dropped",
                static_cast<unsigned>(problems.size() - kMostProblemLines));
    KeepDamagedStore(damage);
}

// The value of `name` with the lock held, or null.
const RegistryValue* FindValue(const RegistryNode& node, LPCWSTR name)
{
    thread_local std::u16string lowered;
    Registry_Lower(name ? std::u16string_view(name) : std::u16string_view(), &lowered);
    return node.FindValue(lowered);
}

// --- Shared by the wide and narrow forms -----------------------------------

// Stores a value in the key, or in its subkey at `subKey`, made when
// missing, when that is not empty.
LSTATUS SetValue(HKEY key, std::u16string_view subKey, std::u16string_view name, DWORD type, const BYTE* data,
                 DWORD size, bool narrow, const char* function)
{
    std::lock_guard<std::mutex> guard(sRegistryLock);
    Qin_MakeSureRegistryLoaded();
    std::shared_ptr<RegistryNode> node;
    if (LSTATUS error = Qin_DictionaryFromHKey(key, function, &node))
        return error;
    if (name.size() > kRegistryMaxValueNameLength)
        return Refuse(ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "%s: a value name of %u units is too long", function,
                      static_cast<unsigned>(name.size()));
    if (!Registry_IsStorableName(name))
        return Refuse(ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                      "%s: the value name '%s' holds a character the store cannot keep", function,
                      Utf8(name).c_str());
    if (!data && size)
        return Refuse(ERROR_NOACCESS, QIN_LOG_WARNING, "%s: %u bytes of data at a null pointer", function, size);
    RegistryNewKeys made;
    subKey = WithoutTrailingSeparators(subKey);
    if (!subKey.empty()) {
        std::shared_ptr<RegistryNode> target;
        if (LSTATUS error = FindOrMakeKey(node, subKey, function, &target, &made))
            return error;
        node = std::move(target);
    }
    UndoUnlessKept takeBackKeys([&] { Registry_TakeBack(made); });

    RegistryValue value = Registry_MakeValue(name, type, data, size, narrow);
    std::u16string lowered = Registry_Lowered(name);
    // The value replaced is kept aside until the store holds its successor.
    RegistryValue* replaced = node->FindValue(lowered);
    if (replaced)
        std::swap(*replaced, value);
    else
        node->SetValue(lowered, std::move(value));
    UndoUnlessKept restore([&] {
        if (replaced)
            std::swap(*replaced, value);
        else
            node->RemoveValue(lowered);
    });
    if (LSTATUS error = Qin_SynchronizeRegistry())
        return error;
    restore.Keep();
    takeBackKeys.Keep();
    return ERROR_SUCCESS;
}

// A copy of the index-th subkey's name.
LSTATUS EnumKey(HKEY key, DWORD index, const char* function, std::u16string* name)
{
    std::lock_guard<std::mutex> guard(sRegistryLock);
    Qin_MakeSureRegistryLoaded();
    std::shared_ptr<RegistryNode> node;
    if (LSTATUS error = Qin_DictionaryFromHKey(key, function, &node))
        return error;
    const RegistryNode* child = node->SubkeyAt(index);
    if (!child)
        return ERROR_NO_MORE_ITEMS;
    *name = child->name;
    return ERROR_SUCCESS;
}

// A copy of the index-th value.
LSTATUS EnumValue(HKEY key, DWORD index, const char* function, RegistryValue* value)
{
    std::lock_guard<std::mutex> guard(sRegistryLock);
    Qin_MakeSureRegistryLoaded();
    std::shared_ptr<RegistryNode> node;
    if (LSTATUS error = Qin_DictionaryFromHKey(key, function, &node))
        return error;
    if (index >= node->ValueCount())
        return ERROR_NO_MORE_ITEMS;
    // Without the record's store text: the copy asks no more memory than
    // the value's own.
    const RegistryValue& found = node->ValueAt(index);
    value->type = found.type;
    value->name = found.name;
    value->data = found.data;
    return ERROR_SUCCESS;
}

bool IsStringType(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// UTF-16 data as ANSI, one byte per unit, so that the narrow size is
// always half the stored one.
std::string NarrowData(const std::vector<uint8_t>& data)
{
    std::u16string units(data.size() / 2, u'\0');
    std::memcpy(units.data(), data.data(), units.size() * 2);
    bool replaced = false;
    std::string bytes = CodePage_ToBytes(CP_ACP, units, '?', &replaced);
    if (replaced)
        Qin_Log(QIN_LOG_WARNING,
                "Warning! Some characters couldn't be converted when converting Unicode string to Ascii in "
                "RegQueryValueExA");
    return bytes;
}

// Hands out data by the registry's size protocol: no buffer asks the size;
// a buffer too small gets ERROR_MORE_DATA and the size.
LSTATUS HandOutData(const void* bytes, DWORD size, BYTE* data, DWORD* dataSize)
{
    if (!data) {
        if (dataSize)
            *dataSize = size;
        return ERROR_SUCCESS;
    }
    DWORD capacity = *dataSize;
    *dataSize = size;
    if (capacity < size)
        return ERROR_MORE_DATA;
    std::memcpy(data, bytes, size);
    return ERROR_SUCCESS;
}

// The default value of a subkey (the key itself for a null or empty one);
// the empty string when it has none.
LSTATUS QueryDefaultValue(HKEY key, LPCWSTR subKey, const char* function, std::vector<uint8_t>* bytes)
{
    std::lock_guard<std::mutex> guard(sRegistryLock);
    Qin_MakeSureRegistryLoaded();
    std::shared_ptr<RegistryNode> node;
    if (LSTATUS error = Qin_DictionaryFromHKey(key, function, &node))
        return error;
    if (subKey && *subKey) {
        std::u16string_view path(subKey);
        if (path.size() > kRegistryMaxPathLength)
            return Refuse(ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "%s: a subkey path of %u units is too long",
                          function, static_cast<unsigned>(path.size()));
        node = Qin_GetKeyChild(node, path, false);
        if (!node)
            return Refuse(ERROR_FILE_NOT_FOUND, QIN_LOG_DEBUG, "%s: no subkey '%s'", function, Utf8(path).c_str());
    }
    const RegistryValue* value = node->FindValue(u"");
    if (value)
        *bytes = value->data;
    else
        bytes->assign(2, 0);
    return ERROR_SUCCESS;
}

LSTATUS DeleteKey(HKEY key, LPCWSTR subKey, DWORD reserved, const char* function)
{
    std::lock_guard<std::mutex> guard(sRegistryLock);
    Qin_MakeSureRegistryLoaded();
    std::shared_ptr<RegistryNode> node;
    if (LSTATUS error = Qin_DictionaryFromHKey(key, function, &node))
        return error;
    if (reserved)
        Qin_Log(QIN_LOG_DEBUG, "Warning! Non-zero Reserved given to %s. Some problem?", function);
    std::u16string_view path = WithoutTrailingSeparators(subKey ? std::u16string_view(subKey) : u"");
    if (path.size() > kRegistryMaxPathLength)
        return Refuse(ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "%s: a subkey path of %u units is too long", function,
                      static_cast<unsigned>(path.size()));
    size_t lastSeparator = path.rfind(u'\\');
    std::shared_ptr<RegistryNode> parent = node;
    if (lastSeparator != std::u16string_view::npos)
        parent = Qin_GetKeyChild(node, path.substr(0, lastSeparator), false);
    std::u16string leaf =
        Registry_Lowered(lastSeparator == std::u16string_view::npos ? path : path.substr(lastSeparator + 1));
    if (!parent || !parent->FindSubkey(leaf))
        return Refuse(ERROR_FILE_NOT_FOUND, QIN_LOG_DEBUG, "%s: no subkey '%s' in %s", function, Utf8(path).c_str(),
                      Qin_GetHKeyName(key).c_str());
    auto found = parent->subkeys.find(leaf);
    RegistryNode* doomed = found->second.get();
    if (!doomed->subkeys.empty())
        return Refuse(ERROR_ACCESS_DENIED, QIN_LOG_WARNING, "%s: the subkey '%s' has subkeys of its own", function,
                      Utf8(path).c_str());
    if (doomed->openHandle)
        Qin_Log(QIN_LOG_ERROR, "Forcibly removing a key that's currently open, as game deleted it in registry! This "
                               "is not a good behaviour.");
    // The entry goes back whole, allocating nothing, when the store cannot
    // be written without it.
    auto entry = parent->subkeys.extract(found);
    doomed->deleted = true;
    UndoUnlessKept putBack([&] {
        doomed->deleted = false;
        parent->subkeys.insert(std::move(entry));
    });
    if (LSTATUS error = Qin_SynchronizeRegistry())
        return error;
    putBack.Keep();
    return ERROR_SUCCESS;
}

struct KeyInfo {
    DWORD subKeys = 0;
    DWORD maxSubKeyLength = 0;
    DWORD values = 0;
    DWORD maxValueNameLength = 0;
    DWORD maxValueLength = 0;
};

LSTATUS QueryInfo(HKEY key, const char* function, KeyInfo* info)
{
    std::lock_guard<std::mutex> guard(sRegistryLock);
    Qin_MakeSureRegistryLoaded();
    std::shared_ptr<RegistryNode> node;
    if (LSTATUS error = Qin_DictionaryFromHKey(key, function, &node))
        return error;
    info->subKeys = static_cast<DWORD>(node->subkeys.size());
    for (const auto& [name, child] : node->subkeys)
        info->maxSubKeyLength = std::max<DWORD>(info->maxSubKeyLength, child->name.size());
    info->values = static_cast<DWORD>(node->ValueCount());
    for (size_t i = 0; i < node->ValueCount(); ++i) {
        const RegistryValue& value = node->ValueAt(i);
        info->maxValueNameLength = std::max<DWORD>(info->maxValueNameLength, value.name.size());
        info->maxValueLength = std::max<DWORD>(info->maxValueLength, value.data.size());
    }
    return ERROR_SUCCESS;
}

// Every out-value given is written: games size their buffers from them.
// Keys have no class, so its text is empty.
template <typename Char>
LSTATUS AnswerInfo(HKEY key, Char* keyClass, DWORD* classLength, DWORD* subKeys, DWORD* maxSubKeyLength,
                   DWORD* maxClassLength, DWORD* values, DWORD* maxValueNameLength, DWORD* maxValueLength,
                   DWORD* securityDescriptorSize, FILETIME* lastWrite, const char* function)
{
    if (keyClass && !classLength)
        return Refuse(ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "%s: a class buffer without its length", function);
    KeyInfo info;
    if (LSTATUS error = QueryInfo(key, function, &info))
        return error;
    if (keyClass && *classLength > 0)
        keyClass[0] = 0;
    if (classLength)
        *classLength = 0;
    if (subKeys)
        *subKeys = info.subKeys;
    if (maxSubKeyLength)
        *maxSubKeyLength = info.maxSubKeyLength;
    if (maxClassLength)
        *maxClassLength = 0;
    if (values)
        *values = info.values;
    if (maxValueNameLength)
        *maxValueNameLength = info.maxValueNameLength;
    if (maxValueLength)
        *maxValueLength = info.maxValueLength;
    if (securityDescriptorSize)
        *securityDescriptorSize = 0;
    if (lastWrite) {
        HostTimespec epoch{0, 0};
        Qin_timespecToFiletime(&epoch, lastWrite);
    }
    return ERROR_SUCCESS;
}

std::u16string Wide(LPCSTR text)
{
    return CodePage_AnsiToWide(text);
}

} // namespace

// --- The tree ----------------------------------------------------------------

void Qin_MakeSureRegistryLoaded()
{
    if (gRegistry) {
        if (sStoreBehind)
            Qin_SynchronizeRegistry();
        return;
    }
    sStorePath = GetQinWindowsRegistryPath();
    auto root = std::make_shared<RegistryNode>();
    root->depth = -1;
    StoreDamage damage;
    ReadStore(root.get(), &damage);
    Qin_SetDefaultRegistryKeys(root);
    // Only now that the tree read from it is whole: a load that ran out of
    // memory before leaves the damaged store to the next one to read.
    if (!damage.problems.empty())
        ReportDamagedStore(damage);
    gRegistry = std::move(root);
    // Without the memory to write the store now, the next call writes it.
    sStoreBehind = true;
    Qin_SynchronizeRegistry();
}

LSTATUS Qin_SynchronizeRegistry()
{
    if (!sStoreWritable)
        return ERROR_SUCCESS;
    if (sStoreWriteFault)
        sStoreWriteFault();
    // The writer makes the names it needs before the disk changes: running
    // out of memory anywhere here leaves the store as it was.
    std::string document;
    host::FileError error = host::FileError::None;
    if (!RuntimeAllocation_Try([&] {
            document = RegistryStore_Write(*gRegistry);
            error = host::WriteFileAtomically(sStorePath.c_str(), document.data(), document.size(), true);
        }))
        return Refuse(ERROR_NOT_ENOUGH_MEMORY, QIN_LOG_ERROR,
                      "Not enough memory to write the registry store; the store keeps its last version");
    sStoreBehind = false;
    if (error == host::FileError::None)
        return ERROR_SUCCESS;
    Qin_Log(QIN_LOG_ERROR, "Error writing to registry at '%s'!", sStorePath.c_str());
    Qin_Log(QIN_LOG_ERROR, "Error description: %s", host::FileErrorName(error));
    return ERROR_SUCCESS;
}

void Registry_TakeBack(const RegistryNewKeys& made)
{
    if (!made.parent)
        return;
    auto found = made.parent->subkeys.find(made.lowered);
    if (found != made.parent->subkeys.end())
        made.parent->subkeys.erase(found);
}

std::shared_ptr<RegistryNode> Qin_GetKeyChild(const std::shared_ptr<RegistryNode>& start, std::u16string_view path,
                                              bool create, RegistryNewKeys* made)
{
    path = WithoutTrailingSeparators(path);
    std::shared_ptr<RegistryNode> node = start;
    std::u16string lowered;
    RegistryNewKeys first;
    size_t from = 0;
    try {
        for (;;) {
            size_t end = path.find(u'\\', from);
            std::u16string_view component =
                path.substr(from, end == std::u16string_view::npos ? std::u16string_view::npos : end - from);
            Registry_Lower(component, &lowered);
            auto found = node->subkeys.find(lowered);
            if (found != node->subkeys.end()) {
                node = found->second;
            } else if (!create) {
                return nullptr;
            } else {
                auto child = std::make_shared<RegistryNode>();
                child->name = component;
                child->depth = node->depth + 1;
                if (!first.parent) {
                    first.lowered = lowered;
                    first.parent = node;
                }
                node->subkeys.emplace(lowered, child);
                node = std::move(child);
            }
            if (end == std::u16string_view::npos)
                break;
            from = end + 1;
        }
    } catch (...) {
        Registry_TakeBack(first);
        throw;
    }
    if (made)
        *made = std::move(first);
    return node;
}

std::shared_ptr<RegistryNode> Qin_MakeRegistryPath_(const std::shared_ptr<RegistryNode>& start,
                                                    std::u16string_view path)
{
    return Qin_GetKeyChild(start, path, true);
}

RegistryValue Registry_MakeValue(std::u16string_view name, DWORD type, const BYTE* data, DWORD size, bool narrow)
{
    RegistryValue value;
    value.type = type;
    value.name = name;
    if (narrow && IsStringType(type)) {
        std::u16string units = CodePage_ToWide(CP_ACP, std::string_view(reinterpret_cast<const char*>(data), size));
        value.data.resize(units.size() * 2);
        std::memcpy(value.data.data(), units.data(), value.data.size());
    } else if (size) {
        value.data.assign(data, data + size);
    }
    return value;
}

void Qin_SetRegistryValue_(RegistryNode* node, std::u16string_view name, DWORD type, const BYTE* data, DWORD size,
                           bool narrow)
{
    node->SetValue(Registry_Lowered(name), Registry_MakeValue(name, type, data, size, narrow));
}

void Registry_ResetForTest()
{
    std::lock_guard<std::mutex> guard(sRegistryLock);
    if (gRegistry)
        MarkDeleted(gRegistry.get());
    gRegistry.reset();
    sStorePath.clear();
    sStoreWritable = true;
    sStoreBehind = false;
}

void Registry_SetStoreWriteFaultForTest(void (*fault)())
{
    std::lock_guard<std::mutex> guard(sRegistryLock);
    sStoreWriteFault = fault;
}

// --- Creating and opening ------------------------------------------------------

LSTATUS WINAPI Qin_RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR, DWORD options, REGSAM,
                                   LPSECURITY_ATTRIBUTES, PHKEY result, DWORD* disposition)
try {
    if (!result)
        return Refuse(ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "RegCreateKeyExW without a result pointer");
    std::lock_guard<std::mutex> guard(sRegistryLock);
    Qin_MakeSureRegistryLoaded();
    std::u16string_view path = WithoutTrailingSeparators(subKey ? std::u16string_view(subKey) : u"");
    if (path.empty()) {
        if (disposition)
            *disposition = REG_OPENED_EXISTING_KEY;
        return OpenSame(key, "RegCreateKeyExW", result);
    }
    std::shared_ptr<RegistryNode> node;
    if (LSTATUS error = Qin_DictionaryFromHKey(key, "RegCreateKeyExW", &node))
        return error;
    if (reserved)
        Qin_Log(QIN_LOG_DEBUG, "Warning! Non-zero Reserved given to RegCreateKeyExA. Some problem?");
    if (options)
        Qin_Log(QIN_LOG_DEBUG,
                "Warning! Non-zero dwOptions given to RegCreateKeyExA - Qin doesn't support this at the moment. Add "
                "it maybe?");
    std::shared_ptr<RegistryNode> found;
    RegistryNewKeys made;
    if (LSTATUS error = FindOrMakeKey(node, path, "RegCreateKeyExW", &found, &made))
        return error;
    UndoUnlessKept takeBackKeys([&] { Registry_TakeBack(made); });
    HKEY opened = OpenNode(found);
    UndoUnlessKept close([&] { CloseOpened(opened); });
    // A key the game creates as a marker must outlive the run, even when no
    // value is ever written after it.
    bool created = made.parent != nullptr;
    if (created) {
        if (LSTATUS error = Qin_SynchronizeRegistry())
            return error;
    }
    close.Keep();
    takeBackKeys.Keep();
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = opened;
    return ERROR_SUCCESS;
} catch (...) {
    return RefuseForException("RegCreateKeyExW");
}

LSTATUS WINAPI Qin_RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR, DWORD options, REGSAM,
                                   LPSECURITY_ATTRIBUTES, PHKEY result, DWORD* disposition)
try {
    std::u16string wide = Wide(subKey);
    return Qin_RegCreateKeyExW(key, subKey ? wide.c_str() : nullptr, reserved, nullptr, options, 0, nullptr, result,
                               disposition);
} catch (...) {
    return RefuseForException("RegCreateKeyExA");
}

LSTATUS WINAPI Qin_RegCreateKeyW(HKEY key, LPCWSTR subKey, PHKEY result)
{
    return Qin_RegCreateKeyExW(key, subKey, 0, nullptr, 0, 0, nullptr, result, nullptr);
}

LSTATUS WINAPI Qin_RegCreateKeyA(HKEY key, LPCSTR subKey, PHKEY result)
{
    return Qin_RegCreateKeyExA(key, subKey, 0, nullptr, 0, 0, nullptr, result, nullptr);
}

LSTATUS WINAPI Qin_RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM, PHKEY result)
try {
    if (!result)
        return Refuse(ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "RegOpenKeyExW without a result pointer");
    if ((!subKey || !*subKey) && FindPredefined(key)) {
        *result = key;
        return ERROR_SUCCESS;
    }
    std::lock_guard<std::mutex> guard(sRegistryLock);
    Qin_MakeSureRegistryLoaded();
    std::u16string_view path = WithoutTrailingSeparators(subKey ? std::u16string_view(subKey) : u"");
    if (path.empty())
        return OpenSame(key, "RegOpenKeyExW", result);
    std::shared_ptr<RegistryNode> node;
    if (LSTATUS error = Qin_DictionaryFromHKey(key, "RegOpenKeyExW", &node))
        return error;
    if (options)
        Qin_Log(QIN_LOG_DEBUG, "Warning! Non-zero uiOptions given to RegOpenKeyExW. Some problem?");
    if (path.size() > kRegistryMaxPathLength)
        return Refuse(ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "RegOpenKeyExW: a subkey path of %u units is too long",
                      static_cast<unsigned>(path.size()));
    std::shared_ptr<RegistryNode> found = Qin_GetKeyChild(node, path, false);
    if (!found)
        return Refuse(ERROR_FILE_NOT_FOUND, QIN_LOG_WARNING,
                      "REGISTRY OPERATION: RegOpenKeyExW() returns ERROR_FILE_NOT_FOUND (subkey not found) key = %s, "
                      "subkey = %s",
                      Qin_GetHKeyName(key).c_str(), Utf8(path).c_str());
    *result = OpenNode(found);
    return ERROR_SUCCESS;
} catch (...) {
    return RefuseForException("RegOpenKeyExW");
}

LSTATUS WINAPI Qin_RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM, PHKEY result)
try {
    std::u16string wide = Wide(subKey);
    return Qin_RegOpenKeyExW(key, subKey ? wide.c_str() : nullptr, options, 0, result);
} catch (...) {
    return RefuseForException("RegOpenKeyExA");
}

LSTATUS WINAPI Qin_RegOpenKeyW(HKEY key, LPCWSTR subKey, PHKEY result)
{
    return Qin_RegOpenKeyExW(key, subKey, 0, 0, result);
}

LSTATUS WINAPI Qin_RegOpenKeyA(HKEY key, LPCSTR subKey, PHKEY result)
{
    return Qin_RegOpenKeyExA(key, subKey, 0, 0, result);
}

LSTATUS WINAPI Qin_RegCloseKey(HKEY key)
{
    if (FindPredefined(key))
        return ERROR_SUCCESS;
    std::lock_guard<std::mutex> guard(sRegistryLock);
    if (!CloseOpened(key))
        return Refuse(ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "RegCloseKey: %p is no open registry key", key);
    return ERROR_SUCCESS;
}

// --- Values ---------------------------------------------------------------------

LSTATUS WINAPI Qin_RegQueryValueExW(HKEY key, LPCWSTR name, DWORD* reserved, DWORD* type, BYTE* data,
                                    DWORD* dataSize)
try {
    std::lock_guard<std::mutex> guard(sRegistryLock);
    Qin_MakeSureRegistryLoaded();
    std::shared_ptr<RegistryNode> node;
    if (LSTATUS error = Qin_DictionaryFromHKey(key, "RegQueryValueExW", &node))
        return error;
    if (reserved)
        Qin_Log(QIN_LOG_DEBUG, "Warning! Non-zero lpReserved given to RegQueryValueExW. Some problem?");
    const RegistryValue* value = FindValue(*node, name);
    if (!value)
        return ERROR_FILE_NOT_FOUND;
    if (type)
        *type = value->type;
    if (data && !dataSize)
        return Refuse(ERROR_INVALID_PARAMETER, QIN_LOG_ERROR,
                      "Error! RegQueryValueExW() given lpData, but not lpcbData! See what PC does in this case and do "
                      "the same.");
    return HandOutData(value->data.data(), static_cast<DWORD>(value->data.size()), data, dataSize);
} catch (...) {
    return RefuseForException("RegQueryValueExW");
}

// The buffer it uses is sized from the stored value, never from the
// caller's claim of its own.
LSTATUS WINAPI Qin_RegQueryValueExA(HKEY key, LPCSTR name, DWORD* reserved, DWORD* type, BYTE* data,
                                    DWORD* dataSize)
try {
    if (data && !dataSize)
        return Refuse(ERROR_INVALID_PARAMETER, QIN_LOG_ERROR,
                      "Error! RegQueryValueExA() given lpData, but not lpcbData! See what PC does in this case and do "
                      "the same.");
    std::u16string wideName = Wide(name);
    DWORD storedType = 0;
    std::vector<uint8_t> stored;
    {
        std::lock_guard<std::mutex> guard(sRegistryLock);
        Qin_MakeSureRegistryLoaded();
        std::shared_ptr<RegistryNode> node;
        if (LSTATUS error = Qin_DictionaryFromHKey(key, "RegQueryValueExA", &node))
            return error;
        if (reserved)
            Qin_Log(QIN_LOG_DEBUG, "Warning! Non-zero lpReserved given to RegQueryValueExA. Some problem?");
        const RegistryValue* found = FindValue(*node, wideName.c_str());
        if (!found)
            return ERROR_FILE_NOT_FOUND;
        storedType = found->type;
        stored = found->data;
    }
    if (type)
        *type = storedType;
    // Asked for the size only, a string reports its stored (wide) size, as
    // Windows does: enough for any narrow form of it.
    if (!data || !IsStringType(storedType))
        return HandOutData(stored.data(), static_cast<DWORD>(stored.size()), data, dataSize);
    std::string narrow = NarrowData(stored);
    return HandOutData(narrow.data(), static_cast<DWORD>(narrow.size()), data, dataSize);
} catch (...) {
    return RefuseForException("RegQueryValueExA");
}

LSTATUS WINAPI Qin_RegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data,
                                  DWORD dataSize)
try {
    if (reserved)
        Qin_Log(QIN_LOG_DEBUG, "Warning! Non-zero lpReserved given to RegSetValueExW. Some problem?");
    return SetValue(key, u"", name ? std::u16string_view(name) : u"", type, data, dataSize, false, "RegSetValueExW");
} catch (...) {
    return RefuseForException("RegSetValueExW");
}

LSTATUS WINAPI Qin_RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data,
                                  DWORD dataSize)
try {
    if (reserved)
        Qin_Log(QIN_LOG_DEBUG, "Warning! Non-zero lpReserved given to RegSetValueExA. Some problem?");
    return SetValue(key, u"", Wide(name), type, data, dataSize, true, "RegSetValueExA");
} catch (...) {
    return RefuseForException("RegSetValueExA");
}

// As on Windows: REG_SZ text becomes the default value of the subkey,
// created when missing (of the key itself for a null or empty subkey). The
// subkey and its value are kept together or not at all.
LSTATUS WINAPI Qin_RegSetValueA(HKEY key, LPCSTR subKey, DWORD type, LPCSTR data, DWORD)
try {
    if (type != REG_SZ)
        return Refuse(ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "RegSetValueA with type %u: only REG_SZ is taken",
                      type);
    if (!data)
        return Refuse(ERROR_NOACCESS, QIN_LOG_WARNING, "RegSetValueA without data");
    return SetValue(key, Wide(subKey), u"", REG_SZ, reinterpret_cast<const BYTE*>(data),
                    static_cast<DWORD>(std::strlen(data) + 1), true, "RegSetValueA");
} catch (...) {
    return RefuseForException("RegSetValueA");
}

LSTATUS WINAPI Qin_RegQueryValueW(HKEY key, LPCWSTR subKey, LPWSTR data, LONG* dataSize)
try {
    if (data && !dataSize)
        return Refuse(ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "RegQueryValueW with a buffer but no size");
    std::vector<uint8_t> bytes;
    if (LSTATUS error = QueryDefaultValue(key, subKey, "RegQueryValueW", &bytes))
        return error;
    return HandOutData(bytes.data(), static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(data),
                       reinterpret_cast<DWORD*>(dataSize));
} catch (...) {
    return RefuseForException("RegQueryValueW");
}

LSTATUS WINAPI Qin_RegQueryValueA(HKEY key, LPCSTR subKey, LPSTR data, LONG* dataSize)
try {
    if (data && !dataSize)
        return Refuse(ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "RegQueryValueA with a buffer but no size");
    std::u16string wide = Wide(subKey);
    std::vector<uint8_t> bytes;
    if (LSTATUS error = QueryDefaultValue(key, subKey ? wide.c_str() : nullptr, "RegQueryValueA", &bytes))
        return error;
    std::string narrow = NarrowData(bytes);
    return HandOutData(narrow.data(), static_cast<DWORD>(narrow.size()), reinterpret_cast<BYTE*>(data),
                       reinterpret_cast<DWORD*>(dataSize));
} catch (...) {
    return RefuseForException("RegQueryValueA");
}

LSTATUS WINAPI Qin_RegDeleteValueW(HKEY key, LPCWSTR name)
try {
    std::lock_guard<std::mutex> guard(sRegistryLock);
    Qin_MakeSureRegistryLoaded();
    std::shared_ptr<RegistryNode> node;
    if (LSTATUS error = Qin_DictionaryFromHKey(key, "RegDeleteValueW", &node))
        return error;
    RegistryNode::TakenValue taken;
    if (!node->TakeValue(Registry_Lowered(name ? std::u16string_view(name) : u""), &taken))
        return Refuse(ERROR_FILE_NOT_FOUND, QIN_LOG_DEBUG, "RegDeleteValueW: no value '%s' in %s",
                      Utf8(name ? std::u16string_view(name) : u"").c_str(), Qin_GetHKeyName(key).c_str());
    UndoUnlessKept putBack([&] { node->PutBackValue(std::move(taken)); });
    if (LSTATUS error = Qin_SynchronizeRegistry())
        return error;
    putBack.Keep();
    return ERROR_SUCCESS;
} catch (...) {
    return RefuseForException("RegDeleteValueW");
}

LSTATUS WINAPI Qin_RegDeleteValueA(HKEY key, LPCSTR name)
try {
    std::u16string wide = Wide(name);
    return Qin_RegDeleteValueW(key, wide.c_str());
} catch (...) {
    return RefuseForException("RegDeleteValueA");
}

// --- Enumeration ------------------------------------------------------------------

LSTATUS WINAPI Qin_RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD* nameLength, DWORD* reserved,
                                 LPWSTR keyClass, DWORD* classLength, FILETIME* lastWrite)
try {
    if (reserved)
        Qin_Log(QIN_LOG_DEBUG, "Warning! Non-zero lpReserved given to RegEnumKeyExW. Some problem?");
    if (!name || !nameLength)
        return Refuse(ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "RegEnumKeyExW without a name buffer");
    std::u16string found;
    if (LSTATUS error = EnumKey(key, index, "RegEnumKeyExW", &found))
        return error;
    if (*nameLength < found.size() + 1)
        return ERROR_MORE_DATA;
    std::memcpy(name, found.data(), found.size() * sizeof(WCHAR));
    name[found.size()] = 0;
    *nameLength = static_cast<DWORD>(found.size());
    if (keyClass || classLength) {
        Qin_Log(QIN_LOG_DEBUG, "RegEnumKeyExW wants key class name. Not supported by Qin at the moment.");
        if (keyClass && classLength && *classLength > 0)
            keyClass[0] = 0;
        if (classLength)
            *classLength = 0;
    }
    if (lastWrite) {
        Qin_Log(QIN_LOG_DEBUG, "RegEnumKeyExW wants last time the key was written.");
        HostTimespec epoch{0, 0};
        Qin_timespecToFiletime(&epoch, lastWrite);
    }
    return ERROR_SUCCESS;
} catch (...) {
    return RefuseForException("RegEnumKeyExW");
}

LSTATUS WINAPI Qin_RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, DWORD* nameLength, DWORD* reserved,
                                 LPSTR keyClass, DWORD* classLength, FILETIME* lastWrite)
try {
    if (reserved)
        Qin_Log(QIN_LOG_DEBUG, "Warning! Non-zero lpReserved given to RegEnumKeyExA. Some problem?");
    if (!name || !nameLength)
        return Refuse(ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "RegEnumKeyExA without a name buffer");
    std::u16string found;
    if (LSTATUS error = EnumKey(key, index, "RegEnumKeyExA", &found))
        return error;
    std::string narrow = CodePage_ToBytes(CP_ACP, found);
    if (*nameLength < narrow.size() + 1)
        return ERROR_MORE_DATA;
    std::memcpy(name, narrow.c_str(), narrow.size() + 1);
    *nameLength = static_cast<DWORD>(narrow.size());
    if (keyClass && classLength && *classLength > 0)
        keyClass[0] = 0;
    if (classLength)
        *classLength = 0;
    if (lastWrite) {
        HostTimespec epoch{0, 0};
        Qin_timespecToFiletime(&epoch, lastWrite);
    }
    return ERROR_SUCCESS;
} catch (...) {
    return RefuseForException("RegEnumKeyExA");
}

LSTATUS WINAPI Qin_RegEnumKeyW(HKEY key, DWORD index, LPWSTR name, DWORD nameLength)
{
    return Qin_RegEnumKeyExW(key, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr);
}

LSTATUS WINAPI Qin_RegEnumKeyA(HKEY key, DWORD index, LPSTR name, DWORD nameLength)
{
    return Qin_RegEnumKeyExA(key, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr);
}

LSTATUS WINAPI Qin_RegEnumValueW(HKEY key, DWORD index, LPWSTR name, DWORD* nameLength, DWORD* reserved,
                                 DWORD* type, BYTE* data, DWORD* dataSize)
try {
    if (reserved)
        Qin_Log(QIN_LOG_DEBUG, "Warning! Non-zero lpReserved given to RegEnumValueW. Some problem?");
    if ((data && !dataSize) || !name || !nameLength)
        return Refuse(ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "RegEnumValueW without a name or data size");
    RegistryValue value;
    if (LSTATUS error = EnumValue(key, index, "RegEnumValueW", &value))
        return error;
    if (*nameLength < value.name.size() + 1) {
        *nameLength = static_cast<DWORD>(value.name.size() + 1);
        return ERROR_MORE_DATA;
    }
    std::memcpy(name, value.name.data(), value.name.size() * sizeof(WCHAR));
    name[value.name.size()] = 0;
    *nameLength = static_cast<DWORD>(value.name.size());
    if (type)
        *type = value.type;
    return HandOutData(value.data.data(), static_cast<DWORD>(value.data.size()), data, dataSize);
} catch (...) {
    return RefuseForException("RegEnumValueW");
}

LSTATUS WINAPI Qin_RegEnumValueA(HKEY key, DWORD index, LPSTR name, DWORD* nameLength, DWORD* reserved,
                                 DWORD* type, BYTE* data, DWORD* dataSize)
try {
    if (reserved)
        Qin_Log(QIN_LOG_DEBUG, "Warning! Non-zero lpReserved given to RegEnumValueA. Some problem?");
    if ((data && !dataSize) || !name || !nameLength)
        return Refuse(ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "RegEnumValueA without a name or data size");
    RegistryValue value;
    if (LSTATUS error = EnumValue(key, index, "RegEnumValueA", &value))
        return error;
    std::string narrowName = CodePage_ToBytes(CP_ACP, value.name);
    if (*nameLength < narrowName.size() + 1) {
        *nameLength = static_cast<DWORD>(narrowName.size() + 1);
        return ERROR_MORE_DATA;
    }
    std::memcpy(name, narrowName.c_str(), narrowName.size() + 1);
    *nameLength = static_cast<DWORD>(narrowName.size());
    if (type)
        *type = value.type;
    if (!IsStringType(value.type))
        return HandOutData(value.data.data(), static_cast<DWORD>(value.data.size()), data, dataSize);
    std::string narrow = NarrowData(value.data);
    return HandOutData(narrow.data(), static_cast<DWORD>(narrow.size()), data, dataSize);
} catch (...) {
    return RefuseForException("RegEnumValueA");
}

// --- Deleting keys -------------------------------------------------------------------
// A path of keys names the one to delete, as on Windows; it must have no
// subkeys of its own.

LSTATUS WINAPI Qin_RegDeleteKeyExW(HKEY key, LPCWSTR subKey, REGSAM, DWORD reserved)
try {
    return DeleteKey(key, subKey, reserved, "RegDeleteKeyExW");
} catch (...) {
    return RefuseForException("RegDeleteKeyExW");
}

LSTATUS WINAPI Qin_RegDeleteKeyExA(HKEY key, LPCSTR subKey, REGSAM, DWORD reserved)
try {
    if (subKey && std::strlen(subKey) > kMaxNarrowDeleteName)
        return Refuse(ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "RegDeleteKeyExA: a subkey name of %u bytes is too long",
                      static_cast<unsigned>(std::strlen(subKey)));
    std::u16string wide = Wide(subKey);
    return DeleteKey(key, wide.c_str(), reserved, "RegDeleteKeyExA");
} catch (...) {
    return RefuseForException("RegDeleteKeyExA");
}

LSTATUS WINAPI Qin_RegDeleteKeyW(HKEY key, LPCWSTR subKey)
{
    return Qin_RegDeleteKeyExW(key, subKey, 0, 0);
}

LSTATUS WINAPI Qin_RegDeleteKeyA(HKEY key, LPCSTR subKey)
{
    return Qin_RegDeleteKeyExA(key, subKey, 0, 0);
}

// --- Key information -------------------------------------------------------------------

LSTATUS WINAPI Qin_RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, DWORD* classLength, DWORD*, DWORD* subKeys,
                                    DWORD* maxSubKeyLength, DWORD* maxClassLength, DWORD* values,
                                    DWORD* maxValueNameLength, DWORD* maxValueLength,
                                    DWORD* securityDescriptorSize, FILETIME* lastWrite)
try {
    return AnswerInfo(key, keyClass, classLength, subKeys, maxSubKeyLength, maxClassLength, values,
                      maxValueNameLength, maxValueLength, securityDescriptorSize, lastWrite, "RegQueryInfoKeyW");
} catch (...) {
    return RefuseForException("RegQueryInfoKeyW");
}

// Lengths are counted in UTF-16 units: every unit narrows to one byte.
LSTATUS WINAPI Qin_RegQueryInfoKeyA(HKEY key, LPSTR keyClass, DWORD* classLength, DWORD*, DWORD* subKeys,
                                    DWORD* maxSubKeyLength, DWORD* maxClassLength, DWORD* values,
                                    DWORD* maxValueNameLength, DWORD* maxValueLength,
                                    DWORD* securityDescriptorSize, FILETIME* lastWrite)
try {
    return AnswerInfo(key, keyClass, classLength, subKeys, maxSubKeyLength, maxClassLength, values,
                      maxValueNameLength, maxValueLength, securityDescriptorSize, lastWrite, "RegQueryInfoKeyA");
} catch (...) {
    return RefuseForException("RegQueryInfoKeyA");
}

// --- What this registry does not offer ---------------------------------------------------

LSTATUS WINAPI Qin_RegSaveKeyA(HKEY, LPCSTR, LPSECURITY_ATTRIBUTES)
{
    return Refuse(ERROR_CALL_NOT_IMPLEMENTED, QIN_LOG_WARNING, "RegSaveKeyA: keys are not saved to files");
}

LSTATUS WINAPI Qin_RegSaveKeyW(HKEY, LPCWSTR, LPSECURITY_ATTRIBUTES)
{
    return Refuse(ERROR_CALL_NOT_IMPLEMENTED, QIN_LOG_WARNING, "RegSaveKeyW: keys are not saved to files");
}

LSTATUS WINAPI Qin_RegLoadKeyA(HKEY, LPCSTR, LPCSTR)
{
    return Refuse(ERROR_CALL_NOT_IMPLEMENTED, QIN_LOG_WARNING, "RegLoadKeyA: hives are not loaded");
}

LSTATUS WINAPI Qin_RegLoadKeyW(HKEY, LPCWSTR, LPCWSTR)
{
    return Refuse(ERROR_CALL_NOT_IMPLEMENTED, QIN_LOG_WARNING, "RegLoadKeyW: hives are not loaded");
}

namespace {

// The local machine's registry is this one; no other machine's is reached.
LSTATUS ConnectRegistry(bool remote, HKEY key, PHKEY result, const char* function)
{
    if (remote)
        return Refuse(ERROR_CALL_NOT_IMPLEMENTED, QIN_LOG_WARNING, "%s: another machine's registry is not reached",
                      function);
    if (!result)
        return Refuse(ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "%s without a result pointer", function);
    if (!FindPredefined(key))
        return Refuse(ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "%s: %p is no predefined key", function, key);
    *result = key;
    return ERROR_SUCCESS;
}

} // namespace

LSTATUS WINAPI Qin_RegConnectRegistryA(LPCSTR machine, HKEY key, PHKEY result)
{
    return ConnectRegistry(machine && *machine, key, result, "RegConnectRegistryA");
}

LSTATUS WINAPI Qin_RegConnectRegistryW(LPCWSTR machine, HKEY key, PHKEY result)
{
    return ConnectRegistry(machine && *machine, key, result, "RegConnectRegistryW");
}

// Every change is already in the store.
LSTATUS WINAPI Qin_RegFlushKey(HKEY)
{
    return ERROR_SUCCESS;
}

LSTATUS WINAPI Qin_RegNotifyChangeKeyValue(HKEY, BOOL, DWORD, HANDLE, BOOL)
{
    return ERROR_SUCCESS;
}
