// The image decoder: the corpus that tests/images/make_corpus.sh makes
// (when QIN_IMAGE_CORPUS names it; the image_corpus test does) decoded
// through both read methods against ImageMagick's own decode, its damaged
// copies refused or decoded within bounds, and the edges of each reader on
// small fixtures made here.
#include "gdiplus/images/imageDecoder.h"
#include "gdiplus/images/imageFileSource.h"
#include "kernel32/files/caseInsensitivePath.h"
#include "kernel32/files/zafs.h"
#include "kernel32/files/zafsPaths.h"
#include "memory_test_support.h"
#include "test_support.h"
#include "thread_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

// Reads the whole file as raw bytes through an unformatted stream iterator. A path that does not
// open gives an empty vector, not an error, so a missing reference or corpus file shows up later
// as a size mismatch.
Bytes ReadBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

// One decode's outcome, copied out of the storage: the result code, the image description, each
// surface's header and, in the same order, a copy of that surface's pixel bytes.
struct Decoded {
    std::int32_t result = 0;
    D3DXIMAGE_INFO info{};
    std::vector<Qin_ImageSurface> surfaces;
    std::vector<Bytes> pixels;
};

// Runs one load and copies everything out before the local storage goes out of scope. With
// withStorage false the loader gets no storage and only describes the image; the loop then walks a
// storage the loader never saw, and the describe-only checks expect it to yield no surfaces.
Decoded Decode(Qin_ReadMethod* source, bool withStorage = true)
{
    // Surfaces come from the game's memory.
    PrepareMemoryManagers();
    Decoded decoded;
    Qin_ImageDataStorage storage;
    decoded.result = Qin_Int_LoadImage(source, withStorage ? &storage : nullptr, &decoded.info);
    for (std::size_t i = 0; i < storage.SurfaceCount(); ++i) {
        Qin_ImageSurface* surface = storage.Surface(i);
        // The header is copied by value, but its data pointer is only valid while storage lives,
        // which is why the bytes are copied too.
        decoded.surfaces.push_back(*surface);
        // mDataSize bytes from data are the level's whole buffer, so any row padding implied by
        // pitch is kept.
        decoded.pixels.emplace_back(surface->data, surface->data + surface->mDataSize);
    }
    return decoded;
}

Decoded DecodeMemory(const Bytes& bytes, bool withStorage = true)
{
    Qin_ReadMethod_FromMemory source;
    // The source points into bytes without owning them; bytes outlives the decode because Decode
    // returns before this function does.
    source.Initialize(bytes.data(), std::uint32_t(bytes.size()));
    return Decode(&source, withStorage);
}

// A decoded level-0 surface as RGBA, top row first.
Bytes AsRgba(const Decoded& decoded)
{
    // Only level 0 is converted; the caller asserts exactly one surface first.
    const Qin_ImageSurface& surface = decoded.surfaces.front();
    const Bytes& pixels = decoded.pixels.front();
    Bytes rgba;
    for (std::uint32_t y = 0; y < surface.height; ++y) {
        // Rows are stepped by pitch, not by width times bytes per pixel, so any padding at a row's
        // end is skipped.
        const unsigned char* row = pixels.data() + std::size_t(y) * surface.pitch;
        for (std::uint32_t x = 0; x < surface.width; ++x) {
            // Surface bytes are blue, green, red (then alpha); each case reorders them into RGBA.
            // L8 grey 90 becomes 90,90,90,255; R8G8B8 bytes 10,20,30 become 30,20,10,255; every
            // other format is read as four bytes with alpha last.
            switch (decoded.info.Format) {
            case kImageFormatL8: rgba.insert(rgba.end(), {row[x], row[x], row[x], 255}); break;
            case kImageFormatR8G8B8:
                rgba.insert(rgba.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x], 255});
                break;
            default:
                rgba.insert(rgba.end(), {row[4 * x + 2], row[4 * x + 1], row[4 * x], row[4 * x + 3]});
                break;
            }
        }
    }
    return rgba;
}

// The first difference beyond `tolerance`, or -1.
long FirstDifference(const Bytes& got, const Bytes& expected, int tolerance)
{
    // A length mismatch counts as a difference at byte 0, so the caller's check still fails and
    // reports a position.
    if (got.size() != expected.size())
        return 0;
    for (std::size_t i = 0; i < got.size(); ++i)
        if (std::abs(int(got[i]) - int(expected[i])) > tolerance)
            return long(i);
    return -1;
}

