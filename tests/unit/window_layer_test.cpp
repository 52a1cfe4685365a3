// The window layer with real SDL windows under the offscreen driver: the
// host windows game windows get, the view tree's hit testing and key
// routing, sends that must not wait, the pointer of a full-screen
// presenter, and windows the host cannot show.
#include "allocation_failure.h"
#include "common/wincontrols.h"
#include "host/app.h"
#include "host_test_support.h"
#include "kernel32/threads/synchronisationPrimitives.h"
#include "kernel32/threads/threads.h"
#include "main/display.h"
#include "main/windowLayerApplication.h"
#include "thread_support.h"
#include "user32/input/pointer.h"
#include "user32/display/display.h"
#include "user32/messages/messageQueue.h"
#include "user32/windows/geometry.h"
#include "user32/windows/window.h"
#include "user32/windows/windowClasses.h"
#include "user32/windows/windowLayer.h"
#include "user32/windows/windowMessaging.h"
#include "user32/windows/windowState.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace {

// What the test procedure saw, from any thread.
struct Delivery {
    DWORD thread;
    UINT message;
    WPARAM wParam;
    bool operator==(const Delivery&) const = default;
};
std::mutex sDeliveriesLock;
std::vector<Delivery> sDeliveries;

LRESULT WINAPI RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message >= WM_USER && message < QIN_WM_INTERNAL) {
        std::lock_guard<std::mutex> guard(sDeliveriesLock);
        sDeliveries.push_back({Qin_GetCurrentThreadId(), message, wParam});
        return 0x55;
    }
    return Qin_DefWindowProcA(hwnd, message, wParam, lParam);
}

std::vector<Delivery> Deliveries()
{
    std::lock_guard<std::mutex> guard(sDeliveriesLock);
    return sDeliveries;
}

void RegisterTestClass()
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = "WindowLayerTest";
    Qin_RegisterClassA(&wc);
}

HWND MakeWindow(DWORD style, const char* name = "test", HWND parent = nullptr)
{
    return Qin_CreateWindowExA(0, "WindowLayerTest", name, style, 40, 30, 400, 300, parent, nullptr, nullptr, nullptr);
}

class WindowLayer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureThreadRuntime(); }
    void SetUp() override
    {
        User32_Install();
        RegisterTestClass();
        std::lock_guard<std::mutex> guard(sDeliveriesLock);
        sDeliveries.clear();
    }

    HostAppFixture mApp;
};

// --- Host windows of game windows -------------------------------------------------

struct StyleCase {
    const char* name;
    DWORD style;
    bool borderless;
    bool resizable;
};

TEST_F(WindowLayer, StylesTitlesAndChildrenReachTheHostAsTheyShould)
{
    const StyleCase cases[] = {
        {"overlapped window", WS_OVERLAPPEDWINDOW, false, true},
        {"caption without frame", WS_CAPTION | WS_SYSMENU, false, false},
        {"dialog frame only", WS_POPUP | WS_DLGFRAME, true, false},
        {"border only", WS_POPUP | WS_BORDER, true, false},
        {"bare popup gains a caption", WS_POPUP, false, false},
    };
    struct Seen {
        Uint32 flags = 0;
        std::string title;
    };
    std::vector<Seen> seen(std::size(cases));
    Seen utf8, invalid;
    bool childHasNoHostWindow = false;
    int hostWindowsWithChild = -1, hostWindowsBefore = -1;
    RunLoopWhile([&] {
        RunOnEmulatedThread([&] {
            auto flagsOf = [](HWND hwnd, Seen* into) {
                WindowRef window = Window_Get(hwnd);
                ASSERT_TRUE(window);
                ASSERT_NE(window->HostWindow(), nullptr);
                SDL_Window* sdl = SDL_GetWindowFromID(window->HostWindow()->HostId());
                into->flags = SDL_GetWindowFlags(sdl);
                into->title = SDL_GetWindowTitle(sdl);
            };
            std::vector<HWND> made;
            for (size_t i = 0; i < std::size(cases); ++i) {
                made.push_back(MakeWindow(cases[i].style));
                flagsOf(made.back(), &seen[i]);
            }
            made.push_back(MakeWindow(WS_OVERLAPPEDWINDOW, "Gr\xC3\xBC\xC3\x9F" "e"));
            flagsOf(made.back(), &utf8);
            made.push_back(MakeWindow(WS_OVERLAPPEDWINDOW, "bad \xFF\xFE"));
            flagsOf(made.back(), &invalid);
            hostWindowsBefore = int(host::Window::FrontToBack().size());
            HWND child = MakeWindow(WS_CHILD | WS_VISIBLE, "child", made[0]);
            WindowRef childWindow = Window_Get(child);
            childHasNoHostWindow = childWindow && !childWindow->HostWindow() &&
                                   childWindow->View()->HostWindow() == Window_Get(made[0])->HostWindow();
            hostWindowsWithChild = int(host::Window::FrontToBack().size());
            for (HWND hwnd : made)
                Qin_DestroyWindow(hwnd);
        });
    });
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ((seen[i].flags & SDL_WINDOW_BORDERLESS) != 0, cases[i].borderless);
        EXPECT_EQ((seen[i].flags & SDL_WINDOW_RESIZABLE) != 0, cases[i].resizable);
        EXPECT_EQ(seen[i].title, "test");
    }
    EXPECT_EQ(utf8.title, "Gr\xC3\xBC\xC3\x9F" "e");
    EXPECT_EQ(invalid.title, "");
    EXPECT_TRUE(childHasNoHostWindow);
    EXPECT_EQ(hostWindowsWithChild, hostWindowsBefore);
    EXPECT_TRUE(host::Window::FrontToBack().empty());
}

