// MS-ADPCM decoding against ffmpeg's own decoder, and damaged blocks.
#include "host/audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;
using host::AudioError;
using host::AudioFormat;
using host::Converter;

// Fields read from a WAV file's "fmt " and "data" chunks.
struct AdpcmFile {
    std::uint32_t rate = 0;
    std::uint32_t channels = 0;
    std::uint32_t blockAlign = 0;
    std::uint32_t framesPerBlock = 0;
    // Flattened coefficient pairs, two values per predictor, stored in file order.
    std::vector<std::int16_t> coefficients; // pairs
    std::vector<std::uint8_t> data;
};

std::vector<std::uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t Little32(const std::uint8_t* p)
{
    // Casting p[3] keeps the shift by 24 unsigned; as an int, a top byte of 0x80 or more would
    // overflow.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t Little16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// Walks the RIFF chunks from offset 12, past the "RIFF", size and "WAVE" fields, and keeps only
// "fmt " and "data".
AdpcmFile ParseWave(const std::vector<std::uint8_t>& bytes)
{
    AdpcmFile file;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        std::uint32_t size = Little32(&bytes[at + 4]);
        const std::uint8_t* body = &bytes[at + 8];
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0) {
            // Offsets follow the ADPCM WAVEFORMATEX layout: channels at 2, rate at 4, block align
            // at 12, samples per block at 18, coefficient-pair count at 20 and the coefficients
            // from 22.
            file.channels = Little16(body + 2);
            file.rate = Little32(body + 4);
            file.blockAlign = Little16(body + 12);
            file.framesPerBlock = Little16(body + 18);
            for (std::uint32_t i = 0; i < 2u * Little16(body + 20); ++i)
                file.coefficients.push_back(static_cast<std::int16_t>(Little16(body + 22 + 2 * i)));
        } else if (std::memcmp(&bytes[at], "data", 4) == 0) {
            file.data.assign(body, body + size);
        }
        // A chunk body of odd size is followed by one pad byte, which must be skipped to reach the
        // next chunk header.
        at += 8 + size + (size & 1);
    }
    return file;
}