// Builds the expected RGBA from the ImageMagick dump beside the corpus file, adjusted to the
// comparison the manifest names.
Bytes Reference(const std::string& path, const std::string& comparison)
{
    // The 16-bit dump is kept to its high byte per sample, e.g. 0x12,0x34 gives 0x12, the plain
    // truncation the 8-bit decode must match exactly.
    if (comparison == "png16") {
        Bytes wide = ReadBytes(path + ".rgba16");
        Bytes narrow;
        // ImageMagick writes 16-bit samples most significant byte first.
        for (std::size_t i = 0; i + 1 < wide.size(); i += 2)
            narrow.push_back(wide[i]);
        return narrow;
    }
    Bytes reference = ReadBytes(path + ".rgba");
    // "opaque" forces alpha to 255; "premultiplied" scales each colour by alpha with rounding,
    // e.g. red 200 at alpha 128 gives (200*128+127)/255 = 100.
    for (std::size_t i = 0; i + 3 < reference.size(); i += 4) {
        if (comparison == "opaque")
            reference[i + 3] = 255;
        if (comparison == "premultiplied")
            for (int c = 0; c < 3; ++c)
                reference[i + c] = std::uint8_t((reference[i + c] * reference[i + 3] + 127) / 255);
    }
    return reference;
}

// Level sizes as a Direct3D mip chain has them; the file's bytes in order.
void ExpectDdsLevels(const Decoded& decoded, const Bytes& file)
{
    // Bytes per 4x4 block for the compressed formats; zero marks an uncompressed format sized per
    // pixel.
    std::uint32_t block = decoded.info.Format == kImageFormatDXT1   ? 8
                          : decoded.info.Format == kImageFormatDXT3 ? 16
                          : decoded.info.Format == kImageFormatDXT5 ? 16
                                                                     : 0;
    std::uint32_t pixelBytes = decoded.info.Format == kImageFormatR8G8B8 ? 3 : 4;
    // Level data starts after the 4-byte magic and 124-byte DDS header.
    std::size_t at = 128;
    std::size_t index = 0;
    // Each face carries its own full chain, one after another; the outer loop runs until every
    // decoded surface is matched, resetting width and height per face.
    for (std::uint32_t face = 0; index < decoded.surfaces.size(); ++face) {
        std::uint32_t width = decoded.info.Width, height = decoded.info.Height;
        for (std::uint32_t level = 0; level < decoded.info.MipLevels; ++level, ++index) {
            ASSERT_LT(index, decoded.surfaces.size());
            const Qin_ImageSurface& surface = decoded.surfaces[index];
            // E.g. a 5x5 DXT1 level is 2 by 2 blocks of 8 bytes, 32 bytes, then 8 for 2x2 and 8
            // for 1x1; a 7x3 R8G8B8 level is 63 bytes, then 9 for 3x1 and 3 for 1x1.
            std::uint32_t size = block ? block * ((width + 3) / 4) * ((height + 3) / 4) : pixelBytes * width * height;
            EXPECT_EQ(surface.level, level);
            EXPECT_EQ(surface.face, face);
            EXPECT_EQ(surface.width, width);
            EXPECT_EQ(surface.mDataSize, size);
            // Asserted before the comparison so that an oversized surface never reads past the
            // file.
            ASSERT_LE(at + size, file.size());
            EXPECT_TRUE(std::equal(decoded.pixels[index].begin(), decoded.pixels[index].end(), file.begin() + long(at)))
                << "face " << face << " level " << level;
            at += size;
            // Halving stops at 1, so in a non-square chain the short side stays 1 while the long
            // side keeps shrinking.
            width = width > 1 ? width / 2 : 1;
            height = height > 1 ? height / 2 : 1;
        }
    }
    // The levels must account for the file exactly, with nothing left over.
    EXPECT_EQ(at, file.size());
}

// An unset or empty variable both mean no corpus, so the fixture skips.
const char* Corpus()
{
    const char* corpus = std::getenv("QIN_IMAGE_CORPUS");
    return corpus && *corpus ? corpus : nullptr;
}

