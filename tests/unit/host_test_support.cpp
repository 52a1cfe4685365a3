/*
 * Collects what the runtime calls back into and what the fixture needs to drive the host
 * application in tests. Each recorder turns a callback into a formatted string appended to a
 * lock-guarded Recording, so any thread may record and a test reads a copy afterwards.
 * HostAppFixture starts the application, installs the window layer and resets the global input
 * state; its destructor undoes this in reverse. Free helpers run the main loop while work runs on
 * another thread, drain or pump queued events, and push synthetic events into SDL's queue.
 */
#include "host_test_support.h"

#include "host/app.h"
#include "kernel32/threads/threads.h"
#include "main/mainThreadServices.h"
#include "main/QinApplication.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <thread>

void Recording::Add(std::string entry)
{
    // Several threads may append at once, so every access to the list holds the same mutex.
    std::lock_guard<std::mutex> guard(mLock);
    mEntries.push_back(std::move(entry));
}

std::vector<std::string> Recording::Entries() const
{
    // The copy is made under the lock, so the caller holds a snapshot that later Add or Clear
    // calls do not change.
    std::lock_guard<std::mutex> guard(mLock);
    return mEntries;
}

void Recording::Clear()
{
    std::lock_guard<std::mutex> guard(mLock);
    mEntries.clear();
}

namespace {

std::string Format(const char* format, auto... values)
{
    // snprintf cuts text longer than 159 characters and still ends it with a null, so an overlong
    // entry is shortened rather than overrun.
    char text[160];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

} // namespace

std::string ThreadName()
{
    // Checked before the main-thread test, so a thread the runtime numbers 1 reports "thread 1"
    // whether or not it is the host's main thread.
    if (Qin_Safe_GetCurrentThreadId() == 1)
        return "thread 1";
    return host::MainThread::IsCurrent() ? "the main thread" : "another thread";
}

BOOL RecordingWindowLayer::Qin_PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    std::lock_guard<std::mutex> guard(mLock);
    mPosted.push_back({window, message, wParam, lParam});
    // Every message is stored and reported as posted; nothing is delivered.
    return TRUE_;
}

BOOL RecordingWindowLayer::Qin_Internal_PostMessageToWindow(HWND window, UINT message, WPARAM wParam,
                                                            LPARAM lParam)
{
    // Both posting paths end in the same list, so Posted() shows them together in call order.
    return Qin_PostMessageA(window, message, wParam, lParam);
}

void RecordingWindowLayer::MainThreadSide_CreateNSWindow(Qin_Window* window)
{
    // The window pointer and the thread name let a test check which thread asked for the window.
    mainThreadCalls.Add(Format("create %p on ", static_cast<void*>(window)) + ThreadName());
}

void RecordingWindowLayer::MainThreadSide_ApplyCurrentCursor()
{
    // Every call is counted, but an entry is written only for calls made off the main thread.
    ++cursorCalls;
    if (!host::MainThread::IsCurrent())
        mainThreadCalls.Add("cursor on " + ThreadName());
}

void RecordingWindowLayer::RawInput_ProcessMouseMoved()
{
    rawInput.Add("moved");
}

void RecordingWindowLayer::RawInput_ProcessMouseButton(int button, int down)
{
    rawInput.Add(Format("button %d %d", button, down));
}

void RecordingWindowLayer::RawInput_ProcessMouseWheel(float delta)
{
    rawInput.Add(Format("wheel %g", delta));
}

void RecordingWindowLayer::RawInput_ProcessKeyboard(int hostKeyCode, int down)
{
    rawInput.Add(Format("key %d %d", hostKeyCode, down));
}

void RecordingWindowLayer::RawInput_ReleasePressedFunctionKeys()
{
    rawInput.Add("release function keys");
}

std::vector<PostedMessage> RecordingWindowLayer::Posted() const
{
    std::lock_guard<std::mutex> guard(mLock);
    return mPosted;
}

void RecordingKeyboard::ProcessKeyDown(unsigned long sequence, unsigned short keyCode)
{
    calls.Add(Format("%lu down %u", sequence, keyCode));
}

void RecordingKeyboard::ProcessKeyUp(unsigned long sequence, unsigned short keyCode)
{
    calls.Add(Format("%lu up %u", sequence, keyCode));
}

void RecordingKeyboard::ReleaseFunctionKeys(unsigned long* sequenceCounter)
{
    // Each released key takes the next sequence number and advances the caller's counter: with two
    // held keys and the counter at 5, this records "5 release F1" and "6 release F2" and leaves
    // the counter at 7.
    for (int key = 0; key < heldFunctionKeys; ++key)
        calls.Add(Format("%lu release F%d", (*sequenceCounter)++, key + 1));
}

void RecordingMouse::ProcessMouseMoved(unsigned long sequence)
{
    calls.Add(Format("%lu moved", sequence));
}

