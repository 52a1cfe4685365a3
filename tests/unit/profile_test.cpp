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

} // namespace