// The cookie the audio Parts hand the converter: 'frma', the format atom
// with the ADPCM WAVEFORMATEX and its coefficients, the end atom.
std::vector<std::uint8_t> Cookie(const AdpcmFile& file, std::uint32_t pairs)
{
    std::vector<std::uint8_t> c;
    auto big32 = [&c](std::uint32_t v) {
        for (int s = 24; s >= 0; s -= 8)
            c.push_back(static_cast<std::uint8_t>(v >> s));
    };
    auto little16 = [&c](std::uint32_t v) {
        c.push_back(static_cast<std::uint8_t>(v));
        c.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    // The 12-byte 'frma' atom: its size, its type and the format it names.
    big32(12);
    big32(0x66726D61);
    big32(host::kAudioFormatMsAdpcm);
    // The format atom's size covers its 8-byte header, the 22-byte WAVEFORMATEX with ADPCM fields,
    // and 4 bytes for each coefficient pair.
    big32(8 + 22 + 4 * pairs);
    big32(host::kAudioFormatMsAdpcm);
    // Format tag 2 is MS-ADPCM; rate and average bytes per second are written as two little-endian
    // halves.
    little16(2);
    little16(file.channels);
    little16(file.rate & 0xFFFF);
    little16(file.rate >> 16);
    std::uint32_t average = file.rate * file.blockAlign / file.framesPerBlock;
    little16(average & 0xFFFF);
    little16(average >> 16);
    little16(file.blockAlign);
    // 4 bits per sample, then cbSize covering samples per block, pair count and 4 bytes per pair.
    little16(4);
    little16(4 + 4 * pairs);
    little16(file.framesPerBlock);
    little16(pairs);
    for (std::uint32_t i = 0; i < 2 * pairs; ++i)
        little16(static_cast<std::uint16_t>(file.coefficients[i]));
    // An 8-byte end atom of type 0 closes the cookie, so the total size is 12 + 30 + 4 * pairs +
    // 8; with 7 pairs that is 78.
    big32(8);
    big32(0);
    return c;
}

// Blocks handed to the converter; `bytes` can be less than blocks * blockAlign to model a
// truncated last block, and `next` counts blocks already handed out.
struct Blocks {
    const std::uint8_t* data;
    std::uint32_t blocks;
    std::uint32_t bytes;
    std::uint32_t next = 0;
    std::uint32_t blockAlign;
};

std::int32_t GiveBlocks(Converter*, std::uint32_t* packets, host::AudioBufferList* list,
                        host::AudioPacketDescription**, void* context)
{
    auto* b = static_cast<Blocks*>(context);
    // Once every block has been handed out, count is 0, and the converter takes that as the end of
    // the data.
    std::uint32_t count = std::min(*packets, b->blocks - b->next);
    std::uint32_t offset = b->next * b->blockAlign;
    list->buffers[0].data = const_cast<std::uint8_t*>(b->data) + offset;
    // A truncated last block: only its bytes are there.
    list->buffers[0].bytes = std::min(count * b->blockAlign, b->bytes - offset);
    b->next += count;
    *packets = count;
    return 0;
}

std::vector<std::uint8_t> Decode(Converter& converter, Blocks blocks, const AudioFormat& to)
{
    std::vector<std::uint8_t> out;
    // Output is pulled 4096 frames at a time; a short fill means the input has ended.
    std::vector<std::uint8_t> chunk(4096 * to.bytesPerFrame);
    for (;;) {
        host::AudioBufferList list{1, {{to.channelsPerFrame, static_cast<std::uint32_t>(chunk.size()), chunk.data()}}};
        std::uint32_t frames = 4096;
        EXPECT_EQ(converter.Fill(GiveBlocks, &blocks, &frames, &list), AudioError::None);
        out.insert(out.end(), chunk.begin(), chunk.begin() + frames * to.bytesPerFrame);
        if (frames < 4096)
            return out;
    }
}

class MsAdpcm : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // mkdtemp replaces the XXXXXX, making a fresh folder that the whole suite shares and
        // removes at the end.
        char pattern[] = "/tmp/qin-adpcm-XXXXXX";
        sFolder = mkdtemp(pattern);
    }
    static void TearDownTestSuite() { fs::remove_all(sFolder); }

    // Encoded by ffmpeg from a tone with noise (each channel its own), and
    // ffmpeg's own decode of it as s16.
    static void Make(std::uint32_t channels, std::uint32_t blockSize, AdpcmFile* file, std::vector<std::uint8_t>* pcm)
    {
        // Each case needs ffmpeg on the PATH. A 0.7 s clip at 22050 Hz is encoded at the given
        // block size, then decoded by ffmpeg to raw s16le, which serves as the expected output.
        std::string name = sFolder + "/" + std::to_string(channels) + "-" + std::to_string(blockSize);
        std::string source = channels == 1 ? "0.6*sin(440*2*PI*t)+0.3*random(0)"
                                           : "0.6*sin(440*2*PI*t)+0.3*random(0)|0.9*sin(1250*2*PI*t)";
        std::string encode = "ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i \"aevalsrc=" + source +
                             ":s=22050:d=0.7\" -c:a adpcm_ms -block_size " + std::to_string(blockSize) + " '" +
                             name + ".wav'";
        ASSERT_EQ(std::system(encode.c_str()), 0) << encode;
        std::string decode = "ffmpeg -hide_banner -loglevel error -nostdin -y -i '" + name +
                             ".wav' -f s16le -c:a pcm_s16le '" + name + ".raw'";
        ASSERT_EQ(std::system(decode.c_str()), 0) << decode;
        *file = ParseWave(ReadBytes(name + ".wav"));
        *pcm = ReadBytes(name + ".raw");
    }

    inline static std::string sFolder;
};

