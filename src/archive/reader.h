// A mounted archive set: the packs, the validated directory with an index
// by path, and file bytes read back deciphered. The program gives the
// reader its packs through PackFile, so the reader itself touches no host
// interface and answers in its own terms; the runtime and the packing
// tool read archives through this one reader.
#pragma once

#include "archive/cipher.h"
#include "archive/format.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace archive {

// One pack as the program opened it.
class PackFile {
public:
    virtual ~PackFile() = default;
    virtual uint64_t Size() const = 0;
    // The bytes read (short only at the end of the file), or -1.
    virtual long ReadAt(void* buffer, size_t count, uint64_t position) const = 0;
};

// Opens the pack at a path; null when it cannot be opened.
using PackOpener = std::function<std::unique_ptr<PackFile>(const std::string& path)>;

enum class MountFailure {
    None,
    MainPackUnreadable,     // missing or not readable
    NotAnArchive,           // a pack without a header of the format
    DamagedHeader,          // the main pack's header; detail says what
    NumberedPackUnreadable, // missing or not readable
    ForeignPack,            // a numbered pack of another set; detail says what
    DirectoryUnreadable,
    DirectoryUnusable, // wrong key or damaged; detail says what
    UserDataUnreadable,
};

struct MountError {
    MountFailure failure = MountFailure::None;
    std::string path; // the pack concerned
    uint32_t pack = 0;
    std::string detail;
};

class Reader {
public:
    // Mounts the set whose main pack is `mainPack` ("dir/name.zafs"): its
    // header, every numbered pack, the directory and the user data. On
    // failure nothing stays open and `error` says why.
    bool Mount(const std::string& mainPack, const PackOpener& open, const Cipher& cipher, MountError* error);

    const zafs::PackHeader& Header() const { return mHeader; }
    const std::vector<uint8_t>& UserData() const { return mUserData; }
    uint32_t PackCount() const { return uint32_t(mPacks.size()); }
    const PackFile& Pack(uint32_t index) const { return *mPacks[index]; }
    std::string PackPath(uint32_t index) const { return zafs::PackPath(mMainPack, index); }

    // The element at a '/'-separated path inside the archive, compared
    // without regard to ASCII case ("" and "/" are the root); -1 when none.
    int64_t Find(const char* path) const;
    zafs::Element ElementAt(uint32_t offset) const { return zafs::ReadElement(mDirectory.data(), offset); }
    uint32_t ChildAt(const zafs::Element& folder, uint32_t index) const
    {
        return zafs::ChildOffset(mDirectory.data(), folder, index);
    }
    // The element's path in stored case ("/" for the root).
    std::string PathOf(uint32_t offset) const;
    // Every element but the root, depth first in listing order.
    void ForEachElement(const std::function<void(const zafs::Element&, const std::string& path)>& visit) const;

    // Deciphering a range: a block cut by either end is read again whole,
    // and that read may fail.
    enum class Deciphered { All, HeadBlockUnreadable, TailBlockUnreadable };
    struct ReadResult {
        uint64_t bytes = 0;     // read and deciphered
        bool complete = false;  // the pack gave every byte asked for
        Deciphered deciphered = Deciphered::All;
    };
    // File bytes [position, position + count), cut at the end of the file.
    ReadResult Read(const zafs::Element& file, uint64_t position, void* buffer, uint64_t count) const;
    // Deciphers file bytes [position, position + length) that were read
    // from the pack elsewhere (by an asynchronous reader).
    Deciphered Decipher(const zafs::Element& file, uint64_t position, uint8_t* buffer, uint64_t length) const;

private:
    void BuildIndex();

    const Cipher* mCipher = nullptr;
    std::string mMainPack;
    std::vector<std::unique_ptr<PackFile>> mPacks;
    zafs::PackHeader mHeader;
    std::vector<uint8_t> mDirectory;
    std::vector<uint8_t> mUserData;
    // Lower-case path (no leading '/') to element offset.
    std::unordered_map<std::string, uint32_t> mIndex;
};

} // namespace archive
