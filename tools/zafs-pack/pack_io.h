// The packing tool's view of the host: the input folder as a tree, output
// files that appear under their names only when complete, and a reader of
// finished archives.
#pragma once

#include "archive/aes.h"
#include "archive/format.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pack {

// Every failure is reported as one message naming the path involved.
struct Failure {
    std::string message;
};

// A cipher under the key given on the command line.
class Cipher {
public:
    explicit Cipher(const uint8_t key[16]);
    void EncryptBlock(uint8_t* block) const;   // ECB, in place
    void DecryptBlock(uint8_t* block) const;   // ECB, in place
    void EncryptDirectory(const uint8_t* in, uint8_t* out, unsigned long blocks) const; // CBC
    void DecryptDirectory(const uint8_t* in, uint8_t* out, unsigned long blocks) const; // CBC

private:
    AES mEncrypt;
    AES mDecrypt;
};

struct InputNode {
    std::string name;
    std::string hostPath;
    std::string archivePath; // '/'-separated, no leading '/'
    bool folder = false;
    uint64_t size = 0;
    int64_t mtimeSeconds = 0;
    long mtimeNanoseconds = 0;
    std::vector<InputNode> children; // sorted by name
};

// Reads the folder tree below `root`. Symbolic links are followed (a loop
// is refused); names the game could not address, names that differ only
// in case, and objects that are neither files nor folders are refused.
InputNode ScanInput(const std::string& root);

// A file created under a temporary name beside its final name and moved
// there by Commit; until then a failure or an interruption removes it.
class PendingFile {
public:
    explicit PendingFile(const std::string& finalPath);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    void Write(const void* data, size_t size);
    void Sync();
    const std::string& TemporaryPath() const { return mTemporary; }
    const std::string& FinalPath() const { return mFinal; }
    void Commit();

private:
    std::string mFinal;
    std::string mTemporary;
    int mDescriptor = -1;
    int mSlot = -1;
};

// An input file open for reading.
class InputFile {
public:
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    uint64_t Size() const;
    // Fails unless all `length` bytes are there.
    void ReadAt(uint8_t* data, size_t length, uint64_t position) const;

private:
    std::string mPath;
    int mDescriptor = -1;
};

// Calls `chunk` with the file's bytes in pieces of at most 1 MiB, whose
// starts are multiples of 16; fails when the file holds more or fewer
// bytes than `size`.
void ReadInputFile(const std::string& path, uint64_t size,
                   const std::function<void(uint8_t* data, size_t length, uint64_t position)>& chunk);

// A finished archive set, opened from its pack files (main pack first).
class ArchiveReader {
public:
    ArchiveReader(const std::vector<std::string>& packPaths, const Cipher& cipher);
    ~ArchiveReader();
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    // The pack paths of the set whose main pack is `mainPack`, read from
    // its header.
    static std::vector<std::string> PackPathsOf(const std::string& mainPack);

    const zafs::PackHeader& Header() const { return mHeader; }
    const std::vector<uint8_t>& Directory() const { return mDirectory; }
    const std::vector<uint8_t>& UserData() const { return mUserData; }

    // Deciphered bytes of a file element, in the same pieces as
    // ReadInputFile.
    void ReadFile(const zafs::Element& file,
                  const std::function<void(const uint8_t* data, size_t length, uint64_t position)>& chunk) const;

    // Every element but the root in directory order, with its path.
    void ForEachElement(const std::function<void(const zafs::Element&, const std::string& path)>& visit) const;

private:
    const Cipher& mCipher;
    std::vector<std::string> mPaths;
    std::vector<int> mDescriptors;
    zafs::PackHeader mHeader;
    std::vector<uint8_t> mDirectory;
    std::vector<uint8_t> mUserData;
};

// The whole content of a host file (user data).
std::vector<uint8_t> ReadSmallFile(const std::string& path);

} // namespace pack
