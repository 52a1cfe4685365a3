// The host's clipboard under the offscreen driver, where SDL keeps the
// text itself: the change count moves with every new text (the runtime's
// own and another program's) and only then, text of every plane survives
// the trip through UTF-8, and the clipboard's idle-turn poll reads the
// host only after a change.
#include "host/pasteboard.h"
#include "host/utf8.h"
#include "host_test_support.h"
#include "memory_test_support.h"
#include "kernel32/memory/memoryHeap.h"
#include "user32/clipboard.h"

#include <gtest/gtest.h>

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

} // namespace
