/*
 * Tests the GUID helpers: text in lower case within braces, property keys as a GUID followed by
 * their id, lookup of names by value for logs, and the table in common/guidTable.inc. That table's
 * rows are expanded here through QIN_GUID and QIN_PROPERTY_KEY to check their counts and that no
 * value has two names except the listed aliases.
 */
#include "common/guids.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

TEST(GuidText, FormatsLowerCaseWithBraces)
{
    char text[kGuidTextLength + 1];
    // The return is the length written without the terminator: 38, from two braces, 32 hex digits
    // and four hyphens.
    EXPECT_EQ(Qin_GUID_To_Text(&Qin_NULL_GUID, text), 38);
    EXPECT_STREQ(text, "{00000000-0000-0000-0000-000000000000}");
    Qin_GUID_To_Text(&GUID_QinDisplayAdapter, text);
    EXPECT_STREQ(text, "{deadbeef-dead-babe-bfc7-444553540000}");
    Qin_GUID_To_Text(&GUID_QinMouse, text);
    EXPECT_STREQ(text, "{0268054c-0000-0000-0000-504944564946}");
    Qin_GUID_To_Text(&IID_DDRAW_PRIMARY_DEVICE, text);
    EXPECT_STREQ(text, "{00000001-0001-0001-0101-000101010101}");
}

TEST(GuidText, PropertyKeyEndsWithItsId)
{
    PROPERTYKEY key = {Qin_Sound_Driver_GUID, 2};
    char text[64];
    int length = Qin_PropertyKey_To_Text(&key, text);
    EXPECT_STREQ(text, "{ {c54cbcf0-0a07-4282-91b4-dd441a811f04}, 2 }");
    EXPECT_EQ(length, static_cast<int>(std::strlen(text)));
}

struct Named {
    const char* name;
    std::string bytes;
};

// Defines the two macros so that only rows of the wanted kind push their name and raw bytes, then
// includes the table. Keeping the bytes as a string lets a map spot equal values.
std::vector<Named> TableOf(bool keys)
{
    std::vector<Named> table;
#define QIN_GUID(name, ...) \
    if (!keys)              \
        table.push_back({#name, std::string(reinterpret_cast<const char*>(&name), sizeof name)});
#define QIN_PROPERTY_KEY(name, ...) \
    if (keys)                       \
        table.push_back({#name, std::string(reinterpret_cast<const char*>(&name), sizeof name)});
#include "common/guidTable.inc"
#undef QIN_GUID
#undef QIN_PROPERTY_KEY
    return table;
}

// A row copied and not changed would give two names one value; only the
// values Windows itself names twice may share one.
TEST(GuidTable, EveryValueHasOneNameSaveThePublishedAliases)
{
    const std::set<std::pair<std::string, std::string>> aliases = {
        {"CLSID_DP8SP_TCPIP", "IDS_DIRECTPLAY8_TCPSP"},
        {"Qin_NULL_GUID", "TIME_FORMAT_NONE"},
        {"MEDIATYPE_Video", "WMMEDIATYPE_Video"},
        {"FORMAT_VideoInfo", "WMFORMAT_VideoInfo"},
    };
    for (bool keys : {false, true}) {
        std::vector<Named> table = TableOf(keys);
        // The counts pin the table's size, so adding or removing a row means updating them.
        EXPECT_EQ(table.size(), keys ? 92u : 237u);
        std::map<std::string, std::string> firstName;
        std::set<std::string> names;
        for (const Named& row : table) {
            EXPECT_TRUE(names.insert(row.name).second) << row.name;
            // emplace keeps the first name seen for each value, and a later name is allowed only
            // as the ordered pair (first, later) in aliases.
            auto [first, added] = firstName.emplace(row.bytes, row.name);
            if (!added) {
                EXPECT_TRUE(aliases.count({first->second, row.name})) << first->second << " and " << row.name;
            }
        }
    }
}

TEST(GuidTable, NamesAreFoundByValueForLogs)
{
    EXPECT_STREQ(Qin_GUID_Name(&IID_IDirect3DDevice9), "IID_IDirect3DDevice9");
    EXPECT_STREQ(Qin_GUID_Name(&TIME_FORMAT_NONE), "Qin_NULL_GUID") << "a shared value answers with its first name";
    EXPECT_STREQ(Qin_PropertyKey_Name(&PKEY_Device_FriendlyName), "PKEY_Device_FriendlyName");
    // Same GUID as the friendly name's, another property id.
    PROPERTYKEY unnamed = {PKEY_Device_FriendlyName.fmtid, 999};
    // A name matches the whole key, so the same fmtid with another id has no name.
    EXPECT_EQ(Qin_PropertyKey_Name(&unnamed), nullptr);
    GUID unknown = IID_IUnknown;
    // Flipping one bit of IID_IUnknown gives a value with no name, so Describe falls back to the
    // braced text.
    unknown.Data4[7] ^= 1;
    EXPECT_EQ(Qin_GUID_Name(&unknown), nullptr);

    char text[kGuidDescriptionSize];
    EXPECT_STREQ(Qin_GUID_Describe(&IID_IXAudio2, text), "IID_IXAudio2");
    EXPECT_STREQ(Qin_GUID_Describe(&unknown, text), "{00000000-0000-0000-c000-000000000047}");
    // Describe writes the known name, or else the formatted text, into the given buffer and
    // returns it, and gives "(null)" for a null pointer.
    EXPECT_STREQ(Qin_GUID_Describe(nullptr, text), "(null)");
    EXPECT_STREQ(Qin_PropertyKey_Describe(&unnamed, text), "{ {a45c254e-df1c-4efd-8020-67d146a850e0}, 999 }");
    EXPECT_STREQ(Qin_PropertyKey_Describe(&PKEY_NAME, text), "PKEY_NAME");
}

} // namespace