// The file layer over an archive of nothing, so that host files open
// through the game's own file functions.
class ImageCorpus : public ::testing::Test {
public:
    // Order matters: memory managers and thread runtime first, path caches cleared, then an
    // archive packed by the external tool from a folder holding one empty file is mounted, giving
    // the file layer a game folder to resolve paths in.
    void SetUp() override
    {
        if (!Corpus())
            GTEST_SKIP() << "QIN_IMAGE_CORPUS names no corpus (the image_corpus test makes one)";
        PrepareMemoryManagers();
        EnsureThreadRuntime();
        ZafsPaths_Reset();
        CaseCache_Reset();
        std::string input = data.Root() + "/input", game = data.Root() + "/game/Resources/Data";
        fs::create_directories(input);
        fs::create_directories(game);
        std::ofstream(input + "/empty.txt") << "";
        // The tool's output is discarded; only its exit status is checked.
        std::string command = std::string(QIN_ZAFS_PACK) + " --key-file " + QIN_ARCHIVE_KEY_FILE + " -o " + game +
                              "/gryl.zafs " + input + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        ASSERT_TRUE(ZAFS_Setup((game + "/gryl.zafs").c_str(), 0));
        // Set only after the mount succeeds, so a skip or failed assertion leaves TearDown nothing
        // to undo.
        mounted = true;
    }
    void TearDown() override
    {
        if (!mounted)
            return;
        // Undoes the mount and clears the same caches, so the next test starts with no archive and
        // no cached paths.
        ZAFS_Destroy();
        ZafsPaths_Reset();
        CaseCache_Reset();
    }

    Decoded DecodeFile(const std::string& hostPath)
    {
        // Inside the game data folder, where the game's file functions
        // reach.
        fs::create_directories(data.GameFolder() + "/Images");
        // Corpus files of the same name overwrite one another here; each copy is decoded before
        // the next is made.
        std::string copy = data.GameFolder() + "/Images/" + fs::path(hostPath).filename().string();
        fs::copy_file(hostPath, copy, fs::copy_options::overwrite_existing);
        Qin_ReadMethod_FromFile source;
        // The host path becomes a drive-letter path with backslashes, e.g. /d/game/Images/a.png
        // becomes C:\d\game\Images\a.png.
        std::string windowsPath = "C:" + copy;
        std::replace(windowsPath.begin(), windowsPath.end(), '/', '\\');
        // EXPECT, not ASSERT, because the helper returns a value; a failed open is still decoded
        // and fails the later result checks.
        EXPECT_EQ(source.Initialize(windowsPath.c_str()), 1) << hostPath << " error " << Qin_GetLastError();
        return Decode(&source);
    }

    ScopedDataFolder data;
    bool mounted = false;
};

// What each file of the corpus is described as.
struct Description {
    const char* name;
    std::uint32_t format;
    std::uint32_t fileFormat;
    std::uint32_t mipLevels;
};
// Mip counts are those of the corpus files, e.g. dds_rgb_7x3 has 7x3, 3x1 and 1x1.
const Description kDescriptions[] = {
    {"bmp24.bmp", kImageFormatR8G8B8, D3DXIFF_BMP, 1},
    {"bmp32.bmp", kImageFormatX8R8G8B8, D3DXIFF_BMP, 1},
    {"tga32.tga", kImageFormatA8R8G8B8, D3DXIFF_TGA, 1},
    {"tga24_rle.tga", kImageFormatR8G8B8, D3DXIFF_TGA, 1},
    {"tga_gray.tga", kImageFormatL8, D3DXIFF_TGA, 1},
    {"tga_colourmap.tga", kImageFormatR8G8B8, D3DXIFF_TGA, 1},
    {"png_palette.png", kImageFormatA8R8G8B8, D3DXIFF_PNG, 1},
    {"png_16.png", kImageFormatA8R8G8B8, D3DXIFF_PNG, 1},
    {"jpeg_exif.jpg", kImageFormatR8G8B8, D3DXIFF_JPG, 1},
    {"tiff_rgba_lzw.tif", kImageFormatA8R8G8B8, 0, 1},
    {"dds_rgba.dds", kImageFormatA8R8G8B8, D3DXIFF_DDS, 6},
    {"dds_dxt1.dds", kImageFormatDXT1, D3DXIFF_DDS, 6},
    {"dds_dxt3.dds", kImageFormatDXT3, D3DXIFF_DDS, 5},
    {"dds_dxt5.dds", kImageFormatDXT5, D3DXIFF_DDS, 6},
    {"dds_cube.dds", kImageFormatA8R8G8B8, D3DXIFF_DDS, 4},
    {"dds_rgb_7x3.dds", kImageFormatR8G8B8, D3DXIFF_DDS, 3},
};