// --- The view tree ---------------------------------------------------------------------

TEST_F(WindowLayer, PointerEventsGoToTheFrontmostVisibleViewAndKeysToTheFirstResponder)
{
    host::Window& window = mApp.MakeWindow(200, 100);
    auto content = host::View::Create({{0, 0}, {200, 100}});
    auto back = host::View::Create({{10, 10}, {100, 50}});
    auto front = host::View::Create({{50, 20}, {100, 50}});
    RecordingResponder contentEvents, backEvents, frontEvents;
    content->SetResponder(&contentEvents);
    back->SetResponder(&backEvents);
    front->SetResponder(&frontEvents);
    window.SetContentView(content.get());
    content->AddSubview(back.get());
    content->AddSubview(front.get());

    EXPECT_EQ(content->HitTest({60, 30}), front.get());
    EXPECT_EQ(content->HitTest({20, 15}), back.get());
    EXPECT_EQ(content->HitTest({190, 90}), content.get());
    EXPECT_EQ(content->HitTest({250, 10}), nullptr);
    front->SetHidden(true);
    EXPECT_EQ(content->HitTest({60, 30}), back.get());
    front->SetHidden(false);

    // SDL counts from the top: (60, 70) is (60, 30) from the bottom. The
    // click gives the front view the keyboard.
    PushButton(&window, SDL_BUTTON_LEFT, true, 60, 70);
    DispatchPendingEvents();
    ASSERT_EQ(frontEvents.Events().size(), 1u);
    EXPECT_EQ(frontEvents.Events()[0].type, host::EventType::LeftMouseDown);
    EXPECT_DOUBLE_EQ(frontEvents.Events()[0].location.x, 10);
    EXPECT_DOUBLE_EQ(frontEvents.Events()[0].location.y, 10);
    EXPECT_EQ(window.FirstResponder(), front.get());
    window.MakeFirstResponder(back.get());
    PushKey(&window, SDL_SCANCODE_A, true);
    DispatchPendingEvents();
    ASSERT_EQ(backEvents.Events().size(), 1u);
    EXPECT_EQ(backEvents.Events()[0].type, host::EventType::KeyDown);
    EXPECT_EQ(frontEvents.Events().size(), 1u);
    EXPECT_TRUE(contentEvents.Events().empty());

    // A view that goes leaves no first responder behind.
    back.reset();
    EXPECT_EQ(window.FirstResponder(), content.get());
    window.SetContentView(nullptr);
}

