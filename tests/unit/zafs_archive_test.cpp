// The mounted archive as the game reads it: archives made with zafs-pack at
// test time, read whole, in random pieces, at OVERLAPPED offsets and through
// overlapped requests; broken archive sets; the handle table's limit.
#include "archive/format.h"
#include "common/winerror.h"
#include "common/winfile.h"
#include "kernel32/files/AES_link.h"
#include "kernel32/files/caseInsensitivePath.h"
#include "kernel32/files/filesystem.h"
#include "kernel32/files/zafs.h"
#include "kernel32/files/zafsPaths.h"
#include "kernel32/threads/handles.h"
#include "kernel32/threads/synchronisationPrimitives.h"
#include "kernel32/threads/threads.h"
#include "test_support.h"
#include "thread_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// The same seed always gives the same bytes, so expected contents are rebuilt by calling again
// with the seed used to write them, as RandomBytes(77, 99) is for the user data.
Bytes RandomBytes(size_t size, uint32_t seed)
{
    // std::mt19937's sequence is fixed by the standard, so packed input and expectations agree on
    // any library.
    std::mt19937 random(seed);
    Bytes bytes(size);
    // Only the low 8 bits of each 32-bit draw are kept.
    for (uint8_t& b : bytes)
        b = uint8_t(random());
    return bytes;
}

