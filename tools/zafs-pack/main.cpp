// zafs-pack: packs a game folder into the runtime's archive format, lists an
// archive's directory and verifies an archive against a folder.
#include "pack_io.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using pack::Failure;

// Printed for -h and --help, and after the message of every usage error.
const char* kUsage =
    "usage:\n"
    "  zafs-pack (--key HEX | --key-file FILE) [--interval N] [--packs N] [--pack PATH=INDEX]...\n"
    "            [--user-data FILE] [--exec PATH] [--time SECONDS] [--verify] -o OUT.zafs FOLDER\n"
    "  zafs-pack --list ARCHIVE.zafs (--key HEX | --key-file FILE)\n"
    "  zafs-pack --verify (--key HEX | --key-file FILE) ARCHIVE.zafs FOLDER\n"
    "\n"
    "  --key HEX        the 16-byte archive key as 32 hex digits (the runtime's QIN_ARCHIVE_KEY)\n"
    "  --key-file FILE  read the key's hex digits from FILE instead of the command line\n"
    "  --interval N     encrypt every Nth 16-byte block of each file (0: none; default 1)\n"
    "  --packs N        spread the files over N packs, 1 to 128 (default 1)\n"
    "  --pack PATH=I    put the file PATH (inside the archive, '/' separated) in pack I\n"
    "  --user-data FILE store FILE's bytes as the archive's user data\n"
    "  --exec PATH      the default executable the runtime starts (a file in the archive)\n"
    "  --time SECONDS   give every element this Unix time (default: SOURCE_DATE_EPOCH if set,\n"
    "                   else each file's modification time)\n"
    "  --verify         read the archive back and compare it with FOLDER\n";

constexpr uint32_t kFolderAttributes = 0x10; // FILE_ATTRIBUTE_DIRECTORY
constexpr uint32_t kFileAttributes = 0x80;   // FILE_ATTRIBUTE_NORMAL
constexpr uint32_t kReadOnlyFileAttributes = 0x01; // FILE_ATTRIBUTE_READONLY
// The Unix epoch expressed as a FILETIME, in 100-nanosecond ticks.
constexpr int64_t kUnixEpochAsFiletime = 116444736000000000LL;

// Thrown for bad command lines. main prints the message with the usage text and exits with 2,
// while a Failure exits with 1.
struct UsageError {
    std::string message;
};

// Filled by ParseOptions. pinned maps '/'-separated archive paths to pack indices, and positional
// holds every argument that is not an option.
struct Options {
    std::string keyHex;
    std::string keyFile;
    uint32_t interval = 1;
    uint32_t packs = 1;
    std::map<std::string, uint32_t> pinned;
    std::string userData;
    std::string exec;
    bool fixedTime = false;
    int64_t time = 0;
    bool verify = false;
    std::string output;
    std::string list;
    std::vector<std::string> positional;
};

// Accepts only decimal. It rejects empty text, trailing characters, out-of-range values and a
// leading '-', which strtoull would otherwise wrap. "0x10" fails at the 'x'.
uint64_t ParseNumber(const std::string& text, const char* option, uint64_t max)
{
    char* end = nullptr;
    errno = 0;
    unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    if (text.empty() || *end || errno || text[0] == '-' || value > max)
        throw UsageError{std::string(option) + " needs a number from 0 to " + std::to_string(max) + ", not '" +
                         text + "'"};
    return value;
}

