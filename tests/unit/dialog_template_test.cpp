// Dialog templates as the resource compiler writes them: the standard and
// the extended form read alike, fonts and creation data are stepped over,
// and a template cut anywhere is refused rather than read past its end.
#include "user32/dialogs/dialogTemplates.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// kSetFont is the style bit after which the header carries font fields; Dialog writes those fields
// only when it sets the bit.
constexpr DWORD kPopupCaption = 0x80C00000;
constexpr DWORD kSetFont = 0x40;

// A template written field by field.
class Writer {
public:
    // Little-endian, low byte first: 0x1234 is written as 0x34, 0x12.
    Writer& Word(std::uint16_t value)
    {
        bytes.push_back(std::uint8_t(value));
        bytes.push_back(std::uint8_t(value >> 8));
        return *this;
    }
    // Low word first, so the four bytes come out least significant first.
    Writer& Dword(std::uint32_t value) { return Word(std::uint16_t(value)).Word(std::uint16_t(value >> 16)); }
    Writer& Byte(std::uint8_t value)
    {
        bytes.push_back(value);
        return *this;
    }
    // UTF-16 units followed by a zero unit; an empty string writes the zero unit alone.
    Writer& Text(const std::u16string& text)
    {
        for (char16_t unit : text)
            Word(unit);
        return Word(0);
    }
    // The 0xFFFF marker and then a number, the form a menu, class or title takes when given by
    // number.
    Writer& Ordinal(std::uint16_t value) { return Word(0xFFFF).Word(value); }
    // Pads with zeros to a multiple of 4 counted from the template's first byte; each item is
    // written from such a boundary.
    Writer& Align()
    {
        while (bytes.size() % 4)
            bytes.push_back(0);
        return *this;
    }

    std::vector<std::uint8_t> bytes;
};

// The same dialog, a font, two items (a button by ordinal, a control by
// class name with creation data), in either form.
std::vector<std::uint8_t> Dialog(bool extended, bool font)
{
    Writer w;
    DWORD style = kPopupCaption | (font ? kSetFont : 0);
    // Extended header: version 1, the 0xFFFF marker, help ID 77, extended style 8, style. The
    // standard one has style then extended style 8.
    if (extended)
        w.Word(1).Word(0xFFFF).Dword(77).Dword(0x8).Dword(style);
    else
        w.Dword(style).Dword(0x8);
    // Two items, x 0x8000 (read back as short(0x8000), a negative coordinate), y 10, cx 200, cy
    // 100.
    w.Word(2).Word(0x8000).Word(10).Word(200).Word(100);
    // Menu and class are written as a single zero word each, then the title.
    w.Word(0).Word(0).Text(u"Title");
    if (font) {
        // A point size of 8; the extended form adds weight 400, an italic byte of 0 and a
        // character-set byte of 1 before the face name.
        w.Word(8);
        if (extended)
            w.Word(400).Byte(0).Byte(1);
        w.Text(u"MS Shell Dlg");
    }
    // Extended items carry help ID 0, extended style 4 and style, and end in a DWORD ID; standard
    // items carry style then extended style 4 and end in a WORD ID.
    auto item = [&](DWORD itemStyle, short x, short y, short cx, short cy, std::uint16_t id) {
        w.Align();
        if (extended)
            w.Dword(0).Dword(0x4).Dword(itemStyle);
        else
            w.Dword(itemStyle).Dword(0x4);
        w.Word(std::uint16_t(x)).Word(std::uint16_t(y)).Word(std::uint16_t(cx)).Word(std::uint16_t(cy));
        if (extended)
            w.Dword(id);
        else
            w.Word(id);
    };
    item(0x50010009, -5, 15, 70, 12, 1001);
    // Class by ordinal 0x80, title "&Two", then a creation-data size word of 3 and three bytes.
    w.Ordinal(0x80).Text(u"&Two").Word(3).Byte(1).Byte(2).Byte(3);
    item(0x50000000, 100, 40, 90, 15, 1006);
    // Class by name, title by ordinal 12, then two bytes of creation data.
    w.Text(u"msctls_trackbar32").Ordinal(12).Word(2).Byte(4).Byte(5);
    return w.bytes;
}

TEST(DialogTemplates, StandardAndExtendedFormsReadAlike)
{
    // Both forms are built with and without a font, and each pair must parse to the same fields.
    for (bool font : {false, true}) {
        DialogTemplate standard, extended;
        std::string why;
        std::vector<std::uint8_t> a = Dialog(false, font), b = Dialog(true, font);
        ASSERT_TRUE(DialogTemplate_Parse(a.data(), a.size(), &standard, &why)) << why;
        ASSERT_TRUE(DialogTemplate_Parse(b.data(), b.size(), &extended, &why)) << why;
        EXPECT_FALSE(standard.extended);
        EXPECT_TRUE(extended.extended);
        for (const DialogTemplate* parsed : {&standard, &extended}) {
            EXPECT_EQ(parsed->style, kPopupCaption | (font ? kSetFont : 0));
            EXPECT_EQ(parsed->exStyle, 0x8u);
            EXPECT_EQ(parsed->x, short(0x8000));
            EXPECT_EQ(parsed->cx, 200);
            EXPECT_EQ(parsed->cy, 100);
            EXPECT_TRUE(parsed->menu.Empty());
            EXPECT_TRUE(parsed->className.Empty());
            EXPECT_EQ(parsed->title, u"Title");
            ASSERT_EQ(parsed->items.size(), 2u);
            const DialogItemTemplate& radio = parsed->items[0];
            EXPECT_EQ(radio.style, 0x50010009u);
            EXPECT_EQ(radio.x, -5);
            EXPECT_EQ(radio.id, 1001u);
            EXPECT_TRUE(radio.className.isOrdinal);
            EXPECT_STREQ(DialogTemplate_BuiltInClassName(radio.className.ordinal), "Button");
            EXPECT_EQ(radio.title, u"&Two");
            // The item after three bytes of creation data (whose end is
            // padded by one byte to the next item) starts where it should:
            // its class and its ordinal title read right.
            const DialogItemTemplate& slider = parsed->items[1];
            EXPECT_EQ(slider.className.text, u"msctls_trackbar32");
            EXPECT_EQ(slider.title, u"");
            EXPECT_EQ(slider.cx, 90);
            EXPECT_EQ(slider.id, 1006u);
        }
    }
}

