// Folder listings. A folder the game lists can have three sources at once:
// the folder inside the archive, the same folder on disk among the loose
// files of the archive's folder, and its redirected copy. They merge into
// one listing sorted as Windows sorts names (byte by byte, upper-cased),
// kept packed in the folder's file object from its first walk until it
// closes. Folders that exist only in the archive are walked in the
// directory itself.
#include "kernel32/files/zafs.h"

#include "common/fail.h"
#include "common/logging.h"
#include "common/winerror.h"
#include "common/winfile.h"
#include "kernel32/files/zafsdb.h"
#include "kernel32/files/zafsInternal.h"
#include "kernel32/files/zafsPaths.h"
#include "kernel32/threads/threads.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace {

using Lock = std::unique_lock<std::recursive_mutex>;

enum Source : uint8_t { kFromArchive = 0, kFromDisk = 1, kFromRedirection = 2 };
enum EntryType : uint32_t { kEntryFolder = 0, kEntryFile = 1, kEntryExecutable = 2 };

struct ListingEntry {
    std::string name;
    std::string key; // upper-cased, as Windows compares names
    Source source = kFromArchive;
    uint32_t type = kEntryFile;
    ZafsEntry entry;
};

// A packed record: this header, then the name and its terminator.
struct PackedHeader {
    uint32_t recordSize;
    uint32_t type;
    uint32_t attributes;
    uint32_t nameLength; // terminator included
    uint64_t creation, lastAccess, lastWrite;
    uint64_t size;
};

std::string UpperKey(const std::string& name)
{
    std::string key(name);
    for (char& c : key)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return key;
}

bool EndsWith(const std::string& name, const char* suffix)
{
    size_t n = std::strlen(suffix);
    return name.size() > n && name.compare(name.size() - n, n, suffix) == 0;
}

// Names a read-only tree never shows: the host's own bookkeeping beside
// the game's files. In the writable trees they are the user's files.
bool IsHostBookkeeping(const char* name)
{
    return std::strncmp(name, "._", 2) == 0 || std::strcmp(name, ".DS_Store") == 0;
}

bool IsReadOnlyTree(const ZafsHostPath& path)
{
    return path.Root() == ZAFS_Int_ArchiveFolder();
}

// A host object as a listing entry; objects of the read-only tree are as
// writable as archived ones.
ZafsEntry EntryOfStatus(const host::ObjectStatus& status, bool readOnlyTree)
{
    ZafsEntry entry;
    entry.attributes = Qin_Int_AttributesOfStatus(status);
    if (readOnlyTree && (entry.attributes & FILE_ATTRIBUTE_READONLY)) {
        entry.attributes &= ~FILE_ATTRIBUTE_READONLY;
        if (entry.attributes == 0)
            entry.attributes = FILE_ATTRIBUTE_NORMAL;
    }
    entry.times = Qin_Int_TimesOfStatus(status);
    entry.size = status.type == host::ObjectType::Folder ? 0 : status.size;
    return entry;
}

ZafsEntry EntryOfElement(const zafs::Element& element)
{
    ZafsEntry entry;
    entry.attributes = element.attributes;
    if (element.type == zafs::kFolder)
        entry.attributes = (entry.attributes & ~FILE_ATTRIBUTE_NORMAL) | FILE_ATTRIBUTE_DIRECTORY;
    entry.times = {element.creationTime, element.lastAccessTime, element.lastWriteTime};
    entry.size = element.type == zafs::kFolder ? 0 : element.size;
    return entry;
}

// What the overlay database holds about a folder's children, by lower-case
// name.
struct ChildOverlay {
    bool deleted = false;
    ZafsOverlay values;
};
using ChildOverlays = std::unordered_map<std::string, ChildOverlay>;

ChildOverlays ReadChildOverlays(const char* inArchive)
{
    ChildOverlays children;
    ZAFSDB_Record* folder = ZAFSDB_GetObject(inArchive, 0);
    if (!folder)
        return children;
    for (const ZAFSDB_Record* child = folder->FirstChild; child; child = child->NextSibling) {
        ChildOverlay& overlay = children[child->Name];
        overlay.deleted = ZAFSDB_IsDeleted(child);
        ZafsOverlay& values = overlay.values;
        values.deleted = overlay.deleted;
        values.hasAttributes = ZAFSDB_GetAttributes(child, &values.attributes);
        FILETIME time;
        if ((values.hasCreation = ZAFSDB_GetCreationTime(child, &time)))
            values.creation = ZAFS_Int_FiletimeValue(time);
        if ((values.hasModification = ZAFSDB_GetModificationTime(child, &time)))
            values.modification = ZAFS_Int_FiletimeValue(time);
    }
    ZAFSDB_ReleaseObject(folder);
    return children;
}

