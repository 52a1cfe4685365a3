// DirectSound buffers driven pass by pass through their device's mixer,
// without the output's pacing: notifications fire once for every pass of
// the cursor over their offset, the first and last byte of the ring
// included, a change of pitch reaches the mixer in steps of 5% per mix,
// and at the limit of 128 buses a stopped buffer's bus goes to the next
// Play at once, or as soon as the render thread that took its stop has
// carried it out, however long that thread is kept waiting. A stop that
// thread took stays its own until it gets to the buffer, and a buffer the
// game lets go of meanwhile is in no list once it is deleted.
#include "common/guids.h"
#include "dsound/buffer.h"
#include "dsound/device.h"
#include "dsound/stopList.h"
#include "kernel32/threads/synchronisationPrimitives.h"
#include "memory_test_support.h"
#include "thread_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

constexpr std::uint32_t kPassFrames = 512;

class DirectSoundRender : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareMemoryManagers();
        EnsureThreadRuntime();
        IDirectSoundQIN* sound = nullptr;
        ASSERT_EQ(Qin_DirectSoundCreate8(nullptr, &sound, nullptr), DS_OK);
        mDevice = static_cast<DirectSound8*>(sound);
        mGraph = mDevice->GetImplementation().Graph();
        // The passes here are the test's own: the output does not pull.
        mGraph->Stop();
    }
    void TearDown() override
    {
        if (mDevice)
            mDevice->Release();
    }

    IDirectSoundBufferQIN* MakeBuffer(WORD channels, DWORD rate, WORD bits, DWORD bytes, DWORD flags)
    {
        WAVEFORMATEX format{};
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = channels;
        format.nSamplesPerSec = rate;
        format.wBitsPerSample = bits;
        format.nBlockAlign = static_cast<WORD>(channels * bits / 8);
        format.nAvgBytesPerSec = rate * format.nBlockAlign;
        DSBUFFERDESC description{};
        description.dwSize = sizeof description;
        description.dwFlags = flags;
        description.dwBufferBytes = bytes;
        description.lpwfxFormat = &format;
        IDirectSoundBufferQIN* buffer = nullptr;
        EXPECT_EQ(mDevice->CreateSoundBuffer(&description, &buffer, nullptr), DS_OK);
        return buffer;
    }

    void Pass()
    {
        std::vector<float> out(2 * kPassFrames);
        mGraph->Render(out.data(), kPassFrames);
    }

    // `count` buffers, the first kDirectSoundBuses of them playing, so that
    // every bus is taken; empty when one could not be made or played.
    std::vector<IDirectSoundBufferQIN*> TakeEveryBus(std::uint32_t count)
    {
        std::vector<IDirectSoundBufferQIN*> buffers;
        for (std::uint32_t i = 0; i < count; ++i) {
            buffers.push_back(MakeBuffer(2, 44100, 16, 4096, 0));
            if (!buffers.back())
                return {};
        }
        for (std::uint32_t i = 0; i < kDirectSoundBuses; ++i) {
            HRESULT played = buffers[i]->Play(0, 0, DSBPLAY_LOOPING);
            EXPECT_EQ(played, DS_OK) << "buffer " << i;
            if (played != DS_OK)
                return {};
        }
        return buffers;
    }

    void StopAndRelease(const std::vector<IDirectSoundBufferQIN*>& buffers)
    {
        for (IDirectSoundBufferQIN* buffer : buffers) {
            buffer->Stop();
            buffer->Release();
        }
        Pass();
    }

    static bool Playing(IDirectSoundBufferQIN* buffer)
    {
        DWORD status = 0;
        buffer->GetStatus(&status);
        return (status & DSBSTATUS_PLAYING) != 0;
    }

    DirectSound8* mDevice = nullptr;
    host::AudioGraph* mGraph = nullptr;
};

