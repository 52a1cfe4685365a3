/*
 * Checks TextBuffer's storage, which grows in 16384-character steps as soon as the length reaches
 * capacity, along with formatted appends, replacements that move the tail both ways, repeated
 * replacement, trimming and clearing.
 */
#include "common/TextBuffer_HelperClass.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TextBuffer, GrowsInStepsAsSoonAsLengthReachesCapacity)
{
    TextBuffer buffer;
    buffer.AddText("%s", "a");
    // The first append allocates one step of 16384.
    EXPECT_EQ(buffer.Capacity(), 16384);
    buffer.AddText("%s", std::string(16382, 'b').c_str());
    EXPECT_EQ(buffer.Length(), 16383);
    EXPECT_EQ(buffer.Capacity(), 16384);
    buffer.AddText("c");
    // Growth comes when the length reaches capacity, not past it: 16384 of 16384 already takes a
    // second step, to 32768.
    EXPECT_EQ(buffer.Length(), 16384);
    EXPECT_EQ(buffer.Capacity(), 32768);
}

TEST(TextBuffer, AppendsPiecesOfAnyLength)
{
    TextBuffer buffer;
    buffer.AddText("head:");
    std::string big(40000, 'x');
    // A single formatted piece of 40000 characters, larger than two steps, must still land whole.
    buffer.AddText("%s|%d", big.c_str(), 7);
    EXPECT_EQ(std::string(buffer.Text()), "head:" + big + "|7");
    EXPECT_GT(buffer.Capacity(), buffer.Length());
}

TEST(TextBuffer, ReplaceMovesTheTailBothWays)
{
    TextBuffer buffer;
    buffer.AddText("vec4 r0 = c0 * r1;");
    EXPECT_TRUE(buffer.Replace("r0", "temp_long_name"));
    EXPECT_STREQ(buffer.Text(), "vec4 temp_long_name = c0 * r1;");
    EXPECT_TRUE(buffer.Replace("temp_long_name", "t"));
    EXPECT_STREQ(buffer.Text(), "vec4 t = c0 * r1;");
    // "vec4 t = c0 * r1;" is 17 characters, so shrinking the replacement pulled the tail back.
    EXPECT_EQ(buffer.Length(), 17);
    EXPECT_FALSE(buffer.Replace("absent", "x"));
}

TEST(TextBuffer, ReplaceGrowsStorageNearCapacity)
{
    TextBuffer buffer;
    buffer.AddText("%s", std::string(16380, 'a').c_str());
    buffer.AddText("XY");
    EXPECT_TRUE(buffer.Replace("XY", "0123456789"));
    // 16380 + 10 = 16390 passes 16384, so the replacement itself must grow storage to 32768.
    EXPECT_EQ(buffer.Length(), 16390);
    EXPECT_EQ(buffer.Capacity(), 32768);
    EXPECT_EQ(std::string(buffer.Text()).substr(16380), "0123456789");
}

TEST(TextBuffer, ReplaceAllEndsWhenTheReplacementContainsTheSearch)
{
    TextBuffer buffer;
    buffer.AddText("a-a-a");
    // Searching again from the start would find "a" in every "aa" forever; each original match is
    // replaced once.
    buffer.ReplaceAll("a", "aa");
    EXPECT_STREQ(buffer.Text(), "aa-aa-aa");
    buffer.ReplaceAll("-", "");
    EXPECT_STREQ(buffer.Text(), "aaaaaa");
}

TEST(TextBuffer, CutLastCharacterAndClear)
{
    TextBuffer buffer;
    // Cutting from an empty buffer leaves the length at 0.
    buffer.CutLastCharacter();
    EXPECT_EQ(buffer.Length(), 0);
    buffer.AddText("f(a, b, ");
    buffer.CutLastCharacter();
    buffer.CutLastCharacter();
    buffer.AddText(")");
    EXPECT_STREQ(buffer.Text(), "f(a, b)");
    buffer.Clear();
    EXPECT_EQ(buffer.Length(), 0);
    // Clear frees storage: capacity 0, yet Text still yields an empty string.
    EXPECT_EQ(buffer.Capacity(), 0);
    EXPECT_STREQ(buffer.Text(), "");
}

} // namespace
