// Small file transactions, as a save routine or a small database makes them
// on one open disk file in the game data folder: SetFilePointer, ReadFile
// of a 4 KB record, SetFilePointer back, WriteFile of the changed record
// and GetFileSize, against pread, pwrite and fstat on the same file, in
// turns round by round (the first alternating) in one run, on an emulated
// thread as a game makes them. Times are that thread's own processor time
// (its system calls included), so that other work on a shared machine
// counts against neither side. Prints each round's ratio with their
// spread, the median microseconds per transaction of each and, last, the
// median of the rounds' ratios (ours / POSIX, lower is better).
#include "benchGame.h"
#include "benchTiming.h"
#include "kernel32/files/filesystem.h"
#include "kernel32/memory/memoryVirtual.h"
#include "kernel32/process/kernel32.h"
#include "kernel32/threads/handles.h"
#include "kernel32/threads/synchronisationPrimitives.h"
#include "kernel32/threads/threads.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr DWORD kRecordSize = 4096;
constexpr DWORD kRecords = 256; // a 1 MiB file
constexpr int kTransactions = 20000;
constexpr int kRounds = 7;

// Records visited in a scattered order, the same on both sides.
DWORD RecordOf(int transaction)
{
    return DWORD(transaction) * 97 % kRecords;
}

struct Work {
    HANDLE file = INVALID_HANDLE_VALUE;
    int descriptor = -1;
    BYTE* record = nullptr; // in the game's memory
    std::vector<double> ours, posix, ratios;
    bool ok = true;
};

double OursOnce(Work& work)
{
    return ThreadSeconds([&] {
        for (int i = 0; i < kTransactions; ++i) {
            LONG offset = LONG(RecordOf(i) * kRecordSize);
            DWORD done = 0;
            bool ok = Qin_SetFilePointer(work.file, offset, nullptr, FILE_BEGIN) == DWORD(offset) &&
                      Qin_ReadFile(work.file, work.record, kRecordSize, &done, nullptr) && done == kRecordSize;
            ++work.record[i % kRecordSize];
            ok = ok && Qin_SetFilePointer(work.file, offset, nullptr, FILE_BEGIN) == DWORD(offset) &&
                 Qin_WriteFile(work.file, work.record, kRecordSize, &done, nullptr) && done == kRecordSize;
            ok = ok && Qin_GetFileSize(work.file, nullptr) == kRecords * kRecordSize;
            work.ok = work.ok && ok;
        }
    });
}

double PosixOnce(Work& work)
{
    return ThreadSeconds([&] {
        for (int i = 0; i < kTransactions; ++i) {
            off_t offset = off_t(RecordOf(i)) * kRecordSize;
            bool ok = pread(work.descriptor, work.record, kRecordSize, offset) == ssize_t(kRecordSize);
            ++work.record[i % kRecordSize];
            ok = ok && pwrite(work.descriptor, work.record, kRecordSize, offset) == ssize_t(kRecordSize);
            struct stat status;
            ok = ok && fstat(work.descriptor, &status) == 0 && status.st_size == off_t(kRecords) * kRecordSize;
            work.ok = work.ok && ok;
        }
    });
}

// In turns, so that a busy spell of the machine falls on both alike; a
// run of each first, not counted.
DWORD WINAPI Measure(LPVOID context)
{
    Work& work = *static_cast<Work*>(context);
    OursOnce(work);
    PosixOnce(work);
    for (int round = 0; round < kRounds; ++round) {
        double ours, posix;
        if (round % 2 == 0) {
            ours = OursOnce(work);
            posix = PosixOnce(work);
        } else {
            posix = PosixOnce(work);
            ours = OursOnce(work);
        }
        work.ours.push_back(ours);
        work.posix.push_back(posix);
        work.ratios.push_back(ours / posix);
    }
    return 0;
}

} // namespace

int main()
{
    std::string root = BenchGame_DataFolder("file-transaction");
    if (root.empty())
        return 1;
    std::string input = root + "/input";
    std::filesystem::create_directories(input);
    std::ofstream(input + "/readme.txt") << "a game";
    std::string game = BenchGame_Mount(input, "");
    if (game.empty())
        return 1;

    // The save file, made by the game, then the same file for the host's calls.
    std::string name = std::string(GetSystemFolderForSavedGames()) + "\\transactions.dat";
    Work work;
    work.file = Qin_CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    work.record = static_cast<BYTE*>(Qin_VirtualAlloc(nullptr, kRecordSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (work.file == INVALID_HANDLE_VALUE || !work.record) {
        std::printf("the save file could not be made\n");
        return 1;
    }
    DWORD written = 0;
    for (DWORD r = 0; r < kRecords; ++r) {
        std::memset(work.record, int(r), kRecordSize);
        work.ok = work.ok && Qin_WriteFile(work.file, work.record, kRecordSize, &written, nullptr);
    }
    char hostPath[kQinMaxPath];
    if (!work.ok || WinToMacPath(name.c_str(), hostPath) <= 0 || (work.descriptor = open(hostPath, O_RDWR)) < 0) {
        std::printf("the save file could not be filled or opened on the host\n");
        return 1;
    }

    HANDLE thread = Qin_CreateThread(nullptr, 0, Measure, &work, 0, nullptr);
    Qin_WaitForSingleObject(thread, INFINITE);
    Synchronisation_CloseHandle(thread);
    Qin_CloseHandle(work.file);
    close(work.descriptor);
    ZAFS_Destroy();
    std::filesystem::remove_all(root);
    std::filesystem::remove_all(game);
    if (!work.ok) {
        std::printf("a transaction failed\n");
        return 1;
    }
    double ratio = PrintRounds("file_transaction_vs_posix", work.ratios);
    std::printf("SetFilePointer, ReadFile, SetFilePointer, WriteFile, GetFileSize: %.2f us per transaction\n",
                Median(work.ours) * 1e6 / kTransactions);
    std::printf("pread, pwrite, fstat: %.2f us per transaction (medians of %d rounds)\n",
                Median(work.posix) * 1e6 / kTransactions, kRounds);
    std::printf("file_transaction_vs_posix=%.2f\n", ratio);
    return 0;
}
