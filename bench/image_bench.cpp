// Image decoding from memory, as games decode their textures while they
// load: a 1024 x 1024 RGBA PNG and a 1024 x 1024 JPEG through
// Qin_Int_LoadImage, against the same files decoded by libpng and
// libjpeg-turbo called directly with the same transformations asked (BGRA
// rows; BGR rows). Also, as figures: a run-length TGA, a DDS with mips and
// GDI+'s load of the PNG from a stream. The files are made here. Prints
// image_decode_vs_libs=<ours / direct> last.
#include "benchTiming.h"
#include "gdiplus/gdiplus.h"
#include "gdiplus/images/imageDecoder.h"
#include "kernel32/memory/heapImplementation.h"
#include "kernel32/memory/memoryVirtual.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <png.h>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
// Every image made here is kSide pixels square.
constexpr int kSide = 1024;
constexpr int kRuns = 7;

// A picture with smooth areas and noise, as textures have.
Bytes Picture(int channels)
{
    // A fixed seed makes the same picture on every run. Each value wraps to a byte: at x = 8, y =
    // 0, channel 0 it is 8 / 8 = 1 plus noise of 0 to 23.
    std::mt19937 random(7);
    Bytes pixels(std::size_t(kSide) * kSide * channels);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            for (int c = 0; c < channels; ++c)
                pixels[(std::size_t(y) * kSide + x) * channels + c] =
                    std::uint8_t((x * (c + 1) + y * (3 - c)) / 8 + random() % 24);
    return pixels;
}

// The libpng write callback. It appends each chunk of encoded bytes to the vector passed as the
// I/O pointer.
void AppendPng(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

Bytes MakePng()
{
    // Encodes the four-channel picture as 8-bit RGBA without interlacing into file, one row of
    // kSide * 4 bytes at a time.
    Bytes pixels = Picture(4), file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &file, AppendPng, nullptr);
    png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < kSide; ++y)
        png_write_row(png, pixels.data() + std::size_t(y) * kSide * 4);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return file;
}

Bytes MakeJpeg()
{
    Bytes pixels = Picture(3);
    jpeg_compress_struct jpeg;
    jpeg_error_mgr errors;
    jpeg.err = jpeg_std_error(&errors);
    jpeg_create_compress(&jpeg);
    // jpeg_mem_dest allocates and grows buffer itself. The result is copied into file, and buffer
    // is freed after the compressor is destroyed.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&jpeg, &buffer, &size);
    jpeg.image_width = kSide;
    jpeg.image_height = kSide;
    jpeg.input_components = 3;
    jpeg.in_color_space = JCS_RGB;
    jpeg_set_defaults(&jpeg);
    jpeg_set_quality(&jpeg, 90, TRUE);
    jpeg_start_compress(&jpeg, TRUE);
    // Scanlines are fed one at a time from rows of kSide * 3 bytes until next_scanline reaches the
    // height.
    while (jpeg.next_scanline < jpeg.image_height) {
        JSAMPROW row = pixels.data() + std::size_t(jpeg.next_scanline) * kSide * 3;
        jpeg_write_scanlines(&jpeg, &row, 1);
    }
    jpeg_finish_compress(&jpeg);
    Bytes file(buffer, buffer + size);
    jpeg_destroy_compress(&jpeg);
    std::free(buffer);
    return file;
}

Bytes MakeRleTga()
{
    Bytes file(18, 0);
    file[2] = 10;
    // Width and height are written low byte first at offsets 12 to 15, so 1024 gives 0x00 and then
    // 0x04.
    file[12] = kSide & 0xFF;
    file[13] = kSide >> 8;
    file[14] = kSide & 0xFF;
    file[15] = kSide >> 8;
    file[16] = 32;
    file[17] = 0x28;
    Bytes pixels = Picture(4);
    // Runs where neighbours repeat after rounding, raw packets elsewhere.
    for (std::size_t at = 0; at < pixels.size(); at += 4)
        for (int c = 0; c < 4; ++c)
            pixels[at + c] &= 0xC0;
    std::size_t count = std::size_t(kSide) * kSide;
    // Each packet starts with a header byte. A run packet sets the high bit and stores the run
    // length minus one, so five equal pixels give 0x84 followed by one pixel. The run cap of 128
    // keeps the count within the low seven bits. A pixel unlike the next becomes a raw packet:
    // header 0 and that one pixel.
    for (std::size_t i = 0; i < count;) {
        std::size_t run = 1;
        while (i + run < count && run < 128 && !std::memcmp(&pixels[4 * i], &pixels[4 * (i + run)], 4))
            ++run;
        if (run > 1) {
            file.push_back(std::uint8_t(0x80 | (run - 1)));
            file.insert(file.end(), &pixels[4 * i], &pixels[4 * i] + 4);
            i += run;
        } else {
            file.push_back(0);
            file.insert(file.end(), &pixels[4 * i], &pixels[4 * i] + 4);
            ++i;
        }
    }
    return file;
}