TEST_F(DirectSoundRender, NotificationsFireOncePerPassWrapIncluded)
{
    const DWORD size = 4000;
    IDirectSoundBufferQIN* buffer = MakeBuffer(1, 8000, 8, size, DSBCAPS_CTRLPOSITIONNOTIFY);
    ASSERT_NE(buffer, nullptr);
    const DWORD offsets[] = {0, size / 2 - 1, size / 2, size - 1};
    DSBPOSITIONNOTIFY positions[4];
    for (int i = 0; i < 4; ++i)
        positions[i] = {offsets[i], Synchronisation_CreateEvent(false, false, nullptr)};
    void* object = nullptr;
    ASSERT_EQ(buffer->QueryInterface(&IID_IDirectSoundNotify, &object), S_OK);
    auto* notify = static_cast<IDirectSoundNotifyQIN*>(object);
    ASSERT_EQ(notify->SetNotificationPositions(4, positions), DS_OK);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);

    int fired[4] = {};
    for (int pass = 0; pass < 1000 && fired[3] < 5; ++pass) {
        Pass();
        for (int i = 0; i < 4; ++i)
            fired[i] += Qin_WaitForSingleObject(positions[i].hEventNotify, 0) == WAIT_OBJECT_0;
    }
    EXPECT_EQ(fired[3], 5) << "the last byte";
    EXPECT_EQ(fired[1], 5) << "the byte before half way";
    EXPECT_EQ(fired[2], 5) << "half way";
    // The first byte starts every pass: five, or six once the pull that
    // ended the fifth pass went on into the sixth.
    EXPECT_GE(fired[0], 5) << "the first byte";
    EXPECT_LE(fired[0], 6) << "the first byte";

    buffer->Stop();
    notify->Release();
    buffer->Release();
    Pass();
    for (const DSBPOSITIONNOTIFY& position : positions)
        CloseKernelHandle(position.hEventNotify);
}

TEST_F(DirectSoundRender, PitchChangesReachTheMixerInStepsOfFivePercent)
{
    IDirectSoundBufferQIN* buffer = MakeBuffer(2, 44100, 16, 44100 * 4, DSBCAPS_CTRLFREQUENCY);
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    Pass();
    ASSERT_EQ(buffer->SetFrequency(88200), DS_OK);
    Pass();
    // The one bus that moved off 1.0 is this buffer's.
    int bus = -1;
    for (std::uint32_t b = 0; b < kDirectSoundBuses; ++b) {
        float rate = 0;
        if (mGraph->GetParameter(b, host::MixerParameter::PlaybackRate, &rate) == host::AudioError::None &&
            std::fabs(rate - 1.05f) < 1e-5f)
            bus = static_cast<int>(b);
    }
    ASSERT_GE(bus, 0);
    std::vector<float> rates{1.05f};
    for (int pass = 0; pass < 20; ++pass) {
        Pass();
        float rate = 0;
        mGraph->GetParameter(static_cast<std::uint32_t>(bus), host::MixerParameter::PlaybackRate, &rate);
        rates.push_back(rate);
    }
    for (std::size_t i = 1; i < 14; ++i)
        EXPECT_NEAR(rates[i], rates[i - 1] * 1.05f, 1e-4) << "mix " << i + 1;
    EXPECT_LT(rates[13], 2.0f);
    EXPECT_FLOAT_EQ(rates[14], 2.0f) << "the 15th mix";
    EXPECT_FLOAT_EQ(rates.back(), 2.0f);

    buffer->Stop();
    buffer->Release();
    Pass();
}

