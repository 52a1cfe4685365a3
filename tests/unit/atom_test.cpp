#include "common/winerror.h"
#include "kernel32/strings/atom.h"
#include "kernel32/threads/threads.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

class AtomTest : public ::testing::Test {
protected:
    void SetUp() override { AtomTable_Reset(); }
    void TearDown() override { AtomTable_Reset(); }

    static std::string Name(ATOM atom)
    {
        char name[256];
        const UINT length = Qin_GetAtomNameA(atom, name, sizeof(name));
        return length ? std::string(name, length) : std::string("<none>");
    }
};

TEST_F(AtomTest, AddFindAndNameStringAtoms)
{
    const ATOM foo = Qin_AddAtomA("Foo");
    // In a freshly reset table the first string atom is 0xC000 and the next new string gets
    // 0xC001.
    EXPECT_EQ(foo, 0xC000);
    EXPECT_EQ(Qin_AddAtomA("Bar"), 0xC001);
    EXPECT_EQ(Qin_AddAtomA("foo"), foo); // the same string without regard to case
    EXPECT_EQ(Qin_FindAtomA("FOO"), foo);
    EXPECT_EQ(Name(foo), "Foo");
    EXPECT_EQ(Qin_GlobalAddAtomA("Foo"), foo); // one table for local and global atoms
    EXPECT_EQ(Qin_GlobalFindAtomA("bar"), 0xC001);
    // Clearing the error first proves the lookup below is what set ERROR_FILE_NOT_FOUND.
    Qin_SetLastError(0);
    EXPECT_EQ(Qin_FindAtomA("missing"), 0);
    EXPECT_EQ(Qin_GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Qin_FindAtomA(nullptr), 0);
}

TEST_F(AtomTest, ReferenceCountsAndDeletion)
{
    const ATOM atom = Qin_AddAtomA("Twice");
    ASSERT_EQ(Qin_AddAtomA("Twice"), atom);
    // "Twice" was added twice, so this delete drops its count from 2 to 1 and it can still be
    // found.
    EXPECT_EQ(Qin_DeleteAtom(atom), 0);
    EXPECT_EQ(Qin_FindAtomA("Twice"), atom); // one reference left
    EXPECT_EQ(Qin_GlobalDeleteAtom(atom), 0);
    EXPECT_EQ(Qin_FindAtomA("Twice"), 0);
    EXPECT_EQ(Name(atom), "<none>");
    EXPECT_EQ(Qin_DeleteAtom(atom), 0);              // already deleted: warned about
    EXPECT_EQ(Qin_AddAtomA("Twice"), atom + 1);      // numbers are never reused
    // A successful delete returns 0 and a failed one returns the atom unchanged, which is why
    // 0xC100 comes back.
    EXPECT_EQ(Qin_DeleteAtom(0xC100), 0xC100);       // beyond the table
    EXPECT_EQ(Qin_DeleteAtom(100), 0);               // integer atoms need no deleting
}

TEST_F(AtomTest, IntegerAtoms)
{
    // Integer atoms run from 1 to 0xBFFF, so "#0" and "#49152" (0xC000) fail with 0, as do "#"
    // with no digits and a number too large for the range.
    const std::pair<const char*, ATOM> rows[] = {
        {"#100", 100}, {"#1", 1}, {"#49151", 0xBFFF}, {"#0", 0}, {"#49152", 0}, {"#", 0}, {"#99999999999", 0},
    };
    for (const auto& [text, atom] : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Qin_AddAtomA(text), atom);
        EXPECT_EQ(Qin_FindAtomA(text), atom);
    }
    // The rows above created no string atoms, so this first one still gets 0xC000.
    EXPECT_EQ(Qin_AddAtomA("#12a"), 0xC000); // not only digits: a string
    EXPECT_EQ(Name(100), "#100");
    // A pointer value below 0x10000 is the integer atom itself.
    EXPECT_EQ(Qin_AddAtomA(reinterpret_cast<LPCSTR>(uintptr_t{77})), 77);
    EXPECT_EQ(Qin_FindAtomW(reinterpret_cast<LPCWSTR>(uintptr_t{77})), 77);
    // 0xC000 is below 0x10000 and so is read as an integer atom, but it lies outside 1..0xBFFF and
    // is refused.
    EXPECT_EQ(Qin_AddAtomA(reinterpret_cast<LPCSTR>(uintptr_t{0xC000})), 0);
}

