// Reads one 64 MiB file packed in the archive (every 4th block encrypted)
// and the same bytes as a plain host file, both through ReadFile: once in
// sequential 64 KiB reads, once in random 4 KiB reads at the same offsets.
// Prints the throughputs and the archive/plain ratios, the random one last.
#include "kernel32/files/filesystem.h"
#include "kernel32/files/zafs.h"
#include "kernel32/memory/memoryVirtual.h"
#include "kernel32/process/kernel32.h"
#include "kernel32/threads/handles.h"
#include "kernel32/threads/synchronisationPrimitives.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Sequential stops the benchmark unless exactly this many bytes come back.
constexpr size_t kFileSize = 64u << 20;
constexpr size_t kSequentialRead = 64 * 1024;
constexpr size_t kRandomRead = 4 * 1024;
constexpr int kRandomReads = 16384;
constexpr int kRounds = 3;

// The steady clock is used so that wall-clock adjustments cannot stretch or shrink a round.
double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The best of a few rounds, in MiB per second.
double Sequential(const std::string& name)
{
    std::vector<char> buffer(kSequentialRead);
    double best = 0;
    // Each round reopens the file, so every round starts reading at offset 0.
    for (int round = 0; round < kRounds; ++round) {
        HANDLE file = Qin_CreateFileA(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            std::printf("cannot open %s\n", name.c_str());
            std::exit(1);
        }
        auto start = std::chrono::steady_clock::now();
        DWORD done = 0;
        size_t total = 0;
        // The loop ends when ReadFile fails or returns zero bytes at the end of the file.
        while (Qin_ReadFile(file, buffer.data(), DWORD(buffer.size()), &done, nullptr) && done)
            total += done;
        double seconds = Seconds(start);
        Qin_CloseHandle(file);
        // A short read means the timed work was not the whole file, so the program exits instead
        // of printing a misleading throughput.
        if (total != kFileSize) {
            std::printf("read %zu bytes of %s\n", total, name.c_str());
            std::exit(1);
        }
        // For example, 64 MiB in 0.5 s gives 128 MiB/s; the fastest round is kept.
        best = std::max(best, double(total) / (1 << 20) / seconds);
    }
    return best;
}

double Random(const std::string& name)
{
    std::vector<char> buffer(kRandomRead);
    double best = 0;
    for (int round = 0; round < kRounds; ++round) {
        // The generator is reseeded in every round, so every round and both files are read at the
        // same offsets.
        std::mt19937 random(7);
        HANDLE file = Qin_CreateFileA(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        auto start = std::chrono::steady_clock::now();
        DWORD done = 0;
        for (int i = 0; i < kRandomReads; ++i) {
            // Offsets run from 0 to kFileSize - kRandomRead - 1, so every 4 KiB read lies inside
            // the file; they are not aligned to 4 KiB.
            Qin_SetFilePointer(file, LONG(random() % (kFileSize - kRandomRead)), nullptr, FILE_BEGIN);
            Qin_ReadFile(file, buffer.data(), DWORD(buffer.size()), &done, nullptr);
        }
        double seconds = Seconds(start);
        Qin_CloseHandle(file);
        // The throughput counts the requested bytes, 16384 × 4 KiB = 64 MiB per round, not the
        // byte counts ReadFile reports.
        best = std::max(best, double(kRandomReads) * kRandomRead / (1 << 20) / seconds);
    }
    return best;
}

} // namespace

int main()
{
    char pattern[] = "/tmp/qin-archive-bench-XXXXXX";
    // Pointing XDG_DATA_HOME into the new folder keeps the runtime's data folder inside it, so the
    // remove_all at the end removes everything the benchmark made.
    std::string root = mkdtemp(pattern);
    setenv("XDG_DATA_HOME", root.c_str(), 1);
    // The runtime is set up before any Qin_ file call below.
    VirtualMemoryManager_Initialize();
    Synchronisation_Initialize();
    InitKernel32();

    std::string input = root + "/input", data = root + "/game";
    fs::create_directories(input);
    fs::create_directories(data);
    std::vector<char> bytes(kFileSize);
    std::mt19937 random(1);
    for (char& b : bytes)
        b = char(random());
    std::ofstream(input + "/big.pak", std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    std::string command = std::string(QIN_ZAFS_PACK) + " --key-file " + QIN_ARCHIVE_KEY_FILE +
                          " --interval 4 -o " + data + "/gryl.zafs " + input + " > /dev/null";
    // Either a failing pack command or a failed mount ends the benchmark before anything is timed.
    if (std::system(command.c_str()) != 0 || !ZAFS_Setup((data + "/gryl.zafs").c_str(), 0)) {
        std::printf("the archive could not be made or mounted\n");
        return 1;
    }
    // The plain copy lives in the game data folder, read as a host file.
    std::string plain = root + "/Grylhold/plain.pak";
    // The move happens only after packing, because the pack command reads this file; afterwards
    // both reads see identical bytes.
    fs::rename(input + "/big.pak", plain);

    double archiveSequential = Sequential("C:" + data + "/big.pak");
    double plainSequential = Sequential("C:" + plain);
    double archiveRandom = Random("C:" + data + "/big.pak");
    double plainRandom = Random("C:" + plain);
    std::printf("sequential 64 KiB reads: archive %.0f MiB/s, plain %.0f MiB/s\n", archiveSequential, plainSequential);
    std::printf("random 4 KiB reads: archive %.0f MiB/s, plain %.0f MiB/s\n", archiveRandom, plainRandom);
    // The archive is unmounted before the folder that holds it is removed.
    ZAFS_Destroy();
    fs::remove_all(root);
    // Below 1 means the archive is slower: for example, 300 MiB/s over 600 MiB/s prints 0.50.
    std::printf("archive_seq_read_vs_plain=%.2f\n", archiveSequential / plainSequential);
    std::printf("archive_random_read_vs_plain=%.2f\n", archiveRandom / plainRandom);
    return 0;
}
