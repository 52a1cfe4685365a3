/*
 * Reads the QIN_CAPTURE_FRAMES setting once, on the first call of either public function, into a
 * shared Capture record. FrameCapture_Write reserves the next frame number under that record's
 * lock and then encodes the frame as a PNG file outside the lock. This lets frames presented from
 * several threads get distinct files without waiting on each other's encoding.
 */
#include "host/framecapture.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace host {
namespace {

constexpr unsigned kDefaultFrames = 600;

struct Capture {
    bool active = false;
    std::string folder;
    unsigned limit = kDefaultFrames;
    unsigned written = 0;
    std::mutex lock;
};

Capture& Settings()
{
    // Made on first use, which C++ makes thread-safe, and kept for the life of the process.
    static Capture* capture = [] {
        auto* made = new Capture;
        const char* setting = std::getenv("QIN_CAPTURE_FRAMES");
        if (!setting || !*setting)
            return made;
        std::string text = setting;
        // The count is taken only after the last comma, and only when all of it is digits:
        // "shots,30" gives folder "shots" and limit 30, while "shots,3x" keeps the whole text as
        // the folder.
        std::size_t comma = text.rfind(',');
        if (comma != std::string::npos) {
            char* end = nullptr;
            unsigned long count = std::strtoul(text.c_str() + comma + 1, &end, 10);
            if (end && *end == 0 && end != text.c_str() + comma + 1) {
                made->limit = unsigned(count);
                text.resize(comma);
            }
        }
        // A relative folder is made absolute against the working directory at first use, so a
        // later chdir does not move the files.
        if (!text.empty() && text[0] != '/') {
            char here[4096];
            if (getcwd(here, sizeof here))
                text = std::string(here) + "/" + text;
        }
        made->folder = text;
        made->active = !text.empty();
        if (made->active)
            mkdir(text.c_str(), 0755);
        return made;
    }();
    return *capture;
}

bool WritePng(const std::string& path, const PixelImage& frame)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back here, which frees both structures and closes the file.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(frame.width), png_uint_32(frame.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // RGBA rows in, RGB rows out.
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < frame.height; ++y)
        png_write_row(png, const_cast<png_bytep>(&frame.rgba[std::size_t(y) * frame.width * 4]));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

} // namespace

bool FrameCapture_Active()
{
    return Settings().active;
}

void FrameCapture_Write(const PixelImage& frame)
{
    Capture& capture = Settings();
    if (!capture.active || frame.width <= 0 || frame.height <= 0)
        return;
    unsigned index;
    {
        std::lock_guard<std::mutex> guard(capture.lock);
        // The number is reserved while locked, so a frame whose write then fails still uses up its
        // number.
        if (capture.written >= capture.limit)
            return;
        index = capture.written++;
    }
    char name[32];
    // Index 7 gives "/frame-00007.png".
    std::snprintf(name, sizeof name, "/frame-%05u.png", index);
    if (!WritePng(capture.folder + name, frame))
        std::fprintf(stderr, "grylhold: frame %u could not be written into %s\n", index, capture.folder.c_str());
}

} // namespace host