TEST_F(ImageCorpus, EachFileIsDescribedAsD3DXDescribesIt)
{
    // Each file is decoded twice, once only described and once loaded, and the two descriptions
    // must be byte-identical.
    for (const Description& expected : kDescriptions) {
        SCOPED_TRACE(expected.name);
        // Described alone, without surfaces, and while decoding: the same.
        Bytes file = ReadBytes(std::string(Corpus()) + "/" + expected.name);
        Decoded described = DecodeMemory(file, false), decoded = DecodeMemory(file);
        ASSERT_EQ(described.result, kImageOk);
        // memcmp compares the whole structure including padding; both start value-initialised, so
        // padding starts zero in each.
        EXPECT_EQ(std::memcmp(&described.info, &decoded.info, sizeof decoded.info), 0);
        EXPECT_EQ(described.info.Format, expected.format);
        EXPECT_EQ(described.info.ImageFileFormat, expected.fileFormat);
        EXPECT_EQ(described.info.MipLevels, expected.mipLevels);
        EXPECT_EQ(described.info.Depth, 1u);
        EXPECT_EQ(described.info.ResourceType, kImageResourceTexture);
        EXPECT_TRUE(described.surfaces.empty());
    }
}

TEST_F(ImageCorpus, EveryFileDecodesAsImageMagickDoesThroughBothReadMethods)
{
    // Each manifest line is "name width height comparison"; the comparison picks the check:
    // "refused", "dds", or a reference comparison through Reference.
    std::ifstream manifest(std::string(Corpus()) + "/manifest");
    std::string line;
    int files = 0;
    while (std::getline(manifest, line)) {
        std::istringstream fields(line);
        std::string name, comparison;
        std::uint32_t width = 0, height = 0;
        fields >> name >> width >> height >> comparison;
        std::string path = std::string(Corpus()) + "/" + name;
        Bytes file = ReadBytes(path);
        SCOPED_TRACE(name);
        ++files;
        Decoded fromMemory = DecodeMemory(file);
        Decoded fromFile = DecodeFile(path);
        // A refused file must fail the same way through both read methods.
        if (comparison == "refused") {
            EXPECT_EQ(fromMemory.result, D3DXERR_INVALIDDATA);
            EXPECT_EQ(fromFile.result, D3DXERR_INVALIDDATA);
            EXPECT_TRUE(fromMemory.surfaces.empty());
            continue;
        }
        ASSERT_EQ(fromMemory.result, kImageOk);
        ASSERT_EQ(fromFile.result, kImageOk);
        EXPECT_EQ(fromMemory.info.Width, width);
        EXPECT_EQ(fromMemory.info.Height, height);
        EXPECT_EQ(std::memcmp(&fromMemory.info, &fromFile.info, sizeof fromFile.info), 0);
        // Both read methods must give identical bytes before any reference check, so a later
        // mismatch lies in the decoder, not the read method.
        ASSERT_EQ(fromMemory.pixels, fromFile.pixels);
        if (comparison == "dds") {
            ExpectDdsLevels(fromMemory, file);
            continue;
        }
        ASSERT_EQ(fromMemory.surfaces.size(), 1u);
        // JPEG decoding and premultiplied rounding may differ by one per channel; every other
        // comparison must match exactly.
        int tolerance = comparison == "jpeg" || comparison == "premultiplied" ? 1 : 0;
        Bytes expected = Reference(path, comparison);
        long difference = FirstDifference(AsRgba(fromMemory), expected, tolerance);
        EXPECT_EQ(difference, -1) << "byte " << difference << " of " << expected.size();
    }
    // A missing or empty manifest would otherwise pass with nothing checked.
    EXPECT_GE(files, 30);
}

