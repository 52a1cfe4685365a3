// COM services behind the exports: the class-context text of the creation
// log line, GUID text parsing, BSTR reallocation over its own text, text
// from 8-bit characters, and the task allocator's object.
#include "memory_test_support.h"
#include "ole32/classTable.h"
#include "ole32/guidText.h"
#include "ole32/taskMemory.h"
#include "oleaut32/bstr.h"
#include "oleaut32/safearray.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Memory managers are prepared before each test allocates BSTRs, arrays or task memory.
class ComServices : public ::testing::Test {
protected:
    void SetUp() override { PrepareMemoryManagers(); }
};

TEST_F(ComServices, ClassContextNamesEveryLowBitInOrder)
{
    // Example: 0x17 has bits 0, 1, 2 and 4, so bit 3 (CLSCTX_INPROC_SERVER16) is left out; 0xFFFF
    // names all sixteen low bits in bit order, while bits 16 and up are never named, so 0x10000,
    // all high bits and zero all give "0".
    const struct {
        DWORD context;
        const char* text;
    } rows[] = {
        {0x17, "CLSCTX_INPROC_SERVER|CLSCTX_INPROC_HANDLER|CLSCTX_LOCAL_SERVER|CLSCTX_REMOTE_SERVER"},
        {0xFFFF,
         "CLSCTX_INPROC_SERVER|CLSCTX_INPROC_HANDLER|CLSCTX_LOCAL_SERVER|CLSCTX_INPROC_SERVER16|"
         "CLSCTX_REMOTE_SERVER|CLSCTX_INPROC_HANDLER16|CLSCTX_RESERVED1|CLSCTX_RESERVED2|CLSCTX_RESERVED3|"
         "CLSCTX_RESERVED4|CLSCTX_NO_CODE_DOWNLOAD|CLSCTX_RESERVED5|CLSCTX_NO_CUSTOM_MARSHAL|"
         "CLSCTX_ENABLE_CODE_DOWNLOAD|CLSCTX_NO_FAILURE_LOG|CLSCTX_DISABLE_AAA"},
        {0xFFFFFFFF - 0xFFFF, "0"},
        {0x10000, "0"},
        {0, "0"},
        {0x800, "CLSCTX_RESERVED5"},
    };
    for (const auto& row : rows) {
        char text[kClsContextTextSize];
        // Filling with 'x' first makes a missing terminator or a leftover byte fail the
        // comparison.
        std::memset(text, 'x', sizeof text);
        Qin_Int_ClsContextText(row.context, text);
        EXPECT_STREQ(text, row.text) << std::hex << row.context;
    }
}

