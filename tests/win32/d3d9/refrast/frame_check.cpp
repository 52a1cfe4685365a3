// After draw.exe or the demo: each frame written against the reference
// rasteriser's frame of the same scene or frame number, as
// frameCompare.h compares them. A failing frame leaves an image in
// DIFFERENCES_FOLDER: the frame, the reference and their difference side
// by side.
//
// Usage:
//   d3d9_frame_check FRAMES_FOLDER DIFFERENCES_FOLDER
//     draw.exe's frames: FRAMES_FOLDER/scene-NAME-TARGET.raw, SCENE_SIZE^2
//     A8R8G8B8 words, rows from the top, TARGET "back" or "offscreen".
//   d3d9_frame_check --demo FRAMES_FOLDER DIFFERENCES_FOLDER NUMBER...
//     the demo's captured frames FRAMES_FOLDER/frame-NNNNN.png (RGB, the
//     back buffer has no alpha), the frame numbers given.
#include "../scenes.h"
#include "frameCompare.h"
#include "refrast.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

bool ReadRaw(const std::string& path, std::vector<uint32_t>& pixels)
{
    std::ifstream in(path, std::ios::binary);
    pixels.assign((size_t)SCENE_SIZE * SCENE_SIZE, 0);
    in.read(reinterpret_cast<char*>(pixels.data()), (std::streamsize)(pixels.size() * 4));
    return in.gcount() == (std::streamsize)(pixels.size() * 4);
}

// A PNG as opaque A8R8G8B8 words; false unless it is width x height.
bool ReadPng(const std::string& path, int width, int height, std::vector<uint32_t>& pixels)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    if ((int)image.width != width || (int)image.height != height) {
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_BGRA;  // little-endian words of A8R8G8B8
    pixels.assign((size_t)width * height, 0);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        return false;
    for (uint32_t& p : pixels)
        p |= 0xFF000000u;
    return true;
}

void WriteDifference(const std::string& path, const std::vector<uint32_t>& frame, const RefFrame& reference,
                     const std::vector<int>& wrong, uint32_t mask)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return;
    const int width = reference.width, height = reference.height;
    std::fprintf(out, "P6\n%d %d\n255\n", width * 3, height);
    for (int y = 0; y < height; ++y)
        for (int part = 0; part < 3; ++part)
            for (int x = 0; x < width; ++x) {
                size_t at = (size_t)y * width + x;
                uint32_t p = part == 0 ? frame[at] : reference.pixels[at];
                if (part == 2) {
                    // Red beyond the tolerance, grey for the size of a difference within it.
                    int d = std::min(255, RefRast_ChannelDifference(frame[at], reference.pixels[at], mask) * 32);
                    p = wrong[at] ? 0xFF0000u : (uint32_t)(d << 16 | d << 8 | d);
                }
                unsigned char rgb[3] = {(unsigned char)(p >> 16), (unsigned char)(p >> 8), (unsigned char)p};
                std::fwrite(rgb, 1, 3, out);
            }
    std::fclose(out);
}

// One frame against its reference: a PASS or FAIL line; true when it passed.
bool Report(const std::string& name, const std::vector<uint32_t>& frame, const RefFrame& reference, int tolerance,
            uint32_t mask, const std::string& differences)
{
    const RefComparison result = RefRast_Compare(frame, reference, tolerance, mask);
    if (result.Passed()) {
        std::printf("PASS frame-%s\n", name.c_str());
        return true;
    }
    std::string image = differences + "/" + name + ".ppm";
    WriteDifference(image, frame, reference, result.wrongPixels, mask);
    if (result.wrong)
        std::printf("FAIL frame-%s: %d pixels beyond %d/255, the first at (%d, %d): %08X, expected %08X; "
                    "overlap %.4f; see %s\n",
                    name.c_str(), result.wrong, tolerance, result.firstWrong % reference.width,
                    result.firstWrong / reference.width, frame[result.firstWrong],
                    reference.pixels[result.firstWrong], result.overlap, image.c_str());
    else
        std::printf("FAIL frame-%s: covered area overlaps the reference's by %.4f; see %s\n", name.c_str(),
                    result.overlap, image.c_str());
    return false;
}

int CheckScenes(const std::string& frames, const std::string& differences)
{
    scene_build_grid();
    int failed = 0;
    for (int i = 0; i < SCENE_COUNT; ++i) {
        const Scene& scene = scenes[i];
        const RefFrame reference = RefRast_DrawScene(scene);
        for (const char* target : {"back", "offscreen"}) {
            std::string name = std::string(scene.name) + "-" + target;
            std::vector<uint32_t> frame;
            if (!ReadRaw(frames + "/scene-" + name + ".raw", frame)) {
                std::printf("FAIL frame-%s: no frame\n", name.c_str());
                ++failed;
                continue;
            }
            failed += !Report(name, frame, reference, scene.tolerance, 0xFFFFFFFFu, differences);
        }
    }
    return failed ? 1 : 0;
}

// The demo's frames: lit, fogged and filtered, so within the lit
// tolerance; the back buffer keeps no alpha, so colour channels only.
int CheckDemo(const std::string& frames, const std::string& differences, int count, char** numbers)
{
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        unsigned number = (unsigned)std::strtoul(numbers[i], nullptr, 10);
        char file[32];
        std::snprintf(file, sizeof file, "/frame-%05u.png", number);
        const std::string name = "demo-" + std::to_string(number);
        const RefFrame reference = RefRast_DrawDemo(number);
        std::vector<uint32_t> frame;
        if (!ReadPng(frames + file, reference.width, reference.height, frame)) {
            std::printf("FAIL frame-%s: no %dx%d frame in %s%s\n", name.c_str(), reference.width, reference.height,
                        frames.c_str(), file);
            ++failed;
            continue;
        }
        failed += !Report(name, frame, reference, SCENE_LIT, 0x00FFFFFFu, differences);
    }
    return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 5 && std::string(argv[1]) == "--demo")
        return CheckDemo(argv[2], argv[3], argc - 4, argv + 4);
    if (argc != 3) {
        std::fprintf(stderr,
                     "usage: %s FRAMES_FOLDER DIFFERENCES_FOLDER\n"
                     "       %s --demo FRAMES_FOLDER DIFFERENCES_FOLDER NUMBER...\n",
                     argv[0], argv[0]);
        return 2;
    }
    return CheckScenes(argv[1], argv[2]);
}
