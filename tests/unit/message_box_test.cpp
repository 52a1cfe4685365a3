// Message boxes: the buttons and answers of every box type, and a box asked
// for once the main loop has ended, which answers its default at once.
#include "host/app.h"
#include "host_test_support.h"
#include "user32/messageBoxes.h"

#include <gtest/gtest.h>

#include <future>
#include <string>

namespace {

TEST(MessageBoxes, EachTypeHasItsButtonsAndTheDefaultFirst)
{
    struct Case {
        UINT type;
        std::string labels;
        std::vector<int> answers;
    } cases[] = {
        {MB_OK, "OK", {IDOK}},
        {MB_OKCANCEL | 0x100, "Cancel OK", {IDCANCEL, IDOK}},
        {MB_ABORTRETRYIGNORE, "Abort Retry Ignore", {IDABORT, IDRETRY, IDIGNORE}},
        {MB_YESNOCANCEL | 0x200, "Cancel Yes No", {IDCANCEL, IDYES, IDNO}},
        {MB_YESNO | 0x30, "Yes No", {IDYES, IDNO}},
        {MB_RETRYCANCEL, "Retry Cancel", {IDRETRY, IDCANCEL}},
        {MB_CANCELTRYCONTINUE | 0x100, "Try Again Cancel Continue", {IDTRYAGAIN, IDCANCEL, IDCONTINUE}},
        // A default past the buttons, and an unknown type.
        {MB_YESNO | 0x300, "Yes No", {IDYES, IDNO}},
        {0xB, "OK", {IDOK}},
    };
    for (const Case& c : cases) {
        MessageBoxButtons buttons = MessageBox_ButtonsFor(c.type);
        std::string labels;
        std::vector<int> answers;
        for (int i = 0; i < buttons.count; ++i) {
            labels += (i ? " " : "") + std::string(buttons.labels[i]);
            answers.push_back(buttons.answers[i]);
        }
        EXPECT_EQ(labels, c.labels) << std::hex << c.type;
        EXPECT_EQ(answers, c.answers) << std::hex << c.type;
    }
}

TEST(MessageBoxes, AskedAfterTheMainLoopEndedTheDefaultAnswersAtOnce)
{
    HostAppFixture app;
    host::MainThread::EndService();
    // From a game thread; the wait is a guard against a hang only.
    auto answer = std::async(std::launch::async, [] {
        return Qin_MessageBoxA(nullptr, "Late", "Too late", MB_YESNO | 0x100);
    });
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(answer.get(), IDNO);
}

TEST(MessageBoxes, RegisteredNumbersStopAt0xFFFF)
{
    UINT first = Qin_RegisterWindowMessageA("Box message 0");
    ASSERT_GE(first, 0xC000u);
    UINT last = first;
    for (UINT i = 1; last && last < 0xFFFF; ++i)
        last = Qin_RegisterWindowMessageA(("Box message " + std::to_string(i)).c_str());
    EXPECT_EQ(last, 0xFFFFu);
    EXPECT_EQ(Qin_RegisterWindowMessageA("One more"), 0u);
    EXPECT_EQ(Qin_RegisterWindowMessageA("Box message 0"), first);
    EXPECT_EQ(Qin_RegisterWindowMessageW(nullptr), 0u);
}

} // namespace