std::string LowerName(const std::string& name)
{
    std::string lower(name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return lower;
}

std::string ChildPath(const char* folder, const std::string& name)
{
    return std::strcmp(folder, "/") == 0 ? name : std::string(folder) + "/" + name;
}

// The entries of one host folder, as a source of the listing.
bool AddHostFolder(const ZafsHostPath& folder, Source source, const ChildOverlays* overlays,
                   std::vector<ListingEntry>* entries, std::vector<std::string>* undeleted)
{
    std::vector<host::FolderEntryStatus> found;
    if (!ZAFS_Int_ListHostFolder(folder, &found))
        return false;
    bool readOnlyTree = IsReadOnlyTree(folder);
    for (host::FolderEntryStatus& item : found) {
        if (EndsWith(item.name, kZafsNewFileSuffix) || (readOnlyTree && IsHostBookkeeping(item.name.c_str())))
            continue;
        if (overlays) {
            auto overlay = overlays->find(LowerName(item.name));
            if (overlay != overlays->end() && overlay->second.deleted) {
                // A deleted name is shown again only by a new object of the
                // game's in the redirection.
                if (source != kFromRedirection)
                    continue;
                undeleted->push_back(item.name);
            }
        }
        ListingEntry entry;
        entry.source = source;
        entry.type = item.status.type == host::ObjectType::Folder ? kEntryFolder
                     : zafs::IsExecutableName(item.name.c_str()) ? kEntryExecutable
                                                                  : kEntryFile;
        entry.entry = EntryOfStatus(item.status, readOnlyTree);
        entry.key = UpperKey(item.name);
        entry.name = std::move(item.name);
        entries->push_back(std::move(entry));
    }
    return true;
}

// "." and ".." of a host folder: the folder must still be there.
bool AddDotEntries(const ZafsHostPath& folder, std::vector<ListingEntry>* dots)
{
    host::ObjectStatus status;
    host::FileError error = ZAFS_Int_StatHostObject(folder, &status);
    if (error != host::FileError::None || status.type != host::ObjectType::Folder)
        return Qin_Fail(false, ERROR_PATH_NOT_FOUND, QIN_LOG_WARNING,
                        "ZAFS_OpenFolder_AddToBuffer() - addressed element '%s' is %s", folder.Text(),
                        error == host::FileError::None ? "not a folder" : "gone from the disk");
    ListingEntry dot;
    dot.name = ".";
    dot.type = kEntryFolder;
    dot.entry = EntryOfStatus(status, IsReadOnlyTree(folder));
    dots->push_back(dot);
    // The roots of the game's trees list no "..": above them lies nothing
    // the game may read.
    ZafsHostPath parent;
    if (!ZAFS_Int_Parent(folder, &parent))
        return true;
    error = ZAFS_Int_StatHostObject(parent, &status);
    if (error != host::FileError::None || status.type != host::ObjectType::Folder)
        return Qin_Fail(false, ERROR_PATH_NOT_FOUND, QIN_LOG_WARNING,
                        "ZAFS_OpenFolder_AddToBuffer() - addressed element '%s' is %s", parent.Text(),
                        error == host::FileError::None ? "not a folder" : "gone from the disk");
    dot.name = "..";
    dot.entry = EntryOfStatus(status, IsReadOnlyTree(parent));
    dots->push_back(dot);
    return true;
}

void Append(std::vector<uint8_t>* packed, const std::string& name, uint32_t type, const ZafsEntry& entry)
{
    PackedHeader header;
    header.nameLength = uint32_t(name.size() + 1);
    header.recordSize = uint32_t(sizeof header + header.nameLength);
    header.type = type;
    header.attributes = entry.attributes;
    header.creation = entry.times.creation;
    header.lastAccess = entry.times.lastAccess;
    header.lastWrite = entry.times.lastWrite;
    header.size = entry.size;
    size_t at = packed->size();
    packed->resize(at + header.recordSize);
    std::memcpy(packed->data() + at, &header, sizeof header);
    std::memcpy(packed->data() + at + sizeof header, name.c_str(), header.nameLength);
}

// The merged listing of a disk folder (status 4, or 6 with its redirected
// copy), packed.
bool BuildListing(const ZafsFile& folder, std::vector<uint8_t>* packed)
{
    const char* absolute = folder.path.c_str();
    bool redirectedFolder = folder.status == ZAFS_STATUS_HANDLE_DISK_FOLDER_REDIR;
    ZafsHostPath shown; // the folder whose "." and ".." are listed
    bool found = redirectedFolder ? ZAFS_Int_RedirectedPath(absolute, &shown) : ZAFS_Int_ReadPath(absolute, &shown);
    if (!found || !shown.CorrectCase())
        return Qin_Fail(false, ERROR_PATH_NOT_FOUND, QIN_LOG_WARNING, "The folder '%s' is gone from the disk",
                        absolute);
    std::vector<ListingEntry> dots;
    if (!AddDotEntries(shown, &dots))
        return false;

    char inArchive[kZafsPathSize];
    bool insideArchive = ZAFS_PathToPathInArchive(absolute, inArchive) > 0;
    ChildOverlays overlays;
    if (insideArchive)
        overlays = ReadChildOverlays(inArchive);
    std::vector<ListingEntry> entries;
    int64_t element = insideArchive ? ZAFS_FindInVirtualFilesystem(inArchive) : -1;
    if (element >= 0) {
        zafs::Element archived = ZAFS_Int_Element(uint32_t(element));
        for (uint32_t i = 0; archived.type == zafs::kFolder && i < archived.childCount; ++i) {
            zafs::Element child = ZAFS_Int_Element(gZafs.reader.ChildAt(archived, i));
            std::string name = child.name;
            auto overlay = overlays.find(LowerName(name));
            if ((overlay != overlays.end() && overlay->second.deleted) || IsHostBookkeeping(child.name))
                continue;
            ListingEntry entry;
            entry.source = kFromArchive;
            entry.type = child.type == zafs::kFolder ? kEntryFolder
                         : child.type == zafs::kExecutable ? kEntryExecutable
                                                            : kEntryFile;
            entry.entry = EntryOfElement(child);
            entry.key = UpperKey(name);
            entry.name = std::move(name);
            entries.push_back(std::move(entry));
        }
    }
    std::vector<std::string> undeleted;
    ZafsHostPath disk;
    if (!redirectedFolder)
        AddHostFolder(shown, kFromDisk, insideArchive ? &overlays : nullptr, &entries, &undeleted);
    else if (ZAFS_Int_ReadPath(absolute, &disk) && disk.CorrectCase())
        AddHostFolder(disk, kFromDisk, insideArchive ? &overlays : nullptr, &entries, &undeleted);
    if (redirectedFolder)
        AddHostFolder(shown, kFromRedirection, insideArchive ? &overlays : nullptr, &entries, &undeleted);

    // A redirected object of a deleted name was made anew: its mark goes,
    // and a folder starts without what the archive held below that name.
    for (const std::string& name : undeleted) {
        std::string childInArchive = ChildPath(inArchive, name);
        if (ZAFSDB_Record* record = ZAFSDB_GetObject(childInArchive.c_str(), 0))
            ZAFSDB_InvalidateDataAndReleaseObject(record);
        overlays.erase(LowerName(name));
        bool isFolder = std::any_of(entries.begin(), entries.end(), [&](const ListingEntry& e) {
            return e.source == kFromRedirection && e.name == name && e.type == kEntryFolder;
        });
        if (isFolder)
            ZAFS_SetAllFolderContentsAsDeleted((std::string(absolute) + "/" + name).c_str(), childInArchive.c_str());
    }

    // One entry per name: the name as its first source stores it, the rest
    // from the last source that has it. Two host names differing only in
    // case give the one the case cache opens (the byte-wise first).
    std::sort(entries.begin(), entries.end(), [](const ListingEntry& a, const ListingEntry& b) {
        if (int order = a.key.compare(b.key))
            return order < 0;
        if (a.source != b.source)
            return a.source < b.source;
        return a.name < b.name;
    });
    packed->clear();
    packed->reserve(entries.size() * (sizeof(PackedHeader) + 16));
    for (const ListingEntry& dot : dots)
        Append(packed, dot.name, dot.type, dot.entry);
    for (size_t i = 0; i < entries.size();) {
        size_t end = i + 1;
        size_t chosen = i;
        for (; end < entries.size() && entries[end].key == entries[i].key; ++end)
            if (entries[end].source != entries[chosen].source)
                chosen = end;
        ZafsEntry entry = entries[chosen].entry;
        if (insideArchive) {
            auto overlay = overlays.find(LowerName(entries[i].name));
            if (overlay != overlays.end())
                ZAFS_Int_ApplyOverlay(overlay->second.values, entries[chosen].source == kFromRedirection,
                                      &entry.attributes, &entry.times);
        }
        Append(packed, entries[i].name, entries[chosen].type, entry);
        i = end;
    }
    return true;
}

// Folders only in the archive: ".", "..", then the children not deleted.
bool NextArchivedSubelement(ZafsFile& folder, ZafsEntry* out, char* name, size_t nameSize)
{
    zafs::Element element = ZAFS_Int_Element(folder.element);
    for (;;) {
        std::string childName;
        ZafsEntry entry;
        if (folder.cursor == -2 || folder.cursor == -1) {
            zafs::Element shown = folder.cursor == -2 ? element : ZAFS_Int_Element(element.parent);
            entry = EntryOfElement(shown);
            entry.size = 0;
            childName = folder.cursor == -2 ? "." : "..";
        } else {
            if (folder.cursor < 0 || uint64_t(folder.cursor) >= element.childCount)
                return Qin_Fail(false, ERROR_NO_MORE_FILES, QIN_LOG_DEBUG, "The folder '%s' has no more entries",
                                folder.path.c_str());
            zafs::Element child = ZAFS_Int_Element(gZafs.reader.ChildAt(element, uint32_t(folder.cursor)));
            childName = child.name;
            std::string childPath = ChildPath(folder.path.c_str(), childName);
            if (IsHostBookkeeping(child.name) || ZAFSDB_ObjectIsDeleted(childPath.c_str())) {
                ++folder.cursor;
                continue;
            }
            entry = EntryOfElement(child);
            ZAFS_Int_ApplyOverlay(ZAFS_Int_ReadOverlay(childPath.c_str()), false, &entry.attributes, &entry.times);
        }
        if (name) {
            if (childName.size() + 1 > nameSize)
                return Qin_Fail(false, ERROR_INSUFFICIENT_BUFFER, QIN_LOG_DEBUG,
                                "The name '%s' does not fit %zu bytes", childName.c_str(), nameSize);
            std::memcpy(name, childName.c_str(), childName.size() + 1);
        }
        *out = entry;
        ++folder.cursor;
        return true;
    }
}

} // namespace

