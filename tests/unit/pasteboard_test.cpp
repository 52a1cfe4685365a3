// The host's clipboard under the offscreen driver, where SDL keeps the
// text itself: the change count moves with every new text (the runtime's
// own and another program's) and only then, text of every plane survives
// the trip through UTF-8, the clipboard's idle-turn poll reads the host
// only after a change, and a game window that owned the clipboard is told
// before its thread can read the host's text.
#include "host/pasteboard.h"
#include "host/utf8.h"
#include "host_test_support.h"
#include "memory_test_support.h"
#include "kernel32/memory/memoryHeap.h"
#include "thread_support.h"
#include "user32/clipboard.h"
#include "user32/messages/messageQueue.h"
#include "user32/windows/window.h"
#include "user32/windows/windowClasses.h"
#include "user32/windows/windowLayer.h"
#include "user32/windows/windowMessaging.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>

namespace {

class Pasteboard : public ::testing::Test {
protected:
    HostAppFixture mApp;
};

TEST_F(Pasteboard, TheCountMovesWithEachNewTextAndOnlyThen)
{
    std::uint64_t start = host::Pasteboard::ChangeCount();
    EXPECT_EQ(host::Pasteboard::ChangeCount(), start);
    std::uint64_t afterOwn = host::Pasteboard::SetText(u"game's");
    EXPECT_GT(afterOwn, start);
    // The runtime's own text is no change the next look finds.
    EXPECT_EQ(host::Pasteboard::ChangeCount(), afterOwn);
    ASSERT_EQ(SDL_SetClipboardText("another program's"), 0);
    std::uint64_t afterOther = host::Pasteboard::ChangeCount();
    EXPECT_GT(afterOther, afterOwn);
    EXPECT_EQ(host::Pasteboard::ChangeCount(), afterOther);
    std::uint64_t reads = host::Pasteboard::HostReads();
    EXPECT_EQ(host::Pasteboard::Text(), u"another program's");
    EXPECT_EQ(host::Pasteboard::HostReads(), reads + 1);
}

TEST_F(Pasteboard, TextOfEveryPlaneSurvivesTheHost)
{
    struct Case {
        const char* name;
        std::u16string set;
        std::u16string read;
    } cases[] = {
        {"ascii", u"abc", u"abc"},
        {"latin and greek", u"é\u03A9", u"é\u03A9"},
        {"surrogate pair", u"\U0001F600!", u"\U0001F600!"},
        {"lone surrogate", std::u16string(1, char16_t(0xD800)) + u"x", u"\uFFFDx"},
        {"empty", u"", u""},
    };
    for (const Case& c : cases) {
        host::Pasteboard::SetText(c.set);
        EXPECT_EQ(host::Pasteboard::Text(), c.read) << c.name;
    }
    EXPECT_EQ(host::Utf8_ToUtf16("a\xFF"), u"a\uFFFD");
}

TEST_F(Pasteboard, ThePollReadsTheHostOnlyAfterAChange)
{
    PrepareMemoryManagers();
    Clipboard_Reset();
    ASSERT_EQ(SDL_SetClipboardText("first"), 0);
    InitializeClipboard();
    CheckForNewClipboardText(0);
    ASSERT_TRUE(Qin_IsClipboardFormatAvailable(CF_UNICODETEXT));
    std::uint64_t reads = host::Pasteboard::HostReads();
    for (int turn = 0; turn < 200; ++turn)
        CheckForNewClipboardText(0);
    EXPECT_EQ(host::Pasteboard::HostReads(), reads);
    ASSERT_EQ(SDL_SetClipboardText("second"), 0);
    for (int turn = 0; turn < 200; ++turn)
        CheckForNewClipboardText(0);
    EXPECT_EQ(host::Pasteboard::HostReads(), reads + 1);
    ASSERT_TRUE(Qin_OpenClipboard(nullptr));
    HANDLE data = Qin_GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(Qin_GlobalLock(data))), u"second");
    Qin_GlobalUnlock(data);
    EXPECT_TRUE(Qin_CloseClipboard());
    Clipboard_Reset();
}

std::atomic<int> sDestroyed{0};

