#include "kernel32/files/caseInsensitivePath.h"

#include "common/commonWindowsFunctions.h"
#include "common/logging.h"
#include "host/files.h"
#include "kernel32/files/zafsAssert.h"
#include "kernel32/files/zafsPaths.h"

#include <algorithm>
#include <cctype>
#include <cstring>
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

std::string Lower(const char* text, size_t length)
{
    std::string lower(text, length);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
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

CacheEntry* Lookup(const CacheEntry& folder, const char* name, size_t length)
{
    if (!folder.listing)
        return nullptr;
    std::string lower = Lower(name, std::min<size_t>(length, kZafsPathSize - 1));
    auto it = LowerBound(*folder.listing, lower);
    if (it == folder.listing->end() || (*it)->lowerName != lower)
        return nullptr;
    // Names the host keeps apart by case alone: the exact one wins.
    for (auto exact = it; exact != folder.listing->end() && (*exact)->lowerName == lower; ++exact)
        if ((*exact)->name.compare(0, std::string::npos, name, length) == 0)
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
    std::string full(fullPath);
    auto matches = [&](const std::string& tree) {
        size_t n = std::min(tree.size(), full.size());
        return tree.compare(0, n, full, 0, n) == 0;
    };
    bool onBundle = folderPath.size() <= bundle.size() && matches(bundle);
    bool onDocuments = folderPath.size() <= documents.size() && matches(documents);

    auto listing = std::make_unique<Listing>();
    if (onBundle || onDocuments) {
        // On the way to the bundle or the data folder: their ancestors are
        // not listed from the host. Only the bundle's own chain is static:
        // the data folder is written to, and a static parent would make it
        // static too.
        std::string bundleName = onBundle ? NextName(bundle, folderPath.size()) : std::string();
        std::string documentsName = onDocuments ? NextName(documents, folderPath.size()) : std::string();
        if (onBundle)
            listing->push_back(NewEntry(bundleName, host::ObjectType::Folder, bundleName != documentsName));
        if (onDocuments && documentsName != bundleName)
            listing->push_back(NewEntry(documentsName, host::ObjectType::Folder, false));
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

int ZAFS_MakePathCaseSensitive(char* path, char* firstUncertain, const char* fullPath)
{
    ZAFS_ASSERT(*path == '/');
    ZAFS_ASSERT(*firstUncertain != '/');
    CacheEntry* folder = &Root();
    char* p = path + 1;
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
        if (cached)
            listing.erase(exact);
    } else if (cached) {
        if ((*exact)->type != type) {
            (*exact)->type = type;
            (*exact)->listing.reset();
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
}