TEST_F(ImageCorpus, DamagedFilesAreRefusedOrDecodedWithinBounds)
{
    std::string folder = std::string(Corpus()) + "/damaged";
    std::ifstream manifest(folder + "/manifest");
    std::string name, expected;
    int files = 0;
    while (manifest >> name >> expected) {
        SCOPED_TRACE(name);
        ++files;
        Bytes file = ReadBytes(folder + "/" + name);
        // Each file goes through both read methods and both results get the same checks.
        for (const Decoded& decoded : {DecodeMemory(file), DecodeFile(folder + "/" + name)}) {
            // Only "refused" is strict; any other entry may succeed or fail as long as what it
            // produced stays in bounds.
            if (expected == "refused") {
                EXPECT_NE(decoded.result, kImageOk);
                EXPECT_TRUE(decoded.surfaces.empty());
            }
            // Whatever was decoded is a whole surface of the image.
            for (const Qin_ImageSurface& surface : decoded.surfaces) {
                EXPECT_LE(surface.width, decoded.info.Width);
                EXPECT_GE(surface.pitch, surface.width);
                EXPECT_GE(surface.mDataSize, surface.pitch);
            }
        }
    }
    // Guards against an empty damaged set passing with nothing checked.
    EXPECT_GE(files, 70);
}

TEST_F(ImageCorpus, TwoThreadsDecodingJpegsKeepTheirOwnErrors)
{
    Bytes good = ReadBytes(std::string(Corpus()) + "/jpeg.jpg");
    // The start-of-image marker and nothing after it: libjpeg finds no
    // image and leaves the decode by its error exit.
    Bytes bad = {0xFF, 0xD8, 0xFF, 0xFE, 0, 4, 'x', 'y'};
    std::atomic<int> goodFailed{0}, badPassed{0};
    // 200 decodes per thread make good and bad decodes overlap many times; an error exit of one
    // thread showing in the other's result counts as wrong.
    auto decodeMany = [](const Bytes& bytes, std::int32_t expected, std::atomic<int>& wrong) {
        for (int i = 0; i < 200; ++i)
            if (DecodeMemory(bytes).result != expected)
                ++wrong;
    };
    std::thread first(decodeMany, std::cref(good), kImageOk, std::ref(goodFailed));
    // The broken JPEG is expected to give kImageInvalidCall, not the unknown-format code, since
    // its start marker is recognised.
    std::thread second(decodeMany, std::cref(bad), kImageInvalidCall, std::ref(badPassed));
    first.join();
    second.join();
    EXPECT_EQ(goodFailed.load(), 0);
    EXPECT_EQ(badPassed.load(), 0);
}

TEST(ImageDecoder, TheMemoryReadMethodZeroFillsPastItsEnd)
{
    Bytes data(110, 0xAB);
    Qin_ReadMethod_FromMemory source;
    source.Initialize(data.data(), std::uint32_t(data.size()));
    source.SetPositionInData(100);
    char buffer[100];
    // Pre-filled with 0x55 so the zero fill past the end is visible.
    std::memset(buffer, 0x55, sizeof buffer);
    // Read returns the 10 bytes actually left but writes all 100, zeroing the other 90.
    EXPECT_EQ(source.Read(buffer, 100), 10u);
    EXPECT_EQ(std::count(buffer, buffer + 10, char(0xAB)), 10);
    EXPECT_EQ(std::count(buffer + 10, buffer + 100, 0), 90);
    EXPECT_EQ(source.Read(buffer, 100), 0u);
    // A position past the end clamps to the size, 110.
    source.SetPositionInData(1000);
    EXPECT_EQ(source.GetPositionInData(), 110u);
}

// Sets only the header fields the decoder reads: type at 2, width and height low bytes at 12 and
// 14, bits at 16, descriptor at 17; sizes above 255 would need the high bytes too.
Bytes TgaHeader(int type, int width, int height, int bits, int descriptor)
{
    Bytes header(18, 0);
    header[2] = std::uint8_t(type);
    header[12] = std::uint8_t(width);
    header[14] = std::uint8_t(height);
    header[16] = std::uint8_t(bits);
    header[17] = std::uint8_t(descriptor);
    return header;
}