TEST_F(MsAdpcm, DecodesAsFfmpegDoesByteForByte)
{
    for (std::uint32_t channels : {1u, 2u}) {
        for (std::uint32_t blockSize : {256u, 512u, 1024u, 2048u}) {
            AdpcmFile file;
            std::vector<std::uint8_t> expected;
            // ASSERT inside Make returns only from Make, so this wrapper stops the test when a
            // fatal failure occurred inside it.
            ASSERT_NO_FATAL_FAILURE(Make(channels, blockSize, &file, &expected));
            ASSERT_EQ(file.blockAlign, blockSize);
            // Whole blocks only, so blocks * blockSize covers the data exactly and nothing is cut
            // short.
            ASSERT_EQ(file.data.size() % blockSize, 0u) << "a whole number of blocks";
            AudioFormat from = AudioFormat::MsAdpcm(file.rate, channels, file.blockAlign, file.framesPerBlock);
            AudioFormat to = AudioFormat::LinearPcm(file.rate, channels, 16,
                                                    host::kAudioFlagSignedInteger | host::kAudioFlagPacked);
            std::unique_ptr<Converter> converter = Converter::Create(from, to);
            ASSERT_TRUE(converter);
            // Seven pairs means Cookie reads the first fourteen coefficient values from the file's
            // fmt chunk.
            std::vector<std::uint8_t> cookie = Cookie(file, 7);
            ASSERT_EQ(converter->SetDecompressionCookie(cookie.data(), static_cast<std::uint32_t>(cookie.size())),
                      AudioError::None);
            ASSERT_EQ(cookie.size(), 78u);
            auto blocks = static_cast<std::uint32_t>(file.data.size() / blockSize);
            auto bytes = static_cast<std::uint32_t>(file.data.size());
            std::vector<std::uint8_t> decoded = Decode(*converter, {file.data.data(), blocks, bytes, 0, blockSize}, to);
            EXPECT_TRUE(decoded == expected) << channels << " channels, blocks of " << blockSize << ": "
                                             << decoded.size() << " bytes against ffmpeg's " << expected.size();
        }
    }
}

TEST_F(MsAdpcm, RefusesCookiesThatDoNotDescribeTheFormat)
{
    AdpcmFile file;
    std::vector<std::uint8_t> pcm;
    ASSERT_NO_FATAL_FAILURE(Make(1, 256, &file, &pcm));
    AudioFormat from = AudioFormat::MsAdpcm(file.rate, 1, file.blockAlign, file.framesPerBlock);
    AudioFormat to = AudioFormat::LinearPcm(file.rate, 1, 32, host::kAudioFlagFloat | host::kAudioFlagPacked);
    std::unique_ptr<Converter> converter = Converter::Create(from, to);
    std::vector<std::uint8_t> good = Cookie(file, 7);
    struct Row {
        std::string name;
        std::size_t offset; // byte to change, or the size to cut to
        int value;          // -1: cut
    };
    // Cookie offsets: 4 is the first 'frma' byte, 15 and 19 are the low bytes of the format atom's
    // size and type (58 becomes 200, past the 78-byte end), 20 is the format tag, 22 the channel
    // count and 40 the pair count; cutting to 40 bytes drops the pair count and everything after
    // it.
    const Row rows[] = {{"short", 40, -1},           {"not frma", 4, 'x'},       {"other format", 19, 3},
                        {"atom past the end", 15, 200}, {"stereo for mono", 22, 2}, {"no coefficients", 40, 0},
                        {"tag 1", 20, 1}};
    for (const Row& row : rows) {
        std::vector<std::uint8_t> bad = good;
        if (row.value < 0)
            bad.resize(row.offset);
        else
            bad[row.offset] = static_cast<std::uint8_t>(row.value);
        EXPECT_EQ(converter->SetDecompressionCookie(bad.data(), static_cast<std::uint32_t>(bad.size())),
                  AudioError::BadCookie)
            << row.name;
    }
    // The good cookie is still accepted after every refusal, so a refused cookie leaves the
    // converter usable.
    EXPECT_EQ(converter->SetDecompressionCookie(good.data(), static_cast<std::uint32_t>(good.size())),
              AudioError::None);
    // Blocks that hold fewer frames than the format says are refused.
    EXPECT_FALSE(Converter::Create(AudioFormat::MsAdpcm(22050, 1, 256, 501), to));
    EXPECT_FALSE(Converter::Create(AudioFormat::MsAdpcm(22050, 3, 256, 70), to));
}