TEST_F(AtomTest, NamesNeedRoomForTheTerminator)
{
    const ATOM atom = Qin_AddAtomA("abcd");
    // Pre-filled with 'x' so the check below can show that a failed call writes nothing.
    char name[5] = {'x', 'x', 'x', 'x', 'x'};
    Qin_SetLastError(0);
    // "abcd" needs 4 characters plus a terminator, so a 4-character buffer fails and a 5-character
    // one succeeds.
    EXPECT_EQ(Qin_GetAtomNameA(atom, name, 4), 0u);
    EXPECT_EQ(Qin_GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(name[0], 'x');
    EXPECT_EQ(Qin_GetAtomNameA(atom, name, 5), 4u);
    EXPECT_STREQ(name, "abcd");
    EXPECT_EQ(Qin_GetAtomNameA(0, name, 5), 0u);
    EXPECT_EQ(Qin_GetLastError(), ERROR_INVALID_HANDLE);
    // A 256-character name and an empty name are both refused with 0.
    EXPECT_EQ(Qin_AddAtomA(std::string(256, 'a').c_str()), 0);
    EXPECT_EQ(Qin_AddAtomA(""), 0);
}

TEST_F(AtomTest, WideFormsShareTheTable)
{
    const ATOM atom = Qin_GlobalAddAtomW(u"Caf\u00E9");
    // The narrow byte 0xE9 matches the wide U+00E9, but upper- and lower-case forms of that letter
    // never match each other.
    EXPECT_EQ(Qin_FindAtomA("CAF\xC9"), 0); // only ASCII letters match without case
    EXPECT_EQ(Qin_FindAtomA("caf\xE9"), atom);
    EXPECT_EQ(Qin_AddAtomW(u"cAf\u00E9"), atom);
    EXPECT_EQ(Qin_GlobalFindAtomW(u"CAF\u00E9"), atom);
    EXPECT_EQ(Qin_GlobalFindAtomW(u"caf\u00C9"), 0);
    WCHAR name[8];
    EXPECT_EQ(Qin_GetAtomNameW(atom, name, 8), 4u);
    EXPECT_EQ(std::u16string(name), u"Caf\u00E9");
    // Four characters plus a terminator do not fit in 4, so the call fails.
    EXPECT_EQ(Qin_GlobalGetAtomNameW(atom, name, 4), 0u);
    EXPECT_EQ(Qin_GlobalGetAtomNameW(42, name, 8), 3u);
    EXPECT_EQ(std::u16string(name), u"#42");
}

TEST_F(AtomTest, TheTableStopsAtAtom0xFFFF)
{
    // 0x4000 names fill 0xC000 through 0xC000 + 0x3FFF = 0xFFFF, so "a16383" ends up as atom
    // 0xFFFF.
    for (unsigned i = 0; i < 0x4000; ++i)
        ASSERT_EQ(Qin_AddAtomA(("a" + std::to_string(i)).c_str()), 0xC000 + i);
    Qin_SetLastError(0);
    EXPECT_EQ(Qin_AddAtomA("one too many"), 0);
    EXPECT_EQ(Qin_GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    // A full table still accepts a string it already holds; the call returns the existing atom and
    // adds a reference.
    EXPECT_EQ(Qin_AddAtomA("a7"), 0xC007); // existing strings still count up
    EXPECT_EQ(Name(0xFFFF), "a16383");
}

TEST_F(AtomTest, ThreadsAddingTheSameStringsShareTheirAtoms)
{
    std::vector<std::thread> threads;
    std::vector<std::vector<ATOM>> seen(4);
    // Four threads add the same 200 strings in the same order, so every thread must get the same
    // sequence of atoms.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &seen] {
            for (int i = 0; i < 200; ++i)
                seen[t].push_back(Qin_AddAtomA(("shared" + std::to_string(i)).c_str()));
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 1; t < 4; ++t)
        EXPECT_EQ(seen[t], seen[0]);
    EXPECT_EQ(Qin_FindAtomA("shared199"), seen[0][199]);
    // 800 adds in total must create only 200 entries, so 0xC000 + 200 stays unassigned.
    EXPECT_EQ(Name(0xC000 + 200), "<none>"); // exactly 200 entries
}

} // namespace
