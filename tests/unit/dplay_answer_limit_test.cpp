// The host's limit on enumeration answers: ten to one source address in
// any second, wherever the second starts, each source counted apart, ticks
// that wrap, and a full table of sources making room for a new one.
#include "dpnet/networkThread.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// `attempts` queries from `source` at tick `now`, of which `allowed` are
// answered.
struct Step {
    std::uint32_t source;
    DWORD now;
    int attempts;
    int allowed;
};

struct LimitCase {
    const char* name;
    std::vector<Step> steps;
};

TEST(AnswerLimit, TenInAnySecond)
{
    constexpr DWORD kNearWrap = 0xFFFFFE00;
    const LimitCase cases[] = {
        {"two bursts, then as many as have left the last second",
         {{1, 5000, 5, 5}, {1, 5400, 7, 5}, {1, 6000, 3, 0}, {1, 6001, 7, 5}, {1, 6401, 7, 5}, {1, 7000, 1, 0}}},
        // A window restarting at 1,001 would answer ten there: twenty in
        // a tenth of a second.
        {"across the edge of a second",
         {{1, 0, 2, 2}, {1, 900, 10, 8}, {1, 1001, 10, 2}, {1, 1500, 10, 0}, {1, 1901, 10, 8}}},
        {"sources apart", {{1, 0, 10, 10}, {2, 10, 12, 10}, {1, 20, 1, 0}, {3, 30, 1, 1}}},
        {"ticks that wrap",
         {{7, kNearWrap, 10, 10}, {7, kNearWrap + 1000, 1, 0}, {7, kNearWrap + 1001, 10, 10}}},
    };
    for (const LimitCase& c : cases) {
        dpnet::AnswerLimit limit;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            int allowed = 0;
            for (int k = 0; k < step.attempts; ++k)
                allowed += limit.Allow(step.source, step.now) ? 1 : 0;
            EXPECT_EQ(allowed, step.allowed) << c.name << ", step " << i;
        }
    }
}

TEST(AnswerLimit, AFullTableForgetsTheSourceAnsweredLongestAgo)
{
    dpnet::AnswerLimit limit;
    for (int k = 0; k < 10; ++k)
        ASSERT_TRUE(limit.Allow(1, 0));
    for (std::uint32_t source = 2; source <= dpnet::kLimitedSources; ++source)
        ASSERT_TRUE(limit.Allow(source, 100));
    // Source 100 takes the place of source 1, answered longest ago...
    for (int k = 0; k < 10; ++k)
        ASSERT_TRUE(limit.Allow(100, 200));
    // ...and keeps its count while another new source makes room.
    ASSERT_TRUE(limit.Allow(101, 300));
    EXPECT_FALSE(limit.Allow(100, 300));
    // Source 1 was forgotten: it starts afresh.
    int answered = 0;
    for (int k = 0; k < 12; ++k)
        answered += limit.Allow(1, 300) ? 1 : 0;
    EXPECT_EQ(answered, 10);
}

} // namespace
