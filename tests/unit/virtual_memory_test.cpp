// The VirtualAlloc family over the low 2 GB: placement, commit state,
// protections and what VirtualQuery reports, and the failure codes.
#include "common/logging.h"
#include "kernel32/process/process.h"
#include "kernel32/threads/threads.h"
#include "memory_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The page size that Query, commits and protections work in.
constexpr std::uintptr_t kPage = 0x1000;
// The allocation granularity: reservations start on these 64 KB boundaries.
constexpr std::uintptr_t kGranule = 0x10000;
// Far from where the tests' own bottom-up and top-down placements land.
constexpr std::uintptr_t kQuiet = 0x50000000;

class VirtualMemory : public ::testing::Test {
protected:
    // The memory managers are prepared anew before each test.
    void SetUp() override { PrepareMemoryManagers(); }
    // Regions left by Reserve are released first, and only then is the whole address space
    // checked. A test that releases a region itself must clear mRegions, or the second release
    // would be counted here.
    void TearDown() override
    {
        for (void* region : mRegions)
            Qin_VirtualFree(region, 0, MEM_RELEASE);
        // Expects ValidateVirtualMemory to report 0.
        EXPECT_EQ(ValidateVirtualMemory(), 0u);
    }

    // A region released when the test ends.
    char* Reserve(std::uintptr_t address, SIZE_T size, DWORD type = MEM_RESERVE, DWORD protect = PAGE_READWRITE)
    {
        // An address of 0 lets the allocator choose. Any other address is rounded as VirtualAlloc
        // rounds it, so the returned base may lie below the one asked for.
        void* region = Qin_VirtualAlloc(Pointer(address), size, type, protect);
        // A failure is recorded but not fatal; callers that need the region assert on the null
        // result themselves.
        EXPECT_NE(region, nullptr) << std::hex << address;
        // Only regions actually granted are recorded for release.
        if (region)
            mRegions.push_back(region);
        return static_cast<char*>(region);
    }

    // Region bases to release in TearDown, in the order they were granted.
    std::vector<void*> mRegions;
};

// The lowest 64 KB-aligned address at or above `from` with `size` free
// bytes, as VirtualQuery sees the address space.
std::uintptr_t LowestFree(std::uintptr_t from, SIZE_T size)
{
    // Steps in whole granules below 2 GB, since a reservation can only start on a 64 KB boundary.
    for (std::uintptr_t candidate = from; candidate < 0x80000000; candidate += kGranule) {
        QueryResult here = Query(candidate);
        if (here.state == MEM_FREE && here.regionSize >= size)
            return candidate;
    }
    // 0 means nothing was found; it can never be a real answer, because the first 64 KB is always
    // reserved.
    return 0;
}

TEST_F(VirtualMemory, StartUpLayout)
{
    struct Case {
        std::uintptr_t address;
        DWORD state, protect, allocationProtect, type;
        std::uintptr_t allocationBase;
        SIZE_T regionSize;
    };
    // Sizes run from the page that was queried to the end of its region: 0x8123 lies in the page
    // at 0x8000, which leaves 0x8000 bytes up to 0x10000. The block at 0x11000 ends at 0x110000,
    // and the reservation based there reaches 0x400000, so a query at 0x200000 reports 0x200000
    // bytes. The image size belongs to the test executable.
    const Case cases[] = {
        // Null pointers and the first 64 KB: never mapped.
        {0x0, MEM_RESERVE, 0, PAGE_NOACCESS, MEM_IMAGE, 0x0, 0x10000},
        {0x8123, MEM_RESERVE, 0, PAGE_NOACCESS, MEM_IMAGE, 0x0, 0x8000},
        // The runtime's ELF header page, then the committed block around it.
        {0x10000, MEM_COMMIT, PAGE_READWRITE, PAGE_EXECUTE_READWRITE, MEM_IMAGE, 0x10000, 0x1000},
        {0x11000, MEM_COMMIT, PAGE_EXECUTE_READWRITE, PAGE_EXECUTE_READWRITE, MEM_IMAGE, 0x10000, 0xFF000},
        // Below the executable's base nothing is placed.
        {0x200000, MEM_RESERVE, 0, PAGE_NOACCESS, MEM_IMAGE, 0x110000, 0x200000},
        // The executable's image, committed whole.
        {0x400000, MEM_COMMIT, PAGE_EXECUTE_READWRITE, PAGE_EXECUTE_READWRITE, MEM_IMAGE, 0x400000, 0x13000},
    };
    for (const Case& c : cases) {
        // Addresses are traced in hex to match the table.
        SCOPED_TRACE(testing::Message() << std::hex << c.address);
        QueryResult r = Query(c.address);
        EXPECT_EQ(r.state, c.state);
        EXPECT_EQ(r.protect, c.protect);
        EXPECT_EQ(r.allocationProtect, c.allocationProtect);
        EXPECT_EQ(r.type, c.type);
        EXPECT_EQ(r.allocationBase, c.allocationBase);
        EXPECT_EQ(r.regionSize, c.regionSize);
    }
    // The first four bytes at 0x10000 must still be the ELF magic.
    EXPECT_EQ(std::memcmp(Pointer(0x10000), "\x7f" "ELF", 4), 0) << "the ELF headers stay where the loader put them";
}

TEST_F(VirtualMemory, NullPointersAndUncommittedPagesFault)
{
    // Two pages reserved but never committed; the second page gives the reserved-page case.
    char* reserved = Reserve(0, 0x2000);
    // 0xFFFC writes the last four bytes of the first 64 KB. kQuiet + 0x7000 is free because no
    // test here reserves at kQuiet.
    const std::pair<const char*, std::function<void()>> accesses[] = {
        {"write at 0", [] { *static_cast<volatile char*>(Pointer(0)) = 1; }},
        {"read at 0", [] { (void)*static_cast<volatile char*>(Pointer(0)); }},
        {"write at 0xFFFC", [] { *static_cast<volatile int*>(Pointer(0xFFFC)) = 1; }},
        {"read at 0x8000", [] { (void)*static_cast<volatile char*>(Pointer(0x8000)); }},
        {"reserved page", [reserved] { reserved[0x1000] = 1; }},
        {"free page below 2 GB", [] { *static_cast<volatile char*>(Pointer(kQuiet + 0x7000)) = 1; }},
    };
    for (const auto& [name, access] : accesses)
        EXPECT_TRUE(Faults(access)) << name;
    // 0x20000 lies inside the committed start-up block that runs from 0x11000 to 0x110000, so
    // writing there must succeed.
    EXPECT_FALSE(Faults([] { *static_cast<volatile char*>(Pointer(0x20000)) = 1; })) << "the committed block";
}