TEST(ImageDecoder, TgaRunLengthPacketsRepeatOrCopyTheirPixels)
{
    // 0x83: one pixel four times; 0x03: four raw pixels. A 24-bit 8 x 1
    // image, top-left origin.
    Bytes file = TgaHeader(10, 8, 1, 24, 0x20);
    file.insert(file.end(), {0x83, 1, 2, 3, 0x03, 10, 11, 12, 20, 21, 22, 30, 31, 32, 40, 41, 42});
    Decoded decoded = DecodeMemory(file);
    ASSERT_EQ(decoded.result, kImageOk);
    EXPECT_EQ(decoded.info.Format, kImageFormatR8G8B8);
    // Bytes stay in file order, blue-green-red, which matches the surface layout.
    EXPECT_EQ(decoded.pixels.front(),
              (Bytes{1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 10, 11, 12, 20, 21, 22, 30, 31, 32, 40, 41, 42}));
    // One packet too many pixels, or too few bytes: refused.
    file[file.size() - 13] = 0x04;
    EXPECT_EQ(DecodeMemory(file).result, kImageInvalidCall);
}

TEST(ImageDecoder, ABmpRowIsPaddedInTheFileButNotInTheSurface)
{
    // 3 x 2, 24 bits: file rows of 12 bytes, surface rows of 9; bottom-up
    // in the file, top row first in the surface; a negative height is a
    // top-down file whose height reads positive.
    Bytes file(54, 0);
    // The 14-byte file header and 40-byte info header: magic, pixel data at 54, info size 40,
    // width 3, height 2, one plane, 24 bits; every other field stays zero.
    file[0] = 'B';
    file[1] = 'M';
    file[10] = 54;
    file[14] = 40;
    file[18] = 3;
    file[22] = 2;
    file[26] = 1;
    file[28] = 24;
    Bytes bottom = {1, 1, 1, 2, 2, 2, 3, 3, 3, 0, 0, 0};
    Bytes top = {4, 4, 4, 5, 5, 5, 6, 6, 6, 0, 0, 0};
    Bytes upward = file;
    upward.insert(upward.end(), bottom.begin(), bottom.end());
    upward.insert(upward.end(), top.begin(), top.end());
    Decoded decoded = DecodeMemory(upward);
    ASSERT_EQ(decoded.result, kImageOk);
    // Surface rows are 9 bytes, with no padding.
    EXPECT_EQ(decoded.surfaces.front().pitch, 9u);
    EXPECT_EQ(decoded.pixels.front(), (Bytes{4, 4, 4, 5, 5, 5, 6, 6, 6, 1, 1, 1, 2, 2, 2, 3, 3, 3}));

    Bytes downward = file;
    std::int32_t negative = -2;
    // Height written as a signed 32-bit value; its rows then come top first.
    std::memcpy(downward.data() + 22, &negative, 4);
    downward.insert(downward.end(), top.begin(), top.end());
    downward.insert(downward.end(), bottom.begin(), bottom.end());
    Decoded flipped = DecodeMemory(downward);
    ASSERT_EQ(flipped.result, kImageOk);
    EXPECT_EQ(flipped.info.Height, 2u);
    EXPECT_EQ(flipped.pixels, decoded.pixels);

    // Dropping one padding byte leaves 23 of 24 bytes; the file is refused even though every pixel
    // byte is still there.
    upward.pop_back();
    EXPECT_EQ(DecodeMemory(upward).result, kImageInvalidCall);
}

// Writes magic, header size 124, flags (the mip-count flag only when mips > 1), height, width, mip
// count, pixel-format size 32, its flags, FourCC and bit count; dataBytes of 0x5A follow.
Bytes DdsFile(std::uint32_t width, std::uint32_t height, std::uint32_t mips, std::uint32_t formatFlags,
              std::uint32_t fourCC, std::uint32_t bits, std::size_t dataBytes)
{
    Bytes file(128, 0);
    auto put = [&](std::size_t at, std::uint32_t value) { std::memcpy(file.data() + at, &value, 4); };
    std::memcpy(file.data(), "DDS ", 4);
    put(4, 124);
    put(8, 0x1007 | (mips > 1 ? 0x20000 : 0));
    put(12, height);
    put(16, width);
    put(28, mips);
    put(76, 32);
    put(80, formatFlags);
    put(84, fourCC);
    put(88, bits);
    file.resize(128 + dataBytes, 0x5A);
    return file;
}

