// A game's 256-entry ramp on an X server's CRTC table, whose size is the
// driver's (256 on Xvfb, often 1024 or more on a desktop): spread over the
// table and read back as 256 entries, a ramp comes back, exactly from a
// table of its own size, within rounding from larger ones (a bend between
// two entries is smoothed by the table's resolution).
#include "host/x11gamma.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

std::vector<unsigned short> GameRamp()
{
    std::vector<unsigned short> ramp(256);
    for (int i = 0; i < 256; ++i)
        ramp[i] = static_cast<unsigned short>(300 + i * 250);
    return ramp;
}

TEST(HostGammaSpread, ARampComesBackFromTablesOfEverySize)
{
    std::vector<unsigned short> ramp = GameRamp();
    for (int size : {256, 1024, 4096, 129, 2}) {
        SCOPED_TRACE(size);
        std::vector<unsigned short> table(size), back(256);
        host::X11Gamma_Spread(ramp.data(), 256, table.data(), size);
        EXPECT_EQ(table.front(), ramp.front());
        EXPECT_EQ(table.back(), ramp.back());
        host::X11Gamma_Spread(table.data(), size, back.data(), 256);
        if (size == 256) {
            EXPECT_EQ(table, ramp);
            EXPECT_EQ(back, ramp);
        } else if (size >= 256) {
            // Larger tables hold every entry to within rounding.
            for (int i = 0; i < 256; ++i)
                EXPECT_LE(std::abs(back[i] - ramp[i]), 1) << "at " << i;
        }
    }
}

TEST(HostGammaSpread, ATableBetweenTwoEntriesRisesInProportion)
{
    const unsigned short ends[2] = {1000, 5000};
    unsigned short table[5];
    host::X11Gamma_Spread(ends, 2, table, 5);
    EXPECT_EQ(std::vector<unsigned short>(table, table + 5), (std::vector<unsigned short>{1000, 2000, 3000, 4000, 5000}));
}

} // namespace