void RecordingMouse::ProcessLeftMouseDown(unsigned long sequence)
{
    calls.Add(Format("%lu left down", sequence));
}

void RecordingMouse::ProcessLeftMouseUp(unsigned long sequence)
{
    calls.Add(Format("%lu left up", sequence));
}

void RecordingMouse::ProcessRightMouseDown(unsigned long sequence)
{
    calls.Add(Format("%lu right down", sequence));
}

void RecordingMouse::ProcessRightMouseUp(unsigned long sequence)
{
    calls.Add(Format("%lu right up", sequence));
}

void RecordingMouse::ProcessOtherMouseDown(unsigned long sequence)
{
    calls.Add(Format("%lu other down", sequence));
}

void RecordingMouse::ProcessOtherMouseUp(unsigned long sequence)
{
    calls.Add(Format("%lu other up", sequence));
}

void RecordingMouse::ProcessScrollWheel(unsigned long sequence, int delta)
{
    calls.Add(Format("%lu wheel %d", sequence, delta));
}

void RecordingResponder::HandleEvent(const host::Event& event)
{
    std::lock_guard<std::mutex> guard(mLock);
    mEvents.push_back(event);
}

void RecordingResponder::EnableOurDrawRect(bool enable)
{
    drawing.Add(enable ? "on" : "off");
}

namespace {

std::string ResponderName(host::View* view)
{
    // dynamic_cast answers null for a responder of another type, so such views and a null view are
    // both named "none".
    auto* responder = view ? dynamic_cast<RecordingResponder*>(view->Responder()) : nullptr;
    return responder ? responder->name : "none";
}

} // namespace

void RecordingResponder::ResignFirstResponder(host::View* next)
{
    keyboard.Add("resign " + ResponderName(next));
}

void RecordingResponder::BecomeFirstResponder(host::View* previous)
{
    keyboard.Add("become " + ResponderName(previous));
}

std::vector<host::Event> RecordingResponder::Events() const
{
    std::lock_guard<std::mutex> guard(mLock);
    return mEvents;
}

void RecordingDevice::Display_GetMainBackbufferDimensions(int* width, int* height)
{
    *width = 800;
    *height = 600;
}

int RecordingDevice::Display_AdjustReportedMousePosition(host::Point* point, host::View*)
{
    // Only x is doubled, so a test can tell an adjusted position from the original: (10, 7)
    // becomes (20, 7).
    point->x *= 2;
    return 1;
}

int RecordingDevice::Display_SetMode(int width, int height, bool fullscreen)
{
    calls.Add(Format("set mode %d %d %d", width, height, int(fullscreen)));
    return 1;
}

int RecordingDevice::Display_ToggleFullscreen()
{
    calls.Add("toggle");
    return 1;
}

void RecordingDevice::Real_SetDisplayMode(int width, int height, bool fullscreen, int* x, int* y)
{
    // Slow on purpose: the caller must still be waiting when this ends.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // The entry is written after the sleep, so it appears only once the slow call has finished.
    calls.Add(Format("real set mode %d %d %d on ", width, height, int(fullscreen)) + ThreadName());
    *x = 11;
    *y = 22;
}

// The difference is truncated before scaling: from x 1.0 to 3.7 with scale 2 gives int(2.7) = 2,
// then 4.
void RecordingDevice::RescaleMouseDelta(host::Point from, host::Point to, int* dx, int* dy)
{
    *dx = int(to.x - from.x) * scale;
    *dy = int(to.y - from.y) * scale;
}

