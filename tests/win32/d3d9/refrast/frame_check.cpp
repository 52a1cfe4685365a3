// After draw.exe: each frame it wrote against the reference rasteriser's
// frame of the same scene. Pixels within one pixel of an edge (where the
// primitive that covers a pixel changes, alpha-test edges included) are
// left out; the rest must match exactly, or within the scene's tolerance
// per channel, and the covered area (pixels other than the clear colour)
// must overlap the reference's by an intersection over union of at least
// 0.98. A failing frame leaves an image beside the frames: the frame, the
// reference and their difference side by side.
//
// Usage: d3d9_frame_check FRAMES_FOLDER DIFFERENCES_FOLDER
// A frame is FRAMES_FOLDER/scene-NAME-TARGET.raw, SCENE_SIZE^2 A8R8G8B8
// words, rows from the top, TARGET "back" or "offscreen".
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "refrast.h"

namespace {

bool ReadFrame(const std::string& path, std::vector<uint32_t>& pixels)
{
    std::ifstream in(path, std::ios::binary);
    pixels.assign((size_t)SCENE_SIZE * SCENE_SIZE, 0);
    in.read(reinterpret_cast<char*>(pixels.data()), (std::streamsize)(pixels.size() * 4));
    return in.gcount() == (std::streamsize)(pixels.size() * 4);
}

int ChannelDifference(uint32_t a, uint32_t b)
{
    int worst = 0;
    for (int shift = 0; shift < 32; shift += 8)
        worst = std::max(worst, std::abs((int)(a >> shift & 0xFF) - (int)(b >> shift & 0xFF)));
    return worst;
}

bool NearEdge(const RefFrame& reference, int x, int y)
{
    int here = reference.coverage[(size_t)y * SCENE_SIZE + x];
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= SCENE_SIZE || ny >= SCENE_SIZE)
                continue;
            if (reference.coverage[(size_t)ny * SCENE_SIZE + nx] != here)
                return true;
        }
    return false;
}

void WriteDifference(const std::string& path, const std::vector<uint32_t>& frame, const RefFrame& reference,
                     const std::vector<int>& wrong)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return;
    std::fprintf(out, "P6\n%d %d\n255\n", SCENE_SIZE * 3, SCENE_SIZE);
    for (int y = 0; y < SCENE_SIZE; ++y)
        for (int part = 0; part < 3; ++part)
            for (int x = 0; x < SCENE_SIZE; ++x) {
                size_t at = (size_t)y * SCENE_SIZE + x;
                uint32_t p = part == 0 ? frame[at] : reference.pixels[at];
                if (part == 2) {
                    // Red beyond the tolerance, grey for the size of a difference within it.
                    int d = std::min(255, ChannelDifference(frame[at], reference.pixels[at]) * 32);
                    p = wrong[at] ? 0xFF0000u : (uint32_t)(d << 16 | d << 8 | d);
                }
                unsigned char rgb[3] = {(unsigned char)(p >> 16), (unsigned char)(p >> 8), (unsigned char)p};
                std::fwrite(rgb, 1, 3, out);
            }
    std::fclose(out);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FRAMES_FOLDER DIFFERENCES_FOLDER\n", argv[0]);
        return 2;
    }
    const std::string frames = argv[1], differences = argv[2];
    scene_build_grid();
    int failed = 0;
    for (int i = 0; i < SCENE_COUNT; ++i) {
        const Scene& scene = scenes[i];
        const RefFrame reference = RefRast_Draw(scene);
        for (const char* target : {"back", "offscreen"}) {
            std::string name = std::string(scene.name) + "-" + target;
            std::vector<uint32_t> frame;
            if (!ReadFrame(frames + "/scene-" + name + ".raw", frame)) {
                std::printf("FAIL frame-%s: no frame\n", name.c_str());
                ++failed;
                continue;
            }
            std::vector<int> wrong(frame.size(), 0);
            int wrongCount = 0, firstWrong = -1, unionCount = 0, intersection = 0;
            for (int y = 0; y < SCENE_SIZE; ++y)
                for (int x = 0; x < SCENE_SIZE; ++x) {
                    size_t at = (size_t)y * SCENE_SIZE + x;
                    bool drawn = frame[at] != scene.clear, expected = reference.pixels[at] != scene.clear;
                    unionCount += drawn || expected;
                    intersection += drawn && expected;
                    if (NearEdge(reference, x, y))
                        continue;
                    if (ChannelDifference(frame[at], reference.pixels[at]) > scene.tolerance) {
                        wrong[at] = 1;
                        if (firstWrong < 0)
                            firstWrong = (int)at;
                        ++wrongCount;
                    }
                }
            double overlap = unionCount ? (double)intersection / unionCount : 1.0;
            if (wrongCount == 0 && overlap >= 0.98) {
                std::printf("PASS frame-%s\n", name.c_str());
                continue;
            }
            ++failed;
            std::string image = differences + "/" + name + ".ppm";
            WriteDifference(image, frame, reference, wrong);
            if (wrongCount)
                std::printf("FAIL frame-%s: %d pixels beyond %d/255, the first at (%d, %d): %08X, expected %08X; "
                            "overlap %.4f; see %s\n",
                            name.c_str(), wrongCount, scene.tolerance, firstWrong % SCENE_SIZE,
                            firstWrong / SCENE_SIZE, frame[firstWrong], reference.pixels[firstWrong], overlap,
                            image.c_str());
            else
                std::printf("FAIL frame-%s: covered area overlaps the reference's by %.4f; see %s\n", name.c_str(),
                            overlap, image.c_str());
        }
    }
    return failed ? 1 : 0;
}
