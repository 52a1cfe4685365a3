#include "host/app.h"
#include "host_test_support.h"
#include "main/applicationHiding.h"
#include "main/display.h"
#include "shell32/shell32.h"
#include "user32/applicationServices.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

// A device whose full-screen toggle really switches and says where it ran.
class SwitchingDevice : public RecordingDevice {
public:
    int Display_ToggleFullscreen() override
    {
        reallyFullscreen = !reallyFullscreen;
        calls.Add(host::MainThread::IsCurrent() ? "toggle on the main thread" : "toggle elsewhere");
        return 1;
    }
};

class ApplicationHiding : public ::testing::Test {
protected:
    void SetUp() override
    {
        mWindow = &mApp.MakeWindow(64, 48, FakeHwnd(0xA1));
        mDevice.view = &mWindow->ContentView();
        Display_SetDirect3D(&mDevice);
    }
    void TearDown() override { Display_SetDirect3D(nullptr); }

    void Restore()
    {
        PushWindowEvent(mWindow, SDL_WINDOWEVENT_RESTORED);
        DispatchPendingEvents();
    }

    HostAppFixture mApp;
    SwitchingDevice mDevice;
    host::Window* mWindow = nullptr;
};

TEST_F(ApplicationHiding, AFullScreenGameLeavesFullScreenUntilThePersonRestoresIt)
{
    mDevice.reallyFullscreen = true;
    // Asked from a game thread: done by the main thread before the call returns.
    RunLoopWhile([] { Application_Hide(); });
    EXPECT_FALSE(mDevice.reallyFullscreen);
    Restore();
    EXPECT_TRUE(mDevice.reallyFullscreen);
    // Later restores are the person's own business.
    Restore();
    EXPECT_EQ(mDevice.calls.Entries(), (Calls{"toggle on the main thread", "toggle on the main thread"}));
}

TEST_F(ApplicationHiding, AWindowedGameIsNeitherHiddenNorSwitchedOnRestore)
{
    Application_Hide();
    Restore();
    EXPECT_EQ(mDevice.calls.Entries(), Calls{});
}

// The person's hide (Super+H) puts away every shown window, full screen
// or not; restoring one of them brings them all back, and full screen only
// after a hide that left it. A window the person minimized stays so, and
// restoring it unhides nothing.
TEST_F(ApplicationHiding, ThePersonsHidePutsAwayEveryShownWindow)
{
    host::Window& second = mApp.MakeWindow(32, 32);
    host::Window& minimized = mApp.MakeWindow(32, 32);
    minimized.Miniaturize();

    mDevice.reallyFullscreen = true;
    Application_HideAll();
    EXPECT_TRUE(Application_IsHidden());
    EXPECT_FALSE(mDevice.reallyFullscreen);
    EXPECT_TRUE(mWindow->IsMiniaturized() && second.IsMiniaturized());
    Application_WindowRestored(&minimized);
    EXPECT_TRUE(Application_IsHidden());
    PushWindowEvent(&second, SDL_WINDOWEVENT_RESTORED);
    DispatchPendingEvents();
    EXPECT_FALSE(Application_IsHidden());
    EXPECT_TRUE(mDevice.reallyFullscreen);
    EXPECT_FALSE(mWindow->IsMiniaturized() || second.IsMiniaturized());
    EXPECT_TRUE(minimized.IsMiniaturized());

    // Windowed now: hiding and unhiding leave full screen alone, whatever
    // the hide before did.
    mDevice.reallyFullscreen = false;
    mDevice.calls.Clear();
    Application_HideAll();
    EXPECT_TRUE(mWindow->IsMiniaturized());
    Application_Unhide();
    EXPECT_FALSE(mWindow->IsMiniaturized());
    EXPECT_FALSE(mDevice.reallyFullscreen);
    EXPECT_EQ(mDevice.calls.Entries(), Calls{});
}

// A window restored after a minimise has lost what it showed: once it is
// exposed, the device whose view it holds shows its picture again, once.
// Other exposures, and other windows, leave the device alone (a game that
// presents keeps its window drawn).
TEST_F(ApplicationHiding, ARestoredWindowGetsTheDevicesPictureBackWhenExposed)
{
    host::Window& other = mApp.MakeWindow(32, 32);
    const struct {
        const char* name;
        host::Window* window;
        bool restored;
        Calls calls;
    } cases[] = {
        {"the device's window exposed alone", mWindow, false, {}},
        {"the device's window restored", mWindow, true, {"show-again"}},
        {"exposed again", mWindow, false, {}},
        {"another window restored", &other, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mDevice.calls.Clear();
        if (c.restored)
            PushWindowEvent(c.window, SDL_WINDOWEVENT_RESTORED);
        PushWindowEvent(c.window, SDL_WINDOWEVENT_EXPOSED);
        DispatchPendingEvents();
        EXPECT_EQ(mDevice.calls.Entries(), c.calls);
    }
}

// The application as shell32 sees it: full screen or not, and whether it
// was asked to hide.
class RecordingApplication : public WindowLayerApplication {
public:
    bool ReallyIsFullscreen() override { return fullscreen; }
    void HideApplication() override { calls.Add("hide"); }

    bool fullscreen = false;
    Recording calls;
};

class ShellOpening : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("QIN_TEST_OPENER", "true", 1);
        WindowLayer_SetApplication(&mApplication);
    }
    void TearDown() override
    {
        WindowLayer_SetApplication(nullptr);
        unsetenv("QIN_TEST_OPENER");
    }

    static bool Opened(const char* operation, const char* file)
    {
        return reinterpret_cast<uintptr_t>(Qin_ShellExecuteA(nullptr, operation, file, nullptr, nullptr, 1)) > 32;
    }

    RecordingApplication mApplication;
};

TEST_F(ShellOpening, ALinkOrTheManualHidesAFullScreenGameFirst)
{
    mApplication.fullscreen = true;
    EXPECT_TRUE(Opened("open", "http://example.org/"));
    EXPECT_TRUE(Opened(nullptr, "manual.pdf"));
    EXPECT_EQ(mApplication.calls.Entries(), (Calls{"hide", "hide"}));
}

TEST_F(ShellOpening, NothingIsHiddenWhenWindowedOrWhenNothingOpens)
{
    EXPECT_TRUE(Opened("open", "http://example.org/"));
    mApplication.fullscreen = true;
    EXPECT_FALSE(Opened("open", "https://example.org/"));
    EXPECT_FALSE(Opened("print", "http://example.org/"));
    EXPECT_FALSE(Opened("open", "notepad.exe"));
    EXPECT_EQ(mApplication.calls.Entries(), Calls{});
}

} // namespace