HostAppFixture::HostAppFixture(DataFolder dataFolder)
{
    // Only Own makes a fresh data folder; Inherited leaves mData empty.
    if (dataFolder == DataFolder::Own)
        mData.emplace();
    EXPECT_TRUE(host::App::Start());
    host::App::SetApplication(&QinApplication::Shared());
    WindowLayer_Install(&layer);
    // These globals outlive a test, so receivers, the sequence count (restarted at 1) and
    // exclusive flags from an earlier test are cleared here.
    gMainGameThreadExited = 0;
    gKeyboardEventReceiver = nullptr;
    gMouseEventReceiver = nullptr;
    gDirectInputSequenceCount = 1;
    gDirectInputKeyboardExclusive = 0;
    gDirectInputMouseExclusive = 0;
    // Events left in SDL's queue by earlier tests are dropped, so a test sees only what it pushes.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

HostAppFixture::~HostAppFixture()
{
    // Receivers go first; windows are destroyed while the application still runs and the recording
    // layer is still installed; only then is the layer removed and the application stopped.
    gKeyboardEventReceiver = nullptr;
    gMouseEventReceiver = nullptr;
    mWindows.clear();
    WindowLayer_Install(nullptr);
    host::App::SetApplication(nullptr);
    host::App::Stop();
}

host::Window& HostAppFixture::MakeWindow(int width, int height, HWND hwnd)
{
    auto window = host::Window::Create("test", {{100, 100}, {double(width), double(height)}}, {});
    EXPECT_TRUE(window) << SDL_GetError();
    // Every window made here shares the fixture's one responder; the windows live in mWindows
    // until the fixture ends, so the returned reference stays valid until then.
    window->ContentView().SetResponder(&responder);
    window->ContentView().SetOwnerData(hwnd);
    window->MakeKeyAndOrderFront();
    mWindows.push_back(std::move(window));
    return *mWindows.back();
}

ThreadCpuClock::ThreadCpuClock()
{
    // When no clock id is given for this thread, the fallback CLOCK_THREAD_CPUTIME_ID measures
    // whichever thread reads it.
    if (pthread_getcpuclockid(pthread_self(), &mClock) != 0)
        mClock = CLOCK_THREAD_CPUTIME_ID;
}

double ThreadCpuClock::Seconds() const
{
    timespec now{};
    clock_gettime(mClock, &now);
    // tv_sec 2 with tv_nsec 500000000 reads as 2.5 seconds.
    return now.tv_sec + now.tv_nsec / 1e9;
}

ScopedDriverScript::ScopedDriverScript(const std::string& folder, const std::string& script)
{
    WriteFile(folder + "/script.txt", script);
    // Existing values are overwritten; the driver reads them when the application starts, so the
    // script must be set up before that.
    setenv("QIN_TEST_SCRIPT", (folder + "/script.txt").c_str(), 1);
    setenv("QIN_TEST_OUTPUT", folder.c_str(), 1);
}

ScopedDriverScript::~ScopedDriverScript()
{
    // The variables are removed, not restored to any earlier values.
    unsetenv("QIN_TEST_SCRIPT");
    unsetenv("QIN_TEST_OUTPUT");
}

void RunLoopWhile(const std::function<void()>& work)
{
    // Reset before the worker starts, so a 1 left by an earlier run does not end the loop at once.
    gMainGameThreadExited = 0;
    std::thread worker([&] {
        struct EndLoop {
            // Raised by a local's destructor once work returns, which lets MainThread_RunLoop end;
            // join then waits for the worker.
            ~EndLoop() { gMainGameThreadExited = 1; }
        } endLoop;
        work();
    });
    MainThread_RunLoop();
    worker.join();
}

bool PumpUntil(const std::function<bool()>& done)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        host::Event event;
        // The wait per call is bounded by NextEvent's argument, so done is rechecked between
        // events.
        if (host::App::NextEvent(10, &event))
            host::App::DispatchToWindows(event);
    }
    // Checked once more, so a condition met on the last pass still counts.
    return done();
}

void DispatchPendingEvents()
{
    host::Event event;
    // A wait of 0 ends the loop as soon as the queue is empty; events go through SendEvent, unlike
    // PumpUntil, which hands them to windows.
    while (host::App::NextEvent(0, &event))
        host::App::SendEvent(event);
}

namespace {

void Push(SDL_Event& event)
{
    // A failed push fails the test, but ASSERT_EQ returns only from Push, so the caller carries
    // on.
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

Uint32 IdOf(const host::Window* window)
{
    // A null window gives id 0, leaving the event tied to no window.
    return window ? window->HostId() : 0;
}

} // namespace

void PushKey(const host::Window* window, SDL_Scancode scancode, bool down, bool repeat)
{
    // Zero-initialised, so every field not set below is 0.
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = IdOf(window);
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat;
    event.key.keysym.scancode = scancode;
    Push(event);
}

void PushMotion(const host::Window* window, int x, int y, int dx, int dy)
{
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = IdOf(window);
    event.motion.x = x;
    event.motion.y = y;
    event.motion.xrel = dx;
    event.motion.yrel = dy;
    Push(event);
}

void PushButton(const host::Window* window, Uint8 button, bool down, int x, int y)
{
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = IdOf(window);
    event.button.button = button;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    // One click, so a press is never reported as a double click.
    event.button.clicks = 1;
    event.button.x = x;
    event.button.y = y;
    Push(event);
}

void PushWheel(const host::Window* window, float notches)
{
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = IdOf(window);
    // The whole-notch field truncates towards zero (1.5 gives 1, -0.5 gives 0) while preciseY
    // keeps the fraction.
    event.wheel.y = int(notches);
    event.wheel.preciseY = notches;
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    Push(event);
}

void PushWindowEvent(const host::Window* window, SDL_WindowEventID change, int data1, int data2)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = IdOf(window);
    event.window.event = change;
    event.window.data1 = data1;
    event.window.data2 = data2;
    Push(event);
}

void PushQuit()
{
    SDL_Event event{};
    event.type = SDL_QUIT;
    Push(event);
}
