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
#include <string_view>
#include <unordered_map>

namespace {

using Lock = std::unique_lock<std::recursive_mutex>;

enum Source : uint8_t { kFromArchive = 0, kFromDisk = 1, kFromRedirection = 2 };
enum EntryType : uint32_t { kEntryFolder = 0, kEntryFile = 1, kEntryExecutable = 2 };

// One entry from one source. Names and keys lie in the builder's arenas
// (archived names in the directory): a folder of tens of thousands of
// names makes no string of each.
struct ListingEntry {
    const char* storedName = nullptr; // in the directory, or null: in `names`
    uint32_t name = 0, key = 0, length = 0;
    Source source = kFromArchive;
    uint32_t type = kEntryFile;
    ZafsEntry entry;
};

struct ListingBuilder {
    std::string names;
    std::string keys; // upper-cased, as Windows compares names
    std::vector<ListingEntry> entries;

    void Add(std::string_view name, bool stored, Source source, uint32_t type, const ZafsEntry& entry)
    {
        ListingEntry added;
        added.length = uint32_t(name.size());
        if (stored) {
            added.storedName = name.data();
        } else {
            added.name = uint32_t(names.size());
            names.append(name);
        }
        added.key = uint32_t(keys.size());
        size_t at = keys.size();
        keys.resize(at + name.size());
        for (size_t i = 0; i < name.size(); ++i) {
            char c = name[i];
            keys[at + i] = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
        }
        added.source = source;
        added.type = type;
        added.entry = entry;
        entries.push_back(added);
    }
    std::string_view Name(const ListingEntry& entry) const
    {
        return std::string_view(entry.storedName ? entry.storedName : names.data() + entry.name, entry.length);
    }
    std::string_view Key(const ListingEntry& entry) const
    {
        return std::string_view(keys.data() + entry.key, entry.length);
    }
};

// The builder's entries in listing order: by key, then by source, then by
// name as stored. Most comparisons are settled by an integer: the eight key
// bytes that follow what every key begins with (folders of "Save_0001.sav"
// and the like share long beginnings).
std::vector<uint32_t> SortedOrder(const ListingBuilder& builder)
{
    const std::vector<ListingEntry>& entries = builder.entries;
    size_t shared = entries.empty() ? 0 : entries[0].length;
    for (const ListingEntry& entry : entries) {
        std::string_view first = builder.Key(entries[0]), key = builder.Key(entry);
        size_t same = 0;
        size_t limit = std::min(shared, key.size());
        while (same < limit && first[same] == key[same])
            ++same;
        shared = same;
    }
    struct Item {
        uint64_t word; // key bytes [shared, shared + 8), big-endian, zero-padded
        uint32_t index;
    };
    std::vector<Item> items(entries.size());
    for (uint32_t i = 0; i < items.size(); ++i) {
        std::string_view key = builder.Key(entries[i]);
        uint64_t word = 0;
        for (size_t k = 0; k < 8; ++k)
            word = (word << 8) | (shared + k < key.size() ? static_cast<unsigned char>(key[shared + k]) : 0);
        items[i] = {word, i};
    }
    std::sort(items.begin(), items.end(), [&](const Item& x, const Item& y) {
        if (x.word != y.word)
            return x.word < y.word;
        const ListingEntry& a = entries[x.index];
        const ListingEntry& b = entries[y.index];
        if (int comparison = builder.Key(a).compare(builder.Key(b)))
            return comparison < 0;
        if (a.source != b.source)
            return a.source < b.source;
        return builder.Name(a) < builder.Name(b);
    });
    std::vector<uint32_t> order(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        order[i] = items[i].index;
    return order;
}

// A packed record: this header, then the name and its terminator.
struct PackedHeader {
    uint32_t recordSize;
    uint32_t type;
    uint32_t attributes;
    uint32_t nameLength; // terminator included
    uint64_t creation, lastAccess, lastWrite;
    uint64_t size;
};

bool EndsWith(std::string_view name, const char* suffix)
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

std::string LowerName(std::string_view name)
{
    std::string lower(name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return lower;
}

std::string ChildPath(const char* folder, std::string_view name)
{
    return std::strcmp(folder, "/") == 0 ? std::string(name) : std::string(folder) + "/" + std::string(name);
}

// The entries of one host folder, as a source of the listing.
bool AddHostFolder(const ZafsHostPath& folder, Source source, const ChildOverlays* overlays, ListingBuilder* builder,
                   std::vector<std::string>* undeleted)
{
    bool readOnlyTree = IsReadOnlyTree(folder);
    return ZAFS_Int_VisitHostFolder(folder, [&](const char* cName, const host::ObjectStatus& status) {
        std::string_view name = cName;
        if (EndsWith(name, kZafsNewFileSuffix) || (readOnlyTree && IsHostBookkeeping(cName)))
            return;
        if (overlays) {
            auto overlay = overlays->find(LowerName(name));
            if (overlay != overlays->end() && overlay->second.deleted) {
                // A deleted name is shown again only by a new object of the
                // game's in the redirection.
                if (source != kFromRedirection)
                    return;
                undeleted->push_back(std::string(name));
            }
        }
        builder->Add(name, false, source, status.type == host::ObjectType::Folder ? kEntryFolder : kEntryFile,
                     EntryOfStatus(status, readOnlyTree));
    });
}

// "." and ".." of a host folder: the folder must still be there.
bool AddDotEntries(const ZafsHostPath& folder, ListingBuilder* dots)
{
    host::ObjectStatus status;
    host::FileError error = ZAFS_Int_StatHostObject(folder, &status);
    if (error != host::FileError::None || status.type != host::ObjectType::Folder)
        return Qin_Fail(false, ERROR_PATH_NOT_FOUND, QIN_LOG_WARNING,
                        "ZAFS_OpenFolder_AddToBuffer() - addressed element '%s' is %s", folder.Text(),
                        error == host::FileError::None ? "not a folder" : "gone from the disk");
    dots->Add(".", false, kFromDisk, kEntryFolder, EntryOfStatus(status, IsReadOnlyTree(folder)));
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
    dots->Add("..", false, kFromDisk, kEntryFolder, EntryOfStatus(status, IsReadOnlyTree(parent)));
    return true;
}

// Writes one record at `out`; the place after it.
uint8_t* Pack(uint8_t* out, std::string_view name, uint32_t type, const ZafsEntry& entry)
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
    std::memcpy(out, &header, sizeof header);
    std::memcpy(out + sizeof header, name.data(), name.size());
    out[sizeof header + name.size()] = 0;
    return out + header.recordSize;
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
    ListingBuilder dots;
    if (!AddDotEntries(shown, &dots))
        return false;

    char inArchive[kZafsPathSize];
    bool insideArchive = ZAFS_PathToPathInArchive(absolute, inArchive) > 0;
    ChildOverlays overlays;
    if (insideArchive)
        overlays = ReadChildOverlays(inArchive);
    ListingBuilder builder;
    int64_t element = insideArchive ? ZAFS_FindInVirtualFilesystem(inArchive) : -1;
    if (element >= 0) {
        zafs::Element archived = ZAFS_Int_Element(uint32_t(element));
        for (uint32_t i = 0; archived.type == zafs::kFolder && i < archived.childCount; ++i) {
            zafs::Element child = ZAFS_Int_Element(gZafs.reader.ChildAt(archived, i));
            std::string_view name = child.name; // in the directory, kept for the mount
            auto overlay = overlays.find(LowerName(name));
            if ((overlay != overlays.end() && overlay->second.deleted) || IsHostBookkeeping(child.name))
                continue;
            builder.Add(name, true, kFromArchive,
                        child.type == zafs::kFolder       ? kEntryFolder
                        : child.type == zafs::kExecutable ? kEntryExecutable
                                                          : kEntryFile,
                        EntryOfElement(child));
        }
    }
    std::vector<std::string> undeleted;
    ZafsHostPath disk;
    if (!redirectedFolder)
        AddHostFolder(shown, kFromDisk, insideArchive ? &overlays : nullptr, &builder, &undeleted);
    else if (ZAFS_Int_ReadPath(absolute, &disk) && disk.CorrectCase())
        AddHostFolder(disk, kFromDisk, insideArchive ? &overlays : nullptr, &builder, &undeleted);
    if (redirectedFolder)
        AddHostFolder(shown, kFromRedirection, insideArchive ? &overlays : nullptr, &builder, &undeleted);

    // A redirected object of a deleted name was made anew: its mark goes,
    // and a folder starts without what the archive held below that name.
    for (const std::string& name : undeleted) {
        std::string childInArchive = ChildPath(inArchive, name);
        if (ZAFSDB_Record* record = ZAFSDB_GetObject(childInArchive.c_str(), 0))
            ZAFSDB_InvalidateDataAndReleaseObject(record);
        overlays.erase(LowerName(name));
        bool isFolder = std::any_of(builder.entries.begin(), builder.entries.end(), [&](const ListingEntry& e) {
            return e.source == kFromRedirection && builder.Name(e) == name && e.type == kEntryFolder;
        });
        if (isFolder)
            ZAFS_SetAllFolderContentsAsDeleted((std::string(absolute) + "/" + name).c_str(), childInArchive.c_str());
    }

    // One entry per name: the name as its first source stores it, the rest
    // from the last source that has it. Two host names differing only in
    // case give the one the case cache opens (the byte-wise first). Sorted
    // by place, not moved.
    const std::vector<ListingEntry>& entries = builder.entries;
    std::vector<uint32_t> order = SortedOrder(builder);
    size_t total = 0;
    for (const ListingEntry& dot : dots.entries)
        total += sizeof(PackedHeader) + dot.length + 1;
    for (const ListingEntry& entry : entries)
        total += sizeof(PackedHeader) + entry.length + 1;
    packed->resize(total);
    uint8_t* out = packed->data();
    for (const ListingEntry& dot : dots.entries)
        out = Pack(out, dots.Name(dot), dot.type, dot.entry);
    for (size_t i = 0; i < order.size();) {
        const ListingEntry& first = entries[order[i]];
        std::string_view key = builder.Key(first);
        size_t end = i + 1;
        const ListingEntry* chosen = &first;
        for (; end < order.size() && builder.Key(entries[order[end]]) == key; ++end)
            if (entries[order[end]].source != chosen->source)
                chosen = &entries[order[end]];
        ZafsEntry entry = chosen->entry;
        if (insideArchive && !overlays.empty()) {
            auto overlay = overlays.find(LowerName(builder.Name(first)));
            if (overlay != overlays.end())
                ZAFS_Int_ApplyOverlay(overlay->second.values, chosen->source == kFromRedirection, &entry.attributes,
                                      &entry.times);
        }
        out = Pack(out, builder.Name(first), chosen->type, entry);
        i = end;
    }
    packed->resize(size_t(out - packed->data()));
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

bool ZAFS_Int_VisitHostFolder(const ZafsHostPath& folder,
                              const std::function<void(const char* name, const host::ObjectStatus& status)>& visit)
{
    // Symbolic links and devices are never listed into or followed.
    host::FileError error = host::VisitFolderBeneath(
        folder.Root().c_str(), folder.Rest(), [&](const char* name, const host::ObjectStatus& status) {
            if (status.type == host::ObjectType::File || status.type == host::ObjectType::Folder)
                visit(name, status);
        });
    if (error != host::FileError::None) {
        Qin_Log(QIN_LOG_WARNING, "The folder '%s' cannot be listed: %s", folder.Text(), host::FileErrorName(error));
        return false;
    }
    return true;
}

bool ZAFS_Int_ListHostFolder(const ZafsHostPath& folder, std::vector<host::FolderEntryStatus>* entries)
{
    entries->clear();
    return ZAFS_Int_VisitHostFolder(folder, [&](const char* name, const host::ObjectStatus& status) {
        entries->push_back({name, status});
    });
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
