// The .x reader below its COM objects: the header, both token forms, member
// values, templates and their registry, the member layout both forms share,
// data objects with their children and references, and the corpus read in
// all four forms against the generator's own walk. Built here and on the
// build machine under the sanitizers.
#include "xfile_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Shared setup: XFileTest_Prepare runs before every test in the file. The aliases below only give
// each group of tests its own suite name over this same setup.
class XFileTest : public ::testing::Test {
protected:
    void SetUp() override { XFileTest_Prepare(); }
};

using XFileHeader = XFileTest;
using XFileTokens = XFileTest;
using XFileValues = XFileTest;
using XFileTemplates = XFileTest;
using XFileLayout = XFileTest;
using XFileObjects = XFileTest;
using XFileCorpus = XFileTest;

// This reader has already passed the 16-byte header, so a test begins at the first token or value.
// The source is taken by value and moved into the base. The check uses EXPECT rather than ASSERT,
// so a refused header is recorded as a failure while the object is still built and the test reads
// on.
class ReaderAfterHeader : public XFileReader {
public:
    explicit ReaderAfterHeader(std::vector<char> source) : XFileReader(std::move(source))
    {
        EXPECT_EQ(AnalyzeHeader(), XFILE_OK);
    }
};

// Written as data1, data2, data3 and then the eight bytes of data4, this is the value the text
// GUID tests expect for "<3D82AB46-62DA-11CF-AB39-0020AF71E433>". The same value appears as text
// in the restriction clause below and as a binary GUID in the binary tests.
const XFileGuid kFrameId = {0x3d82ab46, 0x62da, 0x11cf, {0xab, 0x39, 0x00, 0x20, 0xaf, 0x71, 0xe4, 0x33}};

// The table fixes which refusal wins when several parts are wrong. Only versions 0302 and 0303
// pass. A non-digit in the version, an unknown format, a wrong magic word or a source shorter than
// the header all give BADFILETYPE. The float size is judged before the compressed format is
// refused: "0302cmp 0032" gives BADFILETYPE, but "0302cmp 0016" gives BADFILEFLOATSIZE.
TEST_F(XFileHeader, VersionsFormatsAndFloatSizesAreCheckedInOrder)
{
    struct Case {
        std::string bytes;
        XFileResult result;
    };
    const Case cases[] = {
        {"xof 0302txt 0032", XFILE_OK},
        {"xof 0303txt 0064", XFILE_OK},
        {"xof 0302bin 0032", XFILE_OK},
        {"xof 0303bin 0064", XFILE_OK},
        {"xof 0304txt 0032", D3DXFERR_BADFILEVERSION},
        {"xof 0301txt 0032", D3DXFERR_BADFILEVERSION},
        {"xof 0202txt 0032", D3DXFERR_BADFILEVERSION},
        {"xof 03x2txt 0032", D3DXFERR_BADFILETYPE},
        {"xof 0302abc 0032", D3DXFERR_BADFILETYPE},
        {"xof 0302txt 0016", D3DXFERR_BADFILEFLOATSIZE},
        {"xof 0302cmp 0032", D3DXFERR_BADFILETYPE},
        {"xof 0302cmp 0016", D3DXFERR_BADFILEFLOATSIZE},
        {"xoff0302txt 0032", D3DXFERR_BADFILETYPE},
        {"xof 0302tx", D3DXFERR_BADFILETYPE},
        {"", D3DXFERR_BADFILETYPE},
    };
    // Each case gets a new reader, so nothing carries over from one refused header to the next
    // case.
    for (const Case& c : cases) {
        XFileReader reader(XFileTest_Bytes(c.bytes));
        EXPECT_EQ(reader.AnalyzeHeader(), c.result) << c.bytes;
    }
}

// Each case is one text source. integerExpected goes to every ReadToken call of that case, types
// lists the token types expected in order, and eofAfter is what AtEof must report once they are
// read.
struct TokenCase {
    const char* text;
    bool integerExpected;
    std::vector<std::uint16_t> types;
    bool eofAfter;
};

// Some keywords match in either case ("WORD" and "word", "double", "byte"), and BYTE reads as
// UCHAR. Names may start with '_' and hold '-' and digits, and both comment kinds are skipped. A
// lone '"' is a STRING token. Refusals differ in where they leave the reader: "12" read as a name
// and the too-large "99999999999" read as an integer give TOKEN_NONE with source still left. "-
// 1", "/x", "@" and an empty body give TOKEN_NONE at end of source.
TEST_F(XFileTokens, TextTurnsIntoTheBinaryTokens)
{
    const TokenCase cases[] = {
        {"Frame Frame1 {", false, {TOKEN_NAME, TOKEN_NAME, TOKEN_OBRACE}, false},
        {"a_1-b2 _x", false, {TOKEN_NAME, TOKEN_NAME}, false},
        {"# a comment\n// another\n  }", false, {TOKEN_CBRACE}, false},
        {"[ ] , ; . \"", false,
         {TOKEN_OBRACKET, TOKEN_CBRACKET, TOKEN_COMMA, TOKEN_SEMICOLON, TOKEN_DOT, TOKEN_STRING}, false},
        {"WORD word DWORD FLOAT double CHAR UCHAR BYTE byte SWORD SDWORD STRING CSTRING UNICODE array template", false,
         {TOKEN_WORD, TOKEN_WORD, TOKEN_DWORD, TOKEN_FLOAT, TOKEN_DOUBLE, TOKEN_CHAR, TOKEN_UCHAR, TOKEN_UCHAR,
          TOKEN_UCHAR, TOKEN_SWORD, TOKEN_SDWORD, TOKEN_STRING, TOKEN_CSTRING, TOKEN_UNICODE, TOKEN_ARRAY,
          TOKEN_TEMPLATE},
         false},
        {"-12;", true, {TOKEN_INTEGER, TOKEN_SEMICOLON}, false},
        {"12", false, {TOKEN_NONE}, false},
        {"- 1", true, {TOKEN_NONE}, true},
        {"/x", false, {TOKEN_NONE}, true},
        {"@", false, {TOKEN_NONE}, true},
        {"", false, {TOKEN_NONE}, true},
        {"99999999999", true, {TOKEN_NONE}, false},
    };
    // Each case is a new reader over XFileTest_Text(c.text), read one token per entry in types.
    for (const TokenCase& c : cases) {
        ReaderAfterHeader reader(XFileTest_Text(c.text));
        for (std::uint16_t type : c.types)
            EXPECT_EQ(reader.ReadToken(c.integerExpected).type, type) << c.text;
        EXPECT_EQ(reader.AtEof(), c.eofAfter) << c.text;
    }
}