// Damaged data: random bytes changed (predictor indexes beyond the table
// among them), coefficient tables shorter than the predictors, truncated
// last blocks. Every case decodes to whole blocks of bounded samples, and a
// block whose predictor the table lacks is silence.
TEST_F(MsAdpcm, DamagedBlocksGiveSilenceOrTheEndOverAMutationRun)
{
    AdpcmFile file;
    std::vector<std::uint8_t> pcm;
    ASSERT_NO_FATAL_FAILURE(Make(2, 256, &file, &pcm));
    const std::uint32_t blockSize = 256, blocks = 3, frames = file.framesPerBlock;
    std::vector<std::uint8_t> original(file.data.begin(), file.data.begin() + blocks * blockSize);
    AudioFormat from = AudioFormat::MsAdpcm(file.rate, 2, blockSize, frames);
    AudioFormat to = AudioFormat::LinearPcm(file.rate, 2, 32, host::kAudioFlagFloat | host::kAudioFlagPacked);
    std::unique_ptr<Converter> converter = Converter::Create(from, to);
    ASSERT_TRUE(converter);

    // A fixed seed makes any failing run reproducible by its run number.
    std::mt19937 random(20240601);
    int silentBlocks = 0, truncated = 0;
    for (int run = 0; run < 100000; ++run) {
        std::vector<std::uint8_t> data = original;
        int changes = 1 + static_cast<int>(random() % 6);
        for (int c = 0; c < changes; ++c) {
            std::size_t at = random() % data.size();
            // Headers are where the damage matters most.
            if (random() % 2)
                at = (random() % blocks) * blockSize + random() % 14;
            data[at] = static_cast<std::uint8_t>(random());
        }
        // In one run of four the cookie carries only 1 to 7 pairs, so predictor indexes in the
        // data can point past the table.
        std::uint32_t pairs = random() % 4 == 0 ? 1 + random() % 7 : 7;
        std::vector<std::uint8_t> cookie = Cookie(file, pairs);
        ASSERT_EQ(converter->SetDecompressionCookie(cookie.data(), static_cast<std::uint32_t>(cookie.size())),
                  AudioError::None);
        auto bytes = static_cast<std::uint32_t>(data.size());
        if (random() % 4 == 0) {
            // Cuts the data to a random length below its full size, usually in the middle of a
            // block.
            bytes = static_cast<std::uint32_t>(random() % data.size());
            ++truncated;
        }
        // The previous run reached the end of its data, and without a reset the converter gives
        // nothing more.
        converter->Reset();
        std::vector<std::uint8_t> out = Decode(*converter, {data.data(), blocks, bytes, 0, blockSize}, to);
        // Only whole blocks are decoded; the bytes of a partial block produce no frames.
        std::size_t wholeBlocks = bytes / blockSize;
        ASSERT_EQ(out.size(), wholeBlocks * frames * to.bytesPerFrame) << "run " << run;
        const auto* samples = reinterpret_cast<const float*>(out.data());
        for (std::size_t i = 0; i < out.size() / 4; ++i)
            ASSERT_TRUE(samples[i] >= -1.0f && samples[i] < 1.0f) << "run " << run << " sample " << i;
        for (std::size_t b = 0; b < wholeBlocks; ++b) {
            const std::uint8_t* header = &data[b * blockSize];
            // A block is expected to be silent only when either channel's predictor index is at or
            // beyond the pair count.
            if (header[0] < pairs && header[1] < pairs)
                continue;
            ++silentBlocks;
            // Stereo, so a block spans frames * 2 float samples.
            for (std::size_t i = 0; i < std::size_t{frames} * 2; ++i)
                ASSERT_EQ(samples[b * frames * 2 + i], 0.0f) << "run " << run << " block " << b;
        }
    }
    // These counts show that silent blocks and truncation each came up often enough to be tested.
    EXPECT_GT(silentBlocks, 1000);
    EXPECT_GT(truncated, 1000);
}

} // namespace
