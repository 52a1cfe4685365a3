/* The local and global atom tables: string atoms matched without regard
   to case and counted, integer atoms, and the limits. */
#include "qintest.h"

/* One row of the integer table: the text handed to AddAtomA, written as '#' followed by a decimal
   number, and the atom it must give, 0 meaning refused. */
struct IntegerAtom {
    const char *name;
    const char *text;
    ATOM expected;
};

static void Integers(void)
{
    static const struct IntegerAtom rows[] = {
        {"integer-from-text", "#100", 100},
        {"integer-highest", "#49151", 0xBFFF},
        {"integer-too-high", "#49152", 0},
        {"integer-zero", "#0", 0},
    };
    /* Integer atoms run from 1 to 0xBFFF, so "#49151" is the last value accepted, and both "#0"
       and "#49152" must give 0. */
    for (unsigned i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        ATOM atom = AddAtomA(rows[i].text);
        qintest_check(atom == rows[i].expected, rows[i].name, rows[i].text, atom);
    }
    CHECK_EQ(AddAtomA(MAKEINTATOM(1234)), 1234, "integer-from-value");
    CHECK_EQ(FindAtomA(MAKEINTATOM(1234)), 1234, "integer-find");
    /* Clearing the error first means the check sees only what this call sets, not an error left by
       an earlier call. */
    SetLastError(0);
    CHECK(AddAtomA(MAKEINTATOM(0xC000)) == 0 && GetLastError() == ERROR_INVALID_PARAMETER, "integer-value-too-high");
    char name[16];
    /* The return of 5 excludes the terminator: an integer atom's name is '#' followed by its
       decimal value, here "#1234". */
    CHECK(GetAtomNameA(1234, name, sizeof name) == 5 && qintest_same(name, "#1234"), "integer-name");
    CHECK_EQ(DeleteAtom(1234), 0, "integer-delete");
}

static void Strings(void)
{
    char name[300];
    ATOM atom = AddAtomA("Grylhold Window");
    /* String atoms start at 0xC000, above every integer atom, so the two kinds of atom can be told
       apart by value. */
    CHECK(atom >= 0xC000, "string-range");
    CHECK_EQ(AddAtomA("GRYLHOLD window"), atom, "string-any-case");
    CHECK_EQ(FindAtomA("grylhold WINDOW"), atom, "string-find");
    /* The name comes back in the case of the first add, not the second; 15 is its length without
       the terminator. */
    CHECK(GetAtomNameA(atom, name, sizeof name) == 15 && qintest_same(name, "Grylhold Window"), "string-name-as-added");
    WCHAR wide[32];
    CHECK(GetAtomNameW(atom, wide, 32) == 15 && wide[0] == L'G' && wide[15] == 0, "string-name-wide");
    CHECK_EQ(FindAtomW(L"Grylhold window"), atom, "string-find-wide");

    /* Added twice: the first delete leaves it, the second removes it. */
    CHECK_EQ(DeleteAtom(atom), 0, "delete-first-reference");
    CHECK_EQ(FindAtomA("Grylhold Window"), atom, "kept-while-referenced");
    CHECK_EQ(DeleteAtom(atom), 0, "delete-last-reference");
    SetLastError(0);
    CHECK(FindAtomA("Grylhold Window") == 0 && GetLastError() == ERROR_FILE_NOT_FOUND, "gone-after-last-delete");

    /* 255 letters cycling from a to z plus a terminator make the longest name accepted; one more
       character, as in tooLong, must be refused. */
    char longest[256];
    for (int i = 0; i < 255; ++i)
        longest[i] = 'a' + i % 26;
    longest[255] = 0;
    atom = AddAtomA(longest);
    CHECK(atom >= 0xC000 && GetAtomNameA(atom, name, sizeof name) == 255, "longest-name");
    char tooLong[257];
    for (int i = 0; i < 256; ++i)
        tooLong[i] = 'b';
    tooLong[256] = 0;
    SetLastError(0);
    CHECK(AddAtomA(tooLong) == 0 && GetLastError() == ERROR_INVALID_PARAMETER, "name-too-long");
}

static void Global(void)
{
    ATOM atom = GlobalAddAtomA("Shared Name");
    CHECK(atom >= 0xC000 && GlobalFindAtomA("SHARED NAME") == atom, "global-add-find");
    char name[32];
    CHECK(GlobalGetAtomNameA(atom, name, sizeof name) == 11 && qintest_same(name, "Shared Name"), "global-name");
    CHECK_EQ(GlobalDeleteAtom(atom), 0, "global-delete");
    CHECK_EQ(GlobalFindAtomA("Shared Name"), 0, "global-gone");
}

void entry(void)
{
    Integers();
    Strings();
    Global();
    qintest_finish();
}