Bytes MakeDds()
{
    // A 128-byte header; put stores each field as a 32-bit word in host byte order at the given
    // offset.
    Bytes file(128, 0);
    auto put = [&](std::size_t at, std::uint32_t value) { std::memcpy(&file[at], &value, 4); };
    std::memcpy(file.data(), "DDS ", 4);
    put(4, 124);
    put(8, 0x21007);
    put(12, kSide);
    put(16, kSide);
    put(28, 11);
    put(76, 32);
    put(80, 0x4);
    put(84, kImageFormatDXT5);
    // Sums the compressed size of every mip level at 16 bytes per 4 x 4 block, with sides rounded
    // up. 1024 gives 256 x 256 blocks, or 1,048,576 bytes. Sides 2 and 1 still take one block
    // each. Halving from 1024 down to 1 makes 11 levels.
    std::size_t data = 0;
    for (int side = kSide; side >= 1; side /= 2)
        data += std::size_t(16) * ((side + 3) / 4) * ((side + 3) / 4);
    std::mt19937 random(5);
    // The block data is random bytes from its own fixed seed.
    for (std::size_t i = 0; i < data; ++i)
        file.push_back(std::uint8_t(random()));
    return file;
}

// Each timed run builds a fresh memory source and storage, so that setup is timed along with the
// decoding.
double Ours(const Bytes& file)
{
    return BestSeconds(kRuns, [&] {
        Qin_ReadMethod_FromMemory source;
        source.Initialize(file.data(), std::uint32_t(file.size()));
        Qin_ImageDataStorage storage;
        D3DXIMAGE_INFO info;
        // A refused file only prints a warning; its time is still taken.
        if (Qin_Int_LoadImage(&source, &storage, &info) != kImageOk)
            std::fprintf(stderr, "image_bench: the decoder refused a file\n");
    });
}

// The read position within a file, for the libpng read callback.
struct MemoryRead {
    const Bytes* file;
    std::size_t at;
};

// Copies the next length bytes from at and moves at past them.
void ReadPng(png_structp png, png_bytep data, png_size_t length)
{
    auto* read = static_cast<MemoryRead*>(png_get_io_ptr(png));
    std::memcpy(data, read->file->data() + read->at, length);
    read->at += length;
}

double DirectPng(const Bytes& file)
{
    // The output rows are allocated once, outside the timing, so only decoding is measured.
    Bytes pixels(std::size_t(kSide) * kSide * 4);
    return BestSeconds(kRuns, [&] {
        MemoryRead read{&file, 0};
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_set_read_fn(png, &read, ReadPng);
        png_read_info(png, info);
        // These transformations ask libpng for 8-bit BGRA rows, filling in an opaque alpha where
        // the file has none. png_read_update_info must come after them for the rows to take that
        // layout.
        png_set_swap(png);
        png_set_strip_16(png);
        png_set_expand(png);
        png_set_packing(png);
        png_set_gray_to_rgb(png);
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        png_set_bgr(png);
        png_read_update_info(png, info);
        for (int y = 0; y < kSide; ++y)
            png_read_row(png, pixels.data() + std::size_t(y) * kSide * 4, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
    });
}

double DirectJpeg(const Bytes& file)
{
    // As for the PNG, the row buffer is made outside the timed region.
    Bytes pixels(std::size_t(kSide) * kSide * 3);
    return BestSeconds(kRuns, [&] {
        jpeg_decompress_struct jpeg;
        jpeg_error_mgr errors;
        jpeg.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&jpeg);
        jpeg_mem_src(&jpeg, file.data(), file.size());
        jpeg_read_header(&jpeg, TRUE);
        // JCS_EXT_BGR is a libjpeg-turbo extension that has the library write BGR rows directly.
        jpeg.out_color_space = JCS_EXT_BGR;
        jpeg_start_decompress(&jpeg);
        while (jpeg.output_scanline < jpeg.output_height) {
            JSAMPROW row = pixels.data() + std::size_t(jpeg.output_scanline) * kSide * 3;
            jpeg_read_scanlines(&jpeg, &row, 1);
        }
        jpeg_finish_decompress(&jpeg);
        jpeg_destroy_decompress(&jpeg);
    });
}