TEST_F(DirectSoundRender, AtTheBusLimitAStoppedBuffersBusGoesToTheNextPlayAtOnce)
{
    std::vector<IDirectSoundBufferQIN*> buffers = TakeEveryBus(kDirectSoundBuses + 2);
    ASSERT_FALSE(buffers.empty());
    std::size_t spare = kDirectSoundBuses, last = kDirectSoundBuses + 1;
    EXPECT_EQ(buffers[spare]->Play(0, 0, DSBPLAY_LOOPING), DSERR_BUFFERLOST);

    // No mix between the stop and the Play: the stopped buffer still
    // counts as playing until its bus is wanted.
    ASSERT_EQ(buffers[0]->Stop(), DS_OK);
    EXPECT_TRUE(Playing(buffers[0]));
    EXPECT_EQ(buffers[spare]->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_FALSE(Playing(buffers[0]));
    EXPECT_TRUE(Playing(buffers[spare]));

    // A buffer the game let go of while it played: its bus too, and the
    // buffer itself goes with the next mix.
    HANDLE stopped = Synchronisation_CreateEvent(true, false, nullptr);
    void* object = nullptr;
    ASSERT_EQ(buffers[5]->QueryInterface(&IID_IDirectSoundNotify, &object), S_OK);
    DSBPOSITIONNOTIFY atStop{DSBPN_OFFSETSTOP, stopped};
    auto* notify = static_cast<IDirectSoundNotifyQIN*>(object);
    ASSERT_EQ(notify->SetNotificationPositions(1, &atStop), DS_OK);
    notify->Release();
    EXPECT_EQ(buffers[5]->Release(), 1u) << "the playing reference is left";
    EXPECT_EQ(buffers[last]->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_EQ(Qin_WaitForSingleObject(stopped, 0), WAIT_OBJECT_0) << "its stop was carried out";
    EXPECT_EQ(buffers[0]->Play(0, 0, DSBPLAY_LOOPING), DSERR_BUFFERLOST) << "128 play again";
    Pass();
    for (std::size_t i = 1; i <= last; ++i) {
        if (i != 5) {
            EXPECT_TRUE(Playing(buffers[i])) << "buffer " << i;
        }
    }

    for (std::size_t i = 0; i <= last; ++i) {
        if (i == 5)
            continue;
        buffers[i]->Stop();
        buffers[i]->Release();
    }
    Pass();
    CloseKernelHandle(stopped);
}

TEST_F(DirectSoundRender, AtTheBusLimitAPlayWaitsForTheStopARenderThreadIsCarryingOut)
{
    struct Case {
        const char* name;
        bool playedAndStoppedAgain;
    };
    const Case cases[] = {{"stopped once", false},
                          {"played and stopped again before the pass got to it: still that pass's stop", true}};
    const std::size_t count = std::size(cases);
    std::vector<IDirectSoundBufferQIN*> buffers = TakeEveryBus(kDirectSoundBuses + count);
    ASSERT_FALSE(buffers.empty());
    for (std::size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(cases[i].name);
        IDirectSoundBufferQIN* stopping = buffers[i];
        IDirectSoundBufferQIN* spare = buffers[kDirectSoundBuses + i];
        ASSERT_EQ(stopping->Stop(), DS_OK);

        // The first half of a render pass: it takes the queued stop, then a
        // busy machine keeps it from running, here for a second.
        std::vector<DirectSoundBuffer8*> stops, releases;
        StopList_Take(&mDevice->GetImplementation(), &stops, &releases);
        ASSERT_EQ(stops, std::vector<DirectSoundBuffer8*>{static_cast<DirectSoundBuffer8*>(stopping)});
        if (cases[i].playedAndStoppedAgain) {
            ASSERT_EQ(stopping->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
            ASSERT_EQ(stopping->Stop(), DS_OK);
        }
        std::atomic<bool> started{false};
        HRESULT played = E_FAIL;
        HANDLE player = StartEmulatedThread([&] {
            started = true;
            played = spare->Play(0, 0, DSBPLAY_LOOPING);
            return DWORD{0};
        });
        ASSERT_NE(player, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return started.load(); }));
        std::this_thread::sleep_for(std::chrono::seconds(1));
        EXPECT_EQ(Qin_WaitForSingleObject(player, 0), static_cast<DWORD>(WAIT_TIMEOUT))
            << "the Play waits for the bus that is coming free";

        DirectSound8Imp::CarryOutTakenStops(stops, releases);
        ASSERT_TRUE(JoinEmulatedThread(player));
        EXPECT_EQ(played, DS_OK);
        EXPECT_FALSE(Playing(stopping));
        EXPECT_TRUE(Playing(spare));
        EXPECT_EQ(stopping->Play(0, 0, DSBPLAY_LOOPING), DSERR_BUFFERLOST) << "128 play again";
    }

    StopAndRelease(buffers);
}

// The pass above waits for the lock of each buffer it took. A Play of one of
// them holds that lock, and so must not wait for the pass; a Play that does
// wait for the pass has its answer when the pass ends, though it freed no
// bus.
TEST_F(DirectSoundRender, AtTheBusLimitAPlayOfABufferARenderPassHoldsDoesNotWaitForThatPass)
{
    std::vector<IDirectSoundBufferQIN*> buffers = TakeEveryBus(kDirectSoundBuses + 1);
    ASSERT_FALSE(buffers.empty());
    IDirectSoundBufferQIN* held = buffers[0];
    IDirectSoundBufferQIN* spare = buffers[kDirectSoundBuses];
    ASSERT_EQ(held->Stop(), DS_OK);
    std::vector<DirectSoundBuffer8*> stops, releases;
    StopList_Take(&mDevice->GetImplementation(), &stops, &releases);
    ASSERT_EQ(stops.size(), 1u);
    // Before the pass gets to it: played and stopped again.
    ASSERT_EQ(held->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    ASSERT_EQ(held->Stop(), DS_OK);

    std::atomic<bool> started{false};
    HRESULT sparePlayed = E_FAIL;
    HANDLE waiting = StartEmulatedThread([&] {
        started = true;
        sparePlayed = spare->Play(0, 0, DSBPLAY_LOOPING);
        return DWORD{0};
    });
    ASSERT_NE(waiting, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return started.load(); }));
    HRESULT replayed = E_FAIL;
    HANDLE replayer = StartEmulatedThread([&] {
        replayed = held->Play(0, 0, DSBPLAY_LOOPING);
        return DWORD{0};
    });
    ASSERT_NE(replayer, nullptr);
    // Waiting for the pass, the Play would hold the lock the pass needs
    // next for ever; nothing can be cleaned up after that.
    if (!JoinEmulatedThread(replayer)) {
        ADD_FAILURE() << "the Play waits for the pass that waits for it";
        std::_Exit(1);
    }
    EXPECT_EQ(replayed, DS_OK) << "its stop is called off";

    DirectSound8Imp::CarryOutTakenStops(stops, releases);
    ASSERT_TRUE(JoinEmulatedThread(waiting));
    EXPECT_EQ(sparePlayed, DSERR_BUFFERLOST) << "every bus plays on";
    EXPECT_TRUE(Playing(held));
    StopAndRelease(buffers);
}