TEST_F(VirtualMemory, GetSystemInfo)
{
    SYSTEM_INFO info;
    // Filled with 0xCC so that any field the call leaves unwritten shows up as a wrong value.
    std::memset(&info, 0xCC, sizeof info);
    Qin_GetSystemInfo(&info);
    EXPECT_EQ(info.u.s.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_INTEL);
    EXPECT_EQ(info.u.s.wReserved, 0);
    EXPECT_EQ(info.dwPageSize, 4096u);
    EXPECT_EQ(Address(info.lpMinimumApplicationAddress), 0x10000u);
    // The last byte before 0x7FFE0000, which the tests below treat as the end of the game's range.
    EXPECT_EQ(Address(info.lpMaximumApplicationAddress), 0x7FFDFFFFu);
    EXPECT_GE(info.dwNumberOfProcessors, 1u);
    EXPECT_LE(info.dwNumberOfProcessors, 32u);
    // One mask bit for each processor: 4 processors give 0xF. Thirty-two processors are
    // special-cased because shifting 1u by 32 is undefined.
    EXPECT_EQ(info.dwActiveProcessorMask,
              info.dwNumberOfProcessors == 32 ? 0xFFFFFFFFu : (1u << info.dwNumberOfProcessors) - 1);
    EXPECT_EQ(info.dwProcessorType, PROCESSOR_INTEL_PENTIUM);
    EXPECT_EQ(info.dwAllocationGranularity, 0x10000u);
    EXPECT_EQ(info.wProcessorLevel, 6);
    EXPECT_EQ(info.wProcessorRevision, 0x170A);
}

TEST_F(VirtualMemory, PlacementIsLowestFirstOrHighestFirst)
{
    // Worked out before the allocation, which is expected to take the lowest free granule with a
    // page of room at or above 0x400000.
    std::uintptr_t expected = LowestFree(0x400000, kPage);
    // A commit without a reservation reserves as well.
    char* first = Reserve(0, 1, MEM_COMMIT);
    EXPECT_EQ(Address(first), expected);
    QueryResult r = Query(Address(first));
    EXPECT_EQ(r.state, MEM_COMMIT);
    EXPECT_EQ(r.regionSize, kPage) << "one byte commits one page";
    EXPECT_EQ(r.type, MEM_PRIVATE);
    // Only the committed page is taken; the rest of the granule stays free.
    EXPECT_EQ(Query(Address(first) + kPage).state, MEM_FREE) << "and reserves no more";
    // Checked only when the next granule is free, so that placement left over from earlier work
    // cannot make the check fail.
    if (Query(Address(first) + kGranule).state == MEM_FREE) {
        char* second = Reserve(0, 1, MEM_COMMIT);
        EXPECT_EQ(Address(second), Address(first) + kGranule);
    }

    std::uintptr_t highest = 0;
    // Scans downward in granules from just below the top of the range and stops at the first free
    // candidate.
    for (std::uintptr_t candidate = 0x7FFD0000; candidate >= 0x400000 && !highest; candidate -= kGranule)
        if (Query(candidate).state == MEM_FREE && Query(candidate).regionSize >= kPage)
            highest = candidate;
    // MEM_TOP_DOWN asks for the highest free placement, so the result must match the scan.
    char* top = Reserve(0, kPage, MEM_RESERVE | MEM_TOP_DOWN, PAGE_NOACCESS);
    EXPECT_EQ(Address(top), highest);
    // 0x7FFE0000 is the first address past the range.
    EXPECT_LE(Address(top) + kPage, 0x7FFE0000u) << "within the maximum application address";
}

TEST_F(VirtualMemory, ReservationsRoundToGranularityAndPages)
{
    // The base rounds down to kQuiet. The end, kQuiet + 0x1234 + 0x2000 = kQuiet + 0x3234, rounds
    // up to kQuiet + 0x4000, giving 0x4000 bytes.
    char* region = Reserve(kQuiet + 0x1234, 0x2000);
    EXPECT_EQ(Address(region), kQuiet);
    QueryResult r = Query(kQuiet);
    EXPECT_EQ(r.state, MEM_RESERVE);
    EXPECT_EQ(r.regionSize, 0x4000u) << "from the 64 KB boundary to the page after the last byte";
    EXPECT_EQ(r.allocationProtect, PAGE_READWRITE);
    // Past the rounded end nothing is reserved.
    EXPECT_EQ(Query(kQuiet + 0x4000).state, MEM_FREE);

    // kQuiet + 0x2100 for 0x100 bytes lies within the single page at kQuiet + 0x2000, so exactly
    // that page is committed.
    void* committed = Qin_VirtualAlloc(Pointer(kQuiet + 0x2100), 0x100, MEM_COMMIT, PAGE_READONLY);
    EXPECT_EQ(Address(committed), kQuiet + 0x2000) << "a commit starts at its page";
    r = Query(kQuiet + 0x2000);
    EXPECT_EQ(r.state, MEM_COMMIT);
    EXPECT_EQ(r.protect, PAGE_READONLY);
    EXPECT_EQ(r.regionSize, kPage);
    EXPECT_EQ(r.allocationBase, kQuiet);
    // The page after the commit stays merely reserved.
    EXPECT_EQ(Query(kQuiet + 0x3000).state, MEM_RESERVE);
}

TEST_F(VirtualMemory, CollidingReservationFailsAndSaysSo)
{
    // Gives the run a folder whose log file can be read back afterwards.
    ScopedDataFolder data;
    // Lowered to warnings so that the collision message is written. The previous level is restored
    // before the log is read.
    int previous = Qin_SetLogLevel(QIN_LOG_WARNING);
    Reserve(kQuiet, kGranule);
    // Cleared so that the error checked next can only come from this call.
    Qin_SetLastError(0);
    // kQuiet + 0x8000 rounds down to kQuiet, and its end, kQuiet + 0x18000, gives the 0x18000
    // bytes named in the message, overlapping the 64 KB already reserved.
    EXPECT_EQ(Qin_VirtualAlloc(Pointer(kQuiet + 0x8000), kGranule, MEM_RESERVE, PAGE_READWRITE), nullptr);
    EXPECT_EQ(Qin_GetLastError(), ERROR_INVALID_ADDRESS);
    Qin_SetLogLevel(previous);
    std::vector<std::string> lines = ReadLines(data.LogPath());
    ASSERT_FALSE(lines.empty());
    // The message must be the last line, so it has to come from this failed call.
    EXPECT_NE(lines.back().find("Trying to reserve region at offset 0x50000000, size 0x18000, colliding with region "
                                "at address 0x50000000, size 0x10000. Failed."),
              std::string::npos)
        << lines.back();
}