TEST_F(ComServices, UuidTextIsReadOnlyWhenEveryCharacterIsRight)
{
    const GUID expected = {0x2933BF81, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
    const struct {
        const char* text;
        bool valid;
    } rows[] = {
        {"2933bf81-7b36-11d2-b20e-00c04f983e60", true},
        {"2933BF81-7B36-11D2-B20E-00C04F983E60", true},
        {"2933bf81-7b36-11d2-b20e-00c04f983e6", false},
        {"2933bf81-7b36-11d2-b20e-00c04f983e600", false},
        {"2933bf81-7b36-11d2-b20e-00c04f983e6g", false},
        {"2933bf81+7b36-11d2-b20e-00c04f983e60", false},
        {"2933bf8-17b36-11d2-b20e-00c04f983e60", false},
        {" 933bf81-7b36-11d2-b20e-00c04f983e60", false},
        {"", false},
    };
    for (const auto& row : rows) {
        // Starting from zero and comparing with GUID{} on failure shows the parser writes nothing
        // unless the whole text is valid.
        GUID parsed = {};
        EXPECT_EQ(Guid_Parse(row.text, &parsed), row.valid) << row.text;
        if (row.valid)
            EXPECT_EQ(parsed, expected) << row.text;
        else
            EXPECT_EQ(parsed, GUID{}) << row.text << ": written on failure";
    }
    char text[kUuidTextLength + 1];
    // The flag picks the case: false writes lowercase hex, true uppercase; the buffer holds
    // kUuidTextLength plus the terminator.
    Guid_Format(expected, false, text);
    EXPECT_STREQ(text, "2933bf81-7b36-11d2-b20e-00c04f983e60");
    Guid_Format(expected, true, text);
    EXPECT_STREQ(text, "2933BF81-7B36-11D2-B20E-00C04F983E60");
}

TEST_F(ComServices, GeneratedGuidsCarryVersionFourAndTheStandardVariant)
{
    GUID previous = {};
    for (int i = 0; i < 200; ++i) {
        GUID guid;
        ASSERT_TRUE(Guid_Generate(&guid));
        // The top nibble of Data3 must be 4 and the top two bits of Data4[0] must be 10; each of
        // the 200 results must also differ from the one before it.
        EXPECT_EQ(guid.Data3 >> 12, 4);
        EXPECT_EQ(guid.Data4[0] & 0xC0, 0x80);
        EXPECT_FALSE(guid == previous);
        previous = guid;
    }
}

TEST_F(ComServices, ReallocatingABstrFromPartOfItselfKeepsTheText)
{
    const struct {
        size_t offset;
        UINT length;
        const char16_t* expected;
    } rows[] = {
        {0, 4, u"Gryl"},         // its own start, shorter
        {0, 10, u"Grylhold\0\0"}, // its own start, longer
        {4, 4, u"hold"},         // its own tail
        {6, 2, u"ld"},
        {2, 8, u"ylhold\0\0"},   // a tail read past the old end gets zeros
    };
    for (const auto& row : rows) {
        BSTR text = Qin_SysAllocString(u"Grylhold");
        // The source points into the same BSTR being reallocated, so its text must be read before
        // the old block goes away; example: offset 2, length 8 copies the six characters "ylhold"
        // and then two zeros from past the old end.
        ASSERT_TRUE(Qin_SysReAllocStringLen(&text, text + row.offset, row.length)) << row.offset;
        ASSERT_EQ(Qin_SysStringLen(text), row.length);
        // Compared with an explicit length, since the expected text can hold embedded zeros.
        EXPECT_EQ(std::u16string(text, row.length), std::u16string(row.expected, row.length)) << row.offset;
        EXPECT_EQ(text[row.length], 0);
        EXPECT_LT(reinterpret_cast<uintptr_t>(text), 0x80000000u);
        Qin_SysFreeString(text);
    }
}

TEST_F(ComServices, TextFromCharactersReadsExactlyItsLength)
{
    const char bytes[] = {'c', 'a', 'v', 'e', 'X'}; // no terminator after the three wanted
    BSTR text = AllocBSTRFromChar(bytes, 3);
    ASSERT_NE(text, nullptr);
    // Three characters give 6 bytes, two per UTF-16 unit.
    EXPECT_EQ(Qin_SysStringByteLen(text), 6u);
    EXPECT_EQ(std::u16string(text), u"cav");
    Qin_SysFreeString(text);
    // A zero length still yields a non-null, empty BSTR.
    BSTR empty = AllocBSTRFromChar("", 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(Qin_SysStringLen(empty), 0u);
    Qin_SysFreeString(empty);
    // A length of 0x7FFFFFFC characters is refused with null.
    EXPECT_EQ(AllocBSTRFromChar("x", 0x7FFFFFFC), nullptr);
}

TEST_F(ComServices, SafeArrayDataStopsJustBelowTwoGigabytes)
{
    SAFEARRAY* array = nullptr;
    ASSERT_EQ(Qin_SafeArrayAllocDescriptor(1, &array), S_OK);
    // One-byte elements times 0x80000000 elements is exactly 2 GB: refused with E_OUTOFMEMORY and
    // pvData left null, while 4096 bytes succeed below the 2 GB address.
    array->cbElements = 1;
    array->rgsabound[0].cElements = 0x80000000u;
    EXPECT_EQ(Qin_SafeArrayAllocData(array), E_OUTOFMEMORY);
    EXPECT_EQ(array->pvData, nullptr);
    array->rgsabound[0].cElements = 4096;
    EXPECT_EQ(Qin_SafeArrayAllocData(array), S_OK);
    EXPECT_LT(reinterpret_cast<uintptr_t>(array->pvData), 0x80000000u);
    EXPECT_EQ(Qin_SafeArrayDestroy(array), S_OK);
}

TEST_F(ComServices, TaskAllocatorIsOneLowObjectThatOutlivesItsUsers)
{
    Malloc* allocator = Ole32_TaskAllocator();
    ASSERT_NE(allocator, nullptr);
    // A second call returns the same pointer, so there is one allocator object.
    EXPECT_EQ(Ole32_TaskAllocator(), allocator);
    EXPECT_LT(reinterpret_cast<uintptr_t>(allocator), 0x80000000u);
    // The interface table is the object's first word; Release of a
    // borrowed reference leaves the allocator alive.
    IMallocQIN* face = nullptr;
    ASSERT_EQ(Qin_CoGetMalloc(1, &face), S_OK);
    // The interface handed out is the allocator object itself, and the Release after it leaves
    // that object usable for the allocation below.
    EXPECT_EQ(static_cast<void*>(face), static_cast<void*>(allocator));
    face->Release();
    void* block = Qin_CoTaskMemAlloc(24);
    EXPECT_NE(block, nullptr);
    // GetSize reports the 24 bytes requested for the block.
    EXPECT_EQ(allocator->GetSize(block), 24u);
    Qin_CoTaskMemFree(block);
    // A null out pointer fails with 87 rather than S_OK.
    EXPECT_EQ(Qin_CoGetMalloc(1, nullptr), static_cast<HRESULT>(87));
}

} // namespace