LRESULT WINAPI CountingDestroyedProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROYCLIPBOARD)
        ++sDestroyed;
    return Qin_DefWindowProcA(hwnd, message, wParam, lParam);
}

HGLOBAL TextHandle(const std::u16string& text)
{
    HGLOBAL handle = Qin_GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(char16_t));
    std::u16string terminated = text + u'\0';
    std::memcpy(Qin_GlobalLock(handle), terminated.data(), terminated.size() * sizeof(char16_t));
    Qin_GlobalUnlock(handle);
    return handle;
}

// The game's window owns the clipboard; another program's text comes in
// while the game's thread keeps reading the clipboard. Round after round,
// the moment the thread sees the new text its window must already have
// WM_DESTROYCLIPBOARD waiting, as Windows tells the owner before the new
// text is there: a game that takes the message as "my text is gone" must
// not find the next text first.
TEST_F(Pasteboard, TheOwnerIsToldBeforeTheHostsTextCanBeRead)
{
    EnsureThreadRuntime();
    PrepareMemoryManagers();
    User32_Install();
    WNDCLASSA wc{};
    wc.lpfnWndProc = CountingDestroyedProc;
    wc.lpszClassName = "ClipboardOwner";
    Qin_RegisterClassA(&wc);
    Clipboard_Reset();
    InitializeClipboard();
    CheckForNewClipboardText(0);
    sDestroyed = 0;

    constexpr int kRounds = 200;
    auto textOfRound = [](int r) { return std::string("host ") + char('A' + r % 26) + char('a' + r / 26); };
    std::atomic<HWND> window{nullptr};
    std::atomic<int> round{-1}, finished{-1}, late{0};
    std::atomic<bool> stop{false};
    HANDLE thread = StartEmulatedThread([&] {
        HWND owner = Qin_CreateWindowExA(0, "ClipboardOwner", "owner", WS_CHILD, 0, 0, 10, 10, nullptr, nullptr,
                                         nullptr, nullptr);
        window = owner;
        auto holds = [owner](const std::u16string& expected) {
            if (!Qin_OpenClipboard(owner))
                return false;
            HANDLE data = Qin_GetClipboardData(CF_UNICODETEXT);
            const auto* text = data ? static_cast<const char16_t*>(Qin_GlobalLock(data)) : nullptr;
            bool same = text && std::u16string(text) == expected;
            if (text)
                Qin_GlobalUnlock(data);
            Qin_CloseClipboard();
            return same;
        };
        for (int r = 0; r < kRounds; ++r) {
            std::string wanted = textOfRound(r);
            std::u16string expected(wanted.begin(), wanted.end());
            if (!WaitUntil([&] { return stop || round.load() >= r; }) || stop)
                break;
            if (!WaitUntil([&] { return stop || holds(expected); }) || stop)
                break;
            // Answers what has been sent by now, and only that.
            MSG msg;
            Qin_PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
            if (sDestroyed.exchange(0) != 1)
                ++late;
            finished = r;
        }
        Qin_DestroyWindow(owner);
        return DWORD{0};
    });
    ASSERT_TRUE(WaitUntil([&] { return window.load() != nullptr; }));
    for (int r = 0; r < kRounds && !HasFailure(); ++r) {
        // The game's window takes the clipboard again...
        EXPECT_TRUE(Qin_OpenClipboard(window));
        EXPECT_TRUE(Qin_EmptyClipboard());
        EXPECT_NE(Qin_SetClipboardData(CF_UNICODETEXT, TextHandle(u"mine")), nullptr);
        EXPECT_TRUE(Qin_CloseClipboard());
        round = r;
        // ...and another program's text comes in on an idle turn, or a
        // later one while the game's thread holds the clipboard open.
        EXPECT_EQ(SDL_SetClipboardText(textOfRound(r).c_str()), 0);
        EXPECT_TRUE(WaitUntil([&] {
            CheckForNewClipboardText(0);
            return finished.load() == r;
        })) << "round " << r;
    }
    stop = true;
    EXPECT_TRUE(JoinEmulatedThread(thread));
    EXPECT_EQ(late.load(), 0) << "rounds in which the text came before the message";
    Clipboard_Reset();
}

} // namespace
