// The low 2 GB belong to Windows code: nothing of the host's own (loader,
// libraries, stacks, heap) may lie there, only the reservation segment.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr unsigned long kReserveStart = 0x00010000;
constexpr unsigned long kTwoGigabytes = 0x80000000;

struct Mapping {
    unsigned long start, end;
    std::string path;
};

std::vector<Mapping> ReadMaps()
{
    std::vector<Mapping> maps;
    std::ifstream in("/proc/self/maps");
    for (std::string line; std::getline(in, line);) {
        Mapping m;
        char perms[8];
        unsigned long offset, inode;
        char device[16];
        int consumed = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx %7s %lx %15s %lu %n", &m.start, &m.end, perms, &offset, device,
                        &inode, &consumed) < 6)
            continue;
        m.path = line.substr(static_cast<size_t>(consumed));
        maps.push_back(m);
    }
    return maps;
}

std::string OwnExecutable()
{
    // Under qemu /proc/self/exe names the guest program, as natively.
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

TEST(AddressLayout, NothingOfTheHostLiesInTheLowTwoGigabytes)
{
    // Give the host every reason to place something: heap blocks small and
    // large, an anonymous mapping, a thread with its stack.
    std::vector<std::unique_ptr<char[]>> blocks;
    for (size_t size : {16u, 4096u, 1u << 20, 64u << 20})
        blocks.emplace_back(new char[size]);
    void* mapping = mmap(nullptr, 1 << 20, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapping, MAP_FAILED);
    std::vector<Mapping> maps;
    std::thread reader([&] { maps = ReadMaps(); });
    reader.join();

    std::string self = OwnExecutable();
    unsigned long covered = 0;
    for (const Mapping& m : maps) {
        if (m.start >= kTwoGigabytes)
            continue;
        EXPECT_GE(m.start, kReserveStart) << std::hex << m.start << " " << m.path;
        EXPECT_LE(m.end, kTwoGigabytes) << std::hex << m.start << " " << m.path;
        EXPECT_TRUE(m.path.empty() || m.path == self) << std::hex << m.start << " " << m.path;
        covered += m.end - m.start;
    }
    EXPECT_EQ(covered, kTwoGigabytes - kReserveStart) << "the reservation is whole";
    for (const auto& block : blocks)
        EXPECT_GE(reinterpret_cast<unsigned long>(block.get()), kTwoGigabytes);
    EXPECT_GE(reinterpret_cast<unsigned long>(mapping), kTwoGigabytes);
    int local = 0;
    EXPECT_GE(reinterpret_cast<unsigned long>(&local), kTwoGigabytes);
    munmap(mapping, 1 << 20);
}

} // namespace
