#include "allocation_failure.h"
#include "kernel32/files/profile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Lines(std::string_view file)
{
    std::vector<std::string> lines;
    size_t position = 0;
    ProfileLine line;
    while (Qin_Profile_ReadNextLine(file, &position, &line))
        lines.emplace_back(line.text);
    return lines;
}

TEST(ProfileLines, TerminatorsCommentsAndQuotes)
{
    struct Case {
        const char* file;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a\r\nb", {"a", "b"}},
        {"a\rb\n\nc\n", {"a", "b", "", "c"}},
        {"  key = v ; note\t\r\n", {"key = v"}},
        {"t=\"x;y\" ; note", {"t=\"x;y\""}},
        {"; only a comment", {""}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Lines(c.file), c.lines) << c.file;
}

// A line longer than the limit is read up to the limit; the next line
// still starts after its terminator.
TEST(ProfileLines, LongLineIsBounded)
{
    std::string file = "k=" + std::string(5000, 'x') + "\r\nnext=1\r\n";
    std::vector<std::string> lines = Lines(file);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), kProfileLineLimit);
    EXPECT_EQ(lines[1], "next=1");
}

// The wide answer is the ANSI one in wide characters, cut to the caller's
// size the same way, whatever size the caller names: games pass sizes far
// beyond their buffers as "big enough", and such a size costs the runtime
// nothing. (With no profile named, the default is the answer.)
TEST(ProfileStrings, WideAnswerIsCutAsTheAnsiOneForEverySize)
{
    using namespace std::literals;
    struct Case {
        DWORD size;
        bool listing; // no key: the answer is ended as a list
        DWORD result;
        std::u16string_view stored; // terminators included
    };
    const Case cases[] = {
        {0, false, 0, u""sv},
        {1, false, 0, u"\0"sv},
        {2, false, 1, u"d\0"sv},
        {5, false, 4, u"defa\0"sv},
        {8, false, 7, u"default\0"sv},
        {9, false, 7, u"default\0"sv},
        {0x7FFFFFFF, false, 7, u"default\0"sv},
        {0xFFFFFFFF, false, 7, u"default\0"sv},
        {1, true, 0, u"\0"sv},
        {2, true, 0, u"\0\0"sv},
        {4, true, 2, u"de\0\0"sv},
        {0x7FFFFFFF, true, 7, u"default\0\0"sv},
    };
    for (const Case& c : cases) {
        std::u16string buffer(16, u'#');
        char ansi[16];
        std::fill(std::begin(ansi), std::end(ansi), '#');
        DWORD result, ansiResult;
        unsigned refused;
        {
            AllocationLimit limit(64 * 1024);
            result = Qin_GetPrivateProfileStringW(u"Section", c.listing ? nullptr : u"Key", u"default  ",
                                                  buffer.data(), c.size, nullptr);
            ansiResult = Qin_GetPrivateProfileStringA("Section", c.listing ? nullptr : "Key", "default  ", ansi,
                                                      std::min<DWORD>(c.size, sizeof ansi), nullptr);
            refused = limit.Refused();
        }
        EXPECT_EQ(result, c.result) << c.size;
        EXPECT_EQ(buffer.substr(0, c.stored.size()), c.stored) << c.size;
        EXPECT_EQ(buffer[c.stored.size()], u'#') << c.size << ": written past the answer";
        EXPECT_EQ(ansiResult, std::min<DWORD>(c.result, sizeof ansi - (c.listing ? 2 : 1))) << c.size;
        EXPECT_EQ(refused, 0u) << c.size << ": the answer asked for room by the caller's size";
    }
}

} // namespace