// Every cut of a whole template falls somewhere: a header, a string, an
// item or its creation data; none is read past the end.
TEST(DialogTemplates, EveryCutTemplateIsRefused)
{
    for (bool extended : {false, true}) {
        std::vector<std::uint8_t> whole = Dialog(extended, true);
        // Every prefix of the whole template, from empty up to one byte short.
        for (size_t size = 0; size < whole.size(); ++size) {
            // A copy of exactly `size` bytes, so that reading past it is caught.
            std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(size));
            DialogTemplate parsed;
            std::string why;
            EXPECT_FALSE(DialogTemplate_Parse(cut.data(), cut.size(), &parsed, &why))
                << (extended ? "extended" : "standard") << " template cut to " << size << " bytes";
            // The reason given for the empty template is not checked.
            if (size > 0) {
                EXPECT_NE(why.find("runs past the end"), std::string::npos) << why;
            }
        }
    }
    DialogTemplate parsed;
    std::string why;
    // A null pointer is refused even with a nonzero size.
    EXPECT_FALSE(DialogTemplate_Parse(nullptr, 40, &parsed, &why));
}

TEST(DialogTemplates, MenusClassesAndCountsAsWritten)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool parses;
        std::string why;
    };
    // Style, extended style 0, the item count, x 0, y 0, cx 10, cy 10; each case then appends its
    // own menu, class, title and items.
    auto header = [](std::uint16_t count) {
        Writer w;
        w.Dword(kPopupCaption).Dword(0).Word(count).Word(0).Word(0).Word(10).Word(10);
        return w;
    };
    // A count of 3 with no items after the header must name the first missing item; a
    // creation-data size of 300 with nothing after it must name that item's creation data.
    Case cases[] = {
        {"menu by name and class by ordinal", header(0).Text(u"MENU").Ordinal(0x1234).Text(u"").bytes, true, ""},
        {"item count past the template", header(3).Word(0).Word(0).Text(u"").bytes, false, "item 0 of 3"},
        {"creation data past the template",
         header(1).Word(0).Word(0).Text(u"").Align().Dword(0).Dword(0).Word(0).Word(0).Word(1).Word(1).Word(5)
             .Ordinal(0x80).Text(u"x").Word(300).bytes,
         false, "the creation data of item 0"},
    };
    for (const Case& c : cases) {
        DialogTemplate parsed;
        std::string why;
        EXPECT_EQ(DialogTemplate_Parse(c.bytes.data(), c.bytes.size(), &parsed, &why), c.parses) << c.name;
        // An empty expected reason is found at position 0 of any message, so the first case checks
        // only that the template parses.
        EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": " << why;
    }
    DialogTemplate parsed;
    std::string why;
    std::vector<std::uint8_t> menu = header(0).Text(u"MENU").Ordinal(0x1234).Text(u"").bytes;
    ASSERT_TRUE(DialogTemplate_Parse(menu.data(), menu.size(), &parsed, &why));
    EXPECT_EQ(parsed.menu.text, u"MENU");
    EXPECT_TRUE(parsed.className.isOrdinal);
    EXPECT_EQ(parsed.className.ordinal, 0x1234);
}

TEST(DialogTemplates, BuiltInClassOrdinals)
{
    struct Case {
        WORD ordinal;
        const char* name;
    } cases[] = {{0x80, "Button"}, {0x81, "Edit"},    {0x82, "Static"}, {0x83, "ListBox"},
                 {0x84, "ScrollBar"}, {0x85, "ComboBox"}, {0, "Button"}, {5, "ComboBox"},
                 {6, nullptr},        {0x86, nullptr},    {0x7F, nullptr}};
    // Ordinals 0x80 to 0x85 name the built-in classes, and so do 0 to 5; 6, 0x86 and 0x7F give
    // null.
    for (const Case& c : cases) {
        const char* name = DialogTemplate_BuiltInClassName(c.ordinal);
        if (c.name)
            EXPECT_STREQ(name, c.name) << c.ordinal;
        else
            EXPECT_EQ(name, nullptr) << c.ordinal;
    }
    // Both axes double here, and the sign is kept: 200 becomes 400 and -7 becomes -14.
    EXPECT_EQ(DialogTemplate_ToPixelsX(200), 400);
    EXPECT_EQ(DialogTemplate_ToPixelsY(-7), -14);
}

} // namespace
