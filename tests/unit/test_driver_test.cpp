// The host's test driver: with QIN_TEST_SCRIPT set when the application
// starts, the loop's idle turns play the script into the windows through
// SDL's own queue and write what they observe into QIN_TEST_OUTPUT.
#include "host/app.h"
#include "host/glcontext.h"
#include "host_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

TEST(TestDriver, PlaysItsScriptIntoTheWindowAndWritesWhatItSaw)
{
    ScopedDataFolder data;
    // Each command kind appears once. "wait-window driven" holds the rest back until the window
    // below takes that title. The comment and blank line must be skipped, or they would be taken
    // for commands.
    ScopedDriverScript script(data.Root(), "# a comment, then a blank line\n\n"
                                           "wait-window driven\n"
                                           "key-down A\n"
                                           "key-down A repeat\n"
                                           "key-up 4\n"
                                           "motion 10 20 3 4\n"
                                           "button-down 1 10 20 2\n"
                                           "button-up 1 10 20\n"
                                           "wheel 1\n"
                                           "wait-ms 20\n"
                                           "record-window driven\n"
                                           "record-window nowhere\n"
                                           "capture shot\n");
    HostAppFixture app(HostAppFixture::DataFolder::Inherited);
    host::App::SetApplication(nullptr);
    host::Window& window = app.MakeWindow(64, 48);
    auto context = host::GLContext::Create(window.ContentView(), host::GLContext::Profile::Legacy);
    ASSERT_TRUE(context);
    // Clearing to opaque green before the driver starts gives the capture a known first pixel,
    // checked at the end.
    context->Functions().ClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    context->Functions().Clear(GL_COLOR_BUFFER_BIT);
    context->Present();
    // Waited for: the driver finds the window only once it has this title.
    window.SetTitle("driven");

    // "capture shot" in the script writes this file under the data root.
    std::string shot = data.Root() + "/shot.pam";
    // PumpUntil turns the loop whose idle turns play the script. The capture is the script's last
    // command, so once its file exists every earlier command has been played.
    ASSERT_TRUE(PumpUntil([&] { return FileExists(shot); }));
    context.reset();

    std::vector<host::Event> events;
    // Only input events are kept, so any other events the responder received do not shift the
    // indexes below.
    for (const host::Event& event : app.responder.Events())
        if (host::IsInputEvent(event.type))
            events.push_back(event);
    // Seven events: two key-downs, a key-up, a motion, a button down, a button up and a wheel
    // step. The wait and record commands make none.
    ASSERT_EQ(events.size(), 7u);
    EXPECT_EQ(events[0].type, host::EventType::KeyDown);
    EXPECT_FALSE(events[0].isRepeat);
    EXPECT_EQ(events[1].type, host::EventType::KeyDown);
    EXPECT_TRUE(events[1].isRepeat);
    EXPECT_EQ(events[2].type, host::EventType::KeyUp);
    // The script names the pressed key by letter and the released one by number; both must reach
    // the window as the same key code.
    EXPECT_EQ(events[2].keyCode, events[0].keyCode);
    EXPECT_EQ(events[3].type, host::EventType::MouseMoved);
    EXPECT_DOUBLE_EQ(events[3].location.x, 10);
    // The script's y of 20 counts from the top of the 48-pixel content, while the event counts
    // from the bottom: 48 - 20 = 28.
    EXPECT_DOUBLE_EQ(events[3].location.y, 48 - 20);
    EXPECT_EQ(events[4].type, host::EventType::LeftMouseDown);
    // The last argument of "button-down", 2, becomes the click count.
    EXPECT_EQ(events[4].clickCount, 2);
    EXPECT_EQ(events[5].type, host::EventType::LeftMouseUp);
    EXPECT_EQ(events[6].type, host::EventType::ScrollWheel);
    // One wheel step in the script arrives as a deltaY of 0.1.
    EXPECT_FLOAT_EQ(events[6].deltaY, 0.1f);

    // MakeWindow put the content at (100, 100) from the bottom of the
    // 768-pixel screen, under a 22-pixel title bar.
    EXPECT_EQ(ReadLines(data.Root() + "/records.txt"),
              (std::vector<std::string>{"window driven frame 100 598 64 70 visible 1 key 1", "window nowhere absent"}));
    std::string pam = ReadFile(shot);
    std::string header = "P7\nWIDTH 64\nHEIGHT 48\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    // The PAM file is the header plus 64 × 48 pixels of four bytes each, 12288 bytes of samples.
    ASSERT_EQ(pam.size(), header.size() + 64 * 48 * 4);
    EXPECT_EQ(pam.substr(0, header.size()), header);
    // The first pixel is the green cleared above, at full alpha.
    EXPECT_EQ(pam.substr(header.size(), 4), std::string("\x00\xFF\x00\xFF", 4));
}

TEST(TestDriver, AnUnknownCommandEndsTheRun)
{
    // The fast style forks and runs the statement in the child, which inherits the script set up
    // just above.
    GTEST_FLAG_SET(death_test_style, "fast");
    ScopedDataFolder data;
    // The unknown command follows a valid one, so the driver meets it only after playing "wait-ms
    // 1".
    ScopedDriverScript script(data.Root(), "wait-ms 1\nfly-away\n");
    // The statement pumps forever and would exit with 0 only if the driver let the unknown command
    // pass; code 70 and the message show the driver ended the process itself.
    EXPECT_EXIT(
        {
            HostAppFixture app(HostAppFixture::DataFolder::Inherited);
            PumpUntil([] { return false; });
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(70), "test driver: unknown command: fly-away");
}

} // namespace
