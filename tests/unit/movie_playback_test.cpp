#include "main/display.h"
#include "main/mainThreadServices.h"
#include "main/playmovie.h"
#include "host/glcontext.h"
#include "host/paths.h"
#include "host_test_support.h"
#include "movie_claims.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kRed = 0xFF0000FF;
constexpr std::uint32_t kGreen = 0x00FF00FF;
constexpr std::uint32_t kBlue = 0x0000FFFF;
constexpr std::uint32_t kBlack = 0x000000FF;

// Short clips made with the ffmpeg command when a test first asks for
// them, in a lossless codec so that colours come back exactly.
class MovieClips {
public:
    MovieClips()
    {
        char pattern[] = "/tmp/qin-movies-XXXXXX";
        mFolder = mkdtemp(pattern);
    }
    ~MovieClips() { fs::remove_all(mFolder); }

    std::string Path(const std::string& name) const
    {
        std::string path = mFolder + "/" + name;
        if (fs::exists(path))
            return path;
        if (name == "claimed.avi") {
            // Half a second of frames whose headers claim an hour.
            std::ifstream in(Path("short.avi"), std::ios::binary);
            std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
            movie_claims::ScaleAvi(bytes, 7200);
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                         std::streamsize(bytes.size()));
            return path;
        }
        Make(path, kSources.at(name));
        return path;
    }

private:
    static void Make(const std::string& path, const std::string& source)
    {
        // QuickTime's lossless codec has no place in an AVI: raw pixels do.
        std::string codec = path.ends_with(".avi") ? " -c:v rawvideo -pix_fmt bgr24 '" : " -c:v qtrle -pix_fmt rgb24 '";
        std::string command = "ffmpeg -hide_banner -loglevel error -nostdin -y " + source + codec + path + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    inline static const std::map<std::string, std::string> kSources = {
        // 32 x 24 red for half a second, and for a second.
        {"solid.mov", "-f lavfi -i color=c=0xFF0000:s=32x24:d=0.5:r=10,format=rgb24"},
        {"short.avi", "-f lavfi -i color=c=0xFF0000:s=32x24:d=0.5:r=10,format=rgb24"},
        {"long.mov", "-f lavfi -i color=c=0xFF0000:s=32x24:d=1:r=10,format=rgb24"},
        // A minute: only a skip ends it while a test waits, however slowly
        // a loaded machine plays it.
        {"verylong.mov", "-f lavfi -i color=c=0xFF0000:s=32x24:d=60:r=10,format=rgb24"},
        // 60 x 24: red left, blue right; its width is no multiple of 8.
        {"leftright.mov", "-filter_complex \"color=c=0xFF0000:s=30x24:d=0.5:r=10,format=rgb24[l];"
                          "color=c=0x0000FF:s=30x24:d=0.5:r=10,format=rgb24[r];[l][r]hstack\""},
        // 24 x 48: green above, blue below.
        {"topbottom.mov", "-filter_complex \"color=c=0x00FF00:s=24x24:d=0.5:r=10,format=rgb24[t];"
                          "color=c=0x0000FF:s=24x24:d=0.5:r=10,format=rgb24[b];[t][b]vstack\""},
    };
    std::string mFolder;
};

const MovieClips& Clips()
{
    static MovieClips clips;
    return clips;
}

class MoviePlayback : public ::testing::Test {
protected:
    void SetUp() override
    {
        mWindow = &mApp.MakeWindow(128, 96, FakeHwnd(0xC0));
        mWindow->ContentView().KeepPresentedFrames(true);
    }
    void TearDown() override { Display_SetDirect3D(nullptr); }

    host::PixelImage Shown() const { return mWindow->ContentView().LastPresentedFrame(); }

    // Plays from a game thread while this thread runs the main loop;
    // answers how long the game thread waited.
    double PlayFromGameThread(const std::string& path, int width = 0, int height = 0)
    {
        double waited = 0;
        RunLoopWhile([&] {
            Clock::time_point start = Clock::now();
            MainThread_PlayMovie(path.c_str(), width, height);
            waited = std::chrono::duration<double>(Clock::now() - start).count();
        });
        return waited;
    }

    HostAppFixture mApp;
    host::Window* mWindow = nullptr;
};

struct Probe {
    int x, y; // from the top left of the 128 x 96 view
    std::uint32_t colour;
};

void ExpectPixels(const host::PixelImage& shown, std::initializer_list<Probe> probes)
{
    ASSERT_EQ(shown.width, 128);
    ASSERT_EQ(shown.height, 96);
    for (const Probe& probe : probes)
        EXPECT_EQ(shown.At(probe.x, probe.y), probe.colour) << "at " << probe.x << "," << probe.y << std::hex;
}