bool ZAFS_Int_ListHostFolder(const ZafsHostPath& folder, std::vector<host::FolderEntryStatus>* entries)
{
    host::FileError error = host::ListFolderBeneath(folder.Root().c_str(), folder.Rest(), entries);
    if (error != host::FileError::None) {
        entries->clear();
        Qin_Log(QIN_LOG_WARNING, "The folder '%s' cannot be listed: %s", folder.Text(), host::FileErrorName(error));
        return false;
    }
    // Symbolic links and devices are never listed into or followed.
    entries->erase(std::remove_if(entries->begin(), entries->end(),
                                  [](const host::FolderEntryStatus& entry) {
                                      return entry.status.type != host::ObjectType::File &&
                                             entry.status.type != host::ObjectType::Folder;
                                  }),
                   entries->end());
    return true;
}

bool ZAFS_OpenFolderOnDisk(ZafsFile& folder)
{
    Lock lock(ZAFSMutex);
    auto packed = std::make_shared<std::vector<uint8_t>>();
    if (!BuildListing(folder, packed.get()))
        return false;
    folder.listing = std::move(packed);
    folder.cursor = 0;
    return true;
}

bool ZAFS_Int_NextSubelement(ZafsFile& folder, bool first, ZafsEntry* out, char* name, size_t nameSize)
{
    Lock lock(ZAFSMutex);
    switch (folder.status) {
    case ZAFS_STATUS_HANDLE_ARCHIVE_FOLDER:
        if (first)
            folder.cursor = -2;
        return NextArchivedSubelement(folder, out, name, nameSize);
    case ZAFS_STATUS_HANDLE_DISK_FOLDER:
    case ZAFS_STATUS_HANDLE_DISK_FOLDER_REDIR: break;
    default:
        return Qin_Fail(false, ERROR_DIRECTORY, QIN_LOG_WARNING, "'%s' is no folder to list", folder.path.c_str());
    }
    if (!folder.listing && !ZAFS_OpenFolderOnDisk(folder))
        return false;
    if (first)
        folder.cursor = 0;
    const std::vector<uint8_t>& packed = *folder.listing;
    if (folder.cursor < 0 || uint64_t(folder.cursor) + sizeof(PackedHeader) > packed.size())
        return Qin_Fail(false, ERROR_NO_MORE_FILES, QIN_LOG_DEBUG, "The folder '%s' has no more entries",
                        folder.path.c_str());
    PackedHeader header;
    std::memcpy(&header, packed.data() + folder.cursor, sizeof header);
    const char* entryName = reinterpret_cast<const char*>(packed.data() + folder.cursor + sizeof header);
    if (name) {
        if (header.nameLength > nameSize)
            return Qin_Fail(false, ERROR_INSUFFICIENT_BUFFER, QIN_LOG_DEBUG, "The name '%s' does not fit %zu bytes",
                            entryName, nameSize);
        std::memcpy(name, entryName, header.nameLength);
    }
    out->attributes = header.attributes;
    out->times = {header.creation, header.lastAccess, header.lastWrite};
    out->size = header.size;
    folder.cursor += header.recordSize;
    return true;
}
