// The runtime's own panels, answered by the host's test driver as a person
// at the machine would: asked for from any thread, shown by the main
// thread, modal over the windows without losing their releases; and once
// the main loop has ended, answered at once.
#include "common/logging.h"
#include "host/app.h"
#include "host_test_support.h"
#include "test_support.h"
#include "thread_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* const kButtons[] = {"First", "Second"};

// Asks on a thread of its own, as a game thread does, while this thread
// takes events and hands them to the windows, until the answer came and
// `done` holds (a minute at most).
int ChooseFromAnotherThread(const std::function<bool()>& done)
{
    std::atomic<int> chosen{-2};
    std::thread asker([&] { chosen = host::Choose("Pick", "Which one?", kButtons, 2); });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(chosen != -2 && done()) && std::chrono::steady_clock::now() < deadline) {
        host::Event event;
        if (host::App::NextEvent(10, &event))
            host::App::DispatchToWindows(event);
    }
    asker.join();
    return chosen;
}

// The host application with the test driver playing `script`, events
// going straight to the windows.
struct DrivenApp {
    explicit DrivenApp(const std::string& text) : script(data.Root(), text)
    {
        host::App::SetApplication(nullptr);
    }
    std::vector<std::string> Records() const { return ReadLines(data.Root() + "/records.txt"); }

    ScopedDataFolder data;
    ScopedDriverScript script;
    HostAppFixture app{HostAppFixture::DataFolder::Inherited};
};

std::vector<host::Event> InputEvents(const RecordingResponder& responder)
{
    std::vector<host::Event> events;
    for (const host::Event& event : responder.Events())
        if (host::IsInputEvent(event.type))
            events.push_back(event);
    return events;
}

TEST(Panel, AskedFromAnotherThreadItIsShownAndAnsweredOnTheMainThread)
{
    // Tab moves from the default to the second button, Return presses it.
    DrivenApp driven("wait-window Pick\n"
                     "record-window Pick\n"
                     "key-down Tab\n"
                     "key-up Tab\n"
                     "key-down Return\n"
                     "key-up Return\n"
                     "record-window Pick\n");
    driven.app.MakeWindow(64, 48);

    int chosen = ChooseFromAnotherThread([&] { return driven.Records().size() == 2; });

    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(driven.Records(), (std::vector<std::string>{"window Pick panel visible 1 buttons [First] [Second] text Which one?",
                                                          "window Pick absent"}));
    // The panel's keys, their releases too, were the panel's alone.
    EXPECT_TRUE(InputEvents(driven.app.responder).empty());
}

TEST(Panel, AClickAnswersWhenTheButtonGoesDownAndUpOnTheSameButton)
{
    // The short text leaves the panel at its narrowest, 320 pixels: the
    // default button "First" spans x 212 to 299, "Second" 114 to 201,
    // both some 55 to 83 down from the top. A press on "First" let go
    // elsewhere answers nothing; a click on "Second" does.
    DrivenApp driven("wait-window Pick\n"
                     "button-down 1 256 69\n"
                     "button-up 1 10 5\n"
                     "button-down 1 158 69\n"
                     "button-up 1 158 69\n"
                     "record-window Pick\n");

    EXPECT_EQ(ChooseFromAnotherThread([&] { return !driven.Records().empty(); }), 1);
}

TEST(Panel, OtherWindowsLoseTheirPressesAndGetTheirReleasesOnceItCloses)
{
    DrivenApp driven("wait-window Pick\n"
                     "wait-window game\n"
                     "key-up A\n"
                     "motion 5 5\n"
                     "button-down 1 10 20\n"
                     "button-up 1 10 20\n"
                     "key-down B\n"
                     "wait-window Pick\n"
                     "key-down Escape\n"
                     "key-up B\n"
                     "key-up Escape\n"
                     "record-window Pick\n");
    driven.app.MakeWindow(64, 48).SetTitle("game");

    int chosen = ChooseFromAnotherThread([&] { return !driven.Records().empty(); });

    EXPECT_EQ(chosen, 0);
    // A's release and the button's, in order; not the motion, the click's
    // press or B, which went to the panel with its release.
    std::vector<host::Event> events = InputEvents(driven.app.responder);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, host::EventType::KeyUp);
    EXPECT_EQ(events[0].keyCode, 0);
    EXPECT_EQ(events[1].type, host::EventType::LeftMouseUp);
}

TEST(Panel, EventsTakenBeforeItCameReachItFirst)
{
    // Escape was queued before the panel came and taken from SDL's queue
    // with the motion ahead of it: the panel still gets it, and its
    // release. Were it lost, the driver would choose Second a while later.
    DrivenApp driven("wait-window Pick\n"
                     "wait-ms 2000\n"
                     "key-down Tab\n"
                     "key-up Tab\n"
                     "key-down Return\n"
                     "key-up Return\n");
    host::Window& window = driven.app.MakeWindow(64, 48);
    PushMotion(&window, 5, 5, 1, 0);
    PushKey(&window, SDL_SCANCODE_ESCAPE, true);
    PushKey(&window, SDL_SCANCODE_ESCAPE, false);
    host::Event event;
    ASSERT_TRUE(host::App::NextEvent(0, &event));
    ASSERT_EQ(event.type, host::EventType::MouseMoved);

    // Asked on the main thread, the panel runs at once.
    EXPECT_EQ(host::Choose("Pick", "Which one?", kButtons, 2), 0);
    while (host::App::NextEvent(0, &event))
        host::App::DispatchToWindows(event);
    EXPECT_TRUE(InputEvents(driven.app.responder).empty()) << "Escape or its release reached the window";
}

TEST(Panel, WithoutAnyoneToAnswerItChooseAnswersAtOnce)
{
    // The unit tests run on the offscreen driver: no person sees it.
    HostAppFixture app;
    EXPECT_FALSE(host::App::HasDisplay());
    EXPECT_EQ(host::Choose("Pick", "Which one?", kButtons, 2), -1);
    testing::internal::CaptureStderr();
    host::Alert("Alerted", "Nobody sees this.");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Alerted\nNobody sees this.\n");
}

TEST(Panel, AfterTheMainLoopEndedAnAlertFromAnotherThreadAnswersAtOnceAndIsLogged)
{
    ScopedDataFolder data;
    HostAppFixture app(HostAppFixture::DataFolder::Inherited);
    host::MainThread::EndService();
    struct Answers {
        std::atomic<bool> done{false};
        bool shown = true;
    };
    auto answers = std::make_shared<Answers>();
    std::thread asker([answers] {
        answers->shown = host::Alert("Late", "Asked after the end.");
        Log_Alert("Late", "Asked after the end.");
        answers->done = true;
    });
    // A hang guard only: the answers come at once.
    if (!WaitUntil([&] { return answers->done.load(); })) {
        asker.detach();
        FAIL() << "an alert asked after the loop ended is still waiting";
    }
    asker.join();
    EXPECT_FALSE(answers->shown) << "answered OK at once, not put to anyone";
    EXPECT_NE(ReadFile(data.LogPath()).find("Alert \"Late\" answered OK at once: the main loop has ended"),
              std::string::npos);
}

TEST(Panel, AScriptThatEndsWithAPanelOpenEndsTheRun)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    ScopedDataFolder data;
    ScopedDriverScript script(data.Root(), "wait-ms 1\n");
    EXPECT_EXIT(
        {
            HostAppFixture app(HostAppFixture::DataFolder::Inherited);
            host::Choose("Pick", "Which one?", kButtons, 2);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(70), "test driver: the script ended with a panel open");
}

} // namespace