// The integer field holds the value as 32 unsigned bits, so casting it back to int32 gives -12
// from "-12". "Mesh-part_2" comes back as one name because '-' and '_' inside a word do not split
// it; the trailing space ends it.
TEST_F(XFileTokens, TextIntegersAndNamesKeepTheirValues)
{
    ReaderAfterHeader reader(XFileTest_Text("-12; Mesh-part_2 "));
    EXPECT_EQ(std::int32_t(reader.ReadToken(true).integer), -12);
    EXPECT_EQ(reader.ReadToken().type, TOKEN_SEMICOLON);
    EXPECT_EQ(reader.ReadToken().text, "Mesh-part_2");
}

// Hex digits are read in either case, and both spellings give kFrameId. Each refused form gives
// TOKEN_NONE and leaves the reader at end of source, so a bad GUID ends the text. The refused
// forms are a space after '<', no '>', too few digits, '+' for '-', a non-hex 'G' and a lone '<'.
TEST_F(XFileTokens, TextGuidsAreExactlyTheirRegistryForm)
{
    ReaderAfterHeader upper(XFileTest_Text("<3D82AB46-62DA-11CF-AB39-0020AF71E433>"));
    ReaderAfterHeader lower(XFileTest_Text("<3d82ab46-62da-11cf-ab39-0020af71e433>"));
    XFileToken a = upper.ReadToken(), b = lower.ReadToken();
    EXPECT_EQ(a.type, TOKEN_GUID);
    EXPECT_EQ(a.guid, kFrameId);
    EXPECT_EQ(b.guid, kFrameId);
    for (const char* bad : {"< 3D82AB46-62DA-11CF-AB39-0020AF71E433>", "<3D82AB46-62DA-11CF-AB39-0020AF71E433",
                            "<3D82AB46-62DA-11CF-AB39-0020AF71E4", "<3D82AB46-62DA-11CF-AB39+0020AF71E433>",
                            "<3D82AB4G-62DA-11CF-AB39-0020AF71E433>", "<"}) {
        ReaderAfterHeader reader(XFileTest_Text(bad));
        EXPECT_EQ(reader.ReadToken().type, TOKEN_NONE) << bad;
        EXPECT_TRUE(reader.AtEof()) << bad;
    }
}

// A megabyte-long name is returned in full, and the '{' after it still reads. A megabyte of digits
// read as an integer is refused, yet ']' is the very next token: the refusal consumes the whole
// number and does not end the source.
TEST_F(XFileTokens, TextWordsAndNumbersOfAnyLengthAreReadWhole)
{
    std::string name(1 << 20, 'n');
    ReaderAfterHeader words(XFileTest_Text(name + " {"));
    EXPECT_EQ(words.ReadToken().text.size(), name.size());
    EXPECT_EQ(words.ReadToken().type, TOKEN_OBRACE);

    std::string digits(1 << 20, '7');
    ReaderAfterHeader numbers(XFileTest_Text(digits + "]"));
    EXPECT_EQ(numbers.ReadToken(true).type, TOKEN_NONE);
    EXPECT_EQ(numbers.ReadToken().type, TOKEN_CBRACKET);
}

// XFileBinary builds a binary-form source, and each payload comes back in its own field: text,
// integer, guid or count. After the last token, ReadToken gives TOKEN_NONE and AtEof is true while
// Damaged stays false, so running out at a token boundary counts as an end, not as damage.
TEST_F(XFileTokens, BinaryTokensCarryTheirPayloads)
{
    XFileBinary source;
    source.Name("Frame").String("text", TOKEN_COMMA).Integer(0xdeadbeef).Guid(kFrameId).Integers({1, 2, 3});
    source.Floats({1.5f}).Token(TOKEN_OBRACE).Token(TOKEN_TEMPLATE).Token(TOKEN_ARRAY);
    ReaderAfterHeader reader(source.Bytes());
    EXPECT_EQ(reader.ReadToken().text, "Frame");
    EXPECT_EQ(reader.ReadToken().text, "text");
    EXPECT_EQ(reader.ReadToken().integer, 0xdeadbeefu);
    EXPECT_EQ(reader.ReadToken().guid, kFrameId);
    XFileToken list = reader.ReadToken();
    EXPECT_EQ(list.type, TOKEN_INTEGER_LIST);
    EXPECT_EQ(list.count, 3u);
    EXPECT_EQ(reader.ReadToken().type, TOKEN_FLOAT_LIST);
    EXPECT_EQ(reader.ReadToken().type, TOKEN_OBRACE);
    EXPECT_EQ(reader.ReadToken().type, TOKEN_TEMPLATE);
    EXPECT_EQ(reader.ReadToken().type, TOKEN_ARRAY);
    EXPECT_EQ(reader.ReadToken().type, TOKEN_NONE);
    EXPECT_TRUE(reader.AtEof());
    EXPECT_FALSE(reader.Damaged());
}

