/*
 * Keeps a tree of per-path records (a deleted mark, attributes, creation and modification times)
 * in memory and in one little-endian file stamped with the game version. ZAFSDB_Init must run
 * first: it loads the database or its ".backup", sets unreadable files aside and starts empty on a
 * version change. Lookups walk the '/'-separated names case-insensitively through first-child and
 * next-sibling chains. ZAFSDB_GetObject finds or creates records, setters only mark the tree
 * changed, and ZAFSDB_ReleaseObject prunes empty records and rewrites the whole file when
 * something changed.
 */
#include "kernel32/files/zafsdb.h"

#include "common/commonWindowsFunctions.h"
#include "common/logging.h"
#include "host/files.h"
#include "kernel32/files/zafsAssert.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

constexpr char kMagic[6] = {'Z', 'A', 'F', 'S', 'D', 'B'};
constexpr uint32_t kMaxVersionLength = 63;
constexpr uint32_t kMaxNameLength = 1024;
constexpr size_t kRecordDataSize = 24;
constexpr uint8_t kFirstChildFollows = 1;
constexpr uint8_t kNextSiblingFollows = 2;

// Set only by a successful ZAFSDB_Init; ZAFSDB_GetObject asserts it.
bool gZAFSBDInitialized = false;
std::string gDatabasePath;
std::string gNewDatabasePath;
ZAFSDB_Record* gDatabaseRoot = nullptr;
// Set by any change and cleared only by a successful write, so a failed write is retried on the
// next release.
bool gDatabaseChanged = false;
// Filled only when a read file carries another version; ZAFSDB_Init clears it, ZAFSDB_Destroy does
// not.
std::string gPreviousGameVersion;

enum class ReadResult { Invalid, Missing, Read, OtherVersion };