TEST_F(MoviePlayback, ASolidClipFillsAViewOfItsProportionsAndPlaysToTheEnd)
{
    double waited = PlayFromGameThread(Clips().Path("solid.mov"));
    EXPECT_GE(waited, 0.45);
    EXPECT_FALSE(PlayMovie_LastPlayback().skipped);
    ExpectPixels(Shown(), {{0, 0, kRed}, {127, 0, kRed}, {64, 48, kRed}, {0, 95, kRed}, {127, 95, kRed}});
    EXPECT_EQ(gPlayMovieIsPlaying, 0);
    EXPECT_EQ(gPlayMovieWasPlayingAndMeddledWithOpenGLContext, 1);
    EXPECT_EQ(mApp.responder.drawing.Entries(), (std::vector<std::string>{"off", "on"}));
}

TEST_F(MoviePlayback, SplitClipsAreOrientedAndFittedWithBarsInBothProfiles)
{
    for (bool openGL32 : {false, true}) {
        SCOPED_TRACE(openGL32 ? "3.2 core profile" : "legacy profile");
        RecordingDevice device;
        device.openGL32 = openGL32;
        Display_SetDirect3D(&device);

        // 60 x 24 in 128 x 96: drawn 128 x 51, bars above and below.
        PlayFromGameThread(Clips().Path("leftright.mov"));
        ExpectPixels(Shown(), {{2, 48, kRed}, {60, 48, kRed}, {68, 48, kBlue}, {127, 48, kBlue},
                               {64, 10, kBlack}, {64, 85, kBlack}, {0, 0, kBlack}, {127, 95, kBlack}});
        // 24 x 48 in 128 x 96: drawn 48 x 96, bars left and right.
        PlayFromGameThread(Clips().Path("topbottom.mov"));
        ExpectPixels(Shown(), {{64, 2, kGreen}, {64, 44, kGreen}, {64, 52, kBlue}, {64, 94, kBlue},
                               {20, 48, kBlack}, {108, 48, kBlack}, {41, 10, kGreen}, {86, 90, kBlue}});
    }
}