TEST_F(XFileTokens, BinaryRefusalsAndCountsThatOvershootTheSource)
{
    {
        XFileBinary source;
        // The string here is followed by TOKEN_CBRACE instead of the TOKEN_COMMA used above, and
        // the reader refuses it.
        source.String("x", TOKEN_CBRACE);
        ReaderAfterHeader reader(source.Bytes());
        EXPECT_EQ(reader.ReadToken().type, TOKEN_NONE);
    }
    {
        XFileBinary source;
        // A bare code 4 with nothing after it comes back as that type, and the reader is then at
        // end of source.
        source.Token(4);
        ReaderAfterHeader reader(source.Bytes());
        EXPECT_EQ(reader.ReadToken().type, 4);
        EXPECT_TRUE(reader.AtEof());
    }
    // A count is believed only when its payload fits in what is left.
    struct CountCase {
        std::uint16_t code;
        std::uint32_t count;
        std::size_t payload;
        bool doubles;
        bool damaged;
    };
    // Two cases rely on wrapping. 0x40000001 four-byte integers come to 4 in 32-bit arithmetic,
    // exactly the 4 bytes present. 0x20000001 eight-byte doubles come to 8, exactly the 8 present.
    // Both are refused only when the size is worked out without wrapping. With doubles on, two
    // FLOAT_LIST elements need 16 bytes, and 8 are too few.
    const CountCase counts[] = {
        {TOKEN_NAME, 0, 0, false, false},          {TOKEN_NAME, 4, 4, false, false},
        {TOKEN_NAME, 5, 4, false, true},           {TOKEN_NAME, 0xFFFFFFFF, 64, false, true},
        {TOKEN_STRING, 2, 2, false, true},         {TOKEN_INTEGER_LIST, 2, 8, false, false},
        {TOKEN_INTEGER_LIST, 3, 8, false, true},   {TOKEN_INTEGER_LIST, 0x40000001, 4, false, true},
        {TOKEN_INTEGER_LIST, 0x3FFFFFFF, 64, false, true},
        {TOKEN_FLOAT_LIST, 2, 8, false, false},    {TOKEN_FLOAT_LIST, 2, 8, true, true},
        {TOKEN_FLOAT_LIST, 0x20000001, 8, true, true},
    };
    // XFileBinary(c.doubles) picks 64-bit float payloads. A damaged reader returns TOKEN_NONE
    // instead of the code.
    for (const CountCase& c : counts) {
        XFileBinary source(c.doubles);
        source.Token(c.code).U32(c.count).Chars(std::string(c.payload, 'a'));
        ReaderAfterHeader reader(source.Bytes());
        XFileToken token = reader.ReadToken();
        EXPECT_EQ(reader.Damaged(), c.damaged) << c.code << " " << c.count;
        EXPECT_EQ(token.type, c.damaged ? std::uint16_t(TOKEN_NONE) : c.code) << c.code << " " << c.count;
    }
}

// Floats end at ',' or ';', even with a comment between them. "3.5;;" ends both the value and the
// member, so EndMember is true. The space before ';' in "-7 ;" makes no difference, and a quoted
// string keeps its inner space. At the end, EndMember is false because no further separator is
// left to consume.
TEST_F(XFileValues, TextListsEndAtTheirSeparatorsWhateverTheSpacing)
{
    ReaderAfterHeader reader(XFileTest_Text("1.5, 2.5; # note\n 3.5;; -7 ;\"two words\";"));
    float a, b, c;
    ASSERT_TRUE(reader.ReadFloat(a) && reader.ReadFloat(b) && reader.ReadFloat(c));
    EXPECT_EQ(a, 1.5f);
    EXPECT_EQ(b, 2.5f);
    EXPECT_EQ(c, 3.5f);
    EXPECT_TRUE(reader.EndMember());
    std::uint32_t negative;
    ASSERT_TRUE(reader.ReadInteger(negative));
    EXPECT_EQ(std::int32_t(negative), -7);
    std::string_view text;
    ASSERT_TRUE(reader.ReadString(text));
    EXPECT_EQ(text, "two words");
    EXPECT_FALSE(reader.EndMember());
}

// Three integer reads cross from a two-element list into a single integer: 7 + 8 + 9 = 24. From a
// list of doubles, ReadDouble takes 0.25 exactly and ReadFloat narrows 1e300 as float() would.
// Once every list is used up, ReadInteger reports false.
TEST_F(XFileValues, BinaryListsServeMembersAcrossTheirBoundaries)
{
    XFileBinary source(true);
    source.Integers({7, 8}).Integer(9).Doubles({0.25, 1e300});
    ReaderAfterHeader reader(source.Bytes());
    std::uint32_t a, b, c;
    ASSERT_TRUE(reader.ReadInteger(a) && reader.ReadInteger(b) && reader.ReadInteger(c));
    EXPECT_EQ(a + b + c, 24u);
    double wide;
    float narrow;
    ASSERT_TRUE(reader.ReadDouble(wide));
    EXPECT_EQ(wide, 0.25);
    ASSERT_TRUE(reader.ReadFloat(narrow));
    EXPECT_EQ(narrow, float(1e300));
    EXPECT_FALSE(reader.ReadInteger(a));
}

// This is the text of a three-FLOAT Vector template. It is put in front of sources whose members
// or After objects need Vector, since those tests start from an empty registry.
const char* const kVectorTemplate = "template Vector { <3D82AB5E-62DA-11CF-AB39-0020AF71E433> FLOAT x; FLOAT y; FLOAT z; }\n";

// Parses one template from text just past the header. A refused template comes back empty, and the
// tests check this through its bool value.
std::shared_ptr<XFileTemplate> ParseText(const std::string& text)
{
    ReaderAfterHeader reader(XFileTest_Text(text));
    return XFileTemplate_Parse(reader);
}

// "DWORD;" with no name is a member with an empty name. [n] marks a dimension taken from a member,
// and [4] a fixed value. A restriction list, with or without a GUID after a name, makes the
// template Restricted. AllowsChild and IndexOfMember compare names case-sensitively, so "frame"
// and "V" are not found.
TEST_F(XFileTemplates, MembersArraysAndRestrictionsParse)
{
    auto tmpl = ParseText("template Mixed { <11111111-2222-3333-4444-555555555555> DWORD n; array WORD w[n][4]; "
                          "Vector v; STRING s; DWORD; [Frame <3D82AB46-62DA-11CF-AB39-0020AF71E433>, Mesh] }");
    ASSERT_TRUE(tmpl);
    ASSERT_EQ(tmpl->members.size(), 5u);
    EXPECT_EQ(tmpl->members[1].type, XFileMemberType::Word);
    ASSERT_EQ(tmpl->members[1].dimensions.size(), 2u);
    EXPECT_TRUE(tmpl->members[1].dimensions[0].byMember);
    EXPECT_EQ(tmpl->members[1].dimensions[1].value, 4u);
    EXPECT_EQ(tmpl->members[2].type, XFileMemberType::Template);
    EXPECT_EQ(tmpl->members[2].typeName, "Vector");
    EXPECT_EQ(tmpl->members[3].type, XFileMemberType::String);
    EXPECT_TRUE(tmpl->members[4].name.empty());
    EXPECT_EQ(tmpl->restriction, XFileRestriction::Restricted);
    EXPECT_TRUE(tmpl->AllowsChild("Frame") && tmpl->AllowsChild("Mesh") && !tmpl->AllowsChild("frame"));
    EXPECT_EQ(tmpl->IndexOfMember("v"), 2);
    EXPECT_EQ(tmpl->IndexOfMember("V"), -1);

    struct RestrictionCase {
        const char* clause;
        XFileRestriction restriction;
    };
    // "[...]" gives Open; "[ ]" and no clause at all both give Closed.
    for (const RestrictionCase& c : {RestrictionCase{"[...]", XFileRestriction::Open},
                                     RestrictionCase{"[ ]", XFileRestriction::Closed},
                                     RestrictionCase{"", XFileRestriction::Closed}}) {
        auto parsed = ParseText(std::string("template T { <11111111-2222-3333-4444-555555555555> DWORD a; ") +
                                c.clause + " }");
        ASSERT_TRUE(parsed) << c.clause;
        EXPECT_EQ(parsed->restriction, c.restriction) << c.clause;
    }
}

