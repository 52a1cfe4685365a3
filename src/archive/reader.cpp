/*
 * Mounts a packed archive set and serves reads from it. Mount opens the main pack and each
 * numbered pack through the caller's opener and checks their headers. It then deciphers and
 * validates the directory, loads the user data and indexes every path. All of this is built in a
 * local Reader and moved into *this only on success. The Reader keeps a pointer to the Cipher, so
 * the Cipher must outlive it.
 */
#include "archive/reader.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace archive {

namespace {

// Casts to unsigned char because tolower is undefined for negative char values.
std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool Fail(MountError* error, MountFailure failure, const std::string& path, uint32_t pack = 0,
          const std::string& detail = std::string())
{
    if (error)
        *error = MountError{failure, path, pack, detail};
    return false;
}

// A failed read (negative) and a short read both give false.
bool ReadExactly(const PackFile& pack, void* buffer, uint64_t size, uint64_t position)
{
    return pack.ReadAt(buffer, size_t(size), position) == long(size);
}

} // namespace

bool Reader::Mount(const std::string& mainPack, const PackOpener& open, const Cipher& cipher, MountError* error)
{
    *this = Reader();
    Reader mounted;
    mounted.mCipher = &cipher;
    mounted.mMainPack = mainPack;

    uint8_t bytes[zafs::kHeaderSize];
    std::unique_ptr<PackFile> main = open(mainPack);
    if (!main)
        return Fail(error, MountFailure::MainPackUnreadable, mainPack);
    uint64_t mainSize = main->Size();
    // The magic is checked here as well as in DecodeMainHeader, so that a file that is not an
    // archive reports NotAnArchive rather than DamagedHeader.
    if (!ReadExactly(*main, bytes, sizeof bytes, 0) || std::memcmp(bytes, zafs::kMagic, 4) != 0)
        return Fail(error, MountFailure::NotAnArchive, mainPack);
    std::string detail;
    if (!zafs::DecodeMainHeader(bytes, mainSize, &mounted.mHeader, &detail))
        return Fail(error, MountFailure::DamagedHeader, mainPack, 0, detail);
    mounted.mPacks.push_back(std::move(main));

    const zafs::PackHeader& header = mounted.mHeader;
    // dataEnds[i] is where pack i's file data ends. In the main pack, that is where the user data
    // begins; a numbered pack's data runs to its end of file.
    std::vector<uint64_t> dataEnds{zafs::UserDataPosition(header)};
    for (uint32_t i = 1; i < header.packCount; ++i) {
        std::string path = zafs::PackPath(mainPack, i);
        std::unique_ptr<PackFile> pack = open(path);
        if (!pack)
            return Fail(error, MountFailure::NumberedPackUnreadable, path, i);
        if (!ReadExactly(*pack, bytes, sizeof bytes, 0))
            return Fail(error, MountFailure::NotAnArchive, path, i);
        if (!zafs::CheckNumberedHeader(bytes, header, i, &detail))
            return Fail(error, MountFailure::ForeignPack, path, i, detail);
        dataEnds.push_back(pack->Size());
        mounted.mPacks.push_back(std::move(pack));
    }

    std::vector<uint8_t> encrypted(header.directorySize);
    if (!ReadExactly(*mounted.mPacks[0], encrypted.data(), header.directorySize, zafs::DirectoryPosition(header)))
        return Fail(error, MountFailure::DirectoryUnreadable, mainPack);
    auto decrypt = [&cipher](const uint8_t* in, uint8_t* out, unsigned long blocks) {
        cipher.DecryptChain(in, out, blocks);
    };
    if (!zafs::DecodeDirectory(encrypted.data(), header.directorySize, header, dataEnds, decrypt,
                               &mounted.mDirectory, &detail))
        return Fail(error, MountFailure::DirectoryUnusable, mainPack, 0, detail);
    if (header.userDataSize > 0) {
        mounted.mUserData.resize(header.userDataSize);
        if (!ReadExactly(*mounted.mPacks[0], mounted.mUserData.data(), header.userDataSize,
                         zafs::UserDataPosition(header)))
            return Fail(error, MountFailure::UserDataUnreadable, mainPack);
    }
    mounted.BuildIndex();
    *this = std::move(mounted);
    // Success clears any earlier error.
    if (error)
        *error = MountError();
    return true;
}

// Every element by its lower-case path, so that opening costs no walk.
void Reader::BuildIndex()
{
    mIndex.clear();
    ForEachElement([this](const zafs::Element& element, const std::string& path) {
        mIndex.emplace(Lower(path), element.offset);
    });
}

// Leading slashes are skipped, and an empty path names the root. The lower-cased index makes
// lookups case-insensitive, and -1 means there is no such element.
int64_t Reader::Find(const char* path) const
{
    while (*path == '/')
        ++path;
    if (!*path)
        return 0;
    auto found = mIndex.find(Lower(path));
    return found == mIndex.end() ? -1 : int64_t(found->second);
}