TEST_F(WindowLayer, TheViewsAreToldWhenTheKeyboardMovesBetweenThem)
{
    host::Window& window = mApp.MakeWindow(200, 100);
    auto content = host::View::Create({{0, 0}, {200, 100}});
    auto child = host::View::Create({{10, 10}, {100, 50}});
    auto refusing = host::View::Create({{120, 10}, {50, 50}});
    RecordingResponder contentEvents, childEvents;
    struct Refusing : RecordingResponder {
        bool AcceptsFirstResponder() const override { return false; }
    } refusingEvents;
    contentEvents.name = "content";
    childEvents.name = "child";
    refusingEvents.name = "refusing";
    content->SetResponder(&contentEvents);
    child->SetResponder(&childEvents);
    refusing->SetResponder(&refusingEvents);
    window.SetContentView(content.get());
    content->AddSubview(child.get());
    content->AddSubview(refusing.get());

    // A click on the content view takes the keyboard from the window
    // itself and one on the child moves it there; a second click on the
    // child and a right click change nothing; a view that refuses the
    // keyboard lets the click, and the keyboard, fall to the view beneath.
    PushButton(&window, SDL_BUTTON_LEFT, true, 190, 90);
    PushButton(&window, SDL_BUTTON_LEFT, false, 190, 90);
    PushButton(&window, SDL_BUTTON_LEFT, true, 20, 80);
    PushButton(&window, SDL_BUTTON_LEFT, false, 20, 80);
    PushButton(&window, SDL_BUTTON_LEFT, true, 20, 80);
    PushButton(&window, SDL_BUTTON_LEFT, false, 20, 80);
    PushButton(&window, SDL_BUTTON_RIGHT, true, 190, 90);
    PushButton(&window, SDL_BUTTON_RIGHT, false, 190, 90);
    DispatchPendingEvents();
    EXPECT_EQ(contentEvents.keyboard.Entries(), (std::vector<std::string>{"become none", "resign child"}));
    EXPECT_EQ(childEvents.keyboard.Entries(), std::vector<std::string>{"become content"});
    EXPECT_EQ(window.FirstResponder(), child.get());
    PushButton(&window, SDL_BUTTON_LEFT, true, 130, 80);
    DispatchPendingEvents();
    EXPECT_EQ(childEvents.keyboard.Entries(), (std::vector<std::string>{"become content", "resign content"}));
    EXPECT_TRUE(refusingEvents.keyboard.Entries().empty());
    EXPECT_EQ(window.FirstResponder(), content.get());

    // Giving it back to the window tells only the view that had it; a view
    // that refuses is never given it.
    contentEvents.keyboard.Clear();
    childEvents.keyboard.Clear();
    EXPECT_TRUE(window.MakeFirstResponder(nullptr));
    EXPECT_EQ(contentEvents.keyboard.Entries(), std::vector<std::string>{"resign none"});
    EXPECT_TRUE(childEvents.keyboard.Entries().empty());
    EXPECT_FALSE(window.MakeFirstResponder(refusing.get()));
    EXPECT_TRUE(refusingEvents.keyboard.Entries().empty());
    EXPECT_EQ(window.FirstResponder(), content.get());
    window.SetContentView(nullptr);
}

// --- Sends that must not wait ---------------------------------------------------------

TEST_F(WindowLayer, TheMainThreadsSendsAreDeliveredInOrderWithoutWaiting)
{
    std::promise<void> sent;
    std::atomic<HWND> window{nullptr};
    std::atomic<DWORD> owner{0};
    HANDLE thread = StartEmulatedThread([&, sentFuture = sent.get_future().share()] {
        owner = Qin_GetCurrentThreadId();
        HWND mine = MakeWindow(WS_CHILD);
        window = mine;
        // Not reading its queue until the main thread has sent: a host
        // wait, because every wait of the runtime's answers sent messages
        // as it starts. A failed assertion drops the promise and lets the
        // thread go, so nothing of the test's frame is read after it.
        sentFuture.wait();
        MSG msg;
        Qin_PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
        Qin_DestroyWindow(mine);
        return DWORD{0};
    });
    ASSERT_TRUE(WaitUntil([&] { return window.load() != nullptr; }));
    ASSERT_EQ(Qin_GetCurrentThreadId(), 1u);
    for (WPARAM i = 1; i <= 3; ++i)
        EXPECT_EQ(Qin_SendMessageA(window, WM_USER + 1, i, 0), 0);
    EXPECT_TRUE(Deliveries().empty());
    sent.set_value();
    ASSERT_TRUE(JoinEmulatedThread(thread));
    std::vector<Delivery> expected = {{owner, WM_USER + 1, 1}, {owner, WM_USER + 1, 2}, {owner, WM_USER + 1, 3}};
    EXPECT_EQ(Deliveries(), expected);
}

// Focus, move and size messages as a window of the "Notes" class got them.
struct Note {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Note&) const = default;
};
std::mutex sNotesLock;
std::vector<Note> sNotes;

LRESULT WINAPI NoteRecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SETFOCUS || message == WM_KILLFOCUS || message == WM_MOVE || message == WM_SIZE) {
        std::lock_guard<std::mutex> guard(sNotesLock);
        sNotes.push_back({hwnd, message, wParam, lParam});
    }
    return Qin_DefWindowProcA(hwnd, message, wParam, lParam);
}

