#include "host/app.h"
#include "host_test_support.h"
#include "kernel32/memory/memoryVirtual.h"
#include "kernel32/process/kernel32.h"
#include "kernel32/threads/threads.h"
#include "main/mainThreadServices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

class MainThreadServices : public ::testing::Test {
protected:
    HostAppFixture mApp;
};

// Reports on standard error what the caller and the main thread saw.
void MarshalOneCallFromAWorker()
{
    HostAppFixture app(HostAppFixture::DataFolder::Inherited);
    VirtualMemoryManager_Initialize(); // thread records live in the low 2 GB
    InitKernel32();
    RecordingDevice device;
    int x = 0;
    int y = 0;
    std::string caller;
    RunLoopWhile([&] {
        caller = ThreadName();
        MainThread_Real_SetDisplayMode(&device, 640, 480, 7, &x, &y);
        // The results are there when the call returns.
        if (x == 11 && y == 22)
            std::fprintf(stderr, "results seen by the caller\n");
    });
    for (const std::string& call : device.calls.Entries())
        std::fprintf(stderr, "%s, asked from %s\n", call.c_str(), caller.c_str());
}

// Thread id 1 is the main thread's for the rest of a process, so this
// case runs in a child process of its own.
TEST(MainThreadServiceIdentity, WorkerCallRunsOnThreadOneWhileTheCallerWaits)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    ScopedDataFolder data;
    EXPECT_EXIT(
        {
            MarshalOneCallFromAWorker();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0),
        "^results seen by the caller\nreal set mode 640 480 1 on thread 1, asked from another thread\n$");
}

TEST_F(MainThreadServices, NestedAndConcurrentRequestsFromFourThreadsAllComplete)
{
    constexpr int kThreads = 4;
    constexpr int kCallsEach = 50;
    std::atomic<int> outer{0};
    RunLoopWhile([&] {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < kCallsEach; ++i) {
                    // A service that asks for another one: on the main thread
                    // the inner call runs at once.
                    MainThreadService_Perform(
                        [](void* count) {
                            if (host::MainThread::IsCurrent())
                                ++*static_cast<std::atomic<int>*>(count);
                            MainThread_ApplyCurrentCursor();
                        },
                        &outer);
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
    });
    EXPECT_EQ(outer, kThreads * kCallsEach);
    EXPECT_EQ(mApp.layer.cursorCalls, kThreads * kCallsEach);
    EXPECT_TRUE(mApp.layer.mainThreadCalls.Entries().empty()) << "a service ran off the main thread";
}

TEST_F(MainThreadServices, CallOnTheMainThreadRunsAtOnceWithoutTheLoop)
{
    Qin_Window* window = reinterpret_cast<Qin_Window*>(0x1234);
    MainThread_Qin_Window_CreateNSWindow(window);
    EXPECT_EQ(mApp.layer.mainThreadCalls.Entries(), std::vector<std::string>{"create 0x1234 on the main thread"});
}

TEST_F(MainThreadServices, AFailingServiceIsReportedAndTheLoopGoesOn)
{
    testing::internal::CaptureStderr();
    RunLoopWhile([&] {
        // The caller is released even though the work failed.
        MainThreadService_Perform([](void*) { throw std::runtime_error("broken window"); }, nullptr);
        MainThread_ApplyCurrentCursor();
    });
    std::string console = testing::internal::GetCapturedStderr();
    EXPECT_NE(console.find("Exception in Cocoa events handler! Name: std::runtime_error, reason: broken window"),
              std::string::npos)
        << console;
    EXPECT_EQ(mApp.layer.cursorCalls, 1);
}

// The clock of the other threads' own time stands still while one of
// them waits for the main thread, however long the main thread takes,
// and runs again once none waits.
TEST_F(MainThreadServices, TheUnwaitedClockStandsStillWhileAThreadWaitsForTheMainThread)
{
    using host::UnwaitedClock;
    struct Readings {
        UnwaitedClock::time_point before, started, finished, after, later;
    } seen;
    RunLoopWhile([&] {
        seen.before = UnwaitedClock::now();
        MainThreadService_Perform(
            [](void* readings) {
                auto* r = static_cast<Readings*>(readings);
                r->started = UnwaitedClock::now();
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                r->finished = UnwaitedClock::now();
            },
            &seen);
        seen.after = UnwaitedClock::now();
        // Two waits that overlap: the clock starts again only after both.
        std::thread second([] { host::MainThread::Run([] { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }); });
        host::MainThread::Waiting waiting;
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        second.join();
        UnwaitedClock::time_point stillWaiting = UnwaitedClock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(UnwaitedClock::now(), stillWaiting);
    });
    seen.later = UnwaitedClock::now();
    EXPECT_EQ(seen.started, seen.finished);
    EXPECT_LE(seen.before, seen.started);
    EXPECT_LE(seen.finished, seen.after);
    EXPECT_LT(seen.after, seen.later) << "the clock runs again once nobody waits";
}