std::string Lower(const char* text, size_t length)
{
    std::string lower(text, length);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// Frees a record, its children and the siblings after it, without
// recursion: a folder of 100,000 records is a chain that long.
void FreeRecordSubtree(ZAFSDB_Record* record)
{
    std::vector<ZAFSDB_Record*> pending;
    if (record)
        pending.push_back(record);
    while (!pending.empty()) {
        ZAFSDB_Record* r = pending.back();
        pending.pop_back();
        if (r->FirstChild)
            pending.push_back(r->FirstChild);
        if (r->NextSibling)
            pending.push_back(r->NextSibling);
        delete r;
    }
}

void FreeTree()
{
    FreeRecordSubtree(gDatabaseRoot);
    gDatabaseRoot = nullptr;
}

bool CurrentGameVersion(std::string* version)
{
    // Room for the longest allowed version plus the terminator; a length of 0 or above 63 counts
    // as no version, which makes reads Invalid.
    char text[kMaxVersionLength + 1];
    unsigned length = GetGameVersion(text, sizeof text);
    if (length == 0 || length > kMaxVersionLength)
        return false;
    version->assign(text, length);
    return true;
}

class Reader {
public:
    explicit Reader(const std::vector<uint8_t>& bytes) : mBytes(bytes) {}
    bool Take(void* out, size_t n)
    {
        // The position never passes the size, so this subtraction cannot wrap, unlike adding n to
        // the position.
        if (mBytes.size() - mPosition < n)
            return false;
        std::memcpy(out, mBytes.data() + mPosition, n);
        mPosition += n;
        return true;
    }
    bool Take32(uint32_t* value)
    {
        uint8_t b[4];
        if (!Take(b, 4))
            return false;
        *value = b[0] | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
        return true;
    }
    bool Take64(uint64_t* value)
    {
        uint32_t low, high;
        if (!Take32(&low) || !Take32(&high))
            return false;
        *value = low | (uint64_t(high) << 32);
        return true;
    }
    const char* Here() const { return reinterpret_cast<const char*>(mBytes.data() + mPosition); }
    bool AtEnd() const { return mPosition == mBytes.size(); }

private:
    const std::vector<uint8_t>& mBytes;
    size_t mPosition = 0;
};

ZAFSDB_Record* ReadOneRecord(Reader& in, uint8_t* structure)
{
    uint32_t nameLength;
    if (!in.Take(structure, 1) || *structure > 3 || !in.Take32(&nameLength) || nameLength > kMaxNameLength)
        return nullptr;
    // The name's address is taken before Take moves past it; the copy into `skipped` only
    // bounds-checks and advances. The bytes stay valid as long as the vector does.
    const char* name = in.Here();
    char skipped[kMaxNameLength];
    if (!in.Take(skipped, nameLength))
        return nullptr;
    auto* record = new ZAFSDB_Record;
    // Stored in lower case whatever the file holds, so later case-insensitive matches and writes
    // see one spelling.
    record->Name = Lower(name, nameLength);
    if (!in.Take32(&record->Data.Flags) || !in.Take32(&record->Data.Attributes) ||
        !in.Take64(&record->Data.ModificationTime) || !in.Take64(&record->Data.CreationTime)) {
        delete record;
        return nullptr;
    }
    return record;
}

// The records in pre-order: a record, its first child's subtree when bit 0
// says one follows, then its next sibling when bit 1 says so. Read with an
// explicit list of records still owed a sibling, so no depth or length of
// the tree can exhaust the stack. Null with `ok` false on any damage.
ZAFSDB_Record* ReadRecords(Reader& in, bool* ok)
{
    *ok = true;
    if (in.AtEnd())
        return nullptr;
    ZAFSDB_Record* root = nullptr;
    // The new record hangs below attachTo when asChild, else after it as its next sibling. Parent
    // always holds that record, the one whose link points here, not necessarily the folder.
    ZAFSDB_Record* attachTo = nullptr; // null: the first top-level record
    bool asChild = false;
    std::vector<ZAFSDB_Record*> owedSibling;
    for (;;) {
        uint8_t structure;
        ZAFSDB_Record* record = ReadOneRecord(in, &structure);
        if (!record) {
            FreeRecordSubtree(root);
            *ok = false;
            return nullptr;
        }
        record->Parent = attachTo;
        if (!attachTo)
            root = record;
        else if (asChild)
            attachTo->FirstChild = record;
        else
            attachTo->NextSibling = record;
        // Example: A with structure 3, then B and C with 0. A is owed a sibling and takes B as
        // child; B has neither, so A is popped and C becomes A's sibling; C has neither and the
        // list is empty, so A is returned.
        if (structure & kNextSiblingFollows)
            owedSibling.push_back(record);
        if (structure & kFirstChildFollows) {
            attachTo = record;
            asChild = true;
        } else if (!owedSibling.empty()) {
            attachTo = owedSibling.back();
            owedSibling.pop_back();
            asChild = false;
        } else {
            return root;
        }
    }
}

// Checks the magic, version length and version before any record, so a file from another game
// version is never parsed past its header.
ReadResult ReadDatabase(const std::string& path)
{
    std::vector<uint8_t> bytes;
    switch (host::ReadWholeFile(path.c_str(), &bytes)) {
    case host::FileRead::Missing: return ReadResult::Missing;
    case host::FileRead::NotAFile:
    case host::FileRead::Failed: return ReadResult::Invalid;
    case host::FileRead::Done: break;
    }
    Reader in(bytes);
    char magic[sizeof kMagic];
    uint32_t versionLength;
    if (!in.Take(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0 ||
        !in.Take32(&versionLength) || versionLength == 0 || versionLength > kMaxVersionLength)
        return ReadResult::Invalid;
    char version[kMaxVersionLength];
    std::string current;
    if (!in.Take(version, versionLength) || !CurrentGameVersion(&current))
        return ReadResult::Invalid;
    // Only the stored version is kept; the caller removes the file.
    if (current != std::string(version, versionLength)) {
        gPreviousGameVersion.assign(version, versionLength);
        return ReadResult::OtherVersion;
    }
    bool ok;
    ZAFSDB_Record* root = ReadRecords(in, &ok);
    // Trailing bytes after the last record make the file Invalid as well, and the loaded tree is
    // left untouched in every failing case.
    if (!ok || !in.AtEnd()) {
        FreeRecordSubtree(root);
        return ReadResult::Invalid;
    }
    FreeTree();
    gDatabaseRoot = root;
    return ReadResult::Read;
}

void Append32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

void Append64(std::vector<uint8_t>& out, uint64_t v)
{
    Append32(out, uint32_t(v));
    Append32(out, uint32_t(v >> 32));
}

// Written in full to the backup path, flushed, then renamed over the
// database: an interruption leaves the old database or a whole backup,
// which ZAFSDB_Init restores.
bool WriteDatabase()
{
    std::string version;
    ZAFS_ASSERT(CurrentGameVersion(&version));
    std::vector<uint8_t> out(kMagic, kMagic + sizeof kMagic);
    Append32(out, uint32_t(version.size()));
    out.insert(out.end(), version.begin(), version.end());
    std::vector<const ZAFSDB_Record*> pending;
    if (gDatabaseRoot)
        pending.push_back(gDatabaseRoot);
    // Pushing the sibling before the child pops the child's subtree first, giving the pre-order
    // ReadRecords expects.
    while (!pending.empty()) {
        const ZAFSDB_Record* r = pending.back();
        pending.pop_back();
        ZAFS_ASSERT(r->Name.size() <= kMaxNameLength);
        out.push_back(uint8_t((r->FirstChild ? kFirstChildFollows : 0) | (r->NextSibling ? kNextSiblingFollows : 0)));
        Append32(out, uint32_t(r->Name.size()));
        out.insert(out.end(), r->Name.begin(), r->Name.end());
        Append32(out, r->Data.Flags);
        Append32(out, r->Data.Attributes);
        Append64(out, r->Data.ModificationTime);
        Append64(out, r->Data.CreationTime);
        if (r->NextSibling)
            pending.push_back(r->NextSibling);
        if (r->FirstChild)
            pending.push_back(r->FirstChild);
    }
    // The final argument, true, is the flush step the comment above relies on before the rename
    // replaces the database.
    if (!host::WriteWholeFile(gNewDatabasePath.c_str(), out.data(), out.size(), true) ||
        !host::RenameObject(gNewDatabasePath.c_str(), gDatabasePath.c_str()))
        return false;
    gDatabaseChanged = false;
    return true;
}

// An unreadable file may still be worth something to the user: it is moved
// to the first free "<name>.damaged", "<name>.damaged.2"... and never
// deleted.
void SetAside(const std::string& path)
{
    std::string aside = path + ".damaged";
    for (int n = 2; host::ObjectExists(aside.c_str()) && n < 1000; ++n)
        aside = path + ".damaged." + std::to_string(n);
    if (host::RenameObject(path.c_str(), aside.c_str()))
        Qin_Log(QIN_LOG_WARNING, "Unreadable ZAFS database kept as '%s'", aside.c_str());
    else
        Qin_Log(QIN_LOG_ERROR, "Could not move the unreadable ZAFS database '%s' aside", path.c_str());
}

// Returns 2 after a version change and 1 otherwise; on a failed write all state is dropped and 0
// returned.
int StartEmpty(bool otherVersion)
{
    FreeTree();
    if (!WriteDatabase()) {
        Qin_Log(QIN_LOG_ERROR, "Failed to write ZAFS database '%s'!", gDatabasePath.c_str());
        ZAFSDB_Destroy();
        return 0;
    }
    Qin_Log(QIN_LOG_INFO, otherVersion ? "Found database from different game version; deleted, created empty one."
                                       : "Found no valid ZAFS database; created empty one.");
    gZAFSBDInitialized = true;
    return otherVersion ? 2 : 1;
}

// Only ever sets the flag: one unchanged step must not hide an earlier change.
void MarkChanged(bool changed)
{
    if (changed)
        gDatabaseChanged = true;
}

void CheckNotDeleted(const ZAFSDB_Record* entry)
{
    ZAFS_ASSERT(!(entry->Data.Flags & ZAFSDB_FLAG_DELETED));
}

// Calls `visit` with each non-empty component of a '/'-separated path.
template <typename Visit>
bool ForEachComponent(const char* path, Visit visit)
{
    // Leading, repeated and trailing slashes are skipped: "/a//b/" visits "a" then "b". The walk
    // stops at the first visit returning false.
    for (const char* p = path; *p;) {
        while (*p == '/')
            ++p;
        const char* start = p;
        while (*p && *p != '/')
            ++p;
        if (p > start && !visit(start, size_t(p - start)))
            return false;
    }
    return true;
}

ZAFSDB_Record* FindInChain(ZAFSDB_Record* chain, const char* name, size_t length)
{
    // The length test first keeps "ab" from matching "abc" through strncasecmp's prefix compare.
    for (ZAFSDB_Record* r = chain; r; r = r->NextSibling)
        if (r->Name.size() == length && strncasecmp(r->Name.c_str(), name, length) == 0)
            return r;
    return nullptr;
}

} // namespace

int ZAFSDB_Init(const char* path)
{
    if (gZAFSBDInitialized)
        ZAFSDB_Destroy();
    gDatabasePath = path;
    gNewDatabasePath = gDatabasePath + ".backup";
    gPreviousGameVersion.clear();
    gDatabaseChanged = false;

    // The main file is tried first; only when it is missing or unreadable does the backup count.
    switch (ReadDatabase(gDatabasePath)) {
    case ReadResult::Read:
        // A readable main file makes any backup stale.
        host::RemoveFile(gNewDatabasePath.c_str());
        gZAFSBDInitialized = true;
        return 1;
    case ReadResult::OtherVersion:
        // A backup is never newer than the main file's version, so both go and nothing is
        // restored.
        host::RemoveFile(gDatabasePath.c_str());
        host::RemoveFile(gNewDatabasePath.c_str());
        return StartEmpty(true);
    case ReadResult::Invalid:
        SetAside(gDatabasePath);
        break;
    case ReadResult::Missing:
        break;
    }
    switch (ReadDatabase(gNewDatabasePath)) {
    case ReadResult::Read:
        // A whole backup means a write stopped before its rename; renaming it now finishes that
        // write.
        if (!host::RenameObject(gNewDatabasePath.c_str(), gDatabasePath.c_str())) {
            ZAFSDB_Destroy();
            return 0;
        }
        Qin_Log(QIN_LOG_INFO, "Successfully restored ZAFS database from backup");
        gZAFSBDInitialized = true;
        return 1;
    case ReadResult::OtherVersion:
        host::RemoveFile(gNewDatabasePath.c_str());
        return StartEmpty(true);
    case ReadResult::Invalid:
        SetAside(gNewDatabasePath);
        return StartEmpty(false);
    case ReadResult::Missing:
        break;
    }
    return StartEmpty(false);
}

void ZAFSDB_Destroy()
{
    FreeTree();
    gDatabasePath.clear();
    gNewDatabasePath.clear();
    gDatabaseChanged = false;
    gZAFSBDInitialized = false;
}

const std::string& ZAFSDB_PreviousGameVersion()
{
    return gPreviousGameVersion;
}

ZAFSDB_Record* ZAFSDB_GetObject(const char* path, int create)
{
    ZAFS_ASSERT(gZAFSBDInitialized);
    ZAFSDB_Record* current = nullptr; // the folder whose chain is searched
    // `chain` is the link to fill when a name is missing: the root link, then each found record's
    // FirstChild.
    ZAFSDB_Record** chain = &gDatabaseRoot;
    bool found = ForEachComponent(path, [&](const char* name, size_t length) {
        ZAFSDB_Record* record = FindInChain(*chain, name, length);
        if (!record) {
            if (!create)
                return false;
            record = new ZAFSDB_Record;
            record->Name = Lower(name, length);
            // A new first record's Parent is the folder; a record appended to a chain gets its
            // previous sibling, matching ReadRecords' rule.
            if (!*chain) {
                *chain = record;
                record->Parent = current;
            } else {
                ZAFSDB_Record* last = *chain;
                while (last->NextSibling)
                    last = last->NextSibling;
                last->NextSibling = record;
                record->Parent = last;
            }
            // Created records are written only by a later ZAFSDB_ReleaseObject.
            MarkChanged(true);
        }
        current = record;
        chain = &record->FirstChild;
        return true;
    });
    // An empty path visits nothing and gives null even with `create` set.
    return found ? current : nullptr;
}

void ZAFSDB_ReleaseObject(ZAFSDB_Record* record)
{
    // Walks back along the Parent links, unlinking each record with no flags and no children, so
    // emptied predecessor siblings and folders go too; it stops at the first record that still
    // holds data.
    for (ZAFSDB_Record* r = record; r && r->Data.Flags == 0 && !r->FirstChild;) {
        ZAFSDB_Record* p = r->Parent;
        ZAFS_ASSERT(p != r);
        if (!p) {
            gDatabaseRoot = r->NextSibling;
        } else if (p->NextSibling == r) {
            p->NextSibling = r->NextSibling;
        } else {
            ZAFS_ASSERT(p->FirstChild == r);
            p->FirstChild = r->NextSibling;
        }
        if (r->NextSibling)
            r->NextSibling->Parent = p;
        delete r;
        MarkChanged(true);
        r = p;
    }
    // Written even when the record was kept, so earlier setter changes reach the file here.
    if (gDatabaseChanged && !WriteDatabase())
        Qin_Log(QIN_LOG_ERROR, "Failed to write ZAFS database! (2)");
}

void ZAFSDB_InvalidateDataAndReleaseObject(ZAFSDB_Record* record)
{
    // Clearing every flag, the deleted mark included, lets the release prune the record.
    MarkChanged(record->Data.Flags != 0);
    record->Data.Flags = 0;
    ZAFSDB_ReleaseObject(record);
}

// True when the path or any folder on the way carries the deleted mark; the walk stops at the
// first mark or missing name. An empty tree gives false.
BOOL ZAFSDB_ObjectIsDeleted(const char* path)
{
    ZAFSDB_Record* chain = gDatabaseRoot;
    bool deleted = false;
    ForEachComponent(path, [&](const char* name, size_t length) {
        ZAFSDB_Record* record = FindInChain(chain, name, length);
        if (!record)
            return false;
        deleted = record->Data.Flags & ZAFSDB_FLAG_DELETED;
        chain = record->FirstChild;
        return !deleted;
    });
    return deleted;
}

BOOL ZAFSDB_IsDeleted(const ZAFSDB_Record* record)
{
    return (record->Data.Flags & ZAFSDB_FLAG_DELETED) != 0;
}

void ZAFSDB_AddDeleted(ZAFSDB_Record* record)
{
    if (ZAFSDB_IsDeleted(record))
        return;
    // The record stays as the mark; its old values and everything below it go, since nothing under
    // a deleted folder survives.
    record->Data = ZAFSDB_Data();
    record->Data.Flags = ZAFSDB_FLAG_DELETED;
    FreeRecordSubtree(record->FirstChild);
    record->FirstChild = nullptr;
    MarkChanged(true);
}

// The names as consecutive NUL-terminated strings ended by an empty one: deleted "a" and "b" give
// "a\0b\0\0" plus a spare terminator, and none gives "\0\0". The buffer comes from malloc, so it
// is released with free.
char* ZAFSDB_GetListOfDeletedElementsInFolder(const ZAFSDB_Record* record)
{
    std::string list;
    for (const ZAFSDB_Record* r = record->FirstChild; r; r = r->NextSibling)
        if (r->Data.Flags & ZAFSDB_FLAG_DELETED) {
            list += r->Name;
            list += '\0';
        }
    list += '\0';
    char* result = static_cast<char*>(std::malloc(list.size() + 1));
    std::memcpy(result, list.data(), list.size());
    result[list.size()] = '\0';
    return result;
}

BOOL ZAFSDB_IsNameOnNameList(const char* list, const char* name)
{
    // Stops at the first empty entry, the list's end marker.
    for (const char* entry = list; *entry; entry += std::strlen(entry) + 1)
        if (strcasecmp(entry, name) == 0)
            return TRUE_;
    return FALSE_;
}

namespace {

uint64_t FromFiletime(FILETIME time)
{
    // Joins the two 32-bit halves: low 1, high 2 give 0x200000001.
    return time.dwLowDateTime | (uint64_t(time.dwHighDateTime) << 32);
}

FILETIME ToFiletime(uint64_t value)
{
    return FILETIME{DWORD(value), DWORD(value >> 32)};
}

template <typename T>
void AddValue(ZAFSDB_Record* record, uint32_t flag, T ZAFSDB_Data::*field, T value)
{
    // Values may not be set on a deleted record; its data was reset by ZAFSDB_AddDeleted.
    CheckNotDeleted(record);
    // Setting the same value again leaves the changed flag alone, so it causes no rewrite.
    MarkChanged(!(record->Data.Flags & flag) || record->Data.*field != value);
    record->Data.*field = value;
    record->Data.Flags |= flag;
}

void RemoveValue(ZAFSDB_Record* record, uint32_t flag)
{
    CheckNotDeleted(record);
    MarkChanged(record->Data.Flags & flag);
    record->Data.Flags &= ~flag;
}

template <typename T>
bool GetValue(const ZAFSDB_Record* record, uint32_t flag, T ZAFSDB_Data::*field, T* out)
{
    // A deleted record reports no value even with a flag set.
    if (!(record->Data.Flags & flag) || (record->Data.Flags & ZAFSDB_FLAG_DELETED))
        return false;
    *out = record->Data.*field;
    return true;
}

} // namespace

void ZAFSDB_AddAttributes(ZAFSDB_Record* record, DWORD attributes)
{
    AddValue(record, ZAFSDB_FLAG_ATTRIBUTES, &ZAFSDB_Data::Attributes, uint32_t(attributes));
}

void ZAFSDB_AddCreationTime(ZAFSDB_Record* record, FILETIME time)
{
    AddValue(record, ZAFSDB_FLAG_CREATION_TIME, &ZAFSDB_Data::CreationTime, FromFiletime(time));
}

void ZAFSDB_AddModificationTime(ZAFSDB_Record* record, FILETIME time)
{
    AddValue(record, ZAFSDB_FLAG_MODIFICATION_TIME, &ZAFSDB_Data::ModificationTime, FromFiletime(time));
}

void ZAFSDB_RemoveAttributes(ZAFSDB_Record* record) { RemoveValue(record, ZAFSDB_FLAG_ATTRIBUTES); }
void ZAFSDB_RemoveCreationTime(ZAFSDB_Record* record) { RemoveValue(record, ZAFSDB_FLAG_CREATION_TIME); }
void ZAFSDB_RemoveModificationTime(ZAFSDB_Record* record) { RemoveValue(record, ZAFSDB_FLAG_MODIFICATION_TIME); }

BOOL ZAFSDB_GetAttributes(const ZAFSDB_Record* record, DWORD* attributes)
{
    uint32_t value;
    if (!GetValue(record, ZAFSDB_FLAG_ATTRIBUTES, &ZAFSDB_Data::Attributes, &value))
        return FALSE_;
    *attributes = value;
    return TRUE_;
}

BOOL ZAFSDB_GetCreationTime(const ZAFSDB_Record* record, FILETIME* time)
{
    uint64_t value;
    if (!GetValue(record, ZAFSDB_FLAG_CREATION_TIME, &ZAFSDB_Data::CreationTime, &value))
        return FALSE_;
    *time = ToFiletime(value);
    return TRUE_;
}

BOOL ZAFSDB_GetModificationTime(const ZAFSDB_Record* record, FILETIME* time)
{
    uint64_t value;
    if (!GetValue(record, ZAFSDB_FLAG_MODIFICATION_TIME, &ZAFSDB_Data::ModificationTime, &value))
        return FALSE_;
    *time = ToFiletime(value);
    return TRUE_;
}
