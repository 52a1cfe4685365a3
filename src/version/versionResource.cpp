// An image file's version resource, read from the file: the section table
// maps the resource directory's addresses to file offsets, and only the
// few directory entries on the way to the resource are read.
#include "version/versionInternal.h"

#include "common/logging.h"
#include "common/winfile.h"
#include "common/winsync.h"
#include "kernel32/files/filesystem.h"
#include "kernel32/strings/strings.h"
#include "kernel32/threads/handles.h"
#include "version/version.h"

#include <cstring>

namespace {

constexpr WORD kDosSignature = 0x5A4D;     // "MZ"
constexpr DWORD kNtSignature = 0x00004550; // "PE\0\0"
constexpr WORD kPE32Magic = 0x10B;
constexpr WORD kPE32PlusMagic = 0x20B;
constexpr DWORD kResourceDirectoryIndex = 2;
constexpr DWORD kSectionHeaderSize = 40;
constexpr WORD kMostSections = 96;
constexpr DWORD kSubdirectoryBit = 0x80000000;
// A version block's length is 16 bits; a resource far beyond that is not
// a version block.
constexpr DWORD kLargestVersionResource = 1 << 20;

struct Section {
    DWORD virtualAddress;
    DWORD rawSize;
    DWORD rawOffset;
};

class ImageFile {
public:
    explicit ImageFile(const WCHAR* path)
    {
        mFile = Qin_CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (mFile == INVALID_HANDLE_VALUE)
            return;
        DWORD high = 0;
        DWORD low = Qin_GetFileSize(mFile, &high);
        mSize = high ? 0xFFFFFFFFu : low;
    }
    ~ImageFile()
    {
        if (mFile != INVALID_HANDLE_VALUE)
            Qin_CloseHandle(mFile);
    }
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;

    bool IsOpen() const { return mFile != INVALID_HANDLE_VALUE; }

    // All `size` bytes at `offset`, or false.
    bool ReadAt(DWORD offset, void* out, DWORD size)
    {
        if (offset > mSize || size > mSize - offset)
            return false;
        if (Qin_SetFilePointer(mFile, static_cast<LONG>(offset), nullptr, FILE_BEGIN) != offset)
            return false;
        DWORD read = 0;
        return Qin_ReadFile(mFile, out, size, &read, nullptr) && read == size;
    }
    template <typename T>
    bool Read(DWORD offset, T* out)
    {
        return ReadAt(offset, out, sizeof(T));
    }

private:
    HANDLE mFile = INVALID_HANDLE_VALUE;
    DWORD mSize = 0;
};

// The resource directory's address and the image's sections; false when
// the file is not a PE image or has no resources.
bool ReadLayout(ImageFile& file, DWORD* resourceAddress, std::vector<Section>* sections)
{
    WORD dosSignature = 0;
    DWORD ntOffset = 0, ntSignature = 0;
    if (!file.Read(0, &dosSignature) || dosSignature != kDosSignature || !file.Read(0x3C, &ntOffset) ||
        !file.Read(ntOffset, &ntSignature) || ntSignature != kNtSignature)
        return false;
    DWORD fileHeader = ntOffset + 4;
    DWORD optionalHeader = fileHeader + 20;
    WORD sectionCount = 0, optionalSize = 0, magic = 0;
    if (!file.Read(fileHeader + 2, &sectionCount) || !file.Read(fileHeader + 16, &optionalSize) ||
        !file.Read(optionalHeader, &magic))
        return false;
    // The data directories follow the optional header's fixed part, whose
    // size depends on the image's word size.
    DWORD fixedPart;
    if (magic == kPE32Magic)
        fixedPart = 96;
    else if (magic == kPE32PlusMagic)
        fixedPart = 112;
    else
        return false;
    DWORD directoryCount = 0;
    DWORD directory = fixedPart + 8 * kResourceDirectoryIndex;
    if (!file.Read(optionalHeader + fixedPart - 4, &directoryCount) || directoryCount <= kResourceDirectoryIndex ||
        optionalSize < directory + 8 || !file.Read(optionalHeader + directory, resourceAddress) ||
        *resourceAddress == 0)
        return false;
    if (sectionCount > kMostSections)
        return false;
    std::vector<BYTE> table(sectionCount * kSectionHeaderSize);
    if (!file.ReadAt(optionalHeader + optionalSize, table.data(), static_cast<DWORD>(table.size())))
        return false;
    for (WORD i = 0; i < sectionCount; ++i) {
        const BYTE* entry = table.data() + i * kSectionHeaderSize;
        Section section;
        std::memcpy(&section.virtualAddress, entry + 12, 4);
        std::memcpy(&section.rawSize, entry + 16, 4);
        std::memcpy(&section.rawOffset, entry + 20, 4);
        sections->push_back(section);
    }
    return true;
}

// The file bytes behind the resource directory: offsets inside it count
// from its start, and nothing past the end of its section's file data is
// read.
class ResourceDirectory {
public:
    ResourceDirectory(ImageFile& file, const std::vector<Section>& sections) : mFile(file), mSections(sections) {}