// A render pass took a buffer's stop; before it carried the stop out, the
// game played the buffer, stopped it again and let it go. Whichever thread
// deletes it, no list may still hold it: the next pass, or a Play at the
// limit taking its bus over, would lock its freed memory.
TEST_F(DirectSoundRender, AtTheBusLimitABufferLetGoWhileARenderPassHeldItsStopLeavesNoListHoldingIt)
{
    struct Case {
        const char* name;
        bool releasedBeforeThePass;
    };
    const Case cases[] = {{"released before the pass: the pass deletes it", true},
                          {"released after the pass: the game's Release deletes it", false}};
    const std::size_t count = std::size(cases);
    std::vector<IDirectSoundBufferQIN*> buffers = TakeEveryBus(kDirectSoundBuses + count + 1);
    ASSERT_FALSE(buffers.empty());
    for (std::size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(cases[i].name);
        IDirectSoundBufferQIN* gone = buffers[i];
        auto* address = static_cast<DirectSoundBuffer8*>(gone);
        ASSERT_EQ(gone->Stop(), DS_OK);
        std::vector<DirectSoundBuffer8*> stops, releases;
        StopList_Take(&mDevice->GetImplementation(), &stops, &releases);
        ASSERT_EQ(stops, std::vector<DirectSoundBuffer8*>{address});
        ASSERT_EQ(gone->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
        ASSERT_EQ(gone->Stop(), DS_OK);
        if (cases[i].releasedBeforeThePass) {
            EXPECT_EQ(gone->Release(), 1u) << "the playing reference is left";
        }
        DirectSound8Imp::CarryOutTakenStops(stops, releases);
        if (!cases[i].releasedBeforeThePass) {
            // Stopped, and listed still, it could be taken over by one Play
            // while another played it.
            EXPECT_FALSE(StopList_Holds(address)) << "a list holds the stopped buffer";
            EXPECT_EQ(gone->Release(), 0u);
        }
        IDirectSoundBufferQIN* copy = nullptr;
        EXPECT_EQ(mDevice->DuplicateSoundBuffer(gone, &copy), E_INVALIDARG) << "the buffer is deleted";
        // Its address alone is compared: nothing here reads the freed memory.
        ASSERT_FALSE(StopList_Holds(address)) << "a list holds the deleted buffer";
    }

    // The next pass; Plays take the buses that came free, and at the limit
    // find no stop to take over.
    Pass();
    for (std::size_t i = 0; i < count; ++i)
        EXPECT_EQ(buffers[kDirectSoundBuses + i]->Play(0, 0, DSBPLAY_LOOPING), DS_OK) << "a bus that came free";
    EXPECT_EQ(buffers[kDirectSoundBuses + count]->Play(0, 0, DSBPLAY_LOOPING), DSERR_BUFFERLOST)
        << "every bus plays on";
    Pass();
    std::vector<IDirectSoundBufferQIN*> left(buffers.begin() + std::ptrdiff_t(count), buffers.end());
    for (std::size_t i = 0; i + 1 < left.size(); ++i)
        EXPECT_TRUE(Playing(left[i])) << "buffer " << i + count;
    StopAndRelease(left);
}

} // namespace