// Prepends each name while walking the parent fields up to the root. A file "b" in folder "a"
// gives "a/b", with no leading slash.
std::string Reader::PathOf(uint32_t offset) const
{
    if (offset == 0)
        return "/";
    std::string path;
    // A validated directory's parent chain ends at the root.
    for (uint32_t at = offset; at != 0;) {
        zafs::Element element = ElementAt(at);
        path = path.empty() ? std::string(element.name) : std::string(element.name) + "/" + path;
        at = element.parent;
    }
    return path;
}

void Reader::ForEachElement(const std::function<void(const zafs::Element&, const std::string& path)>& visit) const
{
    // Depth first, children in listing order; the directory was validated,
    // so it is a tree.
    std::vector<std::pair<uint32_t, std::string>> stack;
    // The root itself is not visited, so paths begin at its children.
    zafs::Element root = ElementAt(0);
    for (uint32_t i = root.childCount; i-- > 0;)
        stack.emplace_back(ChildAt(root, i), std::string());
    while (!stack.empty()) {
        auto [offset, parentPath] = stack.back();
        stack.pop_back();
        zafs::Element element = ElementAt(offset);
        std::string path = parentPath.empty() ? element.name : parentPath + "/" + element.name;
        visit(element, path);
        if (element.type == zafs::kFolder)
            for (uint32_t i = element.childCount; i-- > 0;)
                stack.emplace_back(ChildAt(element, i), path);
    }
}

// A position at or past the end of the file is a complete read of zero bytes. Otherwise the count
// is clamped to what is left of the file, and a short or failed read sets complete to false.
Reader::ReadResult Reader::Read(const zafs::Element& file, uint64_t position, void* buffer, uint64_t count) const
{
    ReadResult result;
    if (position >= file.size) {
        result.complete = true;
        return result;
    }
    uint64_t wanted = std::min(count, file.size - position);
    long got = mPacks[file.pack]->ReadAt(buffer, size_t(wanted), file.dataOffset + position);
    result.complete = got == long(wanted);
    result.bytes = got < 0 ? 0 : uint64_t(got);
    // Only the bytes that arrived are deciphered and reported.
    result.deciphered = Decipher(file, position, static_cast<uint8_t*>(buffer), result.bytes);
    return result;
}

Reader::Deciphered Reader::Decipher(const zafs::Element& file, uint64_t start, uint8_t* buffer,
                                    uint64_t length) const
{
    // Example with interval 4, a 1000-byte file, start 4 and length 100. firstWhole is 1, endWhole
    // is 6 and firstEncrypted is 4, so block 4 is deciphered in place at buffer + 60. Head block 0
    // is cut and encrypted, so its bytes 4 to 15 come from a whole-block read. Tail block 6 is not
    // encrypted.
    uint32_t interval = mHeader.interval;
    if (interval == 0 || length == 0)
        return Deciphered::All;
    // The whole encrypted blocks inside the range, deciphered in place.
    uint64_t firstWhole = (start + zafs::kBlockSize - 1) / zafs::kBlockSize;
    // Rounding file.size down keeps out a partial last block, which IsBlockEncrypted never counts
    // as encrypted.
    uint64_t endWhole = std::min(start + length, file.size / zafs::kBlockSize * zafs::kBlockSize) / zafs::kBlockSize;
    uint64_t firstEncrypted = (firstWhole + interval - 1) / interval * interval;
    if (firstEncrypted < endWhole) {
        // The number of multiples of interval in [firstEncrypted, endWhole); consecutive ones lie
        // interval * 16 bytes apart.
        unsigned long blocks = static_cast<unsigned long>((endWhole - firstEncrypted + interval - 1) / interval);
        mCipher->DecryptBlocksInPlace(buffer + (firstEncrypted * zafs::kBlockSize - start),
                                      static_cast<unsigned long>(interval * zafs::kBlockSize), blocks);
    }
    // A block cut by an end of the range is read whole and deciphered aside.
    auto decryptCut = [&](uint64_t block, uint64_t from, uint8_t* to, uint64_t count) {
        if (!zafs::IsBlockEncrypted(block, interval, file.size))
            return true;
        uint8_t bytes[zafs::kBlockSize];
        if (!ReadExactly(*mPacks[file.pack], bytes, sizeof bytes, file.dataOffset + block * zafs::kBlockSize))
            return false;
        mCipher->DecryptBlock(bytes, bytes);
        std::memcpy(to, bytes + from, size_t(count));
        return true;
    };
    uint64_t end = start + length;
    uint64_t headOffset = start % zafs::kBlockSize;
    if (headOffset) {
        uint64_t count = std::min<uint64_t>(zafs::kBlockSize - headOffset, length);
        if (!decryptCut(start / zafs::kBlockSize, headOffset, buffer, count))
            return Deciphered::HeadBlockUnreadable;
        // When the range lies inside a single block, the head step has covered all of it.
        if (count == length)
            return Deciphered::All;
    }
    uint64_t tailCount = end % zafs::kBlockSize;
    if (tailCount && !decryptCut(end / zafs::kBlockSize, 0, buffer + (length - tailCount), tailCount))
        return Deciphered::TailBlockUnreadable;
    return Deciphered::All;
}

} // namespace archive