TEST_F(XFileTemplates, MalformedTemplatesAreRefused)
{
    const std::string id = "<11111111-2222-3333-4444-555555555555>";
    // These are refused, in order: a 128-character name, an array with no dimension, an array with
    // no name, a member missing its ';', no GUID, "[. .]" as a restriction, no closing brace and a
    // fractional dimension. The 127-character name after the loop passes, so 127 is the longest
    // name accepted.
    const std::string refused[] = {
        "template " + std::string(128, 'T') + " { " + id + " }",
        "template T { " + id + " array DWORD a; }",
        "template T { " + id + " array DWORD [3]; }",
        "template T { " + id + " DWORD a }",
        "template T { DWORD a; }",
        "template T { " + id + " DWORD a; [. .] }",
        "template T { " + id + " DWORD a;",
        "template T { " + id + " array DWORD a[2.5]; }",
    };
    for (const std::string& text : refused)
        EXPECT_FALSE(ParseText(text)) << text.substr(0, 60);
    EXPECT_TRUE(ParseText("template " + std::string(127, 'T') + " { " + id + " }"));
    // VOID is no type a member can have (the text form knows no such word).
    XFileBinary voidMember;
    voidMember.Token(TOKEN_TEMPLATE).Name("T").Token(TOKEN_OBRACE).Guid(kFrameId).Token(TOKEN_VOID).Name("v");
    voidMember.Token(TOKEN_SEMICOLON).Token(TOKEN_CBRACE);
    ReaderAfterHeader reader(voidMember.Bytes());
    EXPECT_FALSE(XFileTemplate_Parse(reader));
}

TEST_F(XFileTemplates, RegistrationKeepsSameContentsOnceAndReplacesOthersInPlace)
{
    XFileTemplateRegistry registry;
    // ReadSingleTemplate reads one template into the registry. Find matches names without regard
    // to case, so "a" finds A.
    auto add = [&](const std::string& text) {
        ReaderAfterHeader reader(XFileTest_Text(text));
        return registry.ReadSingleTemplate(reader);
    };
    ASSERT_EQ(add("template A { <11111111-0000-0000-0000-000000000001> DWORD a; }"), XFILE_OK);
    ASSERT_EQ(add("template B { <11111111-0000-0000-0000-000000000002> DWORD b; }"), XFILE_OK);
    // Same name, contents and id as the first A, so nothing is added.
    ASSERT_EQ(add("template A { <11111111-0000-0000-0000-000000000001> DWORD a; }"), XFILE_OK);
    EXPECT_EQ(registry.Count(), 2u);
    // Same contents, another id: both kept, the first found.
    ASSERT_EQ(add("template A { <11111111-0000-0000-0000-000000000003> DWORD a; }"), XFILE_OK);
    EXPECT_EQ(registry.Count(), 3u);
    // data4[7] holds the last byte of the id, which is 1 for the first A.
    EXPECT_EQ(registry.Find("a")->id.data4[7], 1);
    // Other contents: the first of that name replaced where it stood.
    ASSERT_EQ(add("template a { <11111111-0000-0000-0000-000000000004> FLOAT f; }"), XFILE_OK);
    EXPECT_EQ(registry.Count(), 3u);
    // The replaced template keeps its place: the count stays 3, and the name now answers with id
    // ending 4 and a FLOAT member.
    EXPECT_EQ(registry.Find("A")->id.data4[7], 4);
    EXPECT_EQ(registry.Find("A")->members[0].type, XFileMemberType::Float);
    // A template without a GUID is refused with BADVALUE, and the registry keeps its three.
    EXPECT_EQ(add("template C { DWORD c; }"), D3DXFERR_BADVALUE);
    EXPECT_EQ(registry.Count(), 3u);
}

