#include "kernel32/files/caseInsensitivePath.h"

#include "common/commonWindowsFunctions.h"
#include "common/logging.h"
#include "host/files.h"
#include "kernel32/files/zafsAssert.h"
#include "kernel32/files/zafsPaths.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

struct CacheEntry;
using Listing = std::vector<std::unique_ptr<CacheEntry>>;

struct CacheEntry {
    std::string name;      // as the host stores it
    std::string lowerName; // the C library's lower-casing, byte by byte
    host::ObjectType type = host::ObjectType::Folder;
    bool anyCase = false;   // the host accepted this name in another case
    bool isStatic = false;  // contents never change during the run
    bool changed = false;   // re-read before a miss in it is believed
    std::unique_ptr<Listing> listing; // null: not read yet
};

std::unique_ptr<CacheEntry> gRootFolder;

// Tree folders resolved lately, valid while no listing has been read since
// (a read may replace the entries below it).
struct KnownPrefix {
    std::string prefix;
    CacheEntry* entry = nullptr;
    uint64_t generation = 0;
};
KnownPrefix sKnownPrefixes[4];
unsigned sNextKnownPrefix = 0;
uint64_t sListingGeneration = 1;

// The C library's lower-casing in its "C" locale: ASCII letters only.
inline unsigned char LowerByte(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

std::string Lower(const char* text, size_t length)
{
    std::string lower(text, length);
    for (char& c : lower)
        c = static_cast<char>(LowerByte(static_cast<unsigned char>(c)));
    return lower;
}

CacheEntry& Root()
{
    if (!gRootFolder)
        gRootFolder = std::make_unique<CacheEntry>();
    return *gRootFolder;
}

// Names the host keeps apart by case alone sort byte-wise among
// themselves: a lookup in another case finds the first, and so does a
// folder listing that can show only one of them.
bool ByLowerName(const std::unique_ptr<CacheEntry>& a, const std::unique_ptr<CacheEntry>& b)
{
    if (a->lowerName != b->lowerName)
        return a->lowerName < b->lowerName;
    return a->name < b->name;
}

Listing::iterator LowerBound(Listing& listing, const std::string& lower)
{
    return std::lower_bound(listing.begin(), listing.end(), lower,
                            [](const std::unique_ptr<CacheEntry>& e, const std::string& key) { return e->lowerName < key; });
}

// Compares a listing's lower-case name with a name as typed, lower-casing
// the typed one on the way (no copy on the hot path of every open).
int CompareLower(const std::string& lower, const char* name, size_t length)
{
    size_t n = std::min(lower.size(), length);
    for (size_t i = 0; i < n; ++i) {
        unsigned char a = static_cast<unsigned char>(lower[i]);
        unsigned char b = LowerByte(static_cast<unsigned char>(name[i]));
        if (a != b)
            return a < b ? -1 : 1;
    }
    return lower.size() < length ? -1 : lower.size() > length ? 1 : 0;
}

CacheEntry* Lookup(const CacheEntry& folder, const char* name, size_t length)
{
    if (!folder.listing)
        return nullptr;
    length = std::min<size_t>(length, kZafsPathSize - 1);
    Listing& listing = *folder.listing;
    auto it = std::lower_bound(listing.begin(), listing.end(), 0, [&](const std::unique_ptr<CacheEntry>& e, int) {
        return CompareLower(e->lowerName, name, length) < 0;
    });
    if (it == listing.end() || CompareLower((*it)->lowerName, name, length) != 0)
        return nullptr;
    // Names the host keeps apart by case alone: the exact one wins.
    for (auto exact = it; exact != listing.end() && CompareLower((*exact)->lowerName, name, length) == 0; ++exact)
        if ((*exact)->name.size() == length && (*exact)->name.compare(0, length, name, length) == 0)
            return exact->get();
    return it->get();
}

std::unique_ptr<CacheEntry> NewEntry(const std::string& name, host::ObjectType type, bool isStatic)
{
    auto entry = std::make_unique<CacheEntry>();
    entry->name = name;
    entry->lowerName = Lower(name.c_str(), name.size());
    entry->type = type;
    entry->isStatic = isStatic;
    return entry;
}

// The name after `folderPath` (which ends with '/') in `tree`.
std::string NextName(const std::string& tree, size_t from)
{
    size_t end = tree.find('/', from);
    return tree.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

void RefreshFolder(CacheEntry& entry, const std::string& folderPath, const char* fullPath)
{
    std::string bundle = GetAppBundlePath();
    std::string documents = GetAppDocumentsPath();
    ZAFS_ASSERT(!bundle.empty());
    ZAFS_ASSERT(!documents.empty());
    // A folder on the way to one of the game's trees (the bundle, the game
    // data folder, the archive folder) lists the next name towards each
    // tree it leads to, whichever path is being resolved: listing only the
    // one asked for would make the trees (an archived file's redirected
    // place and its archive folder) evict each other on every open.
    (void)fullPath;
    std::string archive = ZAFS_Int_ArchiveFolder();
    auto onTheWayTo = [&](const std::string& tree) {
        return !tree.empty() && folderPath.size() <= tree.size() &&
               tree.compare(0, folderPath.size(), folderPath) == 0;
    };
    bool onBundle = onTheWayTo(bundle);
    bool onDocuments = onTheWayTo(documents);
    bool onArchive = onTheWayTo(archive);

    auto listing = std::make_unique<Listing>();
    if (onBundle || onDocuments || onArchive) {
        // Their ancestors are not listed from the host. Only the bundle's
        // own chain is static: the data folder is written to, and a static
        // parent would make it static too.
        std::string bundleName = onBundle ? NextName(bundle, folderPath.size()) : std::string();
        std::string documentsName = onDocuments ? NextName(documents, folderPath.size()) : std::string();
        std::string archiveName = onArchive ? NextName(archive, folderPath.size()) : std::string();
        if (onBundle)
            listing->push_back(
                NewEntry(bundleName, host::ObjectType::Folder, entry.isStatic || bundleName != documentsName));
        if (onDocuments && documentsName != bundleName)
            listing->push_back(NewEntry(documentsName, host::ObjectType::Folder, false));
        if (onArchive && archiveName != bundleName && archiveName != documentsName)
            listing->push_back(NewEntry(archiveName, host::ObjectType::Folder,
                                        entry.isStatic ||
                                            ZAFS_GivenFolderIsStatic((folderPath + archiveName).c_str(), 0) == 1));
    } else {
        bool childrenStatic = entry.isStatic;
        bool parentOfStatic = !childrenStatic && ZAFS_GivenFolderIsStatic(folderPath.c_str(), 1) == 2;
        std::vector<host::FolderEntry> names;
        if (!host::ListFolder(folderPath.c_str(), &names))
            Qin_Log(QIN_LOG_ERROR, "RefreshFolder() FAILED opendir() on '%s'", folderPath.c_str());
        for (const host::FolderEntry& name : names) {
            bool isStatic = childrenStatic ||
                            (parentOfStatic && ZAFS_GivenFolderIsStatic((folderPath + name.name).c_str(), 0) == 1);
            listing->push_back(NewEntry(name.name, name.type, isStatic));
        }
    }
    std::sort(listing->begin(), listing->end(), ByLowerName);

    // What is known of names that stay the same carries over; names gone or
    // changed in case lose what was cached below them.
    if (entry.listing) {
        auto old = entry.listing->begin();
        auto now = listing->begin();
        while (old != entry.listing->end() && now != listing->end()) {
            if ((*old)->lowerName < (*now)->lowerName) {
                ++old;
            } else if ((*now)->lowerName < (*old)->lowerName) {
                ++now;
            } else {
                if ((*old)->name == (*now)->name) {
                    (*now)->listing = std::move((*old)->listing);
                    (*now)->anyCase = (*old)->anyCase;
                    (*now)->isStatic = (*old)->isStatic;
                    (*now)->changed = (*old)->changed;
                }
                ++old;
                ++now;
            }
        }
    }
    entry.listing = std::move(listing);
    entry.changed = false;
    // Entries below may have been replaced: remembered ones are stale.
    ++sListingGeneration;
}

// Lists `folder` when it has no listing yet; true when it was listed now.
bool EnsureListed(CacheEntry& folder, const char* path, const char* folderEnd, const char* fullPath)
{
    if (folder.listing)
        return false;
    RefreshFolder(folder, std::string(path, folderEnd), fullPath);
    return true;
}

bool ExistsAsTyped(const char* path, host::FileError* error)
{
    return host::QueryObjectType(path, error) != host::ObjectType::Missing;
}

} // namespace

int ZAFS_MakePathCaseSensitive(char* path, char* firstUncertain, const char* fullPath, host::ObjectType* knownType)
{
    if (knownType)
        *knownType = host::ObjectType::Missing;
    ZAFS_ASSERT(*path == '/');
    ZAFS_ASSERT(*firstUncertain != '/');
    CacheEntry* folder = &Root();
    char* p = path + 1;
    // The certain part is one of a few tree folders, met on every open: the
    // entry it led to last time, while no listing has been read since.
    size_t certainLength = size_t(firstUncertain - path);
    for (const KnownPrefix& known : sKnownPrefixes) {
        if (known.generation == sListingGeneration && known.entry && known.prefix.size() == certainLength &&
            known.prefix.compare(0, certainLength, path, certainLength) == 0) {
            folder = known.entry;
            p = firstUncertain;
            break;
        }
    }
    bool walked = p < firstUncertain;
    while (p < firstUncertain) {
        char* end = std::strchr(p, '/');
        if (!end || end > firstUncertain)
            end = firstUncertain;
        bool listedNow = EnsureListed(*folder, path, p, fullPath);
        CacheEntry* found = Lookup(*folder, p, size_t(end - p));
        if (!found && !listedNow) {
            RefreshFolder(*folder, std::string(path, p), fullPath);
            found = Lookup(*folder, p, size_t(end - p));
        }
        if (!found)
            return 0;
        folder = found;
        p = *end == '/' ? end + 1 : end;
    }
    if (walked) {
        KnownPrefix& slot = sKnownPrefixes[sNextKnownPrefix++ % std::size(sKnownPrefixes)];
        slot.prefix.assign(path, certainLength);
        slot.entry = folder;
        slot.generation = sListingGeneration;
    }

    // The uncertain names, one folder at a time.
    char* component = firstUncertain;
    for (;;) {
        if (folder->type != host::ObjectType::Folder) {
            if (folder->type != host::ObjectType::File)
                Qin_Log(QIN_LOG_WARNING, "Trying to access something that's not a regular file or folder: '%s' !",
                        path);
            return 0;
        }
        bool listedNow = EnsureListed(*folder, path, component, fullPath);
        char* end = component + std::strcspn(component, "/");
        size_t length = size_t(end - component);
        bool atEnd = *end == '\0';
        char separator = *end;
        // A name the listing holds exactly as typed needs no host test: the
        // layer keeps listings up to date with its own changes, and whoever
        // uses the path next meets the host anyway.
        CacheEntry* cached = Lookup(*folder, component, length);
        if (cached && cached->name.size() == length && cached->name.compare(0, length, component, length) == 0) {
            if (atEnd) {
                if (knownType)
                    *knownType = cached->type;
                return 1;
            }
            folder = cached;
            component = end + 1;
            continue;
        }
        // A static folder's listing is the host's for the whole run: what it
        // lacks is not there, and what it holds in another case is written
        // as stored.
        if (folder->isStatic && folder->listing) {
            if (!cached || cached->name.size() != length)
                return 0;
            std::memcpy(component, cached->name.data(), length);
            if (atEnd) {
                if (knownType)
                    *knownType = cached->type;
                return 1;
            }
            folder = cached;
            component = end + 1;
            continue;
        }
        *end = '\0';
        host::FileError error = host::FileError::None;
        bool exists = ExistsAsTyped(path, &error);
        *end = separator;

        CacheEntry* found = nullptr;
        if (exists) {
            if (atEnd)
                return 1;
            found = Lookup(*folder, component, length);
            if (!found || !(found->anyCase || found->name.compare(0, std::string::npos, component, length) == 0)) {
                RefreshFolder(*folder, std::string(path, component), fullPath);
                found = Lookup(*folder, component, length);
                if (!found)
                    return 0;
                if (found->name.compare(0, std::string::npos, component, length) != 0)
                    found->anyCase = true;
            }
        } else {
            if (error == host::FileError::NotAFolder)
                return 0;
            found = Lookup(*folder, component, length);
            if (found && found->anyCase)
                return 0;
            bool stillMissing = true;
            if (found && found->name.size() == length && found->name.compare(0, length, component, length) != 0) {
                std::string typed(component, length);
                std::memcpy(component, found->name.data(), length);
                *end = '\0';
                exists = ExistsAsTyped(path, &error);
                *end = separator;
                if (exists) {
                    if (atEnd)
                        return 1;
                    stillMissing = false;
                } else {
                    std::memcpy(component, typed.data(), length);
                    if (error == host::FileError::NotAFolder)
                        return 0;
                }
            }
            if (stillMissing) {
                // A miss is believed unless the layer itself changed the
                // folder since it was read.
                if (listedNow || folder->isStatic || folder->anyCase || !folder->changed)
                    return 0;
                std::string folderPath(path, component);
                Qin_Log(QIN_LOG_WARNING, "Refreshing folder '%s', temp folder is '%s'.", folderPath.c_str(),
                        GetSystemTempFolder());
                RefreshFolder(*folder, folderPath, fullPath);
                found = Lookup(*folder, component, length);
                if (!found || found->name.size() != length)
                    return 0;
                std::memcpy(component, found->name.data(), length);
                if (atEnd)
                    return 1;
            }
        }
        folder = found;
        component = end + 1;
    }
}

void ZAFS_MadeChangesAtPath(const char* path)
{
    std::string modifiable(path);
    ZAFS_ASSERT(!modifiable.empty() && modifiable[0] == '/' && modifiable.size() < kZafsPathSize);
    if (modifiable.size() > 1 && modifiable.back() == '/')
        modifiable.pop_back();
    size_t slash = modifiable.find_last_of('/');
    std::string name = modifiable.substr(slash + 1);

    CacheEntry* folder = &Root();
    for (size_t p = 1; p < slash;) {
        size_t end = modifiable.find('/', p);
        if (end == std::string::npos || end > slash)
            end = slash;
        folder = Lookup(*folder, modifiable.c_str() + p, end - p);
        if (!folder)
            return; // read fresh when it is first needed
        p = end + 1;
    }
    if (!folder->listing || name.empty())
        return;

    // The listing follows the host at once, so a name created in one case
    // is found in any other in the same run and never made twice.
    Listing& listing = *folder->listing;
    std::string lower = Lower(name.c_str(), name.size());
    auto exact = LowerBound(listing, lower);
    while (exact != listing.end() && (*exact)->lowerName == lower && (*exact)->name != name)
        ++exact;
    bool cached = exact != listing.end() && (*exact)->name == name;
    host::ObjectType type = host::QueryObjectType(modifiable.c_str());
    if (type == host::ObjectType::Missing) {
        if (cached) {
            listing.erase(exact);
            ++sListingGeneration;
        }
    } else if (cached) {
        if ((*exact)->type != type) {
            (*exact)->type = type;
            (*exact)->listing.reset();
            ++sListingGeneration;
        }
    } else {
        std::unique_ptr<CacheEntry> entry = NewEntry(name, type, folder->isStatic);
        listing.insert(std::lower_bound(listing.begin(), listing.end(), entry, ByLowerName), std::move(entry));
    }
    if (!folder->isStatic)
        folder->changed = true;
}

void CaseCache_Reset()
{
    gRootFolder.reset();
    ++sListingGeneration;
}