void WriteBytes(const std::string& path, const Bytes& bytes)
{
    // Parent folders are made first because an ofstream on a missing folder fails without throwing
    // and would leave the file unwritten.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file yields an empty vector, not an error.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The game's tree: every size where block edges matter, nested folders in
// mixed case, and large files that span many buffers.
std::map<std::string, Bytes> GameFiles(bool large)
{
    std::map<std::string, Bytes> files;
    // Zero, one, and sizes on either side of 16 and 32 each make a file of their own.
    const size_t sizes[] = {0, 1, 15, 16, 17, 31, 32, 33, 40};
    // The seed advances per file so that no two files share contents, and a read served from the
    // wrong file cannot match.
    uint32_t seed = 1;
    for (size_t size : sizes)
        files["Data/Level" + std::to_string(size) + ".bin"] = RandomBytes(size, seed++);
    files["Data/Deep/MiXeD/Nested.dat"] = RandomBytes(100, seed++);
    files["Game.exe"] = RandomBytes(600, seed++);
    // The 17 extra bytes keep the file from ending on a power-of-two boundary.
    files["Big/OneMeg.pak"] = RandomBytes(1024 * 1024 + 17, seed++);
    if (large)
        files["Big/Five.pak"] = RandomBytes(5 * 1024 * 1024, seed++);
    return files;
}

class ArchiveTest : public ::testing::Test {
public:
    void SetUp() override
    {
        // Path and case caches are cleared before each test so that no names looked up under an
        // earlier test's folder survive into this one.
        EnsureThreadRuntime();
        ZafsPaths_Reset();
        CaseCache_Reset();
        input = data.Root() + "/input";
        game = data.Root() + "/game/Resources/Data";
        fs::create_directories(game);
        keyFile = data.Root() + "/key";
        // The hex key is copied into this test's own key file, which is then limited to owner read
        // and write before Pack passes it with --key-file.
        std::ifstream key(QIN_ARCHIVE_KEY_FILE);
        std::string hex;
        key >> hex;
        std::ofstream(keyFile) << hex << "\n";
        fs::permissions(keyFile, fs::perms::owner_read | fs::perms::owner_write);
    }
    void TearDown() override
    {
        // The archive is unmounted before the caches are cleared.
        ZAFS_Destroy();
        ZafsPaths_Reset();
        CaseCache_Reset();
    }

    void WriteInput(const std::map<std::string, Bytes>& files)
    {
        for (const auto& [path, bytes] : files)
            WriteBytes(input + "/" + path, bytes);
    }

    // Packs the input folder; true when the tool succeeded.
    bool Pack(const std::string& options, const std::string& key = std::string())
    {
        // An explicit key replaces the key file, as the wrong-key damage needs; the fixed --time
        // keeps the tool's output the same from run to run; output is discarded and only the exit
        // status matters.
        std::string command = std::string(QIN_ZAFS_PACK) + " " +
                              (key.empty() ? "--key-file " + keyFile : "--key " + key) + " --time 1577836800 " +
                              options + " -o " + Main() + " " + input + " >/dev/null 2>&1";
        // std::system returns 0 only when the shell ran and the tool exited with status 0.
        return std::system(command.c_str()) == 0;
    }

    std::string Main() const { return game + "/gryl.zafs"; }
    // The host's absolute path behind "C:" is the form in which the game names files beside the
    // mounted archive.
    std::string Windows(const std::string& path) const { return "C:" + game + "/" + path; }
    std::string Log() const { return ReadFile(data.LogPath()); }

    ScopedDataFolder data;
    std::string input, game, keyFile;
};

// --- The matrix -------------------------------------------------------------

struct Layout {
    // Passed to zafs-pack as --interval.
    unsigned interval;
    // Passed as --packs; with 3 the set also has gryl.1.zafs and gryl.2.zafs, which the damage
    // cases use.
    unsigned packs;
    // Adds a 77-byte user blob with --user-data.
    bool userData;
};

class ArchiveMatrix : public ArchiveTest, public ::testing::WithParamInterface<Layout> {};

Bytes ReadWhole(HANDLE file, size_t size)
{
    // The buffer is 10 bytes larger than the file, so a read returning more than the file holds
    // shows up as a longer result after resize.
    Bytes out(size + 10);
    DWORD done = 0;
    EXPECT_TRUE(Qin_ReadFile(file, out.data(), DWORD(out.size()), &done, nullptr));
    out.resize(done);
    return out;
}

TEST_P(ArchiveMatrix, FilesReadBackAsTheirSourceBytes)
{
    const Layout layout = GetParam();
    // The 5 MiB file in one layout keeps the run short.
    auto files = GameFiles(layout.interval == 4 && layout.packs == 3);
    WriteInput(files);
    std::string options = "--interval " + std::to_string(layout.interval) + " --packs " + std::to_string(layout.packs) +
                          " --exec Game.exe";
    if (layout.userData) {
        WriteBytes(data.Root() + "/user.bin", RandomBytes(77, 99));
        options += " --user-data " + data.Root() + "/user.bin";
    }
    ASSERT_TRUE(Pack(options));
    // The log is printed on failure to say why the mount was refused.
    ASSERT_TRUE(ZAFS_Setup(Main().c_str(), 0)) << Log();

    int userSize = -1;
    // Without user data the size must be 0; the caller frees the block with std::free.
    void* user = ZAFS_GetUserData(&userSize);
    EXPECT_EQ(userSize, layout.userData ? 77 : 0);
    if (user) {
        EXPECT_EQ(Bytes(static_cast<uint8_t*>(user), static_cast<uint8_t*>(user) + userSize), RandomBytes(77, 99));
    }
    std::free(user);

    // Seeded from the layout, so each layout reads its own pieces, and the same ones on every run.
    std::mt19937 random(layout.interval * 10 + layout.packs);
    // A manual-reset event, initially clear, shared by every overlapped request below.
    HANDLE event = Qin_CreateEventA(nullptr, TRUE_, FALSE_, nullptr);
    for (const auto& [path, source] : files) {
        SCOPED_TRACE(path);
        // Opening through the lowercased path makes every lookup go through case-insensitive
        // matching against the mixed-case names in the archive.
        std::string lower = path;
        for (char& c : lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        HANDLE file = Qin_CreateFileA(Windows(lower).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        EXPECT_EQ(Qin_GetFileSize(file, nullptr), source.size());
        EXPECT_EQ(ReadWhole(file, source.size()), source);

        // Pieces at random offsets and lengths, by seek and by OVERLAPPED.
        size_t pieces = source.size() > 4096 ? 24 : 40;
        // Empty files are skipped because random() % source.size() would divide by zero.
        for (size_t i = 0; i < pieces && !source.empty(); ++i) {
            size_t start = random() % source.size();
            // Lengths may run up to 8 bytes past the end, capped at 5000. For size 40 and start
            // 35, length is 1..13 and expected is min(length, 5), which checks short reads at the
            // end.
            size_t length = 1 + random() % std::min<size_t>(source.size() - start + 8, 5000);
            size_t expected = std::min(length, source.size() - start);
            Bytes piece(length);
            DWORD done = 0;
            // Odd pieces seek and then read at the file pointer; even pieces give the offset
            // through an OVERLAPPED on a handle opened without FILE_FLAG_OVERLAPPED.
            if (i % 2) {
                ASSERT_EQ(Qin_SetFilePointer(file, LONG(start), nullptr, FILE_BEGIN), start);
                ASSERT_TRUE(Qin_ReadFile(file, piece.data(), DWORD(length), &done, nullptr));
            } else {
                OVERLAPPED at{};
                at.Offset = DWORD(start);
                ASSERT_TRUE(Qin_ReadFile(file, piece.data(), DWORD(length), &done, &at));
            }
            ASSERT_EQ(done, expected) << start << "+" << length;
            ASSERT_TRUE(std::equal(piece.begin(), piece.begin() + long(done), source.begin() + long(start)))
                << start << "+" << length;
        }
        Qin_CloseHandle(file);

        // Overlapped requests, finished through GetOverlappedResult and
        // through completion routines.
        file = Qin_CreateFileA(Windows(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED,
                               nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        Bytes viaResult(source.size()), viaRoutine(source.size());
        // Odd chunk sizes (7, or 256 KiB + 5) put request boundaries in the middle of the data
        // rather than on round offsets.
        const size_t chunk = source.size() > 4096 ? 256 * 1024 + 5 : 7;
        for (size_t start = 0; start < source.size(); start += chunk) {
            DWORD length = DWORD(std::min(chunk, source.size() - start));
            OVERLAPPED request{};
            request.Offset = DWORD(start);
            request.hEvent = event;
            DWORD done = 0;
            BOOL now = Qin_ReadFile(file, viaResult.data() + start, length, &done, &request);
            // A request may finish at once or report ERROR_IO_PENDING; either way the waiting
            // GetOverlappedResult must report the whole chunk.
            ASSERT_TRUE(now || Qin_GetLastError() == ERROR_IO_PENDING);
            ASSERT_TRUE(Qin_GetOverlappedResult(file, &request, &done, TRUE_));
            ASSERT_EQ(done, length);
        }
        EXPECT_EQ(viaResult, source);
        // These are statics because the routine is a lambda without captures and must convert to a
        // plain function pointer; they are reset for each file.
        static int finished;
        static DWORD finishedBytes;
        finished = 0;
        finishedBytes = 0;
        auto routine = [](DWORD status, DWORD bytes, OVERLAPPED*) WINAPI {
            if (status == 0)
                finishedBytes += bytes;
            ++finished;
        };
        int issued = 0;
        // Sized before the first request is issued, so no OVERLAPPED moves while a request on it
        // is outstanding.
        std::vector<OVERLAPPED> requests((source.size() + chunk - 1) / chunk);
        for (size_t start = 0; start < source.size(); start += chunk, ++issued) {
            OVERLAPPED& request = requests[size_t(issued)];
            request = OVERLAPPED{};
            request.Offset = DWORD(start);
            ASSERT_TRUE(Qin_ReadFileEx(file, viaRoutine.data() + start, DWORD(std::min(chunk, source.size() - start)),
                                       &request, routine));
        }
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Completion routines are waited for through alertable SleepEx calls; the 30-second
        // deadline turns a routine that never runs into a failed count instead of a hang.
        while (finished < issued && std::chrono::steady_clock::now() < deadline)
            Qin_SleepEx(20, TRUE_);
        EXPECT_EQ(finished, issued);
        EXPECT_EQ(finishedBytes, source.size());
        EXPECT_EQ(viaRoutine, source);

        // At the end: no bytes, and the result says end of file.
        OVERLAPPED end{};
        end.Offset = DWORD(source.size());
        end.hEvent = event;
        DWORD done = 99;
        Bytes byte(1);
        // A read starting at the end succeeds with 0 bytes, yet GetOverlappedResult on that
        // request reports ERROR_HANDLE_EOF.
        EXPECT_TRUE(Qin_ReadFile(file, byte.data(), 1, &done, &end));
        EXPECT_EQ(done, 0u);
        EXPECT_FALSE(Qin_GetOverlappedResult(file, &end, &done, TRUE_));
        EXPECT_EQ(Qin_GetLastError(), ERROR_HANDLE_EOF);
        Qin_CloseHandle(file);
    }
    Qin_CloseHandle(event);
}

// Intervals 0, 1, 2 and 4, each with one and with three packs, with user data on alternate
// layouts.
INSTANTIATE_TEST_SUITE_P(Layouts, ArchiveMatrix,
                         ::testing::Values(Layout{0, 1, true}, Layout{1, 1, false}, Layout{2, 1, true},
                                           Layout{4, 1, false}, Layout{0, 3, false}, Layout{1, 3, true},
                                           Layout{2, 3, false}, Layout{4, 3, true}),
                         [](const auto& info) {
                             // Builds names such as interval2_packs3_userdata, made only of
                             // letters, digits and underscores as gtest requires.
                             return "interval" + std::to_string(info.param.interval) + "_packs" +
                                    std::to_string(info.param.packs) + (info.param.userData ? "_userdata" : "");
                         });

// --- Broken archive sets ------------------------------------------------------

// The main pack's deciphered directory, changed and written back.
void EditDirectory(const std::string& mainPack, const std::function<void(Bytes& directory, zafs::PackHeader&)>& edit)
{
    Bytes pack = ReadBytes(mainPack);
    zafs::PackHeader header;
    std::string error;
    // The header locates the encrypted directory inside the main pack.
    ASSERT_TRUE(zafs::DecodeMainHeader(pack.data(), pack.size(), &header, &error)) << error;
    uint8_t* encrypted = pack.data() + zafs::DirectoryPosition(header);
    Bytes directory(header.directorySize);
    // The count passed is in 16-byte blocks, so a directory size that is not a multiple of 16
    // would leave its tail undeciphered.
    ZAFS_Decrypt(encrypted, directory.data(), header.directorySize / 16);
    edit(directory, header);
    ZAFS_Encrypt(directory.data(), encrypted, header.directorySize / 16);
    ZAFS_StartDecryption();
    WriteBytes(mainPack, pack);
}

uint32_t ElementOffset(const Bytes& directory, const char* name)
{
    std::string needle(name);
    auto at = std::search(directory.begin(), directory.end(), needle.begin(), needle.end());
    // Finds the first occurrence of the name and steps back over the element's fixed part; this
    // assumes the name follows that part directly and appears once.
    return uint32_t(at - directory.begin()) - zafs::kElementFixedSize;
}

// apply breaks the already packed set, and logLine is text the failed mount must write to the log.
struct Damage {
    const char* name;
    std::function<void(ArchiveTest&)> apply;
    const char* logLine;
};

class BrokenArchive : public ArchiveTest, public ::testing::WithParamInterface<int> {};

const Damage kDamages[] = {
    {"bad magic", [](ArchiveTest& t) {
         Bytes pack = ReadBytes(t.Main());
         // Only the first byte of the main pack changes.
         pack[0] = 'X';
         WriteBytes(t.Main(), pack);
     }, "Packed file given does not contain proper header"},
    {"pack count mismatch", [](ArchiveTest& t) {
         std::string second = t.game + "/gryl.2.zafs";
         Bytes pack = ReadBytes(second);
         // Changes one header byte of the third pack only, so its header no longer agrees with the
         // main pack's.
         pack[4] = 7;
         WriteBytes(second, pack);
     }, "Packed file no 2 header's info differs from first file header info"},
    {"missing pack", [](ArchiveTest& t) { fs::remove(t.game + "/gryl.1.zafs"); },
     "Packed file is missing or unreadable"},
    {"wrong key", [](ArchiveTest& t) { ASSERT_TRUE(t.Pack("--packs 3", "00112233445566778899aabbccddeeff")); },
     "wrong key or damaged archive"},
    {"offset out of range", [](ArchiveTest& t) {
         EditDirectory(t.Main(), [](Bytes& directory, zafs::PackHeader&) {
             uint32_t element = ElementOffset(directory, "Level40.bin");
             uint32_t dataOffset = element + zafs::kElementFixedSize + 12 + 16;
             // Overwrites the fourth byte of the field 28 bytes past the element's fixed part; the
             // mount must refuse this with the same log line as a wrong key.
             directory[dataOffset + 3] = 0x40;
         });
     }, "wrong key or damaged archive"},
    {"cycle", [](ArchiveTest& t) {
         EditDirectory(t.Main(), [](Bytes& directory, zafs::PackHeader&) {
             // The nested folder lists the root as its child.
             uint32_t element = ElementOffset(directory, "MiXeD");
             uint32_t children = element + zafs::kElementFixedSize + 6;
             // Zeroes the four bytes after the start of the children field, which the comment
             // above reads as listing the root.
             std::memset(directory.data() + children + 4, 0, 4);
         });
     }, "wrong key or damaged archive"},
    {"truncated directory", [](ArchiveTest& t) { fs::resize_file(t.Main(), fs::file_size(t.Main()) - 16); },
     "is damaged"},
};

TEST_P(BrokenArchive, FailsTheMountWithItsLogLine)
{
    // Each damage gets its own freshly packed three-pack archive.
    const Damage& damage = kDamages[GetParam()];
    SCOPED_TRACE(damage.name);
    WriteInput(GameFiles(false));
    ASSERT_TRUE(Pack("--packs 3 --exec Game.exe"));
    damage.apply(*this);
    EXPECT_FALSE(ZAFS_Setup(Main().c_str(), 0));
    EXPECT_NE(Log().find(damage.logLine), std::string::npos) << Log();
    // After the failed mount, neither the executable nor an archived file opens.
    EXPECT_EQ(ZAFS_OpenExec(nullptr, 0), nullptr);
    EXPECT_EQ(ZAFS_Open(Windows("Game.exe").c_str(), 0, FILE_GENERIC_READ), nullptr);
}

// One instance per entry of kDamages.
INSTANTIATE_TEST_SUITE_P(Damages, BrokenArchive, ::testing::Range(0, int(std::size(kDamages))));

// --- Handles ------------------------------------------------------------------

TEST_F(ArchiveTest, TheTableHoldsTenThousandHandlesAndFindsAFreedSlotAgain)
{
    WriteInput({{"a.txt", RandomBytes(20, 1)}});
    ASSERT_TRUE(Pack("--interval 1"));
    ASSERT_TRUE(ZAFS_Setup(Main().c_str(), 0));
    std::string path = Windows("A.TXT");
    std::vector<HANDLE> handles;
    // All 10240 opens must succeed; the next one is refused and both log lines name the limit.
    for (int i = 0; i < 10240; ++i) {
        HANDLE handle = ZAFS_Open(path.c_str(), 0, FILE_GENERIC_READ);
        ASSERT_NE(handle, nullptr) << i;
        handles.push_back(handle);
    }
    EXPECT_EQ(ZAFS_Open(path.c_str(), 0, FILE_GENERIC_READ), nullptr);
    std::string log = Log();
    EXPECT_NE(log.find("Reached number of simultaneously open files in ZAFS! Increase ZAFS_MAX_OPEN_HANDLES constant"),
              std::string::npos);
    EXPECT_NE(log.find("ZAFS_OpenFileFromArchive() error - too many open handles!"), std::string::npos);
    // Closing a handle in the middle frees its slot, so the next open must find that slot and not
    // only look past the last one used.
    EXPECT_TRUE(ZAFS_Close(handles[4321]));
    HANDLE again = ZAFS_Open(path.c_str(), 0, FILE_GENERIC_READ);
    ASSERT_NE(again, nullptr) << "the closed file's place is free again";
    Bytes bytes(20);
    DWORD done = 0;
    // The new handle reads from offset 0 and returns the file's bytes.
    EXPECT_TRUE(ZAFS_Read(again, 20, bytes.data(), nullptr, &done));
    EXPECT_EQ(bytes, RandomBytes(20, 1));
}

TEST_F(ArchiveTest, AShortPackReadFailsWithReadFaultAndReportsOnlyWhatArrived)
{
    Bytes source = RandomBytes(100, 5);
    WriteInput({{"x.bin", source}});
    ASSERT_TRUE(Pack("--interval 1"));
    ASSERT_TRUE(ZAFS_Setup(Main().c_str(), 0));
    HANDLE file = Qin_CreateFileA(Windows("x.bin").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // The pack loses its tail behind the runtime's back: only the first 40
    // bytes of the file's data remain.
    fs::resize_file(Main(), zafs::kHeaderSize + 40);
    Bytes read(100);
    DWORD done = 0;
    EXPECT_FALSE(Qin_ReadFile(file, read.data(), 100, &done, nullptr));
    EXPECT_EQ(Qin_GetLastError(), ERROR_READ_FAULT);
    // The count reports the 40 bytes that arrived even though the call fails.
    EXPECT_EQ(done, 40u);
    EXPECT_TRUE(std::equal(read.begin(), read.begin() + 32, source.begin()));
    Qin_CloseHandle(file);
}

// --- CreateFile on a host tree ---------------------------------------------------

TEST_F(ArchiveTest, CreateFileDispositionsAndTheirErrorsOnTheDataFolder)
{
    WriteInput({{"a.txt", RandomBytes(5, 1)}});
    ASSERT_TRUE(Pack(""));
    ASSERT_TRUE(ZAFS_Setup(Main().c_str(), 0));
    // A host folder beside the archive, reached through CreateFile rather than through the
    // archive.
    std::string folder = data.GameFolder() + "/Tree";
    fs::create_directories(folder);
    WriteBytes(folder + "/readonly.txt", RandomBytes(3, 2));
    // The file is made read-only, so every opening for writing or emptying must fail with
    // ERROR_ACCESS_DENIED.
    chmod((folder + "/readonly.txt").c_str(), 0444);
    auto open = [&](const char* name, DWORD access, DWORD disposition, DWORD flags = 0) {
        return Qin_CreateFileA(("C:" + folder + "/" + name).c_str(), access, 0, nullptr, disposition, flags, nullptr);
    };
    // Order matters: new.txt is made by CREATE_NEW before CREATE_ALWAYS reports
    // ERROR_ALREADY_EXISTS and TRUNCATE_EXISTING finds it, and disposition 0 is refused as
    // ERROR_INVALID_PARAMETER.
    const struct {
        const char* name;
        DWORD access, disposition;
        bool opens;
        DWORD error;
    } cases[] = {
        {"readonly.txt", FILE_GENERIC_READ, OPEN_EXISTING, true, 0},
        {"readonly.txt", GENERIC_READ, OPEN_EXISTING, true, 0},
        {"readonly.txt", GENERIC_WRITE, OPEN_EXISTING, false, ERROR_ACCESS_DENIED},
        {"readonly.txt", FILE_WRITE_ATTRIBUTES, OPEN_EXISTING, false, ERROR_ACCESS_DENIED},
        {"readonly.txt", GENERIC_READ, OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS},
        {"readonly.txt", GENERIC_READ, CREATE_NEW, false, ERROR_FILE_EXISTS},
        {"readonly.txt", GENERIC_READ, CREATE_ALWAYS, false, ERROR_ACCESS_DENIED},
        {"missing.txt", GENERIC_READ, OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND},
        {"missing.txt", GENERIC_READ, TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND},
        {"nowhere/missing.txt", GENERIC_READ, OPEN_EXISTING, false, ERROR_PATH_NOT_FOUND},
        {"nowhere/new.txt", GENERIC_WRITE, CREATE_NEW, false, ERROR_PATH_NOT_FOUND},
        {"new.txt", GENERIC_WRITE, 0, false, ERROR_INVALID_PARAMETER},
        {"new.txt", GENERIC_WRITE, CREATE_NEW, true, 0},
        {"new.txt", GENERIC_WRITE, CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS},
        {"new.txt", GENERIC_WRITE, TRUNCATE_EXISTING, true, 0},
        {"other.txt", GENERIC_WRITE, OPEN_ALWAYS, true, 0},
    };
    for (const auto& c : cases) {
        HANDLE file = open(c.name, c.access, c.disposition);
        EXPECT_EQ(file != INVALID_HANDLE_VALUE, c.opens) << c.name << " " << c.disposition;
        // The error is checked after successful opens too, so a success must leave 0 unless the
        // case expects ERROR_ALREADY_EXISTS.
        EXPECT_EQ(Qin_GetLastError(), c.error) << c.name << " " << c.disposition;
        if (file != INVALID_HANDLE_VALUE)
            Qin_CloseHandle(file);
    }
    struct stat info;
    ASSERT_EQ(stat((folder + "/new.txt").c_str(), &info), 0);
    // New files are expected to get mode 0644 and new folders 0755.
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    ASSERT_TRUE(Qin_CreateDirectoryA(("C:" + folder + "/Made").c_str(), nullptr));
    ASSERT_EQ(stat((folder + "/Made").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    // Outside the game's trees nothing opens, and nothing is created.
    HANDLE outside = Qin_CreateFileA(("C:" + data.Root() + "/stray.txt").c_str(), GENERIC_WRITE, 0, nullptr,
                                     CREATE_ALWAYS, 0, nullptr);
    EXPECT_EQ(outside, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(FileExists(data.Root() + "/stray.txt"));
}

// CREATE_ALWAYS empties an archived file through the handle it opens,
// whatever that handle's access: the file moves onto its copy, and a
// handle opened for reading stays one that cannot write, while one opened
// for writing writes the copy.
TEST_F(ArchiveTest, AnArchivedFileEmptiedOnOpenKeepsTheHandlesAccess)
{
    WriteInput({{"a.txt", RandomBytes(5, 1)}, {"b.txt", RandomBytes(5, 2)}});
    ASSERT_TRUE(Pack(""));
    ASSERT_TRUE(ZAFS_Setup(Main().c_str(), 0));
    const struct {
        const char* name;
        DWORD access;
        bool writes;
    } cases[] = {{"a.txt", GENERIC_READ, false}, {"b.txt", GENERIC_READ | GENERIC_WRITE, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // CREATE_ALWAYS on an archived file empties it for either access; only the read-and-write
        // handle may then write.
        HANDLE file = Qin_CreateFileA(Windows(c.name).c_str(), c.access, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        EXPECT_EQ(Qin_GetFileSize(file, nullptr), 0u);
        DWORD done = 7;
        // Cleared first, so the check sees only what WriteFile itself leaves.
        Qin_SetLastError(0);
        // The read-only handle's write must fail with ERROR_ACCESS_DENIED, report 0 bytes and
        // leave the size at 0.
        EXPECT_EQ(Qin_WriteFile(file, "xyz", 3, &done, nullptr) != FALSE_, c.writes);
        EXPECT_EQ(done, c.writes ? 3u : 0u);
        EXPECT_EQ(Qin_GetLastError(), c.writes ? 0u : DWORD(ERROR_ACCESS_DENIED));
        EXPECT_EQ(Qin_GetFileSize(file, nullptr), c.writes ? 3u : 0u);
        Qin_CloseHandle(file);
    }
}

TEST_F(ArchiveTest, TheNullDeviceDiscardsWritesAndNeverBecomesAFile)
{
    WriteInput({{"Sub/a.txt", RandomBytes(5, 1)}});
    ASSERT_TRUE(Pack(""));
    ASSERT_TRUE(ZAFS_Setup(Main().c_str(), 0));
    // The null device in three spellings: bare, under an existing folder written in another case,
    // and after a drive.
    for (const char* name : {"NUL", "sub\\nul", "C:\\nul"}) {
        SCOPED_TRACE(name);
        HANDLE device = Qin_CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(device, INVALID_HANDLE_VALUE);
        DWORD done = 0;
        EXPECT_TRUE(Qin_WriteFile(device, "abc", 3, &done, nullptr));
        EXPECT_EQ(done, 3u);
        char byte;
        // Reads from the device succeed and return no bytes.
        EXPECT_TRUE(Qin_ReadFile(device, &byte, 1, &done, nullptr));
        EXPECT_EQ(done, 0u);
        EXPECT_EQ(Qin_GetFileType(device), FILE_TYPE_CHAR);
        EXPECT_TRUE(Qin_CloseHandle(device));
    }
    // NUL under a folder that does not exist is refused with ERROR_PATH_NOT_FOUND.
    EXPECT_EQ(Qin_CreateFileA("missing\\NUL", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(Qin_GetLastError(), ERROR_PATH_NOT_FOUND);
    // No real file named NUL may appear in the game folder or in DataChanges.
    EXPECT_FALSE(FileExists(game + "/NUL"));
    EXPECT_FALSE(FileExists(data.GameFolder() + "/DataChanges/NUL"));
}

} // namespace