Options ParseOptions(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the argument after the option and advances i past it. It throws when the option is
        // the last argument.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw UsageError{arg + " needs a value"};
            return argv[++i];
        };
        if (arg == "--key")
            o.keyHex = value();
        else if (arg == "--key-file")
            o.keyFile = value();
        else if (arg == "--interval")
            o.interval = uint32_t(ParseNumber(value(), "--interval", 0xFFFFFFFFu));
        else if (arg == "--packs") {
            // Values up to kMaxPacks are parsed, then zero is refused separately.
            o.packs = uint32_t(ParseNumber(value(), "--packs", zafs::kMaxPacks));
            if (o.packs == 0)
                throw UsageError{"--packs needs at least 1"};
        } else if (arg == "--pack") {
            std::string pin = value();
            // The last '=' splits the pin, so paths may contain '=': "a=b=3" pins "a=b" to pack 3.
            // An empty path is refused.
            size_t equals = pin.find_last_of('=');
            if (equals == std::string::npos || equals == 0)
                throw UsageError{"--pack needs PATH=INDEX, not '" + pin + "'"};
            std::string path = pin.substr(0, equals);
            std::replace(path.begin(), path.end(), '\\', '/');
            // The index is checked against --packs only after every argument is read, because
            // --packs may come later.
            o.pinned[path] = uint32_t(ParseNumber(pin.substr(equals + 1), "--pack", zafs::kMaxPacks - 1));
        } else if (arg == "--user-data")
            o.userData = value();
        else if (arg == "--exec") {
            // Backslashes become '/' and leading slashes are stripped, so "/bin\game.exe" becomes
            // "bin/game.exe", which Pack matches against archive paths.
            o.exec = value();
            std::replace(o.exec.begin(), o.exec.end(), '\\', '/');
            while (!o.exec.empty() && o.exec[0] == '/')
                o.exec.erase(0, 1);
        } else if (arg == "--time") {
            o.fixedTime = true;
            o.time = int64_t(ParseNumber(value(), "--time", 0x7FFFFFFFFFFFull));
        } else if (arg == "--verify")
            o.verify = true;
        else if (arg == "-o" || arg == "--output")
            o.output = value();
        else if (arg == "--list")
            o.list = value();
        else if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (arg.size() > 1 && arg[0] == '-')
            throw UsageError{"unknown option " + arg};
        else
            o.positional.push_back(arg);
    }
    // SOURCE_DATE_EPOCH is used only when --time was not given, and it is held to the same range.
    if (!o.fixedTime) {
        if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
            o.fixedTime = true;
            o.time = int64_t(ParseNumber(epoch, "SOURCE_DATE_EPOCH", 0x7FFFFFFFFFFFull));
        }
    }
    // Exactly one key source must be given: both or neither are refused.
    if (o.keyHex.empty() == o.keyFile.empty())
        throw UsageError{"give the archive key with exactly one of --key or --key-file"};
    for (const auto& [path, index] : o.pinned)
        if (index >= o.packs)
            throw UsageError{"--pack " + path + "=" + std::to_string(index) + ": there are only " +
                             std::to_string(o.packs) + " packs"};
    return o;
}

