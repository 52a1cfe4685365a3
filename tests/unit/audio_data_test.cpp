// The game's multimedia-stream sound buffer (IAudioData): where it lives,
// the formats it takes and keeps, and the lengths it holds.
#include "memory_test_support.h"
#include "common/guids.h"
#include "quartz/mmstream/audioData.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstring>

namespace {

class AudioDataObject : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Memory managers are prepared before the object is created, which the low-address check
        // below relies on.
        PrepareMemoryManagers();
        data = static_cast<IAudioDataQIN*>(Quartz_NewAudioData());
        ASSERT_NE(data, nullptr);
    }
    void TearDown() override
    {
        if (data) {
            // The fixture holds the only reference, so the final release must bring the count to
            // 0.
            EXPECT_EQ(data->Release(), 0u);
        }
    }

    WAVEFORMATEX Current()
    {
        WAVEFORMATEX format;
        // Filled with 0xCD so a field GetFormat leaves unwritten shows up in memcmp.
        std::memset(&format, 0xCD, sizeof format);
        EXPECT_EQ(data->GetFormat(&format), S_OK);
        return format;
    }

    IAudioDataQIN* data = nullptr;
};

WAVEFORMATEX Pcm(WORD channels, DWORD rate, WORD bits, WORD block)
{
    // Average bytes per second is rate * block, and cbSize is 0.
    return {WAVE_FORMAT_PCM, channels, rate, rate * block, block, bits, 0};
}

TEST_F(AudioDataObject, LivesInLowMemoryAndAnswersItsInterface)
{
    EXPECT_LT(Address(data), 0x80000000u);
    void* again = nullptr;
    ASSERT_EQ(data->QueryInterface(&IID_IAudioData, &again), S_OK);
    EXPECT_EQ(again, data);
    // QueryInterface added a reference; releasing it leaves the fixture's one.
    EXPECT_EQ(data->Release(), 1u);
    // Set to non-null first to show a failed query clears it.
    again = data;
    EXPECT_EQ(data->QueryInterface(&IID_IMemAllocator, &again), E_NOINTERFACE);
    EXPECT_EQ(again, nullptr);
}

TEST_F(AudioDataObject, SetFormatTakesWholeBlocksOfPcmAndKeepsTheOldFormatOtherwise)
{
    WAVEFORMATEX zero{};
    WAVEFORMATEX first = Current();
    // Before any SetFormat, the format reads back as all zeros.
    EXPECT_EQ(std::memcmp(&first, &zero, sizeof zero), 0); // nothing set yet

    const WAVEFORMATEX kept = Pcm(1, 22050, 8, 1);
    ASSERT_EQ(data->SetFormat(&kept), S_OK);
    WAVEFORMATEX stereo = Pcm(2, 44100, 16, 4);
    stereo.cbSize = 22; // not read for PCM
    struct Case {
        const char* what;
        WAVEFORMATEX format;
        HRESULT result;
    };
    WAVEFORMATEX floatFormat = Pcm(1, 22050, 32, 4);
    floatFormat.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    WAVEFORMATEX extensible = Pcm(2, 44100, 16, 4);
    extensible.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    // The block must equal channels * bits / 8: 8-bit mono needs 1 and 16-bit stereo needs 4, and
    // a zero field anywhere is refused.
    const Case cases[] = {
        {"16-bit stereo", stereo, S_OK},
        {"float", floatFormat, E_INVALIDARG},
        {"extensible", extensible, E_INVALIDARG},
        {"no channels", Pcm(0, 22050, 8, 0), E_INVALIDARG},
        {"no rate", Pcm(1, 0, 8, 1), E_INVALIDARG},
        {"block of two 8-bit mono samples", Pcm(1, 22050, 8, 2), E_INVALIDARG},
        {"block short of 16-bit stereo", Pcm(2, 44100, 16, 2), E_INVALIDARG},
        {"empty samples", Pcm(1, 22050, 0, 0), E_INVALIDARG},
        {"8-bit mono", kept, S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WAVEFORMATEX before = Current();
        ASSERT_EQ(data->SetFormat(&c.format), c.result);
        WAVEFORMATEX after = Current();
        // A refused format leaves the previous one in place; the kept copy always has cbSize 0,
        // even when the caller passed 22.
        WAVEFORMATEX expected = c.result == S_OK ? c.format : before;
        expected.cbSize = 0;
        EXPECT_EQ(std::memcmp(&after, &expected, sizeof after), 0);
    }
    EXPECT_EQ(data->SetFormat(nullptr), E_POINTER);
    EXPECT_EQ(data->GetFormat(nullptr), E_POINTER);
}

TEST_F(AudioDataObject, SetFormatReadsNoFurtherThanAPcmWaveFormat)
{
    // The 16-byte PCMWAVEFORMAT against a page that cannot be read.
    long page = sysconf(_SC_PAGESIZE);
    auto* pages = static_cast<std::uint8_t*>(
        mmap(nullptr, std::size_t(2 * page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(pages, MAP_FAILED);
    // The 16 bytes sit right before a page that cannot be read, so any read of cbSize at bytes 16
    // and 17 would fault.
    ASSERT_EQ(mprotect(pages + page, std::size_t(page), PROT_NONE), 0);
    WAVEFORMATEX format = Pcm(2, 11025, 16, 4);
    std::memcpy(pages + page - 16, &format, 16);
    EXPECT_EQ(data->SetFormat(reinterpret_cast<const WAVEFORMATEX*>(pages + page - 16)), S_OK);
    EXPECT_EQ(Current().nSamplesPerSec, 11025u);
    munmap(pages, std::size_t(2 * page));
}

TEST_F(AudioDataObject, BufferAndValidLengthStayWithinEachOther)
{
    BYTE buffer[64];
    DWORD length = 1, actual = 1;
    BYTE* pointer = buffer;
    ASSERT_EQ(data->GetInfo(&length, &pointer, &actual), S_OK);
    // A new object reports no buffer, no pointer and no valid bytes.
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(pointer, nullptr);
    EXPECT_EQ(actual, 0u);

    EXPECT_EQ(data->SetBuffer(0, buffer, 0), E_INVALIDARG);
    EXPECT_EQ(data->SetBuffer(64, nullptr, 0), E_INVALIDARG);
    ASSERT_EQ(data->SetBuffer(64, buffer, 0), S_OK);
    // The valid length cannot pass the 64-byte buffer.
    EXPECT_EQ(data->SetActual(65), E_INVALIDARG);
    ASSERT_EQ(data->SetActual(64), S_OK);
    // A smaller buffer cannot hold more valid bytes than it has.
    ASSERT_EQ(data->SetBuffer(16, buffer + 8, 0), S_OK);
    ASSERT_EQ(data->GetInfo(&length, &pointer, &actual), S_OK);
    EXPECT_EQ(length, 16u);
    EXPECT_EQ(pointer, buffer + 8);
    EXPECT_EQ(actual, 16u);
    // Null out-pointers are accepted; that information is simply not returned.
    EXPECT_EQ(data->GetInfo(nullptr, nullptr, nullptr), S_OK);
}

} // namespace