// One region of eight pages through a sequence of commits and decommits;
// after each step every page's state and every committed page's contents
// are checked. Committed pages keep their contents; fresh ones read zero.
TEST_F(VirtualMemory, CommitAndDecommitKeepWhatStaysCommitted)
{
    // Reserved only; every commit below is made inside these eight pages.
    char* base = Reserve(kQuiet, 8 * kPage);
    // One call and the state that all eight pages should be in after it.
    struct Step {
        DWORD type; // MEM_COMMIT or MEM_DECOMMIT
        int first, count;
        const char* pages; // C committed, R reserved
    };
    const Step steps[] = {
        {MEM_COMMIT, 2, 2, "RRCCRRRR"},    {MEM_COMMIT, 0, 2, "CCCCRRRR"},
        {MEM_DECOMMIT, 1, 1, "CRCCRRRR"},  {MEM_COMMIT, 6, 2, "CRCCRRCC"},
        {MEM_COMMIT, 0, 8, "CCCCCCCC"},    {MEM_DECOMMIT, 3, 4, "CCCRRRRC"},
        {MEM_DECOMMIT, 0, 8, "RRRRRRRR"},
    };
    // The byte last written to the start of each page: 0 for pages that were never committed or
    // were decommitted, since a fresh commit reads zero.
    char expected[8] = {};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.pages);
        // The call covers count pages from page first.
        char* start = base + step.first * kPage;
        if (step.type == MEM_COMMIT) {
            EXPECT_EQ(Qin_VirtualAlloc(start, step.count * kPage, MEM_COMMIT, PAGE_READWRITE), start);
        } else {
            EXPECT_TRUE(Qin_VirtualFree(start, step.count * kPage, MEM_DECOMMIT));
        }
        for (int page = 0; page < 8; ++page) {
            bool committed = step.pages[page] == 'C';
            QueryResult r = Query(Address(base) + page * kPage);
            EXPECT_EQ(r.state, committed ? MEM_COMMIT : MEM_RESERVE) << page;
            EXPECT_EQ(r.protect, committed ? PAGE_READWRITE : 0u) << page;
            // Counts how many pages from this one share its state. Query's size runs to the end of
            // that run: for "CRCCRRCC", page 2 gives 2 pages and page 4 gives 2.
            int run = 1;
            while (page + run < 8 && step.pages[page + run] == step.pages[page])
                ++run;
            EXPECT_EQ(r.regionSize, run * kPage) << page;
            // A decommit drops the contents, so the next commit must read zero again.
            if (!committed) {
                expected[page] = 0;
                continue;
            }
            EXPECT_EQ(base[page * kPage], expected[page]) << page;
            // Only the first byte of a page is ever written, so its last byte must still be zero.
            EXPECT_EQ(base[page * kPage + kPage - 1], 0) << page;
            // page + 1 + first × 8 is non-zero and differs from step to step (page 7 in the step
            // starting at page 6 gives 56), so stale contents would not match.
            expected[page] = static_cast<char>(page + 1 + step.first * 8);
            // Written after the check, so the next step sees what this one left.
            base[page * kPage] = expected[page];
        }
    }
}

TEST_F(VirtualMemory, VirtualFreeCases)
{
    // Four pages reserved and committed in one call.
    char* region = Reserve(kQuiet, 4 * kPage, MEM_RESERVE | MEM_COMMIT);
    struct Case {
        const char* name;
        std::uintptr_t address;
        SIZE_T size;
        DWORD type;
        BOOL result;
        DWORD error;
    };
    // Only the last case succeeds: a size of 1 decommits the whole page that holds that byte.
    const Case cases[] = {
        {"release with a size", kQuiet, kPage, MEM_RELEASE, FALSE_, ERROR_INVALID_PARAMETER},
        {"release inside", kQuiet + kPage, 0, MEM_RELEASE, FALSE_, ERROR_INVALID_PARAMETER},
        {"release unaligned base", kQuiet + 0x10, 0, MEM_RELEASE, FALSE_, ERROR_INVALID_PARAMETER},
        {"both kinds at once", kQuiet, 0, MEM_RELEASE | MEM_DECOMMIT, FALSE_, ERROR_INVALID_PARAMETER},
        {"no kind", kQuiet, kPage, 0, FALSE_, ERROR_INVALID_PARAMETER},
        {"decommit whole from inside", kQuiet + kPage, 0, MEM_DECOMMIT, FALSE_, ERROR_INVALID_PARAMETER},
        {"past the region", kQuiet + 3 * kPage, 2 * kPage, MEM_DECOMMIT, FALSE_, ERROR_INVALID_PARAMETER},
        {"nothing there", kQuiet + 0x100000, kPage, MEM_DECOMMIT, FALSE_, ERROR_INVALID_PARAMETER},
        {"the executable's image", 0x400000, 0, MEM_RELEASE, FALSE_, ERROR_INVALID_PARAMETER},
        {"the start-up block", 0x20000, kPage, MEM_DECOMMIT, FALSE_, ERROR_INVALID_PARAMETER},
        {"decommit one page", kQuiet + kPage, 1, MEM_DECOMMIT, TRUE_, 0},
    };
    for (const Case& c : cases) {
        Qin_SetLastError(0);
        EXPECT_EQ(Qin_VirtualFree(Pointer(c.address), c.size, c.type), c.result) << c.name;
        EXPECT_EQ(Qin_GetLastError(), c.error) << c.name;
    }
    // The first page is still committed; the second is reserved only because of the last case.
    EXPECT_EQ(Query(kQuiet).state, MEM_COMMIT) << "the failed calls changed nothing";
    EXPECT_EQ(Query(kQuiet + kPage).state, MEM_RESERVE);

    // Size 0 at the base decommits the whole region, as on Windows.
    EXPECT_TRUE(Qin_VirtualFree(region, 0, MEM_DECOMMIT));
    QueryResult r = Query(kQuiet);
    EXPECT_EQ(r.state, MEM_RESERVE);
    // The run covers all four pages, since the region is now uniformly reserved.
    EXPECT_EQ(r.regionSize, 4 * kPage);

    EXPECT_TRUE(Qin_VirtualFree(region, 0, MEM_RELEASE));
    // Already released, so TearDown must not release it again.
    mRegions.clear();
    EXPECT_EQ(Query(kQuiet).state, MEM_FREE);
}

