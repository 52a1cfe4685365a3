// host::Movie over files made with the ffmpeg command when a test first
// asks for them, compared with ffmpeg's own decodes of the same files.
#include "host/movie.h"
#include "allocation_failure.h"
#include "fuzz_support.h"
#include "movie_claims.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Layout = host::Movie::PixelLayout;
constexpr std::int64_t kSecond = host::Movie::kUnitsPerSecond;

std::vector<std::uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// testsrc pictures with a 1 kHz tone, in the containers and codecs games
// ship, and the damaged files made from them.
class Media {
public:
    Media()
    {
        char pattern[] = "/tmp/qin-host-movies-XXXXXX";
        mFolder = mkdtemp(pattern);
    }
    ~Media() { fs::remove_all(mFolder); }

    std::string Path(const std::string& name) const
    {
        std::string path = mFolder + "/" + name;
        if (!fs::exists(path))
            Make(path, name);
        return path;
    }
    std::string Scratch(const std::string& name) const { return mFolder + "/" + name; }

    // ffmpeg's decode of a file's video in a raw pixel format, all frames.
    std::vector<std::uint8_t> Reference(const std::string& name, const std::string& pixelFormat,
                                        const std::string& size = "") const
    {
        std::string out = mFolder + "/" + name + "." + pixelFormat + size + ".raw";
        std::string scale = size.empty() ? "" : " -vf scale=" + size + ":flags=bilinear";
        Run("-i '" + Path(name) + "'" + scale + " -f rawvideo -pix_fmt " + pixelFormat + " '" + out + "'");
        return ReadFile(out);
    }

private:
    static void Run(const std::string& arguments)
    {
        std::string command = "ffmpeg -hide_banner -loglevel error -nostdin -y " + arguments;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    void Make(const std::string& path, const std::string& name) const
    {
        if (name == "empty.mov") {
            WriteFile(path, {});
            return;
        }
        if (name == "noise.avi") {
            std::vector<std::uint8_t> bytes(20000);
            std::mt19937 random(47);
            for (auto& byte : bytes)
                byte = std::uint8_t(random());
            WriteFile(path, bytes);
            return;
        }
        if (name == "truncated.avi") {
            std::vector<std::uint8_t> bytes = ReadFile(Path("clip.avi"));
            bytes.resize(bytes.size() / 2);
            WriteFile(path, bytes);
            return;
        }
        // Half a second of frames claiming an hour, without and with a
        // tone; the 2 s tone claiming a hundred times it, and a quarter.
        const std::map<std::string, std::pair<std::string, double>> claims = {
            {"claimed.avi", {"short.avi", 7200}},
            {"claimedsound.avi", {"shortsound.avi", 7200}},
            {"claimed.mp3", {"tone.mp3", 100}},
            {"outlasting.mp3", {"tone.mp3", 0.25}},
        };
        if (auto claim = claims.find(name); claim != claims.end()) {
            std::vector<std::uint8_t> bytes = ReadFile(Path(claim->second.first));
            if (name.ends_with(".avi"))
                movie_claims::ScaleAvi(bytes, claim->second.second);
            else
                ASSERT_TRUE(movie_claims::ScaleMp3(bytes, claim->second.second));
            WriteFile(path, bytes);
            return;
        }
        Run(kRecipes.at(name) + " '" + path + "'");
    }

    inline static const std::string kTone = " -f lavfi -i sine=frequency=1000:sample_rate=44100:duration=";
    inline static const std::map<std::string, std::string> kRecipes = {
        {"clip.mov", "-f lavfi -i testsrc=size=320x240:rate=25:duration=2" + kTone +
                         "2 -c:v mpeg4 -q:v 2 -c:a pcm_s16le"},
        {"clip.avi", "-f lavfi -i testsrc=size=320x240:rate=25:duration=2 -c:v mpeg4 -q:v 2"},
        {"narrow.avi", "-f lavfi -i testsrc=size=318x240:rate=25:duration=1 -c:v mpeg4 -q:v 2"},
        {"clip.wmv", "-f lavfi -i testsrc=size=320x240:rate=25:duration=1" + kTone +
                         "1 -c:v wmv2 -q:v 2 -c:a wmav2"},
        {"tone.mp3", kTone.substr(1) + "2 -c:a libmp3lame -b:a 128k"},
        {"large.mov", "-f lavfi -i testsrc=size=1280x720:rate=25:duration=0.2 -c:v mpeg4 -q:v 2"},
        // Small ones for the mutation runs: each case decodes all of it.
        {"small.mov", "-f lavfi -i testsrc=size=64x48:rate=25:duration=0.4" + kTone +
                          "0.4 -c:v mpeg4 -c:a pcm_s16le"},
        {"small.avi", "-f lavfi -i testsrc=size=64x48:rate=25:duration=0.4" + kTone +
                          "0.4 -c:v mpeg4 -c:a pcm_s16le"},
        {"small.wmv", "-f lavfi -i testsrc=size=64x48:rate=25:duration=0.4" + kTone +
                          "0.4 -c:v wmv2 -c:a wmav2"},
        {"small.mp3", kTone.substr(1) + "0.4 -c:a libmp3lame -b:a 64k"},
        {"short.avi", "-f lavfi -i testsrc=size=64x48:rate=10:duration=0.5 -c:v mpeg4"},
        {"shortsound.avi", "-f lavfi -i testsrc=size=64x48:rate=10:duration=0.5" + kTone +
                               "0.5 -c:v mpeg4 -c:a pcm_s16le"},
    };
    std::string mFolder;
};

const Media& Files()
{
    static Media media;
    return media;
}

double Psnr(const std::uint8_t* a, const std::uint8_t* b, std::size_t count)
{
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    if (sum == 0)
        return 99;
    return 10 * std::log10(255.0 * 255.0 / (sum / double(count)));
}

// Pages the movie may write, followed by one it may not: a write past the
// target's last byte stops the test.
class GuardedBuffer {
public:
    explicit GuardedBuffer(std::size_t bytes) : mBytes(bytes)
    {
        std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
        mMapped = (bytes + page - 1) / page * page + page;
        mBase = static_cast<std::uint8_t*>(
            mmap(nullptr, mMapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        mprotect(mBase + mMapped - page, page, PROT_NONE);
        mStart = mBase + mMapped - page - bytes;
    }
    ~GuardedBuffer() { munmap(mBase, mMapped); }
    std::uint8_t* data() const { return mStart; }
    std::size_t size() const { return mBytes; }

private:
    std::size_t mBytes;
    std::size_t mMapped;
    std::uint8_t* mBase;
    std::uint8_t* mStart;
};

std::unique_ptr<host::Movie> OpenOrFail(const std::string& name)
{
    host::Movie::OpenError error = host::Movie::OpenError::None;
    std::unique_ptr<host::Movie> movie = host::Movie::Open(Files().Path(name).c_str(), &error);
    EXPECT_TRUE(movie) << name << ": error " << int(error);
    return movie;
}

TEST(HostMovie, OpensVideoSoundAndBothAndRefusesWhatIsNoMovie)
{
    struct Case {
        const char* name;
        bool opens;
        bool video, sound;
        int width, height;
        std::int64_t duration; // about, in 100 ns units
    };
    const Case cases[] = {
        {"clip.mov", true, true, true, 320, 240, 2 * kSecond},
        {"clip.avi", true, true, false, 320, 240, 2 * kSecond},
        {"clip.wmv", true, true, true, 320, 240, 1 * kSecond},
        {"tone.mp3", true, false, true, 0, 0, 2 * kSecond},
        {"empty.mov", false, false, false, 0, 0, 0},
        {"noise.avi", false, false, false, 0, 0, 0},
        {"missing.mov", false, false, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = c.opens || std::string(c.name) != "missing.mov" ? Files().Path(c.name)
                                                                            : Files().Scratch(c.name);
        host::Movie::OpenError error = host::Movie::OpenError::None;
        std::unique_ptr<host::Movie> movie = host::Movie::Open(path.c_str(), &error);
        if (!c.opens) {
            EXPECT_FALSE(movie);
            EXPECT_EQ(error, host::Movie::OpenError::Unreadable);
            continue;
        }
        ASSERT_TRUE(movie) << int(error);
        EXPECT_EQ(movie->HasVideo(), c.video);
        EXPECT_EQ(movie->HasSound(), c.sound);
        EXPECT_EQ(movie->Width(), c.width);
        EXPECT_EQ(movie->Height(), c.height);
        EXPECT_NEAR(double(movie->Duration()), double(c.duration), 0.1 * kSecond);
        int numerator = -1, denominator = -1;
        movie->FrameRate(&numerator, &denominator);
        if (c.video)
            EXPECT_EQ(double(numerator) / denominator, 25.0);
        else
            EXPECT_EQ(numerator, 0);
        int rate = 0, channels = 0;
        EXPECT_EQ(movie->SoundFormat(&rate, &channels), c.sound);
        if (c.sound) {
            EXPECT_EQ(rate, 44100);
            EXPECT_EQ(channels, 1);
        }
    }
    EXPECT_FALSE(host::Movie::Open(nullptr));
}

TEST(HostMovie, SteppedFramesMatchFfmpegsDecodeInEveryLayout)
{
    const int width = 320, height = 240;
    std::vector<std::uint8_t> bgra = Files().Reference("clip.avi", "bgra");
    std::vector<std::uint8_t> yuv = Files().Reference("clip.avi", "yuv420p");
    std::vector<std::uint8_t> rgb565 = Files().Reference("clip.avi", "rgb565le");
    std::vector<std::uint8_t> bgr24 = Files().Reference("clip.avi", "bgr24");
    const std::size_t frames = 50;
    ASSERT_EQ(bgra.size(), frames * width * height * 4);

    struct Case {
        Layout layout;
        const std::vector<std::uint8_t>* reference;
        std::size_t frameBytes;
    };
    const Case cases[] = {
        {Layout::Bgra32, &bgra, std::size_t(width) * height * 4},
        {Layout::Bgr24, &bgr24, std::size_t(width) * height * 3},
        {Layout::Rgb565, &rgb565, std::size_t(width) * height * 2},
        {Layout::Yv12, &yuv, std::size_t(width) * height * 3 / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.layout));
        std::unique_ptr<host::Movie> movie = OpenOrFail("clip.avi");
        ASSERT_TRUE(movie);
        int bytesPerPixel = int(c.frameBytes * 2 / (std::size_t(width) * height)) / 2;
        host::Movie::FrameTarget target{nullptr, c.layout == Layout::Yv12 ? width : width * bytesPerPixel, width,
                                        height, c.layout};
        ASSERT_EQ(std::size_t(host::Movie::TargetBytes(target)), c.frameBytes);
        GuardedBuffer buffer(c.frameBytes);
        target.pixels = buffer.data();
        std::size_t count = 0;
        std::int64_t time = -1, duration = -1, expectedNext = 0;
        ASSERT_TRUE(movie->NextFrame(&time, &duration));
        EXPECT_EQ(time, 0);
        while (movie->StepFrame(&target, &time, &duration)) {
            ASSERT_LT(count, frames);
            EXPECT_EQ(time, expectedNext) << "frame " << count;
            EXPECT_EQ(duration, 400000) << "frame " << count;
            expectedNext = time + duration;
            const std::uint8_t* expected = c.reference->data() + count * c.frameBytes;
            if (c.layout == Layout::Yv12) {
                // Ours is Y, V, U; the reference Y, U, V.
                std::size_t luma = std::size_t(width) * height, chroma = luma / 4;
                EXPECT_EQ(0, std::memcmp(buffer.data(), expected, luma)) << "frame " << count;
                EXPECT_EQ(0, std::memcmp(buffer.data() + luma, expected + luma + chroma, chroma)) << "frame " << count;
                EXPECT_EQ(0, std::memcmp(buffer.data() + luma + chroma, expected + luma, chroma)) << "frame " << count;
            } else {
                EXPECT_GE(Psnr(buffer.data(), expected, c.frameBytes), 35.0) << "frame " << count;
            }
            ++count;
        }
        EXPECT_EQ(count, frames);
        EXPECT_FALSE(movie->NextFrame(&time, &duration));
        // The latest frame shown, again, with its time.
        std::int64_t shownTime = -1, shownDuration = -1;
        EXPECT_TRUE(movie->WriteFrame(target, &shownTime, &shownDuration));
        EXPECT_EQ(shownTime, expectedNext - 400000);
        EXPECT_EQ(shownDuration, 400000);
    }
}

TEST(HostMovie, ScaledFramesStayInsideTheirRectangle)
{
    // A large movie into small rectangles of odd sizes, each ending where
    // the writable pages end.
    struct Case {
        const char* name;
        int width, height, rowBytes;
        Layout layout;
    };
    const Case cases[] = {
        {"large.mov", 160, 120, 640, Layout::Bgra32},   {"large.mov", 159, 119, 477, Layout::Bgr24},
        {"large.mov", 157, 121, 314, Layout::Rgb565},   {"large.mov", 161, 119, 162, Layout::Yv12},
        {"narrow.avi", 33, 7, 33 * 4 + 12, Layout::Bgra32}, {"narrow.avi", 1, 1, 4, Layout::Bgra32},
        {"narrow.avi", 1, 1, 2, Layout::Yv12},          {"narrow.avi", 640, 480, 1280, Layout::Rgb565},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " layout " +
                     std::to_string(int(c.layout)));
        std::unique_ptr<host::Movie> movie = OpenOrFail(c.name);
        ASSERT_TRUE(movie);
        host::Movie::FrameTarget target{nullptr, c.rowBytes, c.width, c.height, c.layout};
        std::int64_t bytes = host::Movie::TargetBytes(target);
        ASSERT_GT(bytes, 0);
        GuardedBuffer buffer{std::size_t(bytes)};
        std::memset(buffer.data(), 0x5A, buffer.size());
        target.pixels = buffer.data();
        ASSERT_TRUE(movie->StepFrame(&target));
        ASSERT_TRUE(movie->StepFrame(&target));
        // Something was written at the rectangle's far corner.
        EXPECT_NE(0, std::count_if(buffer.data(), buffer.data() + buffer.size(), [](std::uint8_t b) {
                      return b != 0x5A;
                  }));
    }
    // The scaled frame is the scaled picture.
    std::vector<std::uint8_t> reference = Files().Reference("large.mov", "bgra", "160x120");
    std::unique_ptr<host::Movie> movie = OpenOrFail("large.mov");
    ASSERT_TRUE(movie);
    GuardedBuffer buffer(160 * 120 * 4);
    host::Movie::FrameTarget target{buffer.data(), 640, 160, 120, Layout::Bgra32};
    ASSERT_TRUE(movie->StepFrame(&target));
    EXPECT_GE(Psnr(buffer.data(), reference.data(), buffer.size()), 35.0);
}

TEST(HostMovie, TargetsThatCannotHoldAFrameAreRefused)
{
    std::unique_ptr<host::Movie> movie = OpenOrFail("narrow.avi");
    ASSERT_TRUE(movie);
    std::uint8_t pixels[64] = {};
    const host::Movie::FrameTarget bad[] = {
        {nullptr, 16, 4, 4, Layout::Bgra32}, {pixels, 15, 4, 4, Layout::Bgra32}, {pixels, 16, 0, 4, Layout::Bgra32},
        {pixels, 16, 4, -1, Layout::Bgra32}, {pixels, 3, 4, 4, Layout::Yv12}, {pixels, 5, 5, 4, Layout::Yv12},    {pixels, 16, 4, 4, Layout(9)},
    };
    ASSERT_FALSE(movie->WriteFrame(bad[1])); // nothing shown yet
    ASSERT_TRUE(movie->StepFrame(nullptr));
    for (const auto& target : bad) {
        if (target.pixels) {
            EXPECT_EQ(host::Movie::TargetBytes(target), 0);
        }
        EXPECT_FALSE(movie->WriteFrame(target));
    }
    for (std::uint8_t byte : pixels)
        ASSERT_EQ(byte, 0);
}

TEST(HostMovie, SeekingMovesVideoClockAndSound)
{
    std::unique_ptr<host::Movie> movie = OpenOrFail("clip.mov");
    ASSERT_TRUE(movie);
    struct Case {
        std::int64_t to, position, frame;
    };
    const Case cases[] = {
        {15200000, 15200000, 15200000}, // a frame's start
        {15000000, 15000000, 14800000}, // inside a frame: the frame showing then
        {4000000, 4000000, 4000000},    // backwards
        {-5, 0, 0},
        {0, 0, 0},
        {99 * kSecond, movie->Duration(), -1}, // the end: no frame follows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        movie->Seek(c.to);
        EXPECT_EQ(movie->Position(), c.position);
        EXPECT_NEAR(double(movie->SoundPosition()), double(c.position), 1.0 * kSecond / 44100);
        std::int64_t time = -1, duration = 0;
        if (c.frame < 0) {
            EXPECT_FALSE(movie->NextFrame(&time, &duration));
            continue;
        }
        ASSERT_TRUE(movie->NextFrame(&time, &duration));
        EXPECT_EQ(time, c.frame);
        EXPECT_GT(time + duration, c.position);
    }
}

// Frames of sound pulled to the end, and the tone's frequency by its
// crossings of zero going up (the encoders' leading silence left out).
struct Pulled {
    std::vector<std::int16_t> samples;
    double frequency = 0;
};
Pulled PullAll(host::Movie& movie, int chunk)
{
    Pulled pulled;
    std::vector<std::int16_t> buffer(std::size_t(chunk) + 16, 0x7777);
    for (;;) {
        int got = movie.ReadSound(buffer.data(), chunk);
        EXPECT_EQ(buffer[std::size_t(chunk)], 0x7777); // nothing past the request
        if (got <= 0)
            break;
        pulled.samples.insert(pulled.samples.end(), buffer.begin(), buffer.begin() + got);
    }
    std::size_t first = 0, last = 0;
    int crossings = 0;
    for (std::size_t i = 1; i < pulled.samples.size(); ++i)
        if (pulled.samples[i - 1] < 0 && pulled.samples[i] >= 0) {
            first = crossings++ ? first : i;
            last = i;
        }
    if (crossings > 1)
        pulled.frequency = (crossings - 1) * 44100.0 / double(last - first);
    return pulled;
}

TEST(HostMovie, PulledSoundIsTheToneAtTheFilesRateWithItsPosition)
{
    struct Case {
        const char* name;
        double seconds;
        int chunk;
        double frameSlack; // encoders' padding
    };
    const Case cases[] = {
        {"clip.mov", 2, 1000, 0},
        {"clip.mov", 2, 7, 0},
        {"tone.mp3", 2, 4096, 2048},
        {"clip.wmv", 1, 333, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " by " + std::to_string(c.chunk));
        std::unique_ptr<host::Movie> movie = OpenOrFail(c.name);
        ASSERT_TRUE(movie);
        Pulled pulled = PullAll(*movie, c.chunk);
        EXPECT_NEAR(double(pulled.samples.size()), c.seconds * 44100, c.frameSlack);
        EXPECT_NEAR(pulled.frequency, 1000, 5);
        EXPECT_NEAR(double(movie->SoundPosition()), double(pulled.samples.size()) * kSecond / 44100, 1);
        // Moved back, the same sound again.
        movie->SetSoundPosition(kSecond / 2);
        EXPECT_EQ(movie->SoundPosition(), kSecond / 2);
        std::vector<std::int16_t> again(441);
        ASSERT_EQ(movie->ReadSound(again.data(), 441), 441);
        if (c.frameSlack == 0) {
            EXPECT_TRUE(std::equal(again.begin(), again.end(), pulled.samples.begin() + 22050));
        }
        EXPECT_EQ(movie->SoundPosition(), kSecond / 2 + kSecond / 100);
    }
    std::unique_ptr<host::Movie> silent = OpenOrFail("clip.avi");
    ASSERT_TRUE(silent);
    std::int16_t sample = 0x1234;
    EXPECT_EQ(silent->ReadSound(&sample, 1), 0);
    EXPECT_EQ(sample, 0x1234);
    EXPECT_FALSE(silent->PlaySound());
}

// The tone pulled as a game's audio buffer asks for it: 8-bit mono at half
// the file's rate, and 16-bit stereo at the file's rate.
TEST(HostMovie, SoundPulledInAChosenFormatKeepsTheToneAndThePosition)
{
    std::unique_ptr<host::Movie> movie = OpenOrFail("clip.mov");
    ASSERT_TRUE(movie);
    const host::Movie::PcmFormat narrow{22050, 1, 8};
    constexpr int kChunk = 1000;
    std::vector<std::uint8_t> buffer(kChunk + 16, 0x77);
    std::vector<std::uint8_t> pulled;
    for (;;) {
        std::int64_t before = movie->SoundPosition();
        int got = movie->ReadSoundAs(narrow, buffer.data(), kChunk);
        ASSERT_GE(got, 0);
        for (std::size_t i = kChunk; i < buffer.size(); ++i)
            ASSERT_EQ(buffer[i], 0x77); // nothing past the request
        EXPECT_NEAR(double(movie->SoundPosition() - before), double(got) * kSecond / 22050, 1);
        if (got == 0)
            break;
        pulled.insert(pulled.end(), buffer.begin(), buffer.begin() + got);
    }
    EXPECT_NEAR(double(pulled.size()), 2 * 22050, 16);
    EXPECT_NEAR(double(movie->SoundPosition()), double(pulled.size()) * kSecond / 22050, 1);
    std::size_t first = 0, last = 0;
    int crossings = 0;
    for (std::size_t i = 1; i < pulled.size(); ++i)
        if (pulled[i - 1] < 128 && pulled[i] >= 128) {
            first = crossings++ ? first : i;
            last = i;
        }
    ASSERT_GT(crossings, 1);
    EXPECT_NEAR((crossings - 1) * 22050.0 / double(last - first), 1000, 5);
    // The tone is an eighth of full scale: about 16 steps either side of
    // the unsigned midpoint.
    auto [low, high] = std::minmax_element(pulled.begin() + 2205, pulled.end() - 2205);
    EXPECT_NEAR(*high, 128 + 16, 2);
    EXPECT_NEAR(*low, 128 - 16, 2);

    // Another format from the middle goes on from the same time.
    movie->SetSoundPosition(kSecond / 2);
    std::vector<std::int16_t> stereo(2 * 441);
    ASSERT_EQ(movie->ReadSoundAs({44100, 2, 16}, stereo.data(), 441), 441);
    EXPECT_EQ(movie->SoundPosition(), kSecond / 2 + kSecond / 100);
    std::unique_ptr<host::Movie> plain = OpenOrFail("clip.mov");
    ASSERT_TRUE(plain);
    plain->SetSoundPosition(kSecond / 2);
    std::vector<std::int16_t> mono(441);
    ASSERT_EQ(plain->ReadSound(mono.data(), 441), 441);
    for (std::size_t i = 0; i < mono.size(); ++i) {
        ASSERT_EQ(stereo[2 * i], mono[i]) << i;
        ASSERT_EQ(stereo[2 * i + 1], mono[i]) << i;
    }
    // Back at the lower rate, the position lands on one of its frames.
    ASSERT_EQ(movie->ReadSoundAs(narrow, buffer.data(), 22), 22);
    EXPECT_NEAR(double(movie->SoundPosition()), double(kSecond / 2 + kSecond / 100 + kSecond / 1000),
                double(kSecond) / 22050);

    // Formats outside those offered, and a movie without sound: nothing.
    const host::Movie::PcmFormat refused[] = {{0, 1, 8}, {22050, 0, 8}, {22050, 3, 16}, {22050, 1, 24}, {800000, 1, 16}};
    for (const auto& format : refused) {
        buffer.assign(buffer.size(), 0x77);
        EXPECT_EQ(movie->ReadSoundAs(format, buffer.data(), 10), -1);
        EXPECT_EQ(buffer[0], 0x77);
    }
    std::unique_ptr<host::Movie> silent = OpenOrFail("clip.avi");
    ASSERT_TRUE(silent);
    EXPECT_EQ(silent->ReadSoundAs(narrow, buffer.data(), 10), -1);
}

// Runs TaskAll as the main loop would until `done` or a minute has passed.
template <typename Done>
void RunMainLoopUntil(Done done)
{
    Clock::time_point guard = Clock::now() + std::chrono::minutes(1);
    while (!done() && Clock::now() < guard) {
        host::Movie::TaskAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

TEST(HostMovie, StartedMoviesPlayAndTheirEndIsNoticedOnce)
{
    for (const char* name : {"clip.wmv", "small.mp3"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<host::Movie> movie = OpenOrFail(name);
        ASSERT_TRUE(movie);
        std::vector<std::uint8_t> pixels(std::size_t(std::max(movie->Width(), 1)) * std::max(movie->Height(), 1) * 4);
        movie->SetFrameBuffer(pixels.data(), std::max(movie->Width(), 1) * 4);
        std::atomic<int> ends{0};
        movie->SetEndHandler([&] { ++ends; });
        Clock::time_point start = Clock::now();
        movie->Start();
        EXPECT_TRUE(movie->IsStarted());
        RunMainLoopUntil([&] { return ends > 0; });
        double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        EXPECT_EQ(ends, 1);
        EXPECT_TRUE(movie->IsDone());
        EXPECT_GE(elapsed, double(movie->Duration()) / kSecond - 0.04);
        EXPECT_EQ(movie->Position(), movie->Duration());
        if (movie->HasVideo()) {
            EXPECT_NE(std::count(pixels.begin(), pixels.end(), 0), std::ptrdiff_t(pixels.size()));
        }
        // More turns do not tell it again; a rewind lets it end once more.
        for (int turn = 0; turn < 5; ++turn)
            host::Movie::TaskAll();
        EXPECT_EQ(ends, 1);
        movie->GoToBeginning();
        EXPECT_FALSE(movie->IsDone());
        RunMainLoopUntil([&] { return ends > 1; });
        EXPECT_EQ(ends, 2);
    }
}

// A movie ends when its frames and sound have had their time, whether its
// sound is played, pulled or neither, and whatever lengths its headers
// claim: half a second of frames claiming an hour ends after half a
// second, and a tone claiming a quarter of its length plays all of it.
TEST(HostMovie, TheEndFollowsFramesAndSoundNotTheClaimedLength)
{
    enum class Sound { Played, Unheard };
    struct Case {
        const char* name;
        Sound sound;
        double held; // seconds of frames and sound in the file
        double claimed; // seconds the headers claim
    };
    const Case cases[] = {
        {"short.avi", Sound::Unheard, 0.5, 0.5},
        {"claimed.avi", Sound::Unheard, 0.5, 3600},
        {"claimedsound.avi", Sound::Played, 0.5, 3600},
        {"claimedsound.avi", Sound::Unheard, 0.5, 3600},
        {"claimed.mp3", Sound::Played, 2, 200},
        {"claimed.mp3", Sound::Unheard, 2, 200},
        {"outlasting.mp3", Sound::Played, 2, 0.5},
        {"outlasting.mp3", Sound::Unheard, 2, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.sound == Sound::Played ? " played" : " unheard"));
        std::unique_ptr<host::Movie> movie = OpenOrFail(c.name);
        ASSERT_TRUE(movie);
        // The duration stays what the file says.
        EXPECT_NEAR(double(movie->Duration()) / kSecond, c.claimed, c.claimed / 10);
        if (c.sound == Sound::Played) {
            host::AudioError error = host::AudioError::None;
            ASSERT_TRUE(movie->PlaySound(&error)) << host::AudioErrorName(error);
        }
        std::atomic<int> ends{0};
        movie->SetEndHandler([&] { ++ends; });
        Clock::time_point start = Clock::now();
        movie->Start();
        RunMainLoopUntil([&] { return ends > 0; });
        double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        EXPECT_EQ(ends, 1);
        EXPECT_TRUE(movie->IsDone());
        // Less one frame or a twentieth of the tone: the clock's rounding.
        EXPECT_GE(elapsed, c.held - 0.1);
        // Ended, it is at its end: a caller comparing the two sees it.
        EXPECT_EQ(movie->Position(), movie->Duration());
    }
}

// Sound alone pulled piece by piece ends where the pulls run out, its
// clock never started, whatever length its header claims.
TEST(HostMovie, PulledSoundEndsWhereItRunsOut)
{
    for (const char* name : {"claimed.mp3", "outlasting.mp3"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<host::Movie> movie = OpenOrFail(name);
        ASSERT_TRUE(movie);
        std::vector<std::int16_t> buffer(4096);
        int total = movie->ReadSound(buffer.data(), 4096);
        EXPECT_FALSE(movie->IsDone());
        for (int got = total; got > 0; total += got)
            got = movie->ReadSound(buffer.data(), 4096);
        EXPECT_NEAR(total, 88200, 2048); // all 2 s of it
        EXPECT_TRUE(movie->IsDone());
    }
}

// The end check of sound that nobody plays decodes what the clock has
// passed. Without the memory for that, the movie answers, without
// throwing, that it is not done yet, at the clock's position short of its
// end; with memory again the same check finds the end.
TEST(HostMovie, TheEndCheckShortOfMemoryAnswersNotDoneYet)
{
    std::unique_ptr<host::Movie> movie = OpenOrFail("claimed.mp3");
    ASSERT_TRUE(movie);
    int rate = 0, channels = 0;
    ASSERT_TRUE(movie->SoundFormat(&rate, &channels));
    movie->Start();
    // Past the two seconds of the tone and the second the end may wait for
    // the length its header claims: a check with memory finds the end.
    std::this_thread::sleep_for(std::chrono::milliseconds(3200));
    const struct {
        const char* name;
        std::size_t budget;
    } cases[] = {
        {"no memory", 0},
        // Enough for the check's scratch of 4096 frames, not for the sound
        // it decodes.
        {"memory for the scratch only", std::size_t(4096) * channels * sizeof(std::int16_t) + 1024},
    };
    for (const auto& c : cases) {
        bool escaped = false, done = true;
        std::int64_t position = -1;
        std::size_t refusals = 0;
        {
            ScopedAllocationBudget budget(c.budget);
            try {
                done = movie->IsDone();
                position = movie->Position();
            } catch (...) {
                escaped = true;
            }
            refusals = budget.Refusals();
        }
        ASSERT_FALSE(escaped) << c.name << ": an exception left the end check";
        EXPECT_GT(refusals, 0u) << c.name;
        EXPECT_FALSE(done) << c.name;
        EXPECT_GE(position, 3 * kSecond) << c.name;
        EXPECT_LT(position, movie->Duration()) << c.name;
    }
    EXPECT_TRUE(movie->IsDone());
    EXPECT_EQ(movie->Position(), movie->Duration());
}

TEST(HostMovie, StoppedMoviesHoldTheirPlace)
{
    std::unique_ptr<host::Movie> movie = OpenOrFail("small.mov");
    ASSERT_TRUE(movie);
    movie->Seek(kSecond / 10);
    movie->Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    movie->Stop();
    EXPECT_FALSE(movie->IsStarted());
    std::int64_t held = movie->Position();
    EXPECT_GE(held, kSecond / 10 + 200000);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(movie->Position(), held);
    EXPECT_EQ(movie->MillisecondsToNextFrame(), -1);
}

TEST(HostMovie, PlayedSoundReachesTheOutputAtItsGain)
{
    // The peak of what the host played while the tone played, at a gain.
    auto playedPeak = [](float decibels) {
        std::unique_ptr<host::Movie> movie = OpenOrFail("tone.mp3");
        if (!movie)
            return 0.0f;
        host::AudioError error = host::AudioError::None;
        if (!movie->PlaySound(&error)) {
            ADD_FAILURE() << host::AudioErrorName(error);
            return 0.0f;
        }
        movie->SetSoundGain(decibels);
        std::uint64_t before = host::AudioDevices::PlayedFrames();
        movie->Start();
        RunMainLoopUntil([&] { return movie->IsDone(); });
        // Until the output has played the sound's length since the start.
        std::uint64_t length = std::uint64_t(host::AudioDevices::OutputRate() * 1.5);
        RunMainLoopUntil([&] { return host::AudioDevices::PlayedFrames() >= before + length; });
        std::vector<float> played = host::AudioDevices::Recent(std::size_t(host::AudioDevices::PlayedFrames() - before));
        float peak = 0;
        for (float sample : played)
            peak = std::max(peak, std::fabs(sample));
        return peak;
    };
    float full = playedPeak(0);
    float lower = playedPeak(-6);
    EXPECT_NEAR(full, 0.125f, 0.02f); // ffmpeg's sine is an eighth of full scale
    EXPECT_NEAR(lower / full, 0.5f, 0.05f);
}

TEST(HostMovie, CallsFromManyThreadsAtOnceKeepTheMovieWhole)
{
    std::unique_ptr<host::Movie> movie = OpenOrFail("small.mov");
    ASSERT_TRUE(movie);
    std::atomic<bool> stop{false};
    movie->Start();
    std::thread reader([&] {
        std::vector<std::uint8_t> pixels(64 * 48 * 4);
        host::Movie::FrameTarget target{pixels.data(), 64 * 4, 64, 48, Layout::Bgra32};
        std::int16_t sound[256];
        while (!stop) {
            if (!movie->StepFrame(&target))
                movie->Seek(0);
            if (movie->ReadSound(sound, 256) == 0)
                movie->SetSoundPosition(0);
        }
    });
    Clock::time_point until = Clock::now() + std::chrono::milliseconds(300);
    int turns = 0;
    while (Clock::now() < until || turns < 100) {
        host::Movie::TaskAll();
        movie->Seek(std::int64_t(turns % 7) * kSecond / 20);
        movie->Position();
        movie->SoundPosition();
        ++turns;
    }
    stop = true;
    reader.join();
    movie->Seek(0);
    std::int64_t time = -1, duration = -1;
    ASSERT_TRUE(movie->NextFrame(&time, &duration));
    EXPECT_EQ(time, 0);
}

// Damaged copies of a file: each opens cleanly or fails cleanly, and an
// opened one decodes to its end.
void MutateAndDecode(const char* name, std::uint32_t seed)
{
    const std::vector<std::uint8_t> original = ReadFile(Files().Path(name));
    ASSERT_FALSE(original.empty());
    std::string path = Files().Scratch(std::string("mutated-") + name);
    // A hang guard for each case: the whole run's length depends on the
    // machine (minutes under the emulator on a busy one), one case's does not.
    std::mutex lock;
    std::condition_variable stepped;
    bool done = false;
    int casesDone = 0;
    std::thread guard([&] {
        std::unique_lock<std::mutex> hold(lock);
        for (int seen = -1; !done; seen = casesDone) {
            if (!stepped.wait_for(hold, std::chrono::minutes(2), [&] { return done || casesDone != seen; })) {
                fuzz::ReportPosition();
                std::fprintf(stderr, "a case of the mutation run hung\n");
                std::abort();
            }
        }
    });
    auto caseDone = [&] {
        {
            std::lock_guard<std::mutex> hold(lock);
            ++casesDone;
        }
        stepped.notify_all();
    };
    fuzz::Run run(name, seed, 1000);
    std::vector<std::uint8_t> pixels(32 * 24 * 4);
    host::Movie::FrameTarget target{pixels.data(), 32 * 4, 32, 24, Layout::Bgra32};
    std::vector<std::int16_t> sound(2 * 4096);
    int opened = 0;
    for (int index = run.First(); index < run.End(); ++index) {
        std::mt19937 random = run.Case(index);
        std::vector<std::uint8_t> bytes = original;
        switch (random() % 4) {
        case 0: // scattered bytes
            for (int n = 1 + int(random() % 16); n > 0; --n)
                bytes[random() % bytes.size()] = std::uint8_t(random());
            break;
        case 1: // a run of noise
        {
            std::size_t at = random() % bytes.size();
            std::size_t length = std::min<std::size_t>(bytes.size() - at, 1 + random() % 512);
            for (std::size_t i = 0; i < length; ++i)
                bytes[at + i] = std::uint8_t(random());
            break;
        }
        case 2: // cut short
            bytes.resize(random() % bytes.size());
            break;
        default: // a field set to an edge of its type
        {
            std::size_t at = random() % (bytes.size() - 4);
            std::uint32_t value = std::uint32_t(fuzz::HostileNumber(random, 0));
            std::memcpy(&bytes[at], &value, 4);
            break;
        }
        }
        WriteFile(path, bytes);
        std::unique_ptr<host::Movie> movie = host::Movie::Open(path.c_str());
        if (movie) {
            ++opened;
            while (movie->StepFrame(&target)) {
            }
            while (movie->ReadSound(sound.data(), 4096) > 0) {
            }
            movie->Seek(movie->Duration() / 2);
            movie->StepFrame(&target);
        }
        caseDone();
    }
    {
        std::lock_guard<std::mutex> hold(lock);
        done = true;
    }
    stepped.notify_all();
    guard.join();
    // Most damage leaves a file that still opens.
    EXPECT_GT(opened, 0);
}

TEST(HostMovieMutations, Mov) { MutateAndDecode("small.mov", 4701); }
TEST(HostMovieMutations, Avi) { MutateAndDecode("small.avi", 4702); }
TEST(HostMovieMutations, Wmv) { MutateAndDecode("small.wmv", 4703); }
TEST(HostMovieMutations, Mp3) { MutateAndDecode("small.mp3", 4704); }

} // namespace