// An IStream over memory, as GDI+ calls it: Read (slot 3) and Stat (12).
struct Stream {
    // This must stay the first member, because a COM caller finds the method table through the
    // object's first word.
    void** table;
    const Bytes* file;
    std::size_t at;
};

// Copies at most the bytes left after at, so a request past the end gets fewer. With 1,000 bytes
// and at = 990, a count of 64 reads 10; at the end it reads 0. It always returns 0 and reports the
// count through read.
HRESULT WINAPI StreamRead(Stream* stream, void* buffer, ULONG count, ULONG* read)
{
    std::size_t n = std::min<std::size_t>(count, stream->file->size() - stream->at);
    std::memcpy(buffer, stream->file->data() + stream->at, n);
    stream->at += n;
    *read = ULONG(n);
    return 0;
}

// Clears the 72-byte stat record and stores the file's size as 8 bytes at offset 8; every other
// field stays zero.
HRESULT WINAPI StreamStat(Stream* stream, std::uint8_t* stat, DWORD)
{
    std::memset(stat, 0, 72);
    std::uint64_t size = stream->file->size();
    std::memcpy(stat + 8, &size, 8);
    return 0;
}

double Gdiplus(const Bytes& file)
{
    // Static so the pointers outlive each call. Only slots 3 and 12 are set; the other twelve stay
    // null.
    static void* table[14] = {};
    table[3] = reinterpret_cast<void*>(StreamRead);
    table[12] = reinterpret_cast<void*>(StreamStat);
    return BestSeconds(kRuns, [&] {
        Stream stream{table, &file, 0};
        GdipImage* image = nullptr;
        // A failure only prints a warning, and the image is disposed either way.
        if (Qin_GdipLoadImageFromStream(&stream, &image) != Ok)
            std::fprintf(stderr, "image_bench: GDI+ refused the PNG\n");
        Qin_GdipDisposeImage(image);
    });
}

} // namespace

int main()
{
    // The virtual memory manager and a growable heap must both come up before any decoding; if
    // either fails, the run ends.
    if (!VirtualMemoryManager_Initialize() || !Heap_Create(HEAP_GROWABLE, 0, 0)) {
        std::fprintf(stderr, "image_bench: the game's memory could not be prepared\n");
        return 1;
    }
    Bytes png = MakePng(), jpeg = MakeJpeg(), tga = MakeRleTga(), dds = MakeDds();
    // Each format is decoded first by Qin_Int_LoadImage and then by its library, from the same
    // bytes.
    double oursPng = Ours(png), directPng = DirectPng(png);
    double oursJpeg = Ours(jpeg), directJpeg = DirectJpeg(jpeg);
    std::printf("png 1024x1024 RGBA (%zu bytes): ours %.2f ms, libpng %.2f ms\n", png.size(), oursPng * 1e3,
                directPng * 1e3);
    std::printf("jpeg 1024x1024 (%zu bytes): ours %.2f ms, libjpeg-turbo %.2f ms\n", jpeg.size(), oursJpeg * 1e3,
                directJpeg * 1e3);
    std::printf("tga 1024x1024 run-length (%zu bytes): %.2f ms\n", tga.size(), Ours(tga) * 1e3);
    std::printf("dds 1024x1024 DXT5 with 11 mips (%zu bytes): %.2f ms\n", dds.size(), Ours(dds) * 1e3);
    std::printf("gdi+ load of the png from a stream: %.2f ms\n", Gdiplus(png) * 1e3);
    // The ratio compares summed times, so the slower format weighs more. A value below 1 means
    // ours decoded faster.
    std::printf("image_decode_vs_libs=%.3f\n", (oursPng + oursJpeg) / (directPng + directJpeg));
    return 0;
}