TEST_F(VirtualMemory, ProtectionChangesAndWhatQuerySees)
{
    char* base = Reserve(kQuiet, 4 * kPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    // A pattern whose survival across protection changes can be checked.
    std::memset(base, 0x5A, 4 * kPage);
    // A marker that must be overwritten by the old protection.
    DWORD old = 0xDEAD;
    // The range runs from 10 bytes into page 1 to 10 bytes into page 2, so both pages change.
    EXPECT_TRUE(Qin_VirtualProtect(base + kPage + 10, kPage, PAGE_READONLY, &old));
    EXPECT_EQ(old, PAGE_READWRITE);
    // Pages 1 and 2 are read-only now (the range touched both).
    const std::pair<int, DWORD> expected[] = {{0, PAGE_READWRITE}, {1, PAGE_READONLY}, {3, PAGE_READWRITE}};
    const SIZE_T sizes[] = {kPage, 2 * kPage, kPage};
    for (int i = 0; i < 3; ++i) {
        QueryResult r = Query(Address(base) + expected[i].first * kPage);
        EXPECT_EQ(r.protect, expected[i].second) << expected[i].first;
        EXPECT_EQ(r.regionSize, sizes[i]) << expected[i].first;
        EXPECT_EQ(r.allocationProtect, PAGE_READWRITE) << "the reservation's protection stays";
    }
    EXPECT_EQ(base[2 * kPage], 0x5A) << "contents survive a protection change";
    // Writing to page 1 must fault now that it is read-only.
    EXPECT_TRUE(Faults([base] { base[kPage] = 1; }));
    EXPECT_FALSE(Faults([base] { base[0] = 1; }));

    // The range spans pages 1 to 3, whose protections differed, and only page 1's protection comes
    // back as the old one.
    EXPECT_TRUE(Qin_VirtualProtect(base + kPage, 3 * kPage, PAGE_EXECUTE_READWRITE, &old));
    EXPECT_EQ(old, PAGE_READONLY) << "the old protection is the first page's";
    // The guard bit is accepted but, as the query shows, only the base protection is kept.
    EXPECT_TRUE(Qin_VirtualProtect(base, kPage, PAGE_GUARD | PAGE_READWRITE, &old));
    EXPECT_EQ(Query(Address(base)).protect, PAGE_READWRITE) << "guard pages are not kept";
    // After PAGE_NOACCESS even a read must fault.
    EXPECT_TRUE(Qin_VirtualProtect(base, kPage, PAGE_NOACCESS, &old));
    EXPECT_TRUE(Faults([base] { (void)*static_cast<volatile char*>(base); }));
}

TEST_F(VirtualMemory, ProtectionFailures)
{
    // Two pages reserved; only the first is committed below, so the second gives the reserved-page
    // cases.
    char* base = Reserve(kQuiet, 2 * kPage);
    Qin_VirtualAlloc(base, kPage, MEM_COMMIT, PAGE_READWRITE);
    struct Case {
        const char* name;
        std::uintptr_t address;
        SIZE_T size;
        DWORD protect;
        bool withOld;
        DWORD error;
    };
    // A range that is even partly reserved fails with ERROR_INVALID_ADDRESS. Bad protection values
    // and ranges outside or past the region fail with ERROR_INVALID_PARAMETER, and so does an
    // empty range.
    const Case cases[] = {
        {"reserved page", kQuiet + kPage, kPage, PAGE_READONLY, true, ERROR_INVALID_ADDRESS},
        {"partly reserved", kQuiet, 2 * kPage, PAGE_READONLY, true, ERROR_INVALID_ADDRESS},
        {"no old protection", kQuiet, kPage, PAGE_READONLY, false, ERROR_INVALID_PARAMETER},
        {"unknown protection", kQuiet, kPage, 0x03, true, ERROR_INVALID_PARAMETER},
        {"no protection", kQuiet, kPage, 0, true, ERROR_INVALID_PARAMETER},
        {"protection out of range", kQuiet, kPage, 0x804, true, ERROR_INVALID_PARAMETER},
        {"outside any region", kQuiet + 0x100000, kPage, PAGE_READONLY, true, ERROR_INVALID_PARAMETER},
        {"past the region", kQuiet + kPage, 0x10000, PAGE_READONLY, true, ERROR_INVALID_PARAMETER},
        {"empty range", kQuiet, 0, PAGE_READONLY, true, ERROR_INVALID_PARAMETER},
        {"the ELF header page", 0x10000, kPage, PAGE_NOACCESS, true, ERROR_INVALID_ADDRESS},
    };
    for (const Case& c : cases) {
        // Reset for each case so that any write to old is caught.
        DWORD old = 0xDEAD;
        Qin_SetLastError(0);
        EXPECT_FALSE(Qin_VirtualProtect(Pointer(c.address), c.size, c.protect, c.withOld ? &old : nullptr)) << c.name;
        EXPECT_EQ(Qin_GetLastError(), c.error) << c.name;
        EXPECT_EQ(old, 0xDEADu) << c.name << ": the old protection is left alone";
    }
    // After all the failed calls the committed page keeps its protection.
    EXPECT_EQ(Query(kQuiet).protect, PAGE_READWRITE);
}

TEST_F(VirtualMemory, AllocationFailures)
{
    // Kept reserved so that, at the end, the failed calls can be seen to have left it alone.
    char* reserved = Reserve(kQuiet, 2 * kPage);
    struct Case {
        const char* name;
        std::uintptr_t address;
        SIZE_T size;
        DWORD type, protect, error;
    };
    // Failures split by kind: bad sizes, protections and types give ERROR_INVALID_PARAMETER, as
    // does any address at or above 2 GB. A placement inside or across something already there, or
    // one crossing 2 GB, gives ERROR_INVALID_ADDRESS. Reserving from 0x7FF00000 for 0x200000 bytes
    // ends at 0x80100000, and kQuiet plus 0xFFFFFF00 ends beyond 4 GB.
    const Case cases[] = {
        {"no size", 0, 0, MEM_COMMIT, PAGE_READWRITE, ERROR_INVALID_PARAMETER},
        {"protection out of range", 0, kPage, MEM_COMMIT, 0x800, ERROR_INVALID_PARAMETER},
        {"unknown protection", 0, kPage, MEM_COMMIT, 0x06, ERROR_INVALID_PARAMETER},
        {"no protection", 0, kPage, MEM_RESERVE, 0, ERROR_INVALID_PARAMETER},
        {"no type", 0, kPage, 0, PAGE_READWRITE, ERROR_INVALID_PARAMETER},
        {"no type at an address", kQuiet, kPage, MEM_TOP_DOWN, PAGE_READWRITE, ERROR_INVALID_PARAMETER},
        {"reset with commit", kQuiet, kPage, MEM_RESET | MEM_COMMIT, PAGE_READWRITE, ERROR_INVALID_PARAMETER},
        {"reset unaligned", kQuiet + 8, kPage, MEM_RESET, PAGE_READWRITE, ERROR_INVALID_ADDRESS},
        {"reset outside", kQuiet + 0x100000, kPage, MEM_RESET, PAGE_READWRITE, ERROR_INVALID_ADDRESS},
        {"commit outside", kQuiet + 0x100000, kPage, MEM_COMMIT, PAGE_READWRITE, ERROR_INVALID_ADDRESS},
        {"commit past the region", kQuiet + kPage, 2 * kPage, MEM_COMMIT, PAGE_READWRITE, ERROR_INVALID_ADDRESS},
        {"commit in the image", 0x400000, kPage, MEM_COMMIT, PAGE_READWRITE, ERROR_INVALID_ADDRESS},
        {"commit in the start-up block", 0x20000, kPage, MEM_COMMIT, PAGE_READWRITE, ERROR_INVALID_ADDRESS},
        {"reserve at the null page", 0x1000, kPage, MEM_RESERVE, PAGE_READWRITE, ERROR_INVALID_ADDRESS},
        {"reserve across 2 GB", 0x7FF00000, 0x200000, MEM_RESERVE, PAGE_READWRITE, ERROR_INVALID_ADDRESS},
        {"reserve above 2 GB", 0x90000000, kPage, MEM_RESERVE, PAGE_READWRITE, ERROR_INVALID_PARAMETER},
        {"reserve at 0xD0000000", 0xD0000000, kPage, MEM_RESERVE, PAGE_READWRITE, ERROR_INVALID_PARAMETER},
        // Sizes whose rounding would wrap never give a small block.
        {"size 0xFFFFFFFF", 0, 0xFFFFFFFF, MEM_COMMIT, PAGE_READWRITE, ERROR_NOT_ENOUGH_MEMORY},
        {"size 0xFFFFF001", 0, 0xFFFFF001, MEM_RESERVE, PAGE_READWRITE, ERROR_NOT_ENOUGH_MEMORY},
        {"end past 4 GB", kQuiet, 0xFFFFFF00, MEM_RESERVE, PAGE_READWRITE, ERROR_NOT_ENOUGH_MEMORY},
        {"more than 2 GB", 0, 0x80000000, MEM_RESERVE, PAGE_READWRITE, ERROR_NOT_ENOUGH_MEMORY},
    };
    for (const Case& c : cases) {
        // Cleared so that each case's error code is its own.
        Qin_SetLastError(0);
        EXPECT_EQ(Qin_VirtualAlloc(Pointer(c.address), c.size, c.type, c.protect), nullptr) << c.name;
        EXPECT_EQ(Qin_GetLastError(), c.error) << c.name;
    }
    // Neither its state nor its size was changed by the refused calls.
    EXPECT_EQ(Query(Address(reserved)).state, MEM_RESERVE);
    EXPECT_EQ(Query(Address(reserved)).regionSize, 2 * kPage);
}

TEST_F(VirtualMemory, ResetKeepsPagesCommitted)
{
    // Address 0 lets the allocator place two committed pages.
    char* base = Reserve(0, 2 * kPage, MEM_RESERVE | MEM_COMMIT);
    base[0] = 7;
    // MEM_RESET returns the base, and its protection argument changes nothing: the write below
    // still succeeds.
    EXPECT_EQ(Qin_VirtualAlloc(base, 2 * kPage, MEM_RESET, PAGE_NOACCESS), base);
    EXPECT_EQ(Query(Address(base)).state, MEM_COMMIT);
    // Reset does not decommit; the pages stay one committed run of two.
    EXPECT_EQ(Query(Address(base)).regionSize, 2 * kPage);
    base[0] = 8; // still writable
}

TEST_F(VirtualMemory, LockAndUnlock)
{
    char* base = Reserve(0, kPage, MEM_COMMIT);
    EXPECT_TRUE(Qin_VirtualLock(base, 100));
    EXPECT_TRUE(Qin_VirtualUnlock(base, 100));
    Qin_SetLastError(0);
    // 0x1000 lies in the reserved first 64 KB, and locking there is refused with
    // ERROR_ACCESS_DENIED.
    EXPECT_FALSE(Qin_VirtualLock(Pointer(0x1000), kPage)) << "nothing is mapped there";
    EXPECT_EQ(Qin_GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(VirtualMemory, QueryRefusesShortBuffers)
{
    MEMORY_BASIC_INFORMATION info;
    std::memset(&info, 0xAB, sizeof info);
    // A buffer shorter than the structure is refused, and the 0xAB pattern shows that nothing was
    // written.
    EXPECT_EQ(Qin_VirtualQuery(Pointer(0x400000), &info, 27), 0u);
    EXPECT_EQ(info.State, 0xABABABABu);
    // A null buffer is refused even when the length given is right.
    EXPECT_EQ(Qin_VirtualQuery(Pointer(0x400000), nullptr, sizeof info), 0u);
}

TEST_F(VirtualMemory, FreeSpaceBelowAndNothingAboveTheGamesRange)
{
    // Two granules above kQuiet, so the page just below it is expected to be free.
    char* region = Reserve(kQuiet + 2 * kGranule, kGranule);
    QueryResult below = Query(Address(region) - kPage);
    // Checked only when that page is free, so other placements cannot make the test fail.
    if (below.state == MEM_FREE) {
        EXPECT_EQ(below.protect, PAGE_NOACCESS);
        EXPECT_EQ(below.allocationProtect, 0u);
        EXPECT_EQ(below.type, 0u);
        // A free area is described from the queried page up to the next region. Here that is
        // exactly one page.
        EXPECT_EQ(Address(region) - kPage + below.regionSize, Address(region)) << "free up to the next region";
    }
    // Above the maximum application address lies the runtime's own memory.
    static int hostVariable = 1;
    // The first address past the range, the last byte below 2 GB, a variable in the runtime, and
    // the top page of the 32-bit space.
    for (std::uintptr_t address : {std::uintptr_t{0x7FFE0000}, std::uintptr_t{0x7FFFFFFF}, Address(&hostVariable),
                                   std::uintptr_t{0xFFFFF000}}) {
        SCOPED_TRACE(testing::Message() << std::hex << address);
        MEMORY_BASIC_INFORMATION info;
        std::memset(&info, 0xAB, sizeof info);
        Qin_SetLastError(0);
        // Refused with ERROR_INVALID_PARAMETER, and the 0xAB pattern must survive.
        EXPECT_EQ(Qin_VirtualQuery(Pointer(address), &info, sizeof info), 0u);
        EXPECT_EQ(Qin_GetLastError(), ERROR_INVALID_PARAMETER);
        EXPECT_EQ(info.State, 0xABABABABu) << "nothing is described";
    }
    MEMORY_BASIC_INFORMATION last;
    // 0x7FFDF000 is the page just below 0x7FFE0000.
    EXPECT_EQ(Qin_VirtualQuery(Pointer(0x7FFDF000), &last, sizeof last), sizeof last)
        << "the last page of the range still answers";
}

TEST_F(VirtualMemory, PointerProbesFollowThePageRecords)
{
    // Pages: read-write, read-write, reserved only, read-only; free after.
    char* base = Reserve(kQuiet + 4 * kGranule, 4 * kPage);
    // The probes below rely on this exact layout, so they stop here if the reservation failed.
    ASSERT_NE(base, nullptr);
    ASSERT_NE(Qin_VirtualAlloc(base, 2 * kPage, MEM_COMMIT, PAGE_READWRITE), nullptr);
    ASSERT_NE(Qin_VirtualAlloc(base + 3 * kPage, kPage, MEM_COMMIT, PAGE_READONLY), nullptr);
    // Kept in the runtime's constant data, which reads as readable but not writable.
    static const char kRuntimeText[] = "runtime";
    struct Case {
        const char* name;
        std::uintptr_t address;
        UINT_PTR size;
        bool badRead, badWrite;
        // The cases write false and true here, which become 0 and 1.
        int badCode; // -1: the byte's page is not the test's to know
    };
    const std::uintptr_t at = Address(base);
    // A range is bad if any byte of it is. Two bytes from the end of page 1 reach into reserved
    // page 2, and the last byte of read-only page 3 plus one more reaches free memory. Size 0 is
    // never bad, even on a reserved page. 0xFFFFFFF0 plus 0x20 runs past 4 GB.
    const Case cases[] = {
        {"read-write page", at, kPage, false, false, false},
        {"across two read-write pages", at + kPage - 2, 4, false, false, false},
        {"reserved page", at + 2 * kPage, 1, true, true, true},
        {"into the reserved page", at + 2 * kPage - 1, 2, true, true, false},
        {"read-only page", at + 3 * kPage, kPage, false, true, false},
        {"from read-only into free memory", at + 4 * kPage - 1, 2, true, true, false},
        {"nothing asked", at + 2 * kPage, 0, false, false, true},
        {"null pointer", 0, 1, true, true, true},
        {"first 64 KB", 0x8000, 4, true, true, true},
        {"past the address space", 0xFFFFFFF0, 0x20, true, true, -1},
        {"the runtime's constant text", Address(kRuntimeText), sizeof kRuntimeText, false, true, false},
        {"the runtime's code", Address(reinterpret_cast<void*>(&Qin_IsBadReadPtr)), 1, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Qin_IsBadReadPtr(Pointer(c.address), c.size) != FALSE_, c.badRead);
        EXPECT_EQ(Qin_IsBadWritePtr(Pointer(c.address), c.size) != FALSE_, c.badWrite);
        // IsBadCodePtr takes no size and checks only the byte at the address, so it is skipped
        // where that byte's page is unknown.
        if (c.badCode >= 0) {
            EXPECT_EQ(Qin_IsBadCodePtr(Pointer(c.address)) != FALSE_, c.badCode == 1);
        }
    }

    // Strings are walked to their terminator or the maximum, whichever comes
    // first: here three letters at the end of the committed pages.
    std::memcpy(base + 2 * kPage - 3, "abc", 3);
    // The three letters fill the last bytes of page 1 with no terminator, so a walk that goes on
    // reaches reserved page 2.
    EXPECT_TRUE(Qin_IsBadStringPtrA(base + 2 * kPage - 3, 100)) << "runs into the reserved page";
    EXPECT_FALSE(Qin_IsBadStringPtrA(base + 2 * kPage - 3, 3)) << "the maximum ends the walk first";
    // Ends the string at "ab", still within the committed page.
    base[2 * kPage - 1] = 0;
    EXPECT_FALSE(Qin_IsBadStringPtrA(base + 2 * kPage - 3, 100)) << "terminated before the page ends";
    // Only four bytes are copied, the two units without their terminator, so they are the last
    // bytes of page 1.
    const char16_t wide[] = u"ab";
    std::memcpy(base + 2 * kPage - 4, wide, 4);
    EXPECT_TRUE(Qin_IsBadStringPtrW(reinterpret_cast<LPCWSTR>(base + 2 * kPage - 4), 10));
    EXPECT_FALSE(Qin_IsBadStringPtrW(reinterpret_cast<LPCWSTR>(base + 2 * kPage - 4), 2));
    EXPECT_FALSE(Qin_IsBadStringPtrA(kRuntimeText, 100));
    EXPECT_TRUE(Qin_IsBadStringPtrA(nullptr, 1));
    // A null string with a maximum of 0 is not bad; the walk reads nothing.
    EXPECT_FALSE(Qin_IsBadStringPtrA(nullptr, 0));
}

TEST_F(VirtualMemory, ImagesAndInternalBuffers)
{
    // 0x18001 bytes round up to 0x19000, and the base lies on a granule boundary.
    DWORD image = PrepareImageRegion(0, 0x18001);
    ASSERT_NE(image, 0u);
    EXPECT_EQ(image % kGranule, 0u);
    QueryResult r = Query(image);
    EXPECT_EQ(r.state, MEM_COMMIT);
    EXPECT_EQ(r.type, MEM_IMAGE);
    EXPECT_EQ(r.protect, PAGE_EXECUTE_READWRITE);
    EXPECT_EQ(r.regionSize, 0x19000u);
    EXPECT_EQ(*static_cast<char*>(Pointer(image + 0x18FFF)), 0) << "zero-filled";
    // The image cannot be released through VirtualFree.
    EXPECT_FALSE(Qin_VirtualFree(Pointer(image), 0, MEM_RELEASE)) << "images are the loader's";

    // A size of 0 gives no buffer.
    EXPECT_EQ(Qin_Internal_VirtualReserveAndCommitUnprotectedAlignedToPage(0), nullptr);
    // 5000 bytes is more than one page, so two pages are committed.
    void* buffer = Qin_Internal_VirtualReserveAndCommitUnprotectedAlignedToPage(5000);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(Address(buffer) % kPage, 0u);
    r = Query(Address(buffer));
    EXPECT_EQ(r.state, MEM_COMMIT);
    EXPECT_EQ(r.protect, PAGE_EXECUTE_READWRITE);
    EXPECT_EQ(r.regionSize, 2 * kPage);
    EXPECT_TRUE(Qin_VirtualFree(buffer, 0, MEM_RELEASE));

    // 0x9000 is already a whole number of pages, so the region is exactly that size.
    void* internal = VirtualMemory_AllocateInternal(0x9000);
    ASSERT_NE(internal, nullptr);
    r = Query(Address(internal));
    EXPECT_EQ(r.protect, PAGE_READWRITE);
    EXPECT_EQ(r.regionSize, 0x9000u);
    VirtualMemory_FreeInternal(internal);
    EXPECT_EQ(Query(Address(internal)).state, MEM_FREE);
}

// The low 2 GB filled up: only a large-address-aware executable gets
// memory above them, and the heaps' objects never go there.
TEST_F(VirtualMemory, Above2GBOnlyForLargeAddressAwareExecutables)
{
    std::vector<void*> fill;
    // Halves the size from 1 GB down to 64 KB, taking each size as often as it fits, so every gap
    // left is smaller than a granule.
    for (SIZE_T size = 0x40000000; size >= kGranule; size /= 2)
        while (void* block = Qin_VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS))
            fill.push_back(block);
    // The free low memory left is expected to be under 0x100000 bytes.
    EXPECT_LT(VirtualMemory_FreeLowBytes(), 0x100000u) << "only scraps below 64 KB are left";

    Qin_SetLastError(0);
    EXPECT_EQ(Qin_VirtualAlloc(nullptr, kGranule, MEM_COMMIT, PAGE_READWRITE), nullptr);
    EXPECT_EQ(Qin_GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    // Internal blocks fail as well once the low range is full.
    EXPECT_EQ(VirtualMemory_AllocateInternal(kGranule), nullptr);

    // From here on, allocations may land above 2 GB.
    VirtualMemory_SetLargeAddressAware(true);
    char* high = static_cast<char*>(Qin_VirtualAlloc(nullptr, 3 * kPage, MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(high, nullptr);
    EXPECT_GE(Address(high), 0x80000000u);
    EXPECT_EQ(Address(high) % kGranule, 0u);
    // The last byte of the three pages must be writable.
    high[3 * kPage - 1] = 1;
    QueryResult r = Query(Address(high));
    EXPECT_EQ(r.state, MEM_COMMIT);
    EXPECT_EQ(r.type, MEM_PRIVATE);
    EXPECT_EQ(r.allocationBase, Address(high));
    EXPECT_EQ(r.regionSize, 3 * kPage);
    // Internal blocks, heap objects and heap blocks still fail even though the executable is now
    // large-address-aware.
    EXPECT_EQ(VirtualMemory_AllocateInternal(kGranule), nullptr) << "internal blocks stay below 2 GB";
    EXPECT_EQ(Heap_Create(0, 0, 0x10000), nullptr) << "so do heap objects";
    EXPECT_EQ(Heap_Allocate(Heap_GetProcessHeap(), 0, 256 << 20), nullptr) << "and heap blocks";
    EXPECT_TRUE(Qin_VirtualFree(high, 0, MEM_RELEASE));

    // At an exact address above 2 GB: granted where the host has nothing,
    // refused where the runtime's own memory lies.
    void* chosen = Pointer(0xB0000000);
    // At an exact address above 2 GB, the call returns that same address.
    EXPECT_EQ(Qin_VirtualAlloc(chosen, kGranule, MEM_RESERVE, PAGE_READWRITE), chosen);
    EXPECT_TRUE(Qin_VirtualFree(chosen, 0, MEM_RELEASE));
    static int hostVariable = 42;
    // The granule that holds a runtime variable, which must not be handed out.
    std::uintptr_t own = Address(&hostVariable) & ~(kGranule - 1);
    Qin_SetLastError(0);
    EXPECT_EQ(Qin_VirtualAlloc(Pointer(own), kGranule, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE), nullptr);
    EXPECT_EQ(Qin_GetLastError(), ERROR_INVALID_ADDRESS);
    // The refused call left the runtime's variable untouched.
    EXPECT_EQ(hostVariable, 42);

    // Switched off again before the low memory is given back.
    VirtualMemory_SetLargeAddressAware(false);
    // The fill was never added to mRegions, so it is released here.
    for (void* block : fill)
        EXPECT_TRUE(Qin_VirtualFree(block, 0, MEM_RELEASE));
}

// A stand-in for the file-mapping layer: one mapping over a temporary file.
class FileViews : public VirtualMemory {
protected:
    // The only handle the access callbacks below accept; any other handle gets false.
    static inline const HANDLE kMapping = reinterpret_cast<HANDLE>(0x42);

    void SetUp() override
    {
        VirtualMemory::SetUp();
        // mkstemp replaces the X characters to create a unique file.
        char path[] = "/tmp/qin-view-XXXXXX";
        sFile = mkstemp(path);
        // Unlinked at once: the descriptor keeps the file open, and the file is gone when it is
        // closed.
        unlink(path);
        // Three granules in which each page is filled with 'a' plus its page number mod 26. File
        // offset 0x10000 is page 16, which reads 'q'.
        std::string contents(3 * kGranule, '\0');
        for (size_t i = 0; i < contents.size(); ++i)
            contents[i] = static_cast<char>('a' + i / kPage % 26);
        ASSERT_EQ(write(sFile, contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
        // Counts the references that views take on the mapping; it must be back to 0 once they are
        // gone.
        sReferences = 0;
        // Installs the callbacks through which views look up their file.
        VirtualMemory_SetFileMappingAccess(&kAccess);
    }
    void TearDown() override
    {
        // Removed before the file is closed and before the base fixture releases its regions and
        // checks the address space.
        VirtualMemory_SetFileMappingAccess(nullptr);
        close(sFile);
        VirtualMemory::TearDown();
    }

    // Reads the file directly, bypassing any view, to see whether a write through a view reached
    // it.
    static char FileByte(off_t offset)
    {
        char byte = 0;
        EXPECT_EQ(pread(sFile, &byte, 1, offset), 1);
        return byte;
    }

    // Static because the callbacks are captureless lambdas stored in a constant structure, so they
    // cannot hold state of their own.
    static inline int sFile = -1;
    // The protection the lookup reports for the mapping; the tests set it before creating a view.
    static inline DWORD sProtection = PAGE_READWRITE;
    // SEC_COMMIT makes views committed. The reserved-view test sets it to 0 and then restores it.
    static inline DWORD sSection = SEC_COMMIT;
    static inline int sReferences = 0;
    // Lookup, then add a reference, then release one.
    static constexpr FileMappingAccess kAccess = {
        [](HANDLE mapping, FileMappingDescription* description) {
            if (mapping != kMapping)
                return false;
            *description = {sFile, sProtection, sSection};
            return true;
        },
        [](HANDLE) { ++sReferences; },
        [](HANDLE) { --sReferences; },
    };
};

TEST_F(FileViews, WritableViewsWriteThroughAndCopiesStayPrivate)
{
    struct Case {
        DWORD protection, access;
        bool reachesFile;
    };
    // Only a writable mapping viewed for writing reaches the file. A copy-on-write view, or a
    // write-copy mapping, keeps its changes private. 0xF001F is the all-access mask.
    const Case cases[] = {
        {PAGE_READWRITE, FILE_MAP_WRITE, true},
        {PAGE_READWRITE, 0xF001F, true}, // all access
        {PAGE_READWRITE, FILE_MAP_COPY, false},
        {PAGE_WRITECOPY, FILE_MAP_WRITE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.protection << " " << c.access);
        // Set before the view is made, since the lookup reports it when the view is created.
        sProtection = c.protection;
        // The view starts at file offset kGranule and is kGranule + 10 bytes long. Failure would
        // be 0xFFFFFFFF.
        DWORD view = ReserveRegionForViewOfFile(nullptr, kGranule + 10, c.access, kMapping, kGranule, 0);
        ASSERT_NE(view, 0xFFFFFFFFu);
        EXPECT_EQ(view % kGranule, 0u);
        // A live view holds one reference on its mapping.
        EXPECT_EQ(sReferences, 1);
        char* bytes = static_cast<char*>(Pointer(view));
        // File offset 0x10000 is page 16, and offset 0x20000 is page 32, and 32 mod 26 gives 'a' +
        // 6.
        EXPECT_EQ(bytes[0], 'a' + 16 % 26) << "the view starts at its offset";
        EXPECT_EQ(bytes[kGranule], 'a' + 32 % 26);
        QueryResult r = Query(view);
        EXPECT_EQ(r.type, MEM_MAPPED);
        EXPECT_EQ(r.state, MEM_COMMIT);
        EXPECT_EQ(r.allocationProtect, c.protection);
        // kGranule + 10 bytes round up to kGranule plus one page.
        EXPECT_EQ(r.regionSize, kGranule + kPage);
        EXPECT_FALSE(Qin_VirtualFree(bytes, 0, MEM_RELEASE)) << "views go through UnmapViewOfFile";

        // Byte 5 of the view is file offset kGranule + 5.
        bytes[5] = '!';
        EXPECT_EQ(FileByte(kGranule + 5) == '!', c.reachesFile);
        // An address inside the view, not only its base, is enough to find the view and remove it.
        EXPECT_TRUE(DeleteRegionWithViewOfFile(bytes + 100));
        EXPECT_EQ(sReferences, 0);
        EXPECT_EQ(Query(view).state, MEM_FREE);
        // The view is already gone, so a second removal fails.
        EXPECT_FALSE(DeleteRegionWithViewOfFile(bytes));
        // Puts back the byte for that offset ('a' + 16) so that every case starts from the same
        // file.
        ASSERT_EQ(pwrite(sFile, "q", 1, kGranule + 5), 1);
    }
}

TEST_F(FileViews, ReservedViewsCommitFromTheFile)
{
    sProtection = PAGE_READWRITE;
    // Without SEC_COMMIT the view is only reserved. The value is restored right after so that it
    // cannot leak into later lookups.
    sSection = 0;
    DWORD view = ReserveRegionForViewOfFile(Pointer(kQuiet), 2 * kGranule, FILE_MAP_WRITE, kMapping, 0, 0);
    sSection = SEC_COMMIT;
    ASSERT_EQ(view, kQuiet);
    EXPECT_EQ(Query(view).state, MEM_RESERVE);
    char* bytes = static_cast<char*>(Pointer(view));
    // Committing page 3 fills it from file offset 3 × kPage, whose letter is 'd'.
    EXPECT_EQ(Qin_VirtualAlloc(bytes + 3 * kPage, kPage, MEM_COMMIT, PAGE_READWRITE), bytes + 3 * kPage);
    EXPECT_EQ(bytes[3 * kPage], 'd');
    EXPECT_TRUE(DeleteRegionWithViewOfFile(bytes));
}

TEST_F(FileViews, RefusedViews)
{
    struct Case {
        const char* name;
        std::uintptr_t address;
        HANDLE mapping;
        DWORD offset, error;
    };
    // An unknown handle gives ERROR_INVALID_HANDLE. An address not on a granule boundary, or a
    // file offset not on one, gives ERROR_INVALID_PARAMETER.
    const Case cases[] = {
        {"not a mapping", 0, reinterpret_cast<HANDLE>(0x43), 0, ERROR_INVALID_HANDLE},
        {"unaligned address", kQuiet + kPage, kMapping, 0, ERROR_INVALID_PARAMETER},
        {"unaligned offset", 0, kMapping, 100, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        // Cleared so that each case's error code is its own.
        Qin_SetLastError(0);
        EXPECT_EQ(ReserveRegionForViewOfFile(Pointer(c.address), kPage, FILE_MAP_READ, c.mapping, c.offset, 0),
                  0xFFFFFFFFu)
            << c.name;
        EXPECT_EQ(Qin_GetLastError(), c.error) << c.name;
    }
    // None of the refused views kept a reference on the mapping.
    EXPECT_EQ(sReferences, 0);
}

} // namespace
