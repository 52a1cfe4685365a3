// The bundled demo as its user runs it (build/run-grylhold, offscreen, 30
// frames, the frame capture on) with the Mesa driver the runtime takes by
// itself, against the same run with Mesa's softpipe forced. Each run is
// timed whole, from start to end; the two sides take turns round by round,
// the one going first changing each round, so that a busy spell of the
// machine falls on both. A run counts only when the demo showed its frames
// and they pass the check against the reference rasteriser: a faster
// driver that draws something else is no gain. Prints each round's times
// and the rounds' ratios, and last demo_driver_vs_softpipe=<median ratio>.
// Usage: demo_driver_bench [ROUNDS] (5 when none is given).
#include "benchSpawn.h"
#include "benchTiming.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kFrames = 30;

struct Side {
    const char* name;
    std::vector<std::string> environment;
};

// Seconds the demo's run took; negative when it failed or drew wrongly.
double TimedRun(const Side& side, const std::string& work)
{
    std::string data = work + "/data", frames = work + "/frames", differences = work + "/differences";
    std::string command = "rm -rf '" + data + "' '" + frames + "' '" + differences + "'";
    if (std::system(command.c_str()) != 0)
        return -1;
    std::vector<std::string> environment = side.environment;
    environment.push_back("SDL_VIDEODRIVER=offscreen");
    environment.push_back("SDL_AUDIODRIVER=dummy");
    environment.push_back("XDG_DATA_HOME=" + data);
    environment.push_back("QIN_CAPTURE_FRAMES=" + frames);
    auto start = std::chrono::steady_clock::now();
    bool ran = RunQuietly("", QIN_RUN_GRYLHOLD, environment, {std::to_string(kFrames)});
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (!ran) {
        std::fprintf(stderr, "demo_driver_bench: the demo failed with %s\n", side.name);
        return -1;
    }
    std::ifstream log(data + "/Grylhold/Logs/qin.txt");
    std::stringstream text;
    text << log.rdbuf();
    if (text.str().find("Game stdout/err: Showed " + std::to_string(kFrames) + " frames") == std::string::npos) {
        std::fprintf(stderr, "demo_driver_bench: the demo did not report its frames with %s\n", side.name);
        return -1;
    }
    std::vector<std::string> check = {"--demo", frames, differences};
    for (int frame = 0; frame < kFrames; ++frame)
        check.push_back(std::to_string(frame));
    if (mkdir(differences.c_str(), 0755) != 0 || !RunQuietly("", QIN_FRAME_CHECK, {}, check)) {
        std::fprintf(stderr, "demo_driver_bench: the frames drawn with %s differ from the reference rasteriser's\n",
                     side.name);
        return -1;
    }
    return elapsed.count();
}

void RemoveWork(const std::string& work)
{
    std::string command = "rm -rf '" + work + "'";
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "demo_driver_bench: %s was not removed\n", work.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    if (rounds < 1) {
        std::fprintf(stderr, "usage: demo_driver_bench [ROUNDS]\n");
        return 2;
    }
    char pattern[] = "/tmp/qin-demo-driver-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("demo_driver_bench: no work folder");
        return 1;
    }
    // The runtime's own choice is what it takes with no driver named.
    unsetenv("GALLIUM_DRIVER");
    const Side own = {"the runtime's own driver", {}};
    const Side softpipe = {"softpipe", {"GALLIUM_DRIVER=softpipe"}};
    std::vector<double> ratios, ownTimes, softpipeTimes;
    for (int round = 0; round < rounds; ++round) {
        bool ownFirst = round % 2 == 0;
        double first = TimedRun(ownFirst ? own : softpipe, pattern);
        double second = first < 0 ? -1 : TimedRun(ownFirst ? softpipe : own, pattern);
        if (first < 0 || second < 0) {
            // The failed run's log, frames and differences stay for a look.
            std::fprintf(stderr, "demo_driver_bench: the failed run is kept in %s\n", pattern);
            return 1;
        }
        double ours = ownFirst ? first : second, theirs = ownFirst ? second : first;
        std::printf("round %d: own driver %.2f s, softpipe %.2f s\n", round + 1, ours, theirs);
        std::fflush(stdout);
        ownTimes.push_back(ours);
        softpipeTimes.push_back(theirs);
        ratios.push_back(ours / theirs);
    }
    RemoveWork(pattern);
    std::printf("own_driver_s=%.2f softpipe_s=%.2f (medians of %d)\n", Median(ownTimes), Median(softpipeTimes), rounds);
    double median = PrintRounds("demo_driver_vs_softpipe", ratios);
    std::printf("demo_driver_vs_softpipe=%.3f\n", median);
    return 0;
}