void RegisterNotesClass()
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = NoteRecordingProc;
    wc.lpszClassName = "Notes";
    Qin_RegisterClassA(&wc);
    std::lock_guard<std::mutex> guard(sNotesLock);
    sNotes.clear();
}

std::vector<Note> NotesOf(std::initializer_list<UINT> messages)
{
    std::lock_guard<std::mutex> guard(sNotesLock);
    std::vector<Note> kept;
    for (const Note& note : sNotes)
        if (std::find(messages.begin(), messages.end(), note.message) != messages.end())
            kept.push_back(note);
    return kept;
}

// A click that moves the keyboard to a child window tells both windows,
// and the main thread does not wait for their thread to hear it.
TEST_F(WindowLayer, AClickMovesTheFocusWithoutTheMainThreadWaiting)
{
    RegisterNotesClass();
    HANDLE clicked = Synchronisation_CreateEvent(true, false, nullptr);
    std::atomic<HWND> top{nullptr}, child{nullptr};
    HANDLE thread = StartEmulatedThread([&] {
        HWND window = Qin_CreateWindowExA(0, "Notes", "focus", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 30, 300,
                                          200, nullptr, nullptr, nullptr, nullptr);
        child = Qin_CreateWindowExA(0, "Notes", "child", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, window, nullptr,
                                    nullptr, nullptr);
        Qin_SetFocus(window);
        top = window;
        // Not reading its queue until the main thread has clicked.
        Qin_WaitForSingleObject(clicked, INFINITE);
        MSG msg;
        while (Qin_PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            Qin_DispatchMessageA(&msg);
        Qin_DestroyWindow(window);
        return DWORD{0};
    });
    // Host windows are made by the main thread's loop.
    bool made = false;
    RunLoopWhile([&] { made = WaitUntil([&] { return top.load() != nullptr; }); });
    ASSERT_TRUE(made);
    host::Window* host = Window_Get(top.load())->HostWindow();
    ASSERT_NE(host, nullptr);
    PushButton(host, SDL_BUTTON_LEFT, true, 20, 20);
    PushButton(host, SDL_BUTTON_LEFT, false, 20, 20);
    DispatchPendingEvents();
    Qin_SetEvent(clicked);
    bool joined = false;
    RunLoopWhile([&] { joined = JoinEmulatedThread(thread); });
    ASSERT_TRUE(joined);
    std::vector<Note> expected = {
        {top, WM_SETFOCUS, 0, 0},
        {top, WM_KILLFOCUS, reinterpret_cast<WPARAM>(child.load()), 0},
        {child, WM_SETFOCUS, reinterpret_cast<WPARAM>(top.load()), 0},
    };
    EXPECT_EQ(NotesOf({WM_SETFOCUS, WM_KILLFOCUS}), expected);
    CloseKernelHandle(clicked);
}

// A key that a control with the keyboard does not take goes on to the
// window the control sits in. A top-level window of the "Static" class (some
// DirectDraw games' main window) sits in none: it holds the focus and the
// key is its own, unless it is disabled.
TEST_F(WindowLayer, KeysAControlLeavesGoToItsWindowOrToATopLevelControlItself)
{
    RegisterNotesClass();
    struct Typed {
        HWND window;
        UINT message;
        WPARAM wParam;
        bool operator==(const Typed&) const = default;
    };
    std::vector<Typed> typed;
    HANDLE keysPushed = Synchronisation_CreateEvent(true, false, nullptr);
    std::atomic<HWND> frame{nullptr}, lone{nullptr}, disabled{nullptr};
    HANDLE thread = StartEmulatedThread([&] {
        HWND made = Qin_CreateWindowExA(0, "Notes", "frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 30, 300, 200,
                                        nullptr, nullptr, nullptr, nullptr);
        HWND pushButton = Qin_CreateWindowExA(0, "Button", "push", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 10, 80,
                                              30, made, nullptr, nullptr, nullptr);
        Qin_SetFocus(pushButton);
        disabled = Qin_CreateWindowExA(0, "STATIC", "disabled", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_DISABLED, 60,
                                       60, 200, 100, nullptr, nullptr, nullptr, nullptr);
        HWND staticWindow = Qin_CreateWindowExA(0, "STATIC", "static", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 80, 80,
                                                200, 100, nullptr, nullptr, nullptr, nullptr);
        lone = staticWindow;
        frame = made;
        // Not reading its queue until the main thread has typed.
        Qin_WaitForSingleObject(keysPushed, INFINITE);
        MSG msg;
        while (Qin_PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            if (msg.message == WM_KEYDOWN || msg.message == WM_KEYUP)
                typed.push_back({msg.hwnd, msg.message, msg.wParam});
        for (HWND window : {made, staticWindow, disabled.load()})
            Qin_DestroyWindow(window);
        return DWORD{0};
    });
    bool made = false;
    RunLoopWhile([&] { made = WaitUntil([&] { return frame.load() != nullptr; }); });
    ASSERT_TRUE(made);
    for (HWND window : {frame.load(), disabled.load(), lone.load()}) {
        host::Window* host = Window_Get(window)->HostWindow();
        ASSERT_NE(host, nullptr);
        PushKey(host, SDL_SCANCODE_A, true);
        PushKey(host, SDL_SCANCODE_A, false);
    }
    DispatchPendingEvents();
    Qin_SetEvent(keysPushed);
    bool joined = false;
    RunLoopWhile([&] { joined = JoinEmulatedThread(thread); });
    ASSERT_TRUE(joined);
    std::vector<Typed> expected = {
        {frame, WM_KEYDOWN, 'A'}, {frame, WM_KEYUP, 'A'}, {lone, WM_KEYDOWN, 'A'}, {lone, WM_KEYUP, 'A'}};
    EXPECT_EQ(typed, expected);
    CloseKernelHandle(keysPushed);
}

TEST_F(WindowLayer, SendsToAThreadThatHasEndedAnswerZero)
{
    std::promise<void> release;
    std::atomic<HWND> window{nullptr};
    DWORD ownerId = 0;
    HANDLE owner = StartEmulatedThread(
        [&, released = release.get_future().share()] {
            window = MakeWindow(WS_CHILD);
            // Ends without ever reading its queue (a host wait: the
            // runtime's would answer the send).
            released.wait();
            return DWORD{0};
        },
        0, &ownerId);
    ASSERT_TRUE(WaitUntil([&] { return window.load() != nullptr; }));
    std::atomic<LRESULT> whileWaiting{-1}, afterwards{-1};
    HANDLE sender = StartEmulatedThread([&] {
        whileWaiting = Qin_SendMessageA(window, WM_USER + 2, 0, 0);
        afterwards = Qin_SendMessageA(window, WM_USER + 3, 0, 0);
        return DWORD{0};
    });
    // The owner ends while the first send waits in its queue.
    ASSERT_TRUE(WaitUntil([&] { return Qin_Internal_ThreadQueueContainsMessageMatchingMask(ownerId, QS_SENDMESSAGE); }));
    release.set_value();
    ASSERT_TRUE(JoinEmulatedThread(owner));
    ASSERT_TRUE(JoinEmulatedThread(sender));
    EXPECT_EQ(whileWaiting, 0);
    EXPECT_EQ(afterwards, 0);
    EXPECT_TRUE(Deliveries().empty());
}

// --- The pointer of a full-screen presenter ----------------------------------------------

TEST_F(WindowLayer, APresenterInFullScreenReadsThePointerInItsBackBufferWithoutOffset)
{
    WindowLayerApplication_Install();
    RecordingDevice device; // an 800 x 600 back buffer
    struct Reading {
        int fromLeft, fromTop;
        POINT expected;
    };
    // The window's content is 400 x 278 (300 less the caption): twice as
    // wide and a little over twice as tall in the back buffer.
    const Reading readings[] = {{200, 139, {400, 300}}, {0, 0, {0, 0}}, {399, 277, {798, 597}}};
    std::vector<POINT> read;
    POINT windowed{};
    HWND hwnd = nullptr;
    host::Window* host = nullptr;
    RunLoopWhile([&] {
        RunOnEmulatedThread([&] {
            hwnd = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
            Qin_SetForegroundWindow(hwnd);
        });
    });
    WindowRef window = Window_Get(hwnd);
    ASSERT_TRUE(window);
    host = window->HostWindow();
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(host->IsKey());
    device.view = window->View();
    device.gameThinksFullscreen = true;
    device.reallyFullscreen = true;
    Display_SetDirect3D(&device);
    for (const Reading& reading : readings) {
        host->WarpPointer({double(reading.fromLeft), host->ContentView().GetSize().height - reading.fromTop});
        POINT point{};
        Qin_GetCursorPos(&point);
        read.push_back(point);
    }
    device.gameThinksFullscreen = device.reallyFullscreen = false;
    host->WarpPointer({5, host->ContentView().GetSize().height - 7});
    Qin_GetCursorPos(&windowed);
    Display_SetDirect3D(nullptr);
    RunLoopWhile([&] { RunOnEmulatedThread([&] { Qin_DestroyWindow(hwnd); }); });

    for (size_t i = 0; i < std::size(readings); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read[i].x, readings[i].expected.x);
        EXPECT_EQ(read[i].y, readings[i].expected.y);
    }
    // Windowed: the screen position of the content's pixel (5, 7).
    EXPECT_EQ(windowed.x, 40 + 5);
    EXPECT_EQ(windowed.y, 30 + 22 + 7);
}

// --- The main Direct3D window -------------------------------------------------------------

// The display code's steering of its window: measures from the stored
// rectangle, the title bar taken away and given back on the same view
// without moves, moves and resizes reported as the game expects them, and
// focus notes held back while the display code blocks notifications.
TEST_F(WindowLayer, TheDisplayCodeSteersTheMainDirect3DWindow)
{
    WindowLayerApplication_Install();
    RegisterNotesClass();
    RecordingDevice device;
    HWND hwnd = nullptr, child = nullptr;
    LONG caption = 0;
    RECT client{};
    int originX = 0, originY = 0;
    bool sameView = false, titledAfterHide = true, titledAfterShow = false, visibleAfterHide = true,
         visibleAfterShow = false;
    std::vector<Note> afterTitleBarChanges, afterMoveAndResize;
    auto drain = [] {
        MSG msg;
        while (Qin_PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            Qin_DispatchMessageA(&msg);
    };
    auto titled = [](HWND window) {
        host::Window* host = Window_Get(window)->HostWindow();
        return host && (host->StyleMask() & host::WindowStyle::Titled) != 0;
    };
    RunLoopWhile([&] {
        RunOnEmulatedThread([&] {
            hwnd = Qin_CreateWindowExA(0, "Notes", "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 30, 400, 300,
                                       nullptr, nullptr, nullptr, nullptr);
            child = Qin_CreateWindowExA(0, "Notes", "child", WS_CHILD | WS_VISIBLE, 10, 10, 150, 50, hwnd, nullptr,
                                        nullptr, nullptr);
            ASSERT_TRUE(hwnd && child);
            host::View* view = Window_Get(hwnd)->View();
            device.view = view;
            Display_SetDirect3D(&device);
            caption = Qin_GetSystemMetrics(SM_CYCAPTION);
            Qin_GetClientRect(hwnd, &client);
            Qin_D3DWindowGetViewOrigin(&originX, &originY);
            drain();
            {
                std::lock_guard<std::mutex> guard(sNotesLock);
                sNotes.clear();
            }

            Qin_OverrideShowingD3DWindowTitleBarForFullscreen(1);
            titledAfterHide = titled(hwnd);
            sameView = Window_Get(hwnd)->View() == view;
            Qin_OverrideShowingD3DWindowTitleBarForFullscreen(0);
            titledAfterShow = titled(hwnd);
            host::MainThread::Run([] {});
            drain();
            afterTitleBarChanges = NotesOf({WM_MOVE, WM_SIZE});

            Qin_D3DWindowMoveAndResize(100, 50, 640, 480);
            drain();
            afterMoveAndResize = NotesOf({WM_MOVE, WM_SIZE});

            Qin_D3DWindowSetNotificationsBlock(1);
            Qin_SetFocus(hwnd);
            Qin_SetFocus(child);
            Qin_D3DWindowSetNotificationsBlock(0);

            UpdateMainWindowShowStyle(0);
            visibleAfterHide = Window_Get(hwnd)->mStyle & WS_VISIBLE;
            UpdateMainWindowShowStyle(1);
            visibleAfterShow = Window_Get(hwnd)->mStyle & WS_VISIBLE;
            Display_SetDirect3D(nullptr);
            Qin_DestroyWindow(hwnd);
        });
    });
    EXPECT_EQ(client.right, 400);
    EXPECT_EQ(client.bottom, 300 - caption);
    EXPECT_EQ(originX, 40);
    EXPECT_EQ(originY, 30 + caption);
    EXPECT_FALSE(titledAfterHide);
    EXPECT_TRUE(titledAfterShow);
    EXPECT_TRUE(sameView);
    EXPECT_TRUE(afterTitleBarChanges.empty());
    // The position is the view's, above which the caption stands; WM_SIZE
    // gives the client area, which the view is.
    auto packed = [](LONG x, LONG y) { return LPARAM(DWORD(WORD(y)) << 16 | WORD(x)); };
    std::vector<Note> moved = {{hwnd, WM_MOVE, 0, packed(100, 50 - caption)},
                               {hwnd, WM_SIZE, 3, packed(640, 480)}};
    EXPECT_EQ(afterMoveAndResize, moved);
    // Only the child, which is not the display code's view, heard of the
    // focus while notifications were blocked.
    std::vector<Note> focus = NotesOf({WM_SETFOCUS, WM_KILLFOCUS});
    ASSERT_EQ(focus.size(), 1u);
    EXPECT_EQ(focus[0].window, child);
    EXPECT_EQ(focus[0].message, UINT(WM_SETFOCUS));
    EXPECT_FALSE(visibleAfterHide);
    EXPECT_TRUE(visibleAfterShow);
}

// --- Windows the host cannot show, and windows being freed --------------------------------

TEST(WindowLayerHeadless, TopLevelWindowsWithoutAHostWindowKeepTheirText)
{
    EnsureThreadRuntime();
    ScopedDataFolder data;
    User32_Install();
    RegisterTestClass();
    RunOnEmulatedThread([] {
        HWND hwnd = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, "first");
        ASSERT_NE(hwnd, nullptr);
        EXPECT_EQ(Window_Get(hwnd)->HostWindow(), nullptr);
        EXPECT_TRUE(Qin_SetWindowTextA(hwnd, "second"));
        char text[16] = {};
        EXPECT_EQ(Qin_GetWindowTextA(hwnd, text, sizeof text), 6);
        EXPECT_STREQ(text, "second");
        // The dialog class has no procedure: the default one answers.
        HWND dialog = Qin_CreateWindowExA(0, reinterpret_cast<LPCSTR>(kDialogClassAtom), "dialog", WS_POPUP | WS_CAPTION,
                                          0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(Qin_SendMessageA(dialog, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text)), 6);
        EXPECT_STREQ(text, "dialog");
        EXPECT_TRUE(Qin_DestroyWindow(dialog));
        EXPECT_TRUE(Qin_DestroyWindow(hwnd));
    });
}

// A top-level window the host could not make and a child taken out of its
// parent keep their rectangles and styles through showing and placing, and
// host moves of them are ignored.
TEST(WindowLayerHeadless, WindowsWithoutAPlaceOnTheHostAreShownAndPlacedAsUsual)
{
    EnsureThreadRuntime();
    ScopedDataFolder data;
    User32_Install();
    RegisterTestClass();
    RunOnEmulatedThread([] {
        HWND top = MakeWindow(WS_OVERLAPPEDWINDOW);
        HWND child = MakeWindow(WS_CHILD | WS_VISIBLE, "child", top);
        ASSERT_TRUE(top && child);
        ASSERT_EQ(Window_Get(top)->HostWindow(), nullptr);
        EXPECT_EQ(Qin_SetParent(child, nullptr), top);
        ASSERT_EQ(Window_Get(child)->View()->Superview(), nullptr);

        EXPECT_FALSE(Qin_ShowWindow(top, SW_SHOW));
        EXPECT_TRUE(Window_Get(top)->mStyle & WS_VISIBLE);
        EXPECT_TRUE(Qin_SetWindowPos(top, nullptr, 10, 20, 200, 100, SWP_NOZORDER | SWP_NOACTIVATE));
        RECT rect{};
        EXPECT_TRUE(Qin_GetWindowRect(top, &rect));
        EXPECT_EQ(rect.left, 10);
        EXPECT_EQ(rect.top, 20);
        EXPECT_EQ(rect.right, 210);
        EXPECT_EQ(rect.bottom, 120);

        EXPECT_TRUE(Qin_SetWindowPos(child, nullptr, 5, 6, 30, 40, SWP_NOZORDER | SWP_NOACTIVATE));
        EXPECT_TRUE(Qin_GetClientRect(child, &rect));
        EXPECT_EQ(rect.right, 30);
        EXPECT_EQ(rect.bottom, 40);
        Qin_ShowWindow(child, SW_HIDE);
        EXPECT_FALSE(Window_Get(child)->mStyle & WS_VISIBLE);

        MSG msg;
        while (Qin_PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            ;
        host::Event moved;
        moved.type = host::EventType::WindowMoved;
        for (HWND hwnd : {top, child})
            Window_Get(hwnd)->View()->Responder()->HandleEvent(moved);
        EXPECT_FALSE(Qin_PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
        Qin_DestroyWindow(child);
        Qin_DestroyWindow(top);
    });
}

// A wait serves what other threads sent to its thread with a failure at
// every point where it could ask for memory: no exception leaves the wait
// and the sender has its answer. The procedure allocates nothing.
LRESULT WINAPI AnsweringProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_USER + 7)
        return 0x700 + LRESULT(wParam);
    return Qin_DefWindowProcA(hwnd, message, wParam, lParam);
}

TEST(WindowLayerHeadless, AWaitAnswersWhatWasSentToItsThreadShortOfMemoryAnywhere)
{
    EnsureThreadRuntime();
    ScopedDataFolder data;
    User32_Install();
    WNDCLASSA wc{};
    wc.lpfnWndProc = AnsweringProc;
    wc.lpszClassName = "AnsweringTest";
    Qin_RegisterClassA(&wc);
    RunOnEmulatedThread([] {
        HWND window = Qin_CreateWindowExA(0, "AnsweringTest", "answering", WS_CHILD, 0, 0, 10, 10, nullptr, nullptr,
                                          nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        const DWORD self = Qin_GetCurrentThreadId();
        HANDLE never = Synchronisation_CreateEvent(true, false, nullptr);
        for (std::size_t nth = 1;; ++nth) {
            std::atomic<LRESULT> answer{-1};
            HANDLE sender = StartEmulatedThread([&] {
                answer = Qin_SendMessageA(window, WM_USER + 7, nth, 0);
                return DWORD{0};
            });
            ASSERT_TRUE(WaitUntil([&] { return Qin_Internal_ThreadQueueContainsMessageMatchingMask(self, QS_SENDMESSAGE); }));
            DWORD waited = WAIT_FAILED;
            bool escaped = false, failed;
            {
                FailingRequest failing(nth);
                try {
                    waited = Qin_WaitForSingleObject(never, 0);
                } catch (...) {
                    escaped = true;
                }
                failed = failing.Failed();
            }
            ASSERT_FALSE(escaped) << "an exception left the wait when request " << nth << " failed";
            EXPECT_EQ(waited, DWORD(WAIT_TIMEOUT)) << nth;
            ASSERT_TRUE(JoinEmulatedThread(sender));
            EXPECT_EQ(answer, LRESULT(0x700 + nth)) << nth;
            if (!failed)
                break;
        }
        CloseKernelHandle(never);
        Qin_DestroyWindow(window);
    });
}

TEST(WindowLayerHeadless, ADestroyedWindowStaysForEventsOnTheirWayAndIgnoresThem)
{
    EnsureThreadRuntime();
    ScopedDataFolder data;
    User32_Install();
    RegisterTestClass();
    std::atomic<host::ViewResponder*> responder{nullptr};
    std::atomic<HWND> hwnd{nullptr};
    HANDLE release = Synchronisation_CreateEvent(true, false, nullptr);
    DWORD ownerId = 0;
    HANDLE owner = StartEmulatedThread(
        [&] {
            HWND parent = MakeWindow(WS_OVERLAPPEDWINDOW);
            HWND child = MakeWindow(WS_CHILD, "child", parent);
            host::ViewResponder* childResponder = Window_Get(child)->View()->Responder();
            Qin_DestroyWindow(parent);
            MSG msg;
            while (Qin_PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                ;
            hwnd = child;
            responder = childResponder;
            Qin_WaitForSingleObject(release, INFINITE);
            return DWORD{0};
        },
        0, &ownerId);
    ASSERT_TRUE(WaitUntil([&] { return responder.load() != nullptr; }));
    EXPECT_FALSE(Qin_Window::HWNDIsValid(hwnd));
    // The host's notifications arrive after the destruction: the object is
    // still there, knows it is no longer listed and posts nothing.
    host::Event moved;
    moved.type = host::EventType::WindowMoved;
    responder.load()->HandleEvent(moved);
    responder.load()->DrawRect({{0, 0}, {10, 10}});
    EXPECT_FALSE(Qin_Internal_ThreadQueueContainsMessageMatchingMask(ownerId, QS_ALLPOSTMESSAGE | QS_PAINT));
    Qin_SetEvent(release);
    EXPECT_TRUE(JoinEmulatedThread(owner));
    host::MainThread::RunPending();
    CloseKernelHandle(release);
}

} // namespace
