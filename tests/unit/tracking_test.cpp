/*
 * Checks the tracking manager's call stack and the allocation database's COM reference counts
 * through the log. Each test opens a ScopedDataFolder, drives the process-wide singletons
 * directly, then counts the log lines at LogPath that contain a phrase. The tracking tests end
 * with the indent back at 0, so the shared manager starts empty for the next test.
 */
#include "common/IUnknownImp.h"
#include "common/MemoryAllocationDatabase.h"
#include "common/logging.h"
#include "common/tracking.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Counts matching lines rather than occurrences, so each line adds at most 1.
size_t CountContaining(const std::vector<std::string>& lines, const std::string& text)
{
    size_t count = 0;
    for (const std::string& line : lines)
        count += line.find(text) != std::string::npos;
    return count;
}

TEST(TrackingManager, IndentStringsCoverTheWholeStack)
{
    Qin_TrackingManager& manager = Qin_TrackingManager::Instance();
    // Each level adds four spaces to a single base space: level 0 is 1 space and level 255 is 1 +
    // 4 × 255 = 1021.
    EXPECT_EQ(std::string(manager.GetIndentString(0)), " ");
    EXPECT_EQ(std::string(manager.GetIndentString(255)), std::string(1021, ' '));
}

TEST(TrackingManager, LeavingABuriedCallUnwindsTheCallsAboveIt)
{
    ScopedDataFolder data;
    Qin_TrackingManager& manager = Qin_TrackingManager::Instance();
    Qin_LocalTracking outer{0, "Outer"}, middle{0, "Middle"}, inner{1, "Inner"};
    manager.Create(&outer);
    manager.Create(&middle);
    manager.Create(&inner);
    EXPECT_EQ(manager.GetIndent(), 3);
    // Deleting the bottom record also pops Middle and Inner above it, which the log shows as two
    // removals. Deleting it again, once it is off the stack, logs the "never entered" message
    // once.
    manager.Delete(&outer);
    EXPECT_EQ(manager.GetIndent(), 0);
    std::vector<std::string> lines = ReadLines(data.LogPath());
    EXPECT_EQ(CountContaining(lines, "Removing object"), 2u);
    EXPECT_EQ(CountContaining(lines, "game exited function 'Outer'"), 2u);

    manager.Delete(&outer);
    EXPECT_EQ(CountContaining(ReadLines(data.LogPath()), "it never entered! (2)"), 1u);
}

TEST(TrackingManager, FullTablesStopTrackingButNotTheProcess)
{
    ScopedDataFolder data;
    Qin_TrackingManager& manager = Qin_TrackingManager::Instance();
    // Three threads beyond the thread table's capacity each hold a record until all have entered,
    // so the table is full when the extras arrive. The warning must appear once, not once per
    // extra thread.
    constexpr int kThreads = TRACKING__MAX_THREADS_IN_SET + 3;
    std::mutex lock;
    std::condition_variable changed;
    int entered = 0;
    bool release = false;
    std::vector<Qin_LocalTracking> records(kThreads, Qin_LocalTracking{0, "Held"});
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            manager.Create(&records[t]);
            std::unique_lock<std::mutex> guard(lock);
            ++entered;
            changed.notify_all();
            changed.wait(guard, [&] { return release; });
            // Dropping the lock before Delete lets the threads leave the manager concurrently
            // rather than one at a time behind the mutex.
            guard.unlock();
            manager.Delete(&records[t]);
        });
    {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return entered == kThreads; });
        release = true;
        changed.notify_all();
    }
    for (std::thread& thread : threads)
        thread.join();

    // Five records past the stack limit: the indent stays capped at the limit, and deleting the
    // first record unwinds the whole stack to 0.
    std::vector<Qin_LocalTracking> deep(TRACKING__MAX_OBJECTS_ON_STACK + 5, Qin_LocalTracking{0, "Deep"});
    for (Qin_LocalTracking& record : deep)
        manager.Create(&record);
    EXPECT_EQ(manager.GetIndent(), TRACKING__MAX_OBJECTS_ON_STACK);
    manager.Delete(&deep[0]);
    EXPECT_EQ(manager.GetIndent(), 0);

    std::vector<std::string> lines = ReadLines(data.LogPath());
    EXPECT_EQ(CountContaining(lines, "reached TRACKING__MAX_THREADS_IN_SET"), 1u);
    EXPECT_EQ(CountContaining(lines, "reached TRACKING__MAX_OBJECTS_ON_STACK"), 1u);
}

class CountedObject : public IUnknownImp {
public:
    CountedObject() : IUnknownImp("CountedObject", nullptr) {}
};

TEST(ComAccounting, ReportsLeaksAndMisuse)
{
    ScopedDataFolder data;
    MemoryAllocationDatabase& database = MemoryAllocationDatabase::Instance();
    // released is balanced, leaked still holds an extra reference when destroyed and is kept, and
    // stranger is released without ever being created. The report must count exactly one leak.
    CountedObject released, leaked, stranger;
    database.COMCreate(&released);
    database.COMCreate(&leaked);
    database.COMAddRef(&leaked);
    database.COMRelease(&released);
    database.COMDestroy(&released);
    database.COMDestroy(&leaked);   // still referenced: kept
    database.COMRelease(&stranger); // never registered
    MADReport(QIN_LOG_INFO);

    std::vector<std::string> lines = ReadLines(data.LogPath());
    EXPECT_EQ(CountContaining(lines, "refcount 2 != 0"), 1u);
    EXPECT_EQ(CountContaining(lines, "with info 'CountedObject') COM object"), 1u);
    EXPECT_EQ(CountContaining(lines, "(ref count 2, info: 'CountedObject')"), 1u);
    EXPECT_EQ(CountContaining(lines, "MAD REPORT: Total leaked objects: 1"), 1u);

    // Dropping leaked's two references and destroying it again clears the database, so the next
    // report finds nothing left.
    database.COMRelease(&leaked);
    database.COMRelease(&leaked);
    database.COMDestroy(&leaked);
    MADReport(QIN_LOG_INFO);
    EXPECT_EQ(CountContaining(ReadLines(data.LogPath()), "no leaked COM objects remain"), 1u);
}

} // namespace