// A copy starts from the same templates and goes its own way: what either
// registers or replaces later stays its own, and each reads data with its
// own templates (no plan made for the other is used).
TEST_F(XFileTemplates, ACopyOfTheRegistryGoesItsOwnWay)
{
    XFileTemplateRegistry original;
    XFileDocument none;
    // Templates and data both load through XFileTest_Load. A source that holds only templates
    // registers them into the registry passed, and none takes whatever objects the source holds.
    ASSERT_EQ(XFileTest_Load(XFileTest_Text("template A { <11111111-0000-0000-0000-000000000001> DWORD a; }"),
                             original, none),
              XFILE_OK);
    XFileDocument before;
    ASSERT_EQ(XFileTest_Load(XFileTest_Text("A { 7; }"), original, before), XFILE_OK);
    XFileTemplateRegistry copy(original);
    EXPECT_EQ(copy.Count(), 1u);
    // The copy starts with the same template object: Find gives the same pointer in both
    // registries.
    EXPECT_EQ(copy.Find("A"), original.Find("A"));
    // Loading into the copy replaces A with a FLOAT member and adds B, while the original keeps
    // one A with a DWORD.
    ASSERT_EQ(XFileTest_Load(XFileTest_Text("template A { <11111111-0000-0000-0000-000000000002> FLOAT f; } "
                                            "template B { <11111111-0000-0000-0000-000000000003> DWORD b; }"),
                             copy, none),
              XFILE_OK);
    EXPECT_EQ(copy.Count(), 2u);
    EXPECT_EQ(original.Count(), 1u);
    EXPECT_FALSE(original.Find("B"));
    EXPECT_EQ(original.Find("A")->members[0].type, XFileMemberType::Dword);
    // The original still reads A's DWORD with the plan it made before the
    // copy; the copy reads a FLOAT.
    XFileDocument fromOriginal, fromCopy;
    ASSERT_EQ(XFileTest_Load(XFileTest_Text("A { 7; }"), original, fromOriginal), XFILE_OK);
    ASSERT_EQ(XFileTest_Load(XFileTest_Text("A { 7.5; }"), copy, fromCopy), XFILE_OK);
    ASSERT_EQ(fromOriginal.Count(), 1u);
    ASSERT_EQ(fromCopy.Count(), 1u);
    EXPECT_EQ(XFileTest_At<std::uint32_t>(XFileTest_Member(*fromOriginal.At(0), "a"), 0), 7u);
    EXPECT_EQ(XFileTest_At<float>(XFileTest_Member(*fromCopy.At(0), "f"), 0), 7.5f);
    // The copy's A has no member "a", so asking for it gives no bytes.
    EXPECT_TRUE(XFileTest_Member(*fromCopy.At(0), "a").empty());
}

// One member layout for both forms: by the types' documented sizes, 64-bit
// floats narrowed for FLOAT members, each string behind its own address.
TEST_F(XFileLayout, TextAndBinaryGiveTheSameBytesForEveryMember)
{
    const std::string tmpl = std::string(kVectorTemplate) +
                             "template Record { <22222222-0000-0000-0000-000000000000> array WORD w[3]; DWORD d; "
                             "CHAR c; DOUBLE wide; STRING first; Vector v; STRING second; array FLOAT f[2]; UCHAR u; }\n";
    const std::string data = "Record R { 1, 2, 65535; 70000; -3; 0.1; \"one\"; 1.5; 2.5; 3.5;; \"two\"; 0.25, 0.5; 200; }";
    auto binary = [&](bool doubles) {
        XFileBinary body(doubles);
        // One integer list carries w, d and c, with -3 written as its 32-bit pattern. 0.1 is a
        // double only in the 64-bit form.
        body.Name("Record").Name("R").Token(TOKEN_OBRACE).Integers({1, 2, 65535, 70000, std::uint32_t(-3)});
        if (doubles)
            body.Doubles({0.1});
        else
            body.Floats({float(0.1)});
        body.String("one");
        if (doubles)
            body.Doubles({1.5, 2.5, 3.5});
        else
            body.Floats({1.5f, 2.5f, 3.5f});
        body.String("two", TOKEN_COMMA);
        if (doubles)
            body.Doubles({0.25, 0.5});
        else
            body.Floats({0.25f, 0.5f});
        body.Integer(200).Token(TOKEN_CBRACE);
        return body.Bytes();
    };
    std::vector<std::vector<char>> forms = {XFileTest_Text(data), XFileTest_Text(data, "0064"), binary(false),
                                            binary(true)};
    std::vector<std::vector<std::vector<unsigned char>>> seen;
    for (std::size_t form = 0; form < forms.size(); ++form) {
        XFileTemplateRegistry registry;
        XFileDocument none;
        ASSERT_EQ(XFileTest_Load(XFileTest_Text(tmpl), registry, none), XFILE_OK);
        XFileDocument document;
        ASSERT_EQ(XFileTest_Load(forms[form], registry, document), XFILE_OK) << form;
        ASSERT_EQ(document.Count(), 1u) << form;
        const XFileObject& object = *document.At(0);
        // 48 bytes, with no padding between members: three WORDs 6, DWORD 4, CHAR 1, DOUBLE 8,
        // STRING 4, Vector 12, STRING 4, two FLOATs 8 and UCHAR 1.
        EXPECT_EQ(object.Size(), 6u + 4 + 1 + 8 + 4 + 12 + 4 + 8 + 1) << form;
        std::vector<std::vector<unsigned char>> members;
        // The two strings are left out of members because their bytes are addresses, which differ
        // between loads; they are checked by their text below.
        for (const char* name : {"w", "d", "c", "wide", "v", "f", "u"})
            members.push_back(XFileTest_Member(object, name));
        EXPECT_EQ(XFileTest_At<std::uint16_t>(members[0], 4), 65535) << form;
        EXPECT_EQ(XFileTest_At<std::uint32_t>(members[1], 0), 70000u) << form;
        EXPECT_EQ(XFileTest_At<std::int8_t>(members[2], 0), -3) << form;
        // Compared after narrowing to float, since the 32-bit binary form carries 0.1 as a float.
        EXPECT_EQ(float(XFileTest_At<double>(members[3], 0)), 0.1f) << form;
        EXPECT_EQ(XFileTest_At<float>(members[4], 8), 3.5f) << form;
        EXPECT_EQ(XFileTest_At<float>(members[5], 4), 0.5f) << form;
        EXPECT_EQ(XFileTest_At<std::uint8_t>(members[6], 0), 200) << form;
        EXPECT_EQ(XFileTest_String(XFileTest_Member(object, "first")), "one") << form;
        EXPECT_EQ(XFileTest_String(XFileTest_Member(object, "second")), "two") << form;
        members[3].clear(); // the text of a 32-bit file converts DOUBLE at full precision
        seen.push_back(members);
    }
    // Every form must give the same member bytes as the 32-bit text form.
    for (std::size_t form = 1; form < seen.size(); ++form)
        EXPECT_EQ(seen[form], seen[0]) << form;
}