// Keys are read, never printed: no message repeats them.
void ParseKey(const Options& o, uint8_t key[16])
{
    std::string hex = o.keyHex;
    if (!o.keyFile.empty()) {
        std::vector<uint8_t> bytes = pack::ReadSmallFile(o.keyFile);
        hex.assign(bytes.begin(), bytes.end());
        // Only trailing whitespace, such as a final newline, is stripped from the key file.
        // Leading spaces fail the hex check.
        while (!hex.empty() && std::isspace(static_cast<unsigned char>(hex.back())))
            hex.pop_back();
    }
    if (hex.size() != 32 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        throw UsageError{"the archive key must be 32 hex digits (16 bytes)"};
    // Each byte comes from two hex digits, in order: "0a..." gives key[0] = 10.
    for (int i = 0; i < 16; ++i)
        key[i] = uint8_t(std::stoi(hex.substr(2 * size_t(i), 2), nullptr, 16));
}

uint64_t ToFiletime(int64_t seconds, long nanoseconds)
{
    // Each second is 10,000,000 ticks, and nanoseconds are truncated to 100 ns. Time 0 gives
    // kUnixEpochAsFiletime itself.
    return uint64_t(seconds * 10000000LL + nanoseconds / 100 + kUnixEpochAsFiletime);
}

// Progress on a terminal, for folders large enough to wait for.
class Progress {
public:
    // Progress is shown only when stderr is a terminal and the job is at least 64 MiB or 2000
    // files.
    Progress(const char* verb, uint64_t totalBytes, size_t totalFiles)
        : mVerb(verb), mTotal(totalBytes), mFiles(totalFiles),
          mShown(isatty(2) && (totalBytes >= (64u << 20) || totalFiles >= 2000))
    {
    }
    ~Progress()
    {
        // Ends the carriage-return progress line so that later output starts on a line of its own.
        if (mShown && mDrawn)
            std::fputc('\n', stderr);
    }
    void Advance(uint64_t bytes, size_t files)
    {
        mBytes += bytes;
        mDone += files;
        if (!mShown)
            return;
        auto now = std::chrono::steady_clock::now();
        // Redraws at most every 200 ms, but always once the last file is counted, so the final
        // line shows the full count.
        if (mDrawn && now - mLast < std::chrono::milliseconds(200) && mDone < mFiles)
            return;
        mLast = now;
        mDrawn = true;
        // The percentage follows bytes, not files. An empty job shows 100.
        unsigned percent = mTotal ? unsigned(mBytes * 100 / mTotal) : 100;
        std::fprintf(stderr, "\rzafs-pack: %s %3u%% (%zu of %zu files, %llu MiB)", mVerb, percent, mDone, mFiles,
                     static_cast<unsigned long long>(mBytes >> 20));
    }

private:
    const char* mVerb;
    uint64_t mTotal;
    size_t mFiles;
    bool mShown;
    bool mDrawn = false;
    uint64_t mBytes = 0;
    size_t mDone = 0;
    std::chrono::steady_clock::time_point mLast;
};

// Pairs an input file with its directory node, its pack, and its data offset inside that pack,
// header included.
struct PlannedFile {
    const pack::InputNode* input;
    size_t node;
    uint32_t pack;
    uint64_t offset;
};

void CountFiles(const pack::InputNode& folder, size_t& files, uint64_t& bytes)
{
    for (const pack::InputNode& child : folder.children) {
        if (child.folder) {
            CountFiles(child, files, bytes);
        } else {
            ++files;
            bytes += child.size;
        }
    }
}

// Compares an archive with the folder it was made from: the same tree,
// the same bytes in every file.
void Verify(const archive::Reader& archive, const std::string& folder, const std::vector<uint8_t>* userData)
{
    // Flattens the folder tree into a map keyed by archive path, folders included. Matched entries
    // are erased, so whatever remains exists only in the folder.
    pack::InputNode input = pack::ScanInput(folder);
    std::map<std::string, const pack::InputNode*> expected;
    std::vector<const pack::InputNode*> stack{&input};
    while (!stack.empty()) {
        const pack::InputNode* node = stack.back();
        stack.pop_back();
        for (const pack::InputNode& child : node->children) {
            expected[child.archivePath] = &child;
            stack.push_back(&child);
        }
    }
    size_t files = 0;
    uint64_t bytes = 0;
    CountFiles(input, files, bytes);
    Progress progress("verifying", bytes, files);
    std::vector<std::string> problems;
    archive.ForEachElement([&](const zafs::Element& element, const std::string& path) {
        auto found = expected.find(path);
        if (found == expected.end()) {
            problems.push_back(path + ": in the archive but not in the folder");
            return;
        }
        const pack::InputNode* node = found->second;
        expected.erase(found);
        if (node->folder != (element.type == zafs::kFolder)) {
            problems.push_back(path + ": a folder on one side and a file on the other");
            return;
        }
        if (node->folder)
            return;
        if (node->size != element.size) {
            problems.push_back(path + ": " + std::to_string(element.size) + " bytes in the archive, " +
                               std::to_string(node->size) + " in the folder");
            return;
        }
        pack::InputFile original(node->hostPath);
        std::vector<uint8_t> expectedBytes;
        // Compares chunk by chunk as ReadArchivedFile delivers the archive's bytes, reading the
        // same positions from the original file.
        bool same = original.Size() == element.size;
        pack::ReadArchivedFile(archive, element, [&](const uint8_t* data, size_t length, uint64_t position) {
            expectedBytes.resize(length);
            original.ReadAt(expectedBytes.data(), length, position);
            same = same && std::memcmp(expectedBytes.data(), data, length) == 0;
        });
        if (!same)
            problems.push_back(path + ": the bytes differ");
        progress.Advance(element.size, 1);
    });
    for (const auto& [path, node] : expected)
        problems.push_back(path + ": in the folder but not in the archive");
    // User data is compared only when the caller passes it. VerifyOnly passes nullptr.
    if (userData && *userData != archive.UserData())
        problems.push_back("the user data differs");
    if (!problems.empty()) {
        std::string message = "the archive does not match " + folder + ":";
        // At most 20 problems are listed, followed by a count of the rest.
        for (size_t i = 0; i < problems.size() && i < 20; ++i)
            message += "\n  " + problems[i];
        if (problems.size() > 20)
            message += "\n  and " + std::to_string(problems.size() - 20) + " more";
        throw Failure{message};
    }
}

int Pack(const Options& o, const archive::Cipher& cipher)
{
    if (o.positional.size() != 1)
        throw UsageError{"give exactly one input folder"};
    if (!zafs::HasPackExtension(o.output))
        throw UsageError{"the output name must end in .zafs"};
    const std::string& folder = o.positional[0];
    pack::InputNode input = pack::ScanInput(folder);
    std::vector<uint8_t> userData;
    if (!o.userData.empty())
        userData = pack::ReadSmallFile(o.userData);

    auto timesOf = [&](const pack::InputNode& node) {
        // A fixed time, if set, replaces each file's modification time. All three time fields get
        // the same value.
        uint64_t t = o.fixedTime ? ToFiletime(o.time, 0) : ToFiletime(node.mtimeSeconds, node.mtimeNanoseconds);
        return zafs::Times{t, t, t};
    };

    // The directory, and each file's pack: pinned ones where asked, the
    // others into the pack holding the fewest bytes so far.
    zafs::DirectoryBuilder builder(timesOf(input), kFolderAttributes);
    std::vector<PlannedFile> files;
    std::vector<uint64_t> packBytes(o.packs, 0);
    std::map<std::string, uint32_t> pinned = o.pinned;
    size_t execNode = 0;
    bool execFound = false;
    // Each stack entry pairs an input folder with its node index in the builder, so children are
    // added under the right parent.
    std::vector<std::pair<const pack::InputNode*, size_t>> stack{{&input, zafs::DirectoryBuilder::kRoot}};
    while (!stack.empty()) {
        auto [node, parent] = stack.back();
        stack.pop_back();
        for (const pack::InputNode& child : node->children) {
            if (child.folder) {
                size_t added = builder.AddFolder(parent, child.name, timesOf(child), kFolderAttributes);
                stack.emplace_back(&child, added);
                continue;
            }
            // The --exec file is always marked executable, and other files may be marked by name
            // through IsExecutableName.
            bool isExec = child.archivePath == o.exec;
            zafs::ElementType type =
                isExec || zafs::IsExecutableName(child.name.c_str()) ? zafs::kExecutable : zafs::kFile;
            size_t added = builder.AddFile(parent, child.name, timesOf(child),
                                           child.readOnly ? kReadOnlyFileAttributes : kFileAttributes, child.size, type);
            if (isExec) {
                execNode = added;
                execFound = true;
            }
            // Pins are erased as they are used, so any pin left afterwards names a path that does
            // not exist. Unpinned files go to the first least-filled pack: {10,4,4} picks pack 1.
            uint32_t chosen = 0;
            auto pin = pinned.find(child.archivePath);
            if (pin != pinned.end()) {
                chosen = pin->second;
                pinned.erase(pin);
            } else {
                chosen = uint32_t(std::min_element(packBytes.begin(), packBytes.end()) - packBytes.begin());
            }
            // The offset is the header size plus the bytes already planned for that pack. The
            // writes below follow the same order, so data lands at those offsets.
            files.push_back({&child, added, chosen, zafs::kHeaderSize + packBytes[chosen]});
            packBytes[chosen] += child.size;
        }
    }
    if (!pinned.empty())
        throw Failure{"--pack " + pinned.begin()->first + ": no such file in " + folder};
    if (!o.exec.empty() && !execFound)
        throw Failure{"--exec " + o.exec + ": no such file in " + folder};
    // A pack's data plus its header must fit in 32-bit offsets.
    for (uint32_t i = 0; i < o.packs; ++i)
        if (packBytes[i] > 0xFFFFFFFFull - zafs::kHeaderSize)
            throw Failure{"pack " + std::to_string(i) + " would hold " + std::to_string(packBytes[i]) +
                          " bytes, more than a pack can address (4 GiB); use more --packs"};
    for (const PlannedFile& f : files)
        builder.PlaceData(f.node, f.pack, f.offset);
    std::vector<uint8_t> directory = builder.Encode();
    std::vector<uint8_t> encryptedDirectory(directory.size());
    // The directory is encrypted as one chain of kBlockSize blocks into its own buffer.
    cipher.EncryptChain(directory.data(), encryptedDirectory.data(), directory.size() / zafs::kBlockSize);

    zafs::PackHeader header;
    header.packCount = o.packs;
    // Only the main pack's header carries the directory, the --exec offset and the user-data size.
    // The other packs record just their own data length.
    header.dataLength = uint32_t(packBytes[0]);
    header.directorySize = uint32_t(directory.size());
    header.execOffset = execFound ? builder.OffsetOf(execNode) : 0;
    header.userDataSize = uint32_t(userData.size());
    header.interval = o.interval;
    // The main pack holds the header, data, user data and directory, and all of it must stay
    // within 4 GiB.
    if (zafs::DirectoryPosition(header) + header.directorySize > 0xFFFFFFFFull)
        throw Failure{"the main pack would pass 4 GiB; use more --packs"};

    std::vector<std::unique_ptr<pack::PendingFile>> outputs;
    for (uint32_t i = 0; i < o.packs; ++i) {
        outputs.push_back(std::make_unique<pack::PendingFile>(zafs::PackPath(o.output, i)));
        zafs::PackHeader h = header;
        if (i > 0) {
            h.dataLength = uint32_t(packBytes[i]);
            h.directorySize = h.execOffset = h.userDataSize = 0;
        }
        uint8_t bytes[zafs::kHeaderSize];
        zafs::EncodeHeader(h, bytes);
        outputs[i]->Write(bytes, sizeof bytes);
    }
    {
        uint64_t totalBytes = 0;
        for (uint64_t b : packBytes)
            totalBytes += b;
        Progress progress("packing", totalBytes, files.size());
        for (const PlannedFile& f : files) {
            // Each chunk is encrypted in place according to the interval and its position in the
            // file, then appended to the file's pack.
            pack::ReadInputFile(f.input->hostPath, f.input->size, [&](uint8_t* data, size_t length, uint64_t position) {
                zafs::TransformEncryptedBlocks(data, position, length, o.interval, f.input->size,
                                               [&](uint8_t* block) { cipher.EncryptBlock(block, block); });
                outputs[f.pack]->Write(data, length);
                progress.Advance(length, 0);
            });
            progress.Advance(0, 1);
        }
    }
    // The main pack ends with the user data, then the encrypted directory, after all file data.
    outputs[0]->Write(userData.data(), userData.size());
    outputs[0]->Write(encryptedDirectory.data(), encryptedDirectory.size());
    for (auto& output : outputs)
        output->Sync();

    if (o.verify) {
        // Verification reads the temporary files, since nothing exists under the final names until
        // Commit.
        std::map<std::string, std::string> temporaries;
        for (auto& output : outputs)
            temporaries[output->FinalPath()] = output->TemporaryPath();
        std::unique_ptr<archive::Reader> written = pack::OpenArchive(o.output, cipher, temporaries);
        Verify(*written, folder, &userData);
    }
    // The main pack last: an archive is only ever seen whole under its name.
    for (size_t i = outputs.size(); i-- > 0;)
        outputs[i]->Commit();
    std::printf("zafs-pack: wrote %s: %zu file%s, %u pack%s%s\n", o.output.c_str(), files.size(),
                files.size() == 1 ? "" : "s", o.packs, o.packs == 1 ? "" : "s", o.verify ? ", verified" : "");
    return 0;
}

const char* KindOf(const zafs::Element& element)
{
    switch (element.type) {
    case zafs::kFolder: return "folder";
    case zafs::kExecutable: return "exec";
    default: return "file";
    }
}

int List(const Options& o, const archive::Cipher& cipher)
{
    if (!o.positional.empty())
        throw UsageError{"--list takes no input folder"};
    std::unique_ptr<archive::Reader> reader = pack::OpenArchive(o.list, cipher);
    const archive::Reader& archive = *reader;
    const zafs::PackHeader& h = archive.Header();
    std::printf("archive %s: %u pack%s, ", o.list.c_str(), h.packCount, h.packCount == 1 ? "" : "s");
    // Prints the interval with an ordinal suffix: 2 gives "2nd", 3 gives "3rd", and 1 prints with
    // no suffix.
    if (h.interval)
        std::printf("every %u%s block encrypted, ", h.interval,
                    h.interval == 1 ? "" : h.interval == 2 ? "nd" : h.interval == 3 ? "rd" : "th");
    else
        std::printf("file data not encrypted, ");
    std::printf("%u bytes of user data\n", h.userDataSize);
    std::string execPath;
    archive.ForEachElement([&](const zafs::Element& e, const std::string& path) {
        if (e.type == zafs::kFolder)
            std::printf("%-6s %12s %4s  %s/\n", KindOf(e), "-", "-", path.c_str());
        else
            std::printf("%-6s %12llu %4u  %s\n", KindOf(e), static_cast<unsigned long long>(e.size), e.pack,
                        path.c_str());
        // The default executable is found by matching element offsets against execOffset. An
        // offset of 0 means there is none.
        if (h.execOffset && e.offset == h.execOffset)
            execPath = path;
    });
    std::printf("default executable: %s\n", execPath.empty() ? "(none)" : execPath.c_str());
    return 0;
}

int VerifyOnly(const Options& o, const archive::Cipher& cipher)
{
    if (o.positional.size() != 2)
        throw UsageError{"--verify without -o takes an archive and a folder"};
    std::unique_ptr<archive::Reader> archive = pack::OpenArchive(o.positional[0], cipher);
    Verify(*archive, o.positional[1], nullptr);
    std::printf("zafs-pack: %s matches %s\n", o.positional[0].c_str(), o.positional[1].c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        Options o = ParseOptions(argc, argv);
        uint8_t key[16];
        ParseKey(o, key);
        archive::Cipher cipher(key);
        // The raw key is wiped as soon as the cipher holds it.
        std::memset(key, 0, sizeof key);
        // --list takes precedence. --verify without -o checks an existing archive, and everything
        // else packs.
        if (!o.list.empty())
            return List(o, cipher);
        if (o.output.empty() && o.verify)
            return VerifyOnly(o, cipher);
        if (o.output.empty())
            throw UsageError{"give the output archive with -o"};
        return Pack(o, cipher);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "zafs-pack: %s\n\n%s", e.message.c_str(), kUsage);
        return 2;
    } catch (const Failure& e) {
        std::fprintf(stderr, "zafs-pack: error: %s\n", e.message.c_str());
        return 1;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "zafs-pack: error: out of memory\n");
        return 1;
    }
}