TEST(ImageDecoder, DdsLevelsAndTheFormatsItRefusesWithoutTryingOthers)
{
    // DXT1 of 5 x 5: level 0 has a pitch of 16 and 32 bytes; level 1 and 2
    // one block each.
    Decoded dxt1 = DecodeMemory(DdsFile(5, 5, 3, 0x4, kImageFormatDXT1, 0, 32 + 8 + 8));
    ASSERT_EQ(dxt1.result, kImageOk);
    ASSERT_EQ(dxt1.surfaces.size(), 3u);
    // A row of blocks: 2 blocks of 8 bytes.
    EXPECT_EQ(dxt1.surfaces[0].pitch, 16u);
    EXPECT_EQ(dxt1.surfaces[0].mDataSize, 32u);
    EXPECT_EQ(dxt1.surfaces[1].mDataSize, 8u);

    struct Case {
        const char* what;
        Bytes file;
    } refused[] = {
        {"16-bit RGB", DdsFile(4, 4, 1, 0x40, 0, 16, 32)},
        {"an unknown FourCC", DdsFile(4, 4, 1, 0x4, 0x32495441, 0, 16)},
        {"a zero size", DdsFile(0, 4, 1, 0x4, kImageFormatDXT1, 0, 16)},
        {"a level past the data", DdsFile(8, 8, 4, 0x4, kImageFormatDXT1, 0, 32 + 8)},
    };
    // An 8x8 chain of four DXT1 levels needs 32 + 8 + 8 + 8 = 56 bytes; the last case gives 40.
    // Each case must fail as kImageInvalidCall with no surface.
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        Decoded decoded = DecodeMemory(c.file);
        EXPECT_EQ(decoded.result, kImageInvalidCall);
        EXPECT_TRUE(decoded.surfaces.empty());
    }
    // Twenty mips claimed on 8 x 8: the chain has four.
    Decoded clamped = DecodeMemory(DdsFile(8, 8, 20, 0x4, kImageFormatDXT1, 0, 32 + 8 + 8 + 8));
    ASSERT_EQ(clamped.result, kImageOk);
    EXPECT_EQ(clamped.info.MipLevels, 4u);
}

TEST(ImageDecoder, DescribingReadsNoPixelsAndUnknownBytesAreNoImage)
{
    Decoded described = DecodeMemory(DdsFile(5, 5, 3, 0x4, kImageFormatDXT1, 0, 48), false);
    EXPECT_EQ(described.result, kImageOk);
    EXPECT_EQ(described.info.Width, 5u);
    EXPECT_EQ(described.info.ImageFileFormat, D3DXIFF_DDS);
    // Bytes no reader recognises give D3DXERR_INVALIDDATA, as does an empty buffer.
    EXPECT_EQ(DecodeMemory(Bytes(64, 0x7F)).result, D3DXERR_INVALIDDATA);
    EXPECT_EQ(DecodeMemory(Bytes()).result, D3DXERR_INVALIDDATA);
}

TEST(ImageDecoder, SurfacesLieInTheGameMemoryBelow2GB)
{
    PrepareMemoryManagers();
    Decoded decoded;
    Qin_ImageDataStorage storage;
    Bytes file = DdsFile(4, 4, 1, 0x4, kImageFormatDXT1, 0, 8);
    Qin_ReadMethod_FromMemory source;
    source.Initialize(file.data(), std::uint32_t(file.size()));
    // The description pointer may be null when only surfaces are wanted.
    ASSERT_EQ(Qin_Int_LoadImage(&source, &storage, nullptr), kImageOk);
    EXPECT_LT(reinterpret_cast<std::uintptr_t>(storage.Surface(0)->data), 0x80000000u);
}

TEST(ImageDecoder, FilterNamesReadAsD3DXWritesThem)
{
    struct Case {
        std::uint32_t filter;
        const char* text;
    } cases[] = {
        {0xFFFFFFFF, "D3DX_DEFAULT"},
        {1, "D3DX_FILTER_NONE"},
        {5 | 0x10000 | 0x400000, "D3DX_FILTER_BOX|D3DX_FILTER_MIRROR_U|D3DX_FILTER_SRGB_OUT"},
        {7, "(incorrect base filter:7)"},
        {3 | (2u << 26), "D3DX_FILTER_LINEAR|(2 mipmaps skipped)"},
    };
    // The cases cover the default value, one base filter, a base filter with flags, an
    // out-of-range base filter and a skip count held from bit 26 up.
    for (const Case& c : cases) {
        char text[256];
        Qin_Int_GetD3DXFilterName(c.filter, text);
        EXPECT_STREQ(text, c.text);
    }
}

} // namespace
