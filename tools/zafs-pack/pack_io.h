// The packing tool's view of the host: the input folder as a tree, output
// files that appear under their names only when complete, and a reader of
// finished archives.
#pragma once

#include "archive/cipher.h"
#include "archive/format.h"
#include "archive/reader.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pack {

// Every failure is reported as one message naming the path involved.
struct Failure {
    std::string message;
};

struct InputNode {
    std::string name;
    std::string hostPath;
    std::string archivePath; // '/'-separated, no leading '/'
    bool folder = false;
    bool readOnly = false; // the owner may not write it: READONLY in the archive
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

// A finished archive, read through the runtime's own reader. `standIns`
// names files to read in place of some of its packs (the temporaries of
// an archive not yet in place). Fails with a message naming the pack.
std::unique_ptr<archive::Reader> OpenArchive(const std::string& mainPack, const archive::Cipher& cipher,
                                             const std::map<std::string, std::string>& standIns = {});

// Deciphered bytes of a file element, in the same pieces as ReadInputFile.
void ReadArchivedFile(const archive::Reader& reader, const zafs::Element& file,
                      const std::function<void(const uint8_t* data, size_t length, uint64_t position)>& chunk);

// The whole content of a host file (user data).
std::vector<uint8_t> ReadSmallFile(const std::string& path);

} // namespace pack