TEST_F(MainThreadServices, MovieRequestsFromTwoThreadsAreBothServed)
{
    ScopedDataFolder data;
    RunLoopWhile([&] {
        std::thread first([] { MainThread_PlayMovieWithSize("/nonexistent/first.mov", 0, 0); });
        std::thread second([] { MainThread_PlayMovieWithSize("/nonexistent/second.mov", 0, 0); });
        first.join();
        second.join();
    });
    MainThread_PlayMovieWithSize("/nonexistent/inline.mov", 0, 0);
    std::string log = ReadFile(data.LogPath());
    for (const char* path : {"first", "second", "inline"})
        EXPECT_NE(log.find(std::string("No window to play the movie '/nonexistent/") + path + ".mov' in"),
                  std::string::npos)
            << log;
}

bool ModalWindowIs(host::Window& window)
{
    bool isKey = false;
    host::MainThread::Run([&] { isKey = host::App::KeyWindow() == &window; });
    return isKey;
}

void WaitFor(const std::function<bool()>& condition)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(condition());
}

// Sessions end only when their dialog ends them: the session below takes
// the input back, and nothing is posted to the dialogs.
TEST_F(MainThreadServices, ModalSessionsNestAndEachEndsWhenItsDialogSaysSo)
{
    host::Window& outer = mApp.MakeWindow(64, 48, FakeHwnd(0xA0));
    host::Window& inner = mApp.MakeWindow(64, 48, FakeHwnd(0xB0));
    RunLoopWhile([&] {
        MainThread_BeginModalSession(FakeHwnd(0xA0), &outer);
        WaitFor([&] { return ModalWindowIs(outer); });
        MainThread_BeginModalSession(FakeHwnd(0xB0), &inner);
        WaitFor([&] { return ModalWindowIs(inner); });

        // Only the innermost session takes input.
        PushKey(&outer, SDL_SCANCODE_A, true);
        PushKey(&inner, SDL_SCANCODE_B, true);
        WaitFor([&] { return mApp.responder.Events().size() == 1; });
        MainThread_EndModalSession(FakeHwnd(0xB0));
        WaitFor([&] { return ModalWindowIs(outer); });

        // The outer session runs again and takes its window's input.
        PushKey(&outer, SDL_SCANCODE_C, true);
        WaitFor([&] { return mApp.responder.Events().size() == 2; });
        MainThread_EndModalSession(FakeHwnd(0xA0));
    });
    EXPECT_TRUE(mApp.layer.Posted().empty());
    std::vector<host::Event> events = mApp.responder.Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].window, &inner);
    EXPECT_EQ(events[0].keyCode, 0x0B);
    EXPECT_EQ(events[1].window, &outer);
    EXPECT_EQ(events[1].keyCode, 0x08);
}

TEST_F(MainThreadServices, ModalRequestsMadeTogetherAreTakenInOrder)
{
    // The first window holds the keyboard until the sessions begin.
    host::Window& second = mApp.MakeWindow(64, 48, FakeHwnd(0xB0));
    host::Window& first = mApp.MakeWindow(64, 48, FakeHwnd(0xA0));
    host::Window& third = mApp.MakeWindow(64, 48, FakeHwnd(0xC0));
    RunLoopWhile([&] {
        // Two threads of the game ask within the same turn; a third dialog
        // begins and ends before the loop takes either request.
        MainThread_BeginModalSession(FakeHwnd(0xA0), &first);
        MainThread_BeginModalSession(FakeHwnd(0xC0), &third);
        MainThread_EndModalSession(FakeHwnd(0xC0));
        MainThread_BeginModalSession(FakeHwnd(0xB0), &second);
        WaitFor([&] { return ModalWindowIs(second); });
        // The outer dialog may end first: the inner one keeps its session.
        MainThread_EndModalSession(FakeHwnd(0xA0));
        PushKey(&first, SDL_SCANCODE_A, true);
        PushKey(&second, SDL_SCANCODE_B, true);
        WaitFor([&] { return mApp.responder.Events().size() == 1; });
        MainThread_EndModalSession(FakeHwnd(0xB0));
    });
    std::vector<host::Event> events = mApp.responder.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].window, &second);
}

// A modal session takes its window's events as they come, and rests
// between them like the loop does without one.
TEST_F(MainThreadServices, AModalSessionRestsBetweenEvents)
{
    host::Window& dialog = mApp.MakeWindow(64, 48, FakeHwnd(0xA0));
    mApp.MakeWindow(64, 48); // holds the keyboard until the session begins
    ThreadCpuClock mainThread;
    double cpu = 0;
    double wall = 0;
    RunLoopWhile([&] {
        MainThread_BeginModalSession(FakeHwnd(0xA0), &dialog);
        WaitFor([&] { return ModalWindowIs(dialog); });
        double cpuBefore = mainThread.Seconds();
        auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cpu = mainThread.Seconds() - cpuBefore;
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        MainThread_EndModalSession(FakeHwnd(0xA0));
    });
    // A session run that never waits keeps the thread busy all the time;
    // emulated runs spend more on each wait.
    EXPECT_LT(cpu, wall * 0.8);
}

} // namespace
