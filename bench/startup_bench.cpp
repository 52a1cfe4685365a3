// Start-up to the entry point: how long the runtime takes from process
// start until a packed game with 5 MiB of code and imports from 20 DLLs
// enters its entry point, against how long a plain i386 hello program takes
// to run and how long an i386 SDL2 program takes to do what the runtime
// needs of its libraries before the entry point (SDL's video and audio on
// the same drivers, one window, an OpenGL context) and end, all under the
// emulator the build is configured with (if any), in turns. The game
// reports the moment it was entered on its standard output, which the
// runtime writes to its log. Prints the medians and, last, the ratios to
// the hello program and to the SDL2 program.
#include "benchSpawn.h"
#include "benchTiming.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kRuns = 15;
constexpr long long kUnixEpochAsFiletime = 116444736000000000LL;

// Real time in FILETIME units (100 ns), the clock the game reads.
long long NowFiletime()
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return kUnixEpochAsFiletime + now.tv_sec * 10000000LL + now.tv_nsec / 100;
}

bool Run(const std::string& program, const std::vector<std::string>& extra)
{
    return RunQuietly(QIN_EMULATOR, program, extra);
}

// The same drivers for the runtime and the SDL2 program.
const std::vector<std::string> kDrivers = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};

// Milliseconds from process start to the game's entry point; negative when
// the game did not report it.
double RuntimeToEntry(const std::string& dataFolder)
{
    std::string command = "rm -rf '" + dataFolder + "'";
    if (std::system(command.c_str()) != 0)
        return -1;
    std::vector<std::string> environment = kDrivers;
    environment.push_back("XDG_DATA_HOME=" + dataFolder);
    long long start = NowFiletime();
    if (!Run(QIN_STARTUP_GAME "/grylhold", environment))
        return -1;
    std::ifstream log(dataFolder + "/Grylhold/Logs/qin.txt");
    std::stringstream text;
    text << log.rdbuf();
    const std::string marker = "Game stdout/err: entry ";
    size_t at = text.str().find(marker);
    if (at == std::string::npos)
        return -1;
    long long entered = std::atoll(text.str().c_str() + at + marker.size());
    return double(entered - start) / 10000.0;
}

// Milliseconds a program takes from start to end; negative when it failed.
double WholeRun(const char* program, const std::vector<std::string>& environment)
{
    long long start = NowFiletime();
    if (!Run(program, environment))
        return -1;
    return double(NowFiletime() - start) / 10000.0;
}

} // namespace

int main()
{
    char pattern[] = "/tmp/qin-startup-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("startup_bench: no work folder");
        return 1;
    }
    std::string dataFolder = std::string(pattern) + "/data";
    std::vector<double> runtime, hello, sdlApp;
    for (int run = 0; run < kRuns; ++run) {
        double ours = RuntimeToEntry(dataFolder);
        double plain = WholeRun(QIN_STARTUP_HELLO, {});
        double sdl = WholeRun(QIN_STARTUP_SDL_APP, kDrivers);
        if (ours < 0 || plain < 0 || sdl < 0) {
            std::fprintf(stderr, "startup_bench: the %s did not run\n",
                         ours < 0 ? "runtime" : plain < 0 ? "hello program" : "SDL2 program");
            return 1;
        }
        runtime.push_back(ours);
        hello.push_back(plain);
        sdlApp.push_back(sdl);
    }
    std::string command = std::string("rm -rf '") + pattern + "'";
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "startup_bench: %s was not removed\n", pattern);
    double ours = Median(runtime), plain = Median(hello), sdl = Median(sdlApp);
    std::printf("runtime_to_entry_ms=%.1f (median of %d)\n", ours, kRuns);
    std::printf("hello_ms=%.1f (median of %d)\n", plain, kRuns);
    std::printf("sdl_app_ms=%.1f (median of %d)\n", sdl, kRuns);
    std::printf("startup_vs_hello=%.2f\n", ours / plain);
    std::printf("startup_vs_sdl_app=%.2f\n", ours / sdl);
    return 0;
}