TEST_F(MoviePlayback, AClickSkipsTheMovieAndKeysReachTheGameWithoutSkipping)
{
    RecordingMouse mouse;
    RecordingKeyboard keyboard;
    gMouseEventReceiver = &mouse;
    gKeyboardEventReceiver = &keyboard;
    std::string clip = Clips().Path("verylong.mov");
    bool playingAfterKeys = false;
    std::thread user([&] {
        while (Shown().width == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        PushKey(mWindow, SDL_SCANCODE_SPACE, true);
        PushKey(mWindow, SDL_SCANCODE_SPACE, false);
        // Both keys taken by the game while the movie goes on.
        while (keyboard.calls.Entries().size() < 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        playingAfterKeys = gPlayMovieIsPlaying == 1;
        PushButton(mWindow, SDL_BUTTON_LEFT, true);
        PushButton(mWindow, SDL_BUTTON_LEFT, false);
    });
    PlayFromGameThread(clip);
    user.join();
    EXPECT_TRUE(playingAfterKeys);
    EXPECT_TRUE(PlayMovie_LastPlayback().skipped) << "the click did not skip the movie";
    EXPECT_EQ(keyboard.calls.Entries(), (std::vector<std::string>{"1 down 49", "2 up 49"}));
    EXPECT_EQ(mouse.calls.Entries(), (std::vector<std::string>{"3 left down", "4 left up"}));
    EXPECT_EQ(mApp.responder.Events().size(), 4u);
}

// The player stops with the last frame, not at the length the headers
// claim. A player that waits for the claimed hour is skipped by a click
// after a minute, which the test sees.
TEST_F(MoviePlayback, AMovieClaimingAnHourEndsWithItsFrames)
{
    std::string clip = Clips().Path("claimed.avi");
    std::atomic<bool> played{false};
    std::thread user([&] {
        Clock::time_point guard = Clock::now() + std::chrono::minutes(1);
        while (!played && Clock::now() < guard)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (played)
            return;
        PushButton(mWindow, SDL_BUTTON_LEFT, true);
        PushButton(mWindow, SDL_BUTTON_LEFT, false);
    });
    double waited = PlayFromGameThread(clip);
    played = true;
    user.join();
    EXPECT_FALSE(PlayMovie_LastPlayback().skipped) << "the movie played on past its frames";
    EXPECT_GE(PlayMovie_LastPlayback().framesDrawn, 1u);
    EXPECT_GE(waited, 0.45);
    ExpectPixels(Shown(), {{0, 0, kRed}, {64, 48, kRed}, {127, 95, kRed}});
}

TEST_F(MoviePlayback, TheGamesContextIsGivenBackAndTheMainThreadPlaysInline)
{
    std::unique_ptr<host::GLContext> game =
        host::GLContext::Create(mWindow->ContentView(), host::GLContext::Profile::Legacy);
    ASSERT_TRUE(game);
    MainThread_PlayMovie(Clips().Path("solid.mov").c_str(), 0, 0);
    EXPECT_EQ(host::GLContext::Current(), game.get());
    EXPECT_EQ(game->AttachedView(), &mWindow->ContentView());
    ExpectPixels(Shown(), {{64, 48, kRed}});
}

// A game thread whose context draws into the view when it asks for the
// movie, as a device does when it changes the display mode: the view's
// surface can be current on one thread only, so the movie is drawn only
// if the thread lends it; its context draws into the view again after.
TEST_F(MoviePlayback, AGameThreadDrawingIntoTheViewLendsItToTheMovie)
{
    host::PixelImage movie, after;
    bool givenBack = false;
    RunLoopWhile([&] {
        std::unique_ptr<host::GLContext> game =
            host::GLContext::Create(mWindow->ContentView(), host::GLContext::Profile::Legacy);
        if (!game)
            return;
        const host::GLFunctions& gl = game->Functions();
        gl.ClearColor(0, 0, 1, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        game->Present();
        MainThread_PlayMovie(Clips().Path("solid.mov").c_str(), 0, 0);
        movie = Shown();
        givenBack = host::GLContext::Current() == game.get() && game->AttachedView() == &mWindow->ContentView();
        gl.ClearColor(0, 1, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        game->Present();
        after = Shown();
    });
    EXPECT_TRUE(PlayMovie_LastPlayback().framesLoopStarted);
    ExpectPixels(movie, {{0, 0, kRed}, {64, 48, kRed}, {127, 95, kRed}});
    EXPECT_TRUE(givenBack);
    ExpectPixels(after, {{0, 0, kGreen}, {64, 48, kGreen}});
}

TEST_F(MoviePlayback, ASizedRequestCentresTheWindowAndZeroKeepsIt)
{
    host::Rect before = mWindow->ContentFrame();
    PlayFromGameThread(Clips().Path("solid.mov"), 0, 0);
    host::Rect kept = mWindow->ContentFrame();
    EXPECT_EQ(kept.origin.x, before.origin.x);
    EXPECT_EQ(kept.size.width, before.size.width);

    host::Rect screen = mWindow->ScreenFrame();
    PlayFromGameThread(Clips().Path("solid.mov"), 100, 80);
    host::Rect sized = mWindow->ContentFrame();
    EXPECT_EQ(sized.size.width, 100);
    EXPECT_EQ(sized.size.height, 80);
    EXPECT_EQ(sized.origin.x, (screen.Width() - 100) / 2);
    EXPECT_EQ(sized.origin.y, (screen.Height() - 80) / 2);
}

TEST_F(MoviePlayback, TheIntroMovieIsFoundBesideTheArchive)
{
    std::string previous = host::Paths::ExecutableFolder() + "/qin_unit_tests";
    char pattern[] = "/tmp/qin-bundle-XXXXXX";
    std::string bundle = mkdtemp(pattern);
    fs::create_directories(bundle + "/Resources/Data/launcher");
    fs::copy_file(Clips().Path("solid.mov"), bundle + "/Resources/Data/launcher/ZeRuduv.oza");
    host::Paths::SetInvocation((bundle + "/grylhold").c_str());
    PlayFromGameThread("launcher/ZeRuduv.oza");
    host::Paths::SetInvocation(previous.c_str());
    fs::remove_all(bundle);
    ExpectPixels(Shown(), {{64, 48, kRed}});
}

// A movie that is not there never takes the view from the game.
TEST_F(MoviePlayback, AMissingMovieNeverStartsPlaying)
{
    ScopedDataFolder data;
    PlayFromGameThread("/nonexistent/intro.mov");
    EXPECT_FALSE(PlayMovie_LastPlayback().framesLoopStarted);
    EXPECT_EQ(gPlayMovieIsPlaying, 0);
    EXPECT_TRUE(mApp.responder.drawing.Entries().empty());
    EXPECT_NE(ReadFile(data.LogPath()).find("Movie '/nonexistent/intro.mov' could not be opened"),
              std::string::npos);
}

// While frames are due, the main thread waits for them rather than
// turning round at full speed: the loop turns about once per frame of the
// ten-frame clip (a loop that never waits turns thousands of times), and
// more load only means fewer turns.
TEST_F(MoviePlayback, TheFrameLoopRestsBetweenFrames)
{
    MainThread_PlayMovie(Clips().Path("long.mov").c_str(), 0, 0);
    MoviePlaybackRecord played = PlayMovie_LastPlayback();
    EXPECT_TRUE(played.framesLoopStarted);
    EXPECT_FALSE(played.skipped);
    EXPECT_GE(played.framesDrawn, 1u);
    EXPECT_LE(played.loopTurns, 40u);
}

} // namespace
