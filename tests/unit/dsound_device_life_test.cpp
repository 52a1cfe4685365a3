// The life of a DirectSound device made through the COM class table, which
// the game frees, against its graph's render passes. Its last Release may
// land while a pass holds the device in its copy of the notifications: the
// device is destroyed once, by that Release, after the pass, and the pass
// leaves it alone. A buffer's last reference may be its device's last: the
// pass that stops the buffer destroys the device once its work is done.
#include "common/guids.h"
#include "dsound/device.h"
#include "kernel32/threads/synchronisationPrimitives.h"
#include "memory_test_support.h"
#include "thread_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

constexpr std::uint32_t kPassFrames = 512;

class DirectSoundDeviceLife : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareMemoryManagers();
        EnsureThreadRuntime();
    }

    // A device as CoCreateInstance gives it, initialised by the game. The
    // passes are the test's own: the output does not pull the graph.
    static DirectSound8* NewDevice()
    {
        auto* device = static_cast<DirectSound8*>(DirectSound_NewDevice());
        EXPECT_NE(device, nullptr);
        if (!device)
            return nullptr;
        EXPECT_EQ(device->Initialize(nullptr), DS_OK);
        host::AudioGraph* graph = device->GetImplementation().Graph();
        EXPECT_NE(graph, nullptr);
        if (!graph) {
            device->Release();
            return nullptr;
        }
        graph->DisconnectOutput();
        return device;
    }

    static void Pass(host::AudioGraph* graph)
    {
        std::vector<float> out(2 * kPassFrames);
        graph->Render(out.data(), kPassFrames);
    }
};

// The game's last Release, landing while a pass holds the device's
// notification it has yet to call.
struct LastRelease {
    DirectSound8Imp* device;
    host::AudioGraph* graph;
    std::uint32_t heldAt;
    std::atomic<bool> held{false};
    std::atomic<bool> staged{false};
    std::atomic<bool> releaseReturned{false};
    std::atomic<bool> returnedBeforeTheRelease{false};
    std::atomic<int> countAfterTheNotification{-1};
};

void StageLastRelease(void* hookContext, void* notifyContext, std::uint32_t flags, bool returned)
{
    auto& staging = *static_cast<LastRelease*>(hookContext);
    if (notifyContext != staging.device || flags != staging.heldAt)
        return;
    if (!returned) {
        staging.held = true;
        // The count is at 0 and the destruction has stopped the graph: next
        // it waits for this pass. The device's memory stays until then.
        staging.staged = WaitUntil([&] { return staging.device->RefCount() == 0 && !staging.graph->IsRunning(); });
        return;
    }
    staging.returnedBeforeTheRelease = !staging.releaseReturned.load();
    int count = staging.device->RefCount();
    staging.countAfterTheNotification = count;
    if (count != 0) {
        // Counted back up from 0 and destroyed in the notification
        // (0xDEADBEEF): the Release's own destruction frees the device a
        // second time once this pass ends, and takes the process with it.
        std::printf("FAILURE: the notification destroyed the device it found at a count of 0 (count now 0x%x)\n",
                    static_cast<unsigned>(count));
        std::fflush(stdout);
        std::_Exit(1);
    }
}

TEST_F(DirectSoundDeviceLife, ALastReleaseWhileAPassHoldsTheNotificationDestroysTheDeviceOnceAfterThePass)
{
    struct Case {
        const char* name;
        std::uint32_t heldAt;
    };
    const Case cases[] = {{"before the pre-render notification", host::kRenderPreRender},
                          {"before the post-render notification", host::kRenderPostRender}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DirectSound8* device = NewDevice();
        ASSERT_NE(device, nullptr);
        host::AudioGraph* graph = device->GetImplementation().Graph();
        LastRelease staging{&device->GetImplementation(), graph, c.heldAt};
        graph->SetNotifyHookForTests(StageLastRelease, &staging);

        std::thread render([graph] { Pass(graph); });
        bool held = WaitUntil([&] { return staging.held.load(); });
        ULONG left = ~0u;
        HANDLE game = nullptr;
        if (held) {
            game = StartEmulatedThread([&] {
                left = device->Release();
                staging.releaseReturned = true;
                return DWORD{0};
            });
        }
        bool released = game && JoinEmulatedThread(game);
        render.join();
        ASSERT_TRUE(held) << "the pass did not reach the device's notification";
        ASSERT_TRUE(released) << "the Release did not return";

        EXPECT_TRUE(staging.staged) << "the Release did not reach the graph while the pass held the device";
        EXPECT_EQ(left, 0u) << "the game's Release was not the one that destroyed the device";
        EXPECT_EQ(staging.countAfterTheNotification, 0) << "the notification took the device back from 0";
        EXPECT_TRUE(staging.returnedBeforeTheRelease) << "the device was destroyed while the pass held it";
    }
}

TEST_F(DirectSoundDeviceLife, ABuffersLastReferenceAsTheDevicesLastEndsTheDeviceAfterThePassStoppedTheBuffer)
{
    DirectSound8* device = NewDevice();
    ASSERT_NE(device, nullptr);
    host::AudioGraph* graph = device->GetImplementation().Graph();

    DSBUFFERDESC primaryDescription{};
    primaryDescription.dwSize = sizeof primaryDescription;
    primaryDescription.dwFlags = DSBCAPS_PRIMARYBUFFER;
    IDirectSoundBufferQIN* primary = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer(&primaryDescription, &primary, nullptr), DS_OK);

    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = 44100;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = 44100 * 4;
    DSBUFFERDESC description{};
    description.dwSize = sizeof description;
    description.dwFlags = DSBCAPS_CTRLPOSITIONNOTIFY;
    description.dwBufferBytes = 4096;
    description.lpwfxFormat = &format;
    IDirectSoundBufferQIN* buffer = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer(&description, &buffer, nullptr), DS_OK);
    HANDLE stopped = Synchronisation_CreateEvent(true, false, nullptr);
    void* object = nullptr;
    ASSERT_EQ(buffer->QueryInterface(&IID_IDirectSoundNotify, &object), S_OK);
    auto* notify = static_cast<IDirectSoundNotifyQIN*>(object);
    DSBPOSITIONNOTIFY atStop{DSBPN_OFFSETSTOP, stopped};
    ASSERT_EQ(notify->SetNotificationPositions(1, &atStop), DS_OK);
    notify->Release();
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);

    EXPECT_EQ(buffer->Release(), 1u) << "the playing reference is left";
    EXPECT_EQ(device->Release(), 1u) << "the buffer's reference is left";
    // The pass stops the buffer, whose destruction lets the device's last
    // reference go while the notification still runs on the device.
    Pass(graph);
    EXPECT_EQ(Qin_WaitForSingleObject(stopped, 0), WAIT_OBJECT_0) << "the buffer's stop was carried out";
    EXPECT_EQ(primary->Release(), 0u) << "the device, destroyed, let its primary buffer go";
    CloseKernelHandle(stopped);
}

} // namespace
