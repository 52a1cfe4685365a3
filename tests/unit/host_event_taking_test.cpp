// Host events are taken from SDL's queue a burst at a time: nothing lost or
// reordered beyond one take, a drain still ends as SDL's poll cycle does,
// and a key's typed text is found behind it whether it was taken already
// or is still queued.
#include "host/app.h"
#include "host_test_support.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

class HostEventTaking : public ::testing::Test {
protected:
    HostAppFixture mApp;
};

void PushText(const char* text)
{
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    std::strncpy(event.text.text, text, sizeof event.text.text - 1);
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

// The motions a drain takes, by their x delta, until NextEvent says none.
std::vector<int> DrainMotion()
{
    std::vector<int> deltas;
    host::Event event;
    while (host::App::NextEvent(0, &event))
        if (event.type == host::EventType::MouseMoved)
            deltas.push_back(int(event.deltaX));
    return deltas;
}

TEST_F(HostEventTaking, EveryQueuedEventArrivesInOrderBeyondOneTake)
{
    std::vector<int> pushed;
    for (int i = 1; i <= 300; ++i) {
        PushMotion(nullptr, 1, 1, i, 0);
        pushed.push_back(i);
    }
    EXPECT_EQ(DrainMotion(), pushed);
    EXPECT_TRUE(DrainMotion().empty());
}

TEST_F(HostEventTaking, EventsQueuedWhileADrainRunsWaitForTheNext)
{
    PushMotion(nullptr, 1, 1, 1, 0);
    PushMotion(nullptr, 1, 1, 2, 0);
    host::Event event;
    ASSERT_TRUE(host::App::NextEvent(0, &event));
    // As handling an event does when it warps the pointer.
    PushMotion(nullptr, 1, 1, 3, 0);
    ASSERT_TRUE(host::App::NextEvent(0, &event));
    EXPECT_EQ(event.deltaX, 2);
    EXPECT_FALSE(host::App::NextEvent(0, &event)) << "the drain did not end with the events it found";
    EXPECT_EQ(DrainMotion(), std::vector<int>{3});
}

TEST_F(HostEventTaking, AKeysTextIsTakenWithItAndNothingElseIs)
{
    PushKey(nullptr, SDL_SCANCODE_A, true);
    PushText("a");
    PushKey(nullptr, SDL_SCANCODE_B, true);
    PushMotion(nullptr, 1, 1, 5, 0);
    host::Event event;
    ASSERT_TRUE(host::App::NextEvent(0, &event));
    ASSERT_EQ(event.type, host::EventType::KeyDown);
    ASSERT_EQ(event.characterCount, 1);
    EXPECT_EQ(event.characters[0], u'a');
    ASSERT_TRUE(host::App::NextEvent(0, &event));
    ASSERT_EQ(event.type, host::EventType::KeyDown);
    EXPECT_EQ(event.characterCount, 0) << "a key took an event that was not its text";
    EXPECT_EQ(DrainMotion(), std::vector<int>{5});
}

// Another thread's work for the main loop wakes it with an event of its
// own, which may land between the host's key and its text.
TEST_F(HostEventTaking, AWakeUpBetweenAKeyAndItsTextLeavesTheTextTheKeys)
{
    bool ran = false;
    PushKey(nullptr, SDL_SCANCODE_A, true);
    std::thread([&] { host::MainThread::Post([&] { ran = true; }); }).join();
    PushText("a");
    host::Event event;
    ASSERT_TRUE(host::App::NextEvent(0, &event));
    ASSERT_EQ(event.type, host::EventType::KeyDown);
    ASSERT_EQ(event.characterCount, 1);
    EXPECT_EQ(event.characters[0], u'a');
    EXPECT_FALSE(host::App::NextEvent(0, &event)) << "the text came on its own";
    EXPECT_TRUE(ran);
}

} // namespace
