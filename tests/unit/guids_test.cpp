#include "common/guids.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(GuidText, FormatsLowerCaseWithBraces)
{
    char text[kGuidTextLength + 1];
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

} // namespace
