// The packed archive's on-disk format, shared by the runtime's mount and the
// packing tool so that both sides read and write exactly the same bytes.
//
// A set is one main pack "name.zafs" and N-1 numbered packs "name.1.zafs"...
// Every pack starts with a 32-byte header; the main pack holds its file
// data, a plain user-data block and the directory (AES-128 CBC, zero
// chaining block); numbered packs hold file data only. Within a file, every
// Nth whole 16-byte block counted from the file's start is AES-128 ECB.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zafs {

constexpr uint32_t kHeaderSize = 32;
constexpr uint32_t kMaxPacks = 128;
constexpr uint32_t kBlockSize = 16;
constexpr uint32_t kElementFixedSize = 36;
constexpr char kMagic[4] = {'Z', 'A', 'F', 'S'};

enum ElementType : uint8_t {
    kFolder = 0,
    kFile = 1,
    kExecutable = 2, // a PE image: read like a file, never copied out or unpacked
};

struct PackHeader {
    uint32_t packCount = 1;
    uint32_t dataLength = 0;
    uint32_t directorySize = 0;
    uint32_t execOffset = 0; // 0: no default executable
    uint32_t userDataSize = 0;
    uint32_t interval = 0; // every Nth block encrypted, 0: none
};

void EncodeHeader(const PackHeader& header, uint8_t out[kHeaderSize]);
// The main pack's header, checked against the pack's size on disk.
bool DecodeMainHeader(const uint8_t bytes[kHeaderSize], uint64_t packSize, PackHeader* out, std::string* error);
// A numbered pack must repeat the magic and the pack count and hold no
// directory.
bool CheckNumberedHeader(const uint8_t bytes[kHeaderSize], const PackHeader& main, uint32_t index,
                         std::string* error);

inline uint64_t UserDataPosition(const PackHeader& h) { return uint64_t(kHeaderSize) + h.dataLength; }
inline uint64_t DirectoryPosition(const PackHeader& h) { return UserDataPosition(h) + h.userDataSize; }

// "dir/base.zafs" and 2 give "dir/base.2.zafs"; 0 gives the main pack.
std::string PackPath(const std::string& mainPackPath, uint32_t index);
// The name ends in ".zafs", in any case.
bool HasPackExtension(const std::string& path);

// A name of at least 4 characters ending in ".exe" or ".dll", or one ending
// in ".ax", without regard to case: a Windows executable image.
bool IsExecutableName(const char* name);

// One directory element, read from a directory that passed
// ValidateDirectory.
struct Element {
    uint32_t offset = 0;
    uint8_t type = kFolder;
    uint32_t parent = 0;
    uint64_t creationTime = 0;
    uint64_t lastWriteTime = 0;
    uint64_t lastAccessTime = 0;
    uint32_t attributes = 0;
    const char* name = nullptr; // NUL-terminated, inside the directory
    uint32_t childCount = 0;    // folders
    uint64_t size = 0;          // files
    uint32_t pack = 0;
    uint64_t dataOffset = 0;
};

Element ReadElement(const uint8_t* directory, uint32_t offset);
uint32_t ChildOffset(const uint8_t* directory, const Element& folder, uint32_t index);

// Checks a deciphered directory before anything uses it: every element and
// its fields inside the directory, the root a folder, types known, each
// element listed once by the folder its parent field names (so no cycles),
// names non-empty, NUL-terminated and free of separators, pack indexes
// below the pack count, every data range inside its pack's data
// (packDataEnds[i] is the end of pack i's file data; data starts after the
// header), and the default executable, when set, a file.
bool ValidateDirectory(const uint8_t* directory, uint32_t size, uint32_t execOffset,
                       const std::vector<uint64_t>& packDataEnds, std::string* error);

// Deciphers the directory (decryptCbc works on whole blocks) and validates
// it. On success `plain` holds the directory the rest of the layer reads.
using CbcDecrypt = std::function<void(const uint8_t* in, uint8_t* out, unsigned long blocks)>;
bool DecodeDirectory(const uint8_t* encrypted, uint32_t size, const PackHeader& header,
                     const std::vector<uint64_t>& packDataEnds, const CbcDecrypt& decryptCbc,
                     std::vector<uint8_t>* plain, std::string* error);

// Whether block `index` of a file of `fileSize` bytes is stored encrypted.
inline bool IsBlockEncrypted(uint64_t index, uint32_t interval, uint64_t fileSize)
{
    return interval != 0 && index % interval == 0 && index * kBlockSize + kBlockSize <= fileSize;
}

// `buffer` holds the file's bytes [position, position + length). Passes every
// encrypted block lying wholly inside it through `transform` (in place:
// input and output are the same 16 bytes). Blocks cut by either end of the
// buffer are left for the caller.
void TransformEncryptedBlocks(uint8_t* buffer, uint64_t position, uint64_t length, uint32_t interval,
                              uint64_t fileSize, const std::function<void(uint8_t* block)>& transform);

struct Times {
    uint64_t creation = 0;
    uint64_t lastWrite = 0;
    uint64_t lastAccess = 0;
};

// Builds a directory: nodes are added under their folders, then laid out
// with the root at offset 0 and every folder before its children.
class DirectoryBuilder {
public:
    static constexpr size_t kRoot = 0;

    explicit DirectoryBuilder(const Times& rootTimes = Times(), uint32_t rootAttributes = 0x10);

    size_t AddFolder(size_t parent, const std::string& name, const Times& times, uint32_t attributes);
    size_t AddFile(size_t parent, const std::string& name, const Times& times, uint32_t attributes,
                   uint64_t size, ElementType type = kFile);
    void PlaceData(size_t file, uint32_t pack, uint64_t dataOffset);

    // Plain directory bytes, padded with zeros to whole blocks.
    std::vector<uint8_t> Encode();
    // Valid after Encode.
    uint32_t OffsetOf(size_t node) const { return mNodes[node].offset; }

private:
    struct Node {
        ElementType type = kFolder;
        std::string name;
        Times times;
        uint32_t attributes = 0;
        uint64_t size = 0;
        uint32_t pack = 0;
        uint64_t dataOffset = 0;
        size_t parent = 0;
        std::vector<size_t> children;
        uint32_t offset = 0;
    };
    size_t AddNode(size_t parent, ElementType type, const std::string& name, const Times& times,
                   uint32_t attributes, uint64_t size);

    std::vector<Node> mNodes;
};

} // namespace zafs