// A dimension may come from a WORD or a CHAR member, not only a DWORD. For Values, 3 × 4 = 12
// bytes follow the 4-byte count, 16 in all. For Grid, 2 rows × 3 columns make 6 SWORDs, or 12
// bytes, and the last one, at offset 10, holds -6.
TEST_F(XFileLayout, ArraysSizedByEarlierMembers)
{
    XFileTemplateRegistry registry;
    XFileDocument document;
    const std::string text =
        "template Values { <33333333-0000-0000-0000-000000000000> DWORD nValues; array DWORD values[nValues]; }\n"
        "template Grid { <33333333-0000-0000-0000-000000000001> WORD rows; CHAR columns; "
        "array SWORD cells[rows][columns]; }\n"
        "Values { 3; 1, 2, 3;; }\n"
        "Grid { 2; 3; -1, -2, -3, -4, -5, -6;; }\n";
    ASSERT_EQ(XFileTest_Load(XFileTest_Text(text), registry, document), XFILE_OK);
    ASSERT_EQ(document.Count(), 2u);
    EXPECT_EQ(document.At(0)->Size(), 16u);
    std::vector<unsigned char> values = XFileTest_Member(*document.At(0), "values");
    EXPECT_EQ(values.size(), 12u);
    EXPECT_EQ(XFileTest_At<std::uint32_t>(values, 8), 3u);
    std::vector<unsigned char> cells = XFileTest_Member(*document.At(1), "cells");
    ASSERT_EQ(cells.size(), 12u);
    EXPECT_EQ(XFileTest_At<std::int16_t>(cells, 10), -6);
}

// Arrays of strings: each element its own address, in both forms.
TEST_F(XFileLayout, ArraysOfStringsPointToACopyEach)
{
    const std::string tmpl = "template Names { <66666666-0000-0000-0000-000000000000> DWORD n; array STRING names[n]; "
                             "STRING last; }\n";
    XFileBinary binary;
    binary.Name("Names").Token(TOKEN_OBRACE).Integer(2).String("first").String("second", TOKEN_COMMA);
    binary.String("").Token(TOKEN_CBRACE);
    for (const std::vector<char>& source :
         {XFileTest_Text("Names { 2; \"first\", \"second\"; \"\"; }"), binary.Bytes()}) {
        XFileTemplateRegistry registry;
        XFileDocument none, document;
        ASSERT_EQ(XFileTest_Load(XFileTest_Text(tmpl), registry, none), XFILE_OK);
        ASSERT_EQ(XFileTest_Load(source, registry, document), XFILE_OK);
        ASSERT_EQ(document.Count(), 1u);
        std::vector<unsigned char> names = XFileTest_Member(*document.At(0), "names");
        // Two names stored as 4-byte addresses make 8 bytes.
        ASSERT_EQ(names.size(), 8u);
        // Reads the 4-byte address stored at offset and copies the NUL-ended text it points to.
        auto at = [&](std::size_t offset) {
            return std::string(reinterpret_cast<const char*>(std::uintptr_t(XFileTest_At<std::uint32_t>(names, offset))));
        };
        EXPECT_EQ(at(0), "first");
        EXPECT_EQ(at(4), "second");
        // An empty string is still read and kept as empty text.
        EXPECT_EQ(XFileTest_String(XFileTest_Member(*document.At(0), "last")), "");
    }
}

// Templates that cannot describe data fail the objects read with them; the
// rest of the file loads.
TEST_F(XFileLayout, TemplatesThatCannotMeasureTheirDataFailTheirObjects)
{
    // Each object here fails. The cases are a template of itself and a pair that name each other.
    // Next come an unknown type and dimensions named by a later member, a FLOAT or an SDWORD. Last
    // come a count of 4294967295 with two values, and an n×n×n Vector array, where (2^32−1)^3
    // exceeds 2^64, so the element count would wrap even in 64 bits.
    const std::string cases[] = {
        "template Bad { <44444444-0000-0000-0000-000000000000> Bad self; }\nBad { }\n",
        "template P { <44444444-0000-0000-0000-000000000001> Q q; }\n"
        "template Q { <44444444-0000-0000-0000-000000000002> P p; }\nP { }\n",
        "template Bad { <44444444-0000-0000-0000-000000000000> Missing m; }\nBad { 1; }\n",
        "template Bad { <44444444-0000-0000-0000-000000000000> array DWORD a[n]; DWORD n; }\nBad { 1; 1; }\n",
        "template Bad { <44444444-0000-0000-0000-000000000000> FLOAT n; array DWORD a[n]; }\nBad { 1.0; 1; }\n",
        "template Bad { <44444444-0000-0000-0000-000000000000> SDWORD n; array DWORD a[n]; }\nBad { -1; 1; }\n",
        "template Bad { <44444444-0000-0000-0000-000000000000> DWORD n; array DWORD a[n]; }\n"
        "Bad { 4294967295; 1, 2; }\n",
        "template Bad { <44444444-0000-0000-0000-000000000000> DWORD n; array Vector a[n][n][n]; }\n"
        "Bad { 4294967295; 1; 2; 3;; }\n",
    };
    for (const std::string& text : cases) {
        XFileTemplateRegistry registry;
        XFileDocument document;
        // Each case starts from an empty registry with Vector registered first, so only After can
        // load; the load as a whole still reports OK.
        std::string source = std::string(kVectorTemplate) + text + "Vector After { 1; 2; 3; }\n";
        EXPECT_EQ(XFileTest_Load(XFileTest_Text(source), registry, document), XFILE_OK) << text;
        ASSERT_EQ(document.Count(), 1u) << text;
        EXPECT_EQ(document.At(0)->Name(), "After") << text;
    }
}