    bool Locate(DWORD address)
    {
        return Map(address, &mStart, &mSize);
    }
    bool Read(DWORD offset, void* out, DWORD size)
    {
        return offset <= mSize && size <= mSize - offset && mFile.ReadAt(mStart + offset, out, size);
    }
    // The subdirectory of the first entry with integer id `id` whose target
    // is a subdirectory.
    bool FindSubdirectory(DWORD directory, WORD id, DWORD* found)
    {
        WORD counts[2];
        if (!Read(directory + 12, counts, sizeof counts))
            return false;
        DWORD entries = DWORD(counts[0]) + counts[1];
        for (DWORD i = 0; i < entries; ++i) {
            DWORD entry[2];
            if (!Read(directory + 16 + 8 * i, entry, sizeof entry))
                return false;
            if (!(entry[0] & kSubdirectoryBit) && (entry[0] & 0xFFFF) == id && (entry[1] & kSubdirectoryBit)) {
                *found = entry[1] & ~kSubdirectoryBit;
                return true;
            }
        }
        return false;
    }
    // The data entry of the directory's first entry (the first language).
    bool FirstDataEntry(DWORD directory, DWORD* address, DWORD* size)
    {
        WORD counts[2];
        DWORD entry[2], data[2];
        if (!Read(directory + 12, counts, sizeof counts) || counts[0] + counts[1] == 0 ||
            !Read(directory + 16, entry, sizeof entry) || (entry[1] & kSubdirectoryBit) ||
            !Read(entry[1], data, sizeof data))
            return false;
        *address = data[0] & ~kSubdirectoryBit;
        *size = data[1];
        return true;
    }
    // The file offset of an address and the section's file bytes left
    // from there.
    bool Map(DWORD address, DWORD* offset, DWORD* left) const
    {
        for (const Section& section : mSections) {
            if (address >= section.virtualAddress && address - section.virtualAddress < section.rawSize) {
                DWORD into = address - section.virtualAddress;
                if (section.rawOffset > 0xFFFFFFFFu - into)
                    return false;
                *offset = section.rawOffset + into;
                *left = section.rawSize - into;
                return true;
            }
        }
        return false;
    }

private:
    ImageFile& mFile;
    const std::vector<Section>& mSections;
    DWORD mStart = 0;
    DWORD mSize = 0;
};

} // namespace

bool VersionFile_ReadResource(const WCHAR* path, std::vector<BYTE>* resource)
{
    ImageFile file(path);
    if (!file.IsOpen())
        return false;
    DWORD resourceAddress = 0;
    std::vector<Section> sections;
    if (!ReadLayout(file, &resourceAddress, &sections))
        return false;
    ResourceDirectory directory(file, sections);
    DWORD types = 0, names = 0, dataAddress = 0, dataSize = 0, dataOffset = 0, left = 0;
    if (!directory.Locate(resourceAddress) || !directory.FindSubdirectory(0, RT_VERSION, &types) ||
        !directory.FindSubdirectory(types, 1, &names) || !directory.FirstDataEntry(names, &dataAddress, &dataSize) ||
        !directory.Map(dataAddress, &dataOffset, &left))
        return false;
    if (dataSize > left || dataSize > kLargestVersionResource) {
        Qin_Log(QIN_LOG_WARNING, "Version resource of %s: %u bytes is more than its section or a version block holds",
                CodePage_WideToUtf8(path).c_str(), dataSize);
        return false;
    }
    resource->resize(dataSize);
    return file.ReadAt(dataOffset, resource->data(), dataSize);
}
