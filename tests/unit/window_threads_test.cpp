// A window's rectangle and style under the two sides that change them at
// once: the host (the main thread) moves, sizes and minimises the window
// while a game thread reads its rectangle and disables and enables it.
// Every rectangle the game reads is one the window had (the host keeps
// left equal to top and width equal to height), and neither side's style
// bit is lost to the other's change.
#include "host/event.h"
#include "host_test_support.h"
#include "kernel32/threads/threads.h"
#include "thread_support.h"
#include "user32/messages/messageQueue.h"
#include "user32/windows/geometry.h"
#include "user32/windows/window.h"
#include "user32/windows/windowClasses.h"
#include "user32/windows/windowLayer.h"
#include "user32/windows/windowState.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

LRESULT WINAPI QuietProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return Qin_DefWindowProcA(hwnd, message, wParam, lParam);
}

TEST(WindowThreads, TheGameReadsWholeRectanglesAndNoStyleBitIsLost)
{
    EnsureThreadRuntime();
    HostAppFixture app;
    User32_Install();
    WNDCLASSA wc{};
    wc.lpfnWndProc = QuietProc;
    wc.lpszClassName = "WindowThreadsTest";
    Qin_RegisterClassA(&wc);

    std::atomic<HWND> window{nullptr};
    std::atomic<bool> hostStarted{false}, hostDone{false};
    // What a caption adds: the host reports the content's place and size,
    // and the rectangle counts the title bar above it.
    std::atomic<LONG> skew{0};
    std::atomic<int> reads{0}, torn{0}, gameBitLost{0};
    int hostBitLost = 0;
    bool joined = false;
    // The host side runs beside the main loop, which makes and closes the
    // host window for the game thread.
    RunLoopWhile([&] {
        HANDLE game = StartEmulatedThread([&] {
            HWND made = Qin_CreateWindowExA(0, "WindowThreadsTest", "threads", WS_POPUP, 0, 0, 200, 200, nullptr,
                                            nullptr, nullptr, nullptr);
            window = made;
            // From the host's first turn on, the rectangle is a square
            // whose left is its top, but for the caption.
            while (!hostStarted && !hostDone)
                Qin_Sleep(1);
            while (!hostDone) {
                RECT rect{};
                Qin_GetWindowRect(made, &rect);
                if (rect.left - rect.top != skew || (rect.bottom - rect.top) - (rect.right - rect.left) != skew)
                    ++torn;
                Qin_EnableWindow(made, FALSE_);
                if (Qin_IsWindowEnabled(made))
                    ++gameBitLost;
                Qin_EnableWindow(made, TRUE_);
                if (!Qin_IsWindowEnabled(made))
                    ++gameBitLost;
                ++reads;
            }
            Qin_DestroyWindow(made);
            return DWORD{0};
        });
        if (WaitUntil([&] { return window.load() != nullptr; })) {
            WindowRef held = Window_Get(window);
            skew = held && held->HasCaption() ? Window_CaptionHeight() : 0;
            host::Event minimised{};
            minimised.type = host::EventType::WindowMiniaturized;
            host::Event restored{};
            restored.type = host::EventType::WindowDeminiaturized;
            // Enough turns for both sides to meet many times.
            for (int turn = 1; held && turn <= 20000; ++turn) {
                held->WindowMoved(turn % 500, turn % 500);
                held->WindowResized(200 + turn % 37, 200 + turn % 37);
                held->CustomView().HandleEvent(minimised);
                hostBitLost += !(held->mStyle & WS_MINIMIZE);
                held->CustomView().HandleEvent(restored);
                hostBitLost += (held->mStyle & WS_MINIMIZE) != 0;
                hostStarted = true;
            }
        }
        hostDone = true;
        joined = JoinEmulatedThread(game);
    });
    ASSERT_TRUE(joined);
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(gameBitLost.load(), 0);
    EXPECT_EQ(hostBitLost, 0);
}

} // namespace
