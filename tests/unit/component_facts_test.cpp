// What WMI reads of a WQL query (the class asked for, keywords and class
// names without regard to case or blanks, a property list accepted) and
// the processor line DxDiag builds from the host's count and clock.
#include "dxdiag/dxdiag.h"
#include "wbemcore/wbem.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(WbemQuery, TheClassIsReadFromSelectFrom)
{
    // Each row pairs a query with the class name Wbem_ParseQuery should report, and a null name
    // means the parse must fail. Accepted rows match keywords in any case, allow any whitespace
    // (or none around the star) and accept a comma list of properties. Refused rows include a
    // WHERE clause, a trailing semicolon, a dangling comma, a missing FROM or class, and a wrong
    // keyword.
    const struct {
        const char* query;
        const char* className; // null: refused
    } rows[] = {
        {"SELECT * FROM Win32_VideoController", "Win32_VideoController"},
        {"select * from win32_battery", "win32_battery"},
        {"  SeLeCt\t*\r\nFROM   Win32_Battery  ", "Win32_Battery"},
        {"SELECT*FROM Win32_Battery", "Win32_Battery"},
        {"SELECT AdapterRAM FROM Win32_VideoController", "Win32_VideoController"},
        {"SELECT AdapterRAM , PNPDeviceID,Name FROM Win32_VideoController", "Win32_VideoController"},
        {"SELECT FROM Win32_VideoController", nullptr},
        {"SELECT * FROM", nullptr},
        {"SELECT * Win32_VideoController", nullptr},
        {"SELECT AdapterRAM, FROM Win32_VideoController", nullptr},
        {"SELECT * FROM Win32_VideoController WHERE AdapterRAM > 0", nullptr},
        {"SELECT * FROM Win32_VideoController;", nullptr},
        {"DELETE * FROM Win32_VideoController", nullptr},
        {"SELECTED * FROM Win32_VideoController", nullptr},
        {"", nullptr},
    };
    for (const auto& row : rows) {
        // Preset to a non-empty value so that a parse which reports success without writing the
        // name would show up in the comparison below.
        std::string className = "left over";
        bool read = Wbem_ParseQuery(row.query, &className);
        // The query is streamed into the message so that a failing row can be told apart from the
        // others.
        EXPECT_EQ(read, row.className != nullptr) << row.query;
        if (read && row.className) {
            EXPECT_EQ(className, row.className) << row.query;
        }
    }
}

TEST(DxDiagFacts, ProcessorLineNamesCountAndClock)
{
    // The rows expect the following line formats. A single processor omits the "(N CPUs)" part.
    // The clock is rounded to two decimals in GHz, so 3199 MHz gives "3.20GHz". A zero clock gives
    // the fixed text "2.16 GHz", with a space, whatever the processor count.
    const struct {
        unsigned processors;
        unsigned megahertz;
        const char* text;
    } rows[] = {
        {2, 2400, "Intel x86 (2 CPUs), 2.40GHz"},
        {8, 3199, "Intel x86 (8 CPUs), 3.20GHz"},
        {1, 800, "Intel x86, 0.80GHz"},
        {1, 0, "Intel x86, 2.16 GHz"},
        {16, 0, "Intel x86 (16 CPUs), 2.16 GHz"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(DxDiag_ProcessorText(row.processors, row.megahertz), row.text);
}

} // namespace
