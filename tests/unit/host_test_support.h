// The host application for tests: started on the test's main thread with
// the runtime's application object, recording receivers in place of the
// window layer, DirectInput and Direct3D, and events injected through SDL's
// own queue.
#pragma once

#include "common/inputReceivers.h"
#include "d3d9/displayServices.h"
#include "host/window.h"
#include "test_support.h"
#include "user32/windows/windowLayerServices.h"

#include <SDL.h>

#include <ctime>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// A list that several threads append to.
class Recording {
public:
    void Add(std::string entry);
    std::vector<std::string> Entries() const;
    void Clear();

private:
    mutable std::mutex mLock;
    std::vector<std::string> mEntries;
};

struct PostedMessage {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const PostedMessage&) const = default;
};

class RecordingWindowLayer : public WindowLayerServices {
public:
    BOOL Qin_PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL Qin_Internal_PostMessageToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    host::View* GetNSViewFromHWND(HWND window) override { return window == viewOwner ? view : nullptr; }
    void MainThreadSide_CreateNSWindow(Qin_Window* window) override;
    void MainThreadSide_ApplyCurrentCursor() override;
    BOOL NeedRawInputFromMouse() override { return rawMouse; }
    BOOL NeedRawInputFromKeyboard() override { return rawKeyboard; }
    void RawInput_ProcessMouseMoved() override;
    void RawInput_ProcessMouseButton(int button, int down) override;
    void RawInput_ProcessMouseWheel(float delta) override;
    void RawInput_ProcessKeyboard(int hostKeyCode, int down) override;
    void RawInput_ReleasePressedFunctionKeys() override;

    std::vector<PostedMessage> Posted() const;

    HWND viewOwner = nullptr;
    host::View* view = nullptr;
    std::atomic<bool> rawMouse{false};
    std::atomic<bool> rawKeyboard{false};
    Recording rawInput;
    // "create" or "cursor" with the thread id each ran on.
    Recording mainThreadCalls;
    std::atomic<int> cursorCalls{0};

private:
    mutable std::mutex mLock;
    std::vector<PostedMessage> mPosted;
};

class RecordingKeyboard : public DirectKeyboardEventReceiver {
public:
    void ProcessKeyDown(unsigned long sequence, unsigned short keyCode) override;
    void ProcessKeyUp(unsigned long sequence, unsigned short keyCode) override;
    // Releases `heldFunctionKeys` keys, one number each.
    void ReleaseFunctionKeys(unsigned long* sequenceCounter) override;

    int heldFunctionKeys = 2;
    Recording calls;
};

class RecordingMouse : public DirectMouseEventReceiver {
public:
    void ProcessMouseMoved(unsigned long sequence) override;
    void ProcessLeftMouseDown(unsigned long sequence) override;
    void ProcessLeftMouseUp(unsigned long sequence) override;
    void ProcessRightMouseDown(unsigned long sequence) override;
    void ProcessRightMouseUp(unsigned long sequence) override;
    void ProcessOtherMouseDown(unsigned long sequence) override;
    void ProcessOtherMouseUp(unsigned long sequence) override;
    void ProcessScrollWheel(unsigned long sequence, int delta) override;

    Recording calls;
};

class RecordingResponder : public host::ViewResponder {
public:
    void HandleEvent(const host::Event& event) override;
    void EnableOurDrawRect(bool enable) override;
    // "resign NAME" and "become NAME", NAME being the other view's
    // responder's name ("none" without one).
    void ResignFirstResponder(host::View* next) override;
    void BecomeFirstResponder(host::View* previous) override;

    std::vector<host::Event> Events() const;
    Recording drawing;
    Recording keyboard;
    std::string name;

private:
    mutable std::mutex mLock;
    std::vector<host::Event> mEvents;
};

// A device whose display answers are set by the test.
class RecordingDevice : public Direct3DDevice9Display {
public:
    bool Display_GameThinksIsFullscreen() override { return gameThinksFullscreen; }
    bool Display_ReallyIsFullscreen() override { return reallyFullscreen; }
    bool Display_IsUsingOpenGL32() override { return openGL32; }
    host::View* Display_GetView() override { return view; }
    void Display_GetMainBackbufferDimensions(int* width, int* height) override;
    int Display_AdjustReportedMousePosition(host::Point* point, host::View* view) override;
    int Display_SetMode(int width, int height, bool fullscreen) override;
    int Display_ToggleFullscreen() override;
    void Display_ShowPictureAgain() override { calls.Add("show-again"); }
    void Real_SetDisplayMode(int width, int height, bool fullscreen, int* x, int* y) override;
    void RescaleMouseDelta(host::Point from, host::Point to, int* dx, int* dy) override;
    bool IndexBufferIs32bit(int bufferName) override { return bufferName == 7; }

    bool gameThinksFullscreen = false;
    bool reallyFullscreen = false;
    bool openGL32 = false;
    host::View* view = nullptr;
    int scale = 1; // RescaleMouseDelta multiplies by it
    Recording calls;
};

// "thread 1" once the runtime numbers threads, else whether the calling
// thread is the host's main thread.
std::string ThreadName();

// Starts the host application on the calling (main) thread and installs
// the recorders; undone at the end.
class HostAppFixture {
public:
    enum class DataFolder {
        Own,
        // A child process that ends without cleaning up uses the data
        // folder of the test that started it.
        Inherited,
    };
    explicit HostAppFixture(DataFolder dataFolder = DataFolder::Own);
    ~HostAppFixture();

    // A visible window holding the keyboard, its view answered by `responder`
    // and owned by the game window `hwnd`.
    host::Window& MakeWindow(int width, int height, HWND hwnd = nullptr);

    RecordingWindowLayer layer;
    RecordingResponder responder;

private:
    std::optional<ScopedDataFolder> mData;
    std::vector<std::unique_ptr<host::Window>> mWindows;
};

// A script for the host's test driver, which reads its variables when the
// application starts; what it records goes into `folder`.
class ScopedDriverScript {
public:
    ScopedDriverScript(const std::string& folder, const std::string& script);
    ~ScopedDriverScript();
};

// The processor time one thread has used, read from any thread.
class ThreadCpuClock {
public:
    // The calling thread's.
    ThreadCpuClock();
    double Seconds() const;

private:
    clockid_t mClock;
};

// Runs the main loop on this thread until `work` (on another thread) is done.
void RunLoopWhile(const std::function<void()>& work);
// Hands events straight to the windows until `done` holds (a minute at
// most, a guard against hangs); whether it held.
bool PumpUntil(const std::function<bool()>& done);
// Hands every queued event to the application object, as the loop does.
void DispatchPendingEvents();

// Injection through SDL's own queue.
void PushKey(const host::Window* window, SDL_Scancode scancode, bool down, bool repeat = false);
void PushMotion(const host::Window* window, int x, int y, int dx, int dy);
void PushButton(const host::Window* window, Uint8 button, bool down, int x = 1, int y = 1);
void PushWheel(const host::Window* window, float notches);
void PushWindowEvent(const host::Window* window, SDL_WindowEventID event, int data1 = 0, int data2 = 0);
void PushQuit();

// A fake game window handle.
inline HWND FakeHwnd(std::uintptr_t value)
{
    return reinterpret_cast<HWND>(value);
}