// An object that fails is skipped to its closing brace: braces in
// comments and strings do not count, nested ones do, and loading goes on
// after it; one whose closing brace never comes ends the load.
TEST_F(XFileLayout, AFailedObjectIsSkippedToItsOwnClosingBrace)
{
    // Bad names itself, so every Bad object fails and goes to the brace skipping.
    const std::string bad = "template Bad { <44444444-0000-0000-0000-000000000000> Bad self; }\n";
    // In these cases a '}' is hidden by '#' or '//', a '//' follows the '{' directly, or a '}'
    // sits inside a string. Others hold the nested braces of an inner object or a lone '/' that
    // starts no comment. The last is a named object whose '#' and '//' lines hide '{'.
    const std::string skipped[] = {
        "Bad { # a } in a comment\n 1; }\n",
        "Bad { // a } in a comment\n 1; }\n",
        "Bad {// }\n}\n",
        "Bad { \"a } in a string\"; }\n",
        "Bad { { Inner { } } 1; / } \n",
        "Bad Named { 1;\n# {\n//{\n}",
    };
    for (const std::string& body : skipped) {
        XFileTemplateRegistry registry;
        XFileDocument document;
        std::string source = std::string(kVectorTemplate) + bad + body + "Vector After { 1; 2; 3; }\n";
        EXPECT_EQ(XFileTest_Load(XFileTest_Text(source), registry, document), XFILE_OK) << body;
        ASSERT_EQ(document.Count(), 1u) << body;
        EXPECT_EQ(document.At(0)->Name(), "After") << body;
    }
    // Each of these leaves its '{' unmatched: the only '}' is in a comment or in a string that
    // never closes, or one nested level stays open. Before still loads, and the result code is not
    // checked.
    const std::string unclosed[] = {"Bad { # }", "Bad { // }\n", "Bad { \"}\n", "Bad { { } "};
    for (const std::string& body : unclosed) {
        XFileTemplateRegistry registry;
        XFileDocument document;
        std::string source = std::string(kVectorTemplate) + bad + "Vector Before { 1; 2; 3; }\n" + body;
        XFileTest_Load(XFileTest_Text(source), registry, document);
        ASSERT_EQ(document.Count(), 1u) << body;
        EXPECT_EQ(document.At(0)->Name(), "Before") << body;
    }
}

// Template references nest at most 256 deep.
TEST_F(XFileLayout, ChainsOfTemplatesNestAtMostTheLimit)
{
    // 255 and 256 are within the limit, 257 is one past it, and 100000 is a chain far beyond it.
    // All the templates share one GUID, yet at 256 every one of them is found by its name. Top
    // nests length templates deep, so it loads only up to 256, and the load reports OK either way.
    for (int length : {255, 256, 257, 100000}) {
        std::string text;
        text += "template T0 { <55555555-0000-0000-0000-000000000000> DWORD leaf; }\n";
        for (int i = 1; i < length; ++i)
            text += "template T" + std::to_string(i) + " { <55555555-0000-0000-0000-000000000000> T" +
                    std::to_string(i - 1) + " inner; }\n";
        text += "T" + std::to_string(length - 1) + " Top { 7; }\n";
        XFileTemplateRegistry registry;
        XFileDocument document;
        EXPECT_EQ(XFileTest_Load(XFileTest_Text(text), registry, document), XFILE_OK) << length;
        EXPECT_EQ(document.Count(), length <= 256 ? 1u : 0u) << length;
    }
}

TEST_F(XFileObjects, ReferencesFindEarlierObjectsByNameAndId)
{
    XFileTemplateRegistry registry;
    XFileTest_RegisterStandardTemplates(registry);
    XFileDocument document;
    // {Frame1} names an object, { <GUID> } gives one by its id, and {Inner} names a child of
    // Frame1. All three give back Frame1 itself or its child, as the same pointers. FindByName
    // also reaches into children.
    const std::string text = "Frame Frame1 { <AAAAAAAA-0000-0000-0000-000000000001> Frame Inner { } }\n"
                             "Frame Frame2 { {Frame1} { <AAAAAAAA-0000-0000-0000-000000000001> } {Inner} }\n"
                             "Frame Frame3 { {Later} }\n"
                             "Frame Frame4 { Unknown Thing { 1; } }\n"
                             "Frame Frame5 Frame Frame6 { }\n"
                             "Frame Later { }\n";
    ASSERT_EQ(XFileTest_Load(XFileTest_Text(text), registry, document), XFILE_OK);
    // Frame3 refers to an object not read yet, Frame4 holds an object of
    // no registered template, Frame5 has no brace: each is dropped alone.
    ASSERT_EQ(document.Count(), 4u);
    const XFileObject& second = *document.At(1);
    EXPECT_EQ(second.Name(), "Frame2");
    ASSERT_EQ(second.ChildCount(), 3u);
    EXPECT_EQ(second.Child(0), document.At(0));
    EXPECT_EQ(second.Child(1), document.At(0));
    EXPECT_EQ(second.Child(2), document.At(0)->Child(0));
    EXPECT_EQ(document.At(2)->Name(), "Frame6");
    EXPECT_EQ(document.At(3)->Name(), "Later");
    EXPECT_EQ(document.FindByName("Inner"), document.At(0)->Child(0));
    EXPECT_EQ(document.FindById(document.At(0)->Id()), document.At(0));
    EXPECT_EQ(document.FindByName("Frame3"), nullptr);
}

// This Mesh has no vertices and no faces. nVertices has 4 bytes, but the zero-length vertices
// array has none, so MemberData refuses it just as it refuses an unknown name. A null name asks
// for the whole object, 8 bytes here from the two zero counts. A Frame has no member bytes, yet
// the call succeeds with null data and size 0; size starts at 1 so that the write of 0 shows.
TEST_F(XFileObjects, MemberDataAnswersOnlyForMembersWithBytes)
{
    XFileTemplateRegistry registry;
    XFileTest_RegisterStandardTemplates(registry);
    XFileDocument document;
    ASSERT_EQ(XFileTest_Load(XFileTest_Text("Mesh { 0;; 0;; } Frame F { }"), registry, document), XFILE_OK);
    const void* data = nullptr;
    std::uint32_t size = 1;
    const XFileObject& mesh = *document.At(0);
    EXPECT_TRUE(mesh.MemberData("nVertices", &data, &size));
    EXPECT_EQ(size, 4u);
    EXPECT_FALSE(mesh.MemberData("vertices", &data, &size));
    EXPECT_FALSE(mesh.MemberData("nothing", &data, &size));
    EXPECT_TRUE(mesh.MemberData(nullptr, &data, &size));
    EXPECT_EQ(size, 8u);
    const XFileObject& frame = *document.At(1);
    EXPECT_TRUE(frame.MemberData(nullptr, &data, &size));
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);
}

// A character that starts no token between objects ends a disk file as its
// end would; from memory the load fails.
TEST_F(XFileObjects, RefusedCharacterBetweenObjectsEndsADiskFileOnly)
{
    // The fourth argument to XFileTest_Load marks the source as a disk file. A loads in both
    // cases, and B never does.
    const std::vector<char> source = XFileTest_Text("Frame A { } @ Frame B { }");
    for (bool disk : {true, false}) {
        XFileTemplateRegistry registry;
        XFileTest_RegisterStandardTemplates(registry);
        XFileDocument document;
        EXPECT_EQ(XFileTest_Load(source, registry, document, disk), disk ? XFILE_OK : D3DXFERR_BADVALUE);
        EXPECT_EQ(document.Count(), 1u);
    }
}

// A source from memory may end in a comment of either kind.
TEST_F(XFileObjects, CommentsMayEndTheSource)
{
    // The endings are a '#' comment with no newline at the very end, a '//' comment, and a '#'
    // comment followed by spaces.
    for (const char* ending : {"# the end", "// the end\n", "\n# the end\n  "}) {
        XFileTemplateRegistry registry;
        XFileTest_RegisterStandardTemplates(registry);
        XFileDocument document;
        EXPECT_EQ(XFileTest_Load(XFileTest_Text(std::string("Frame A { } ") + ending), registry, document), XFILE_OK)
            << ending;
        EXPECT_EQ(document.Count(), 1u);
    }
}

TEST_F(XFileObjects, ObjectsNestAtMostTheLimit)
{
    // 256 levels load, so the nest plus After makes 2 objects. At 257 and beyond, the nested
    // object is dropped, but After still loads.
    for (int depth : {256, 257, 100000}) {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += "Frame {";
        text.append(std::size_t(depth), '}');
        text += " Frame After { }";
        XFileTemplateRegistry registry;
        XFileTest_RegisterStandardTemplates(registry);
        XFileDocument document;
        EXPECT_EQ(XFileTest_Load(XFileTest_Text(text), registry, document), XFILE_OK) << depth;
        ASSERT_EQ(document.Count(), depth <= 256 ? 2u : 1u) << depth;
        EXPECT_EQ(document.At(document.Count() - 1)->Name(), "After");
    }
    // Braces alone, without objects, are no object.
    XFileTemplateRegistry registry;
    XFileDocument document;
    // The registry here is empty, and the load fails with BADVALUE rather than OK.
    EXPECT_EQ(XFileTest_Load(XFileTest_Text(std::string(100000, '{')), registry, document), D3DXFERR_BADVALUE);
}

// References chain to any length: releasing and searching the chain walk
// it without recursion, and shared subtrees are searched once.
TEST_F(XFileObjects, LongReferenceChainsAreSearchedAndReleasedWithoutRecursion)
{
    // F1 to F99999 each refer to the one before. D1 to D64 each refer twice to the one before, so
    // D64 reaches D0 along 2^64 paths, and a search that followed every path would never finish.
    // The count is 100000 F objects plus D0 to D64, which is kLength + 65.
    const int kLength = 100000;
    std::string text = "Frame F0 { }\n";
    for (int i = 1; i < kLength; ++i)
        text += "Frame F" + std::to_string(i) + " { {F" + std::to_string(i - 1) + "} }\n";
    for (int i = 0; i < 64; ++i)
        text += "Frame D" + std::to_string(i + 1) + " { {D" + std::to_string(i) + "} {D" + std::to_string(i) +
                "} }\n";
    XFileTemplateRegistry registry;
    XFileTest_RegisterStandardTemplates(registry);
    {
        XFileDocument document;
        ASSERT_EQ(XFileTest_Load(XFileTest_Text("Frame D0 { }\n" + text), registry, document), XFILE_OK);
        EXPECT_EQ(document.Count(), std::size_t(kLength) + 65);
        EXPECT_EQ(document.FindByName("Nowhere"), nullptr);
        // Alive counts live PlainXFileObject instances: more than kLength while the document
        // stands, and 0 once it leaves scope. Releasing the document therefore frees every object
        // in the chains.
        EXPECT_GT(PlainXFileObject::Alive(), kLength);
    }
    EXPECT_EQ(PlainXFileObject::Alive(), 0);
}

TEST_F(XFileObjects, RegisteringEnumTemplatesStopsAtTheEndOfAnUnclosedObject)
{
    // Registering enum templates passes over data objects to reach templates. An object with no
    // closing brace, in text or in binary, gives BADVALUE.
    for (bool binary : {false, true}) {
        std::vector<char> source;
        if (binary) {
            XFileBinary made;
            made.Name("Frame").Token(TOKEN_OBRACE).Token(TOKEN_OBRACE).Name("x");
            source = made.Bytes();
        } else {
            source = XFileTest_Text("Frame { { x ");
        }
        ReaderAfterHeader reader(source);
        XFileTemplateRegistry registry;
        EXPECT_EQ(XFile_RegisterEnumTemplates(reader, registry), D3DXFERR_BADVALUE) << binary;
    }
    // An object with a '}' in a string and an empty nested pair is passed over, and the Vector
    // template after it is registered.
    ReaderAfterHeader reader(XFileTest_Text(std::string("Frame A { 1; \"}\" { } } ") + kVectorTemplate));
    XFileTemplateRegistry registry;
    EXPECT_EQ(XFile_RegisterEnumTemplates(reader, registry), XFILE_OK);
    EXPECT_TRUE(registry.Find("Vector"));
}

// The generator's models in all four forms walk as the generator says.
class XFileCorpusModel : public XFileCorpus, public ::testing::WithParamInterface<int> {};

TEST_P(XFileCorpusModel, EveryFormWalksAsTheModelWasWritten)
{
    // The .walk file holds the expected walk, line by line. Each form gets its own registry with
    // the standard templates and must walk to exactly those lines.
    std::string model = "model" + std::to_string(GetParam());
    std::vector<std::string> expected = XFileTest_CorpusLines(model + ".walk");
    ASSERT_FALSE(expected.empty());
    for (const char* form : {"_txt32.x", "_txt64.x", "_bin32.x", "_bin64.x"}) {
        XFileTemplateRegistry registry;
        XFileTest_RegisterStandardTemplates(registry);
        XFileDocument document;
        ASSERT_EQ(XFileTest_Load(XFileTest_CorpusFile(model + form), registry, document), XFILE_OK) << form;
        EXPECT_EQ(XFileTest_Walk(document), expected) << model << form;
    }
}

// Models 0 to 5, each checked in all four forms.
INSTANTIATE_TEST_SUITE_P(Models, XFileCorpusModel, ::testing::Range(0, 6));

} // namespace
