/* Profile (.ini) files as a game uses them: an archived profile read
   (sections and keys without regard to case, comments, quotes, defaults,
   short buffers, sizes beyond any memory) and written (the change lands
   in the redirection), and a new profile made, edited and read back. The
   test script checks the bytes the host files hold after the run. Packed
   with data/ beside it. */
#include "qintest.h"

#define ARCHIVED "data\\Archived.ini"
#define SETTINGS "settings.ini"

struct StringRead {
    const char *name, *section, *key, *fallback, *expected;
};

static void ReadArchived(void)
{
    static const struct StringRead reads[] = {
        {"spaces-and-comment", "video", "WIDTH", "", "800"},
        {"quoted-semicolon", "Video", "Title", "", "\"A;B\""},
        {"first-section-only", "VIDEO", "Height", "", "600"},
        {"empty-value", "Audio", "Blank", "dflt", ""},
        {"missing-key", "Audio", "Nothing", "dflt  ", "dflt"},
        {"missing-section", "Network", "Port", "80", "80"},
        {"key-outside-section", "Empty", "Width", "none", "none"},
    };
    char buffer[64];
    for (unsigned i = 0; i < sizeof reads / sizeof reads[0]; ++i) {
        const struct StringRead *r = &reads[i];
        DWORD length = GetPrivateProfileStringA(r->section, r->key, r->fallback, buffer, sizeof buffer, ARCHIVED);
        DWORD expectedLength = lstrlenA(r->expected);
        qintest_check(length == expectedLength && qintest_same(buffer, r->expected), r->name, buffer, length);
    }
    DWORD length = GetPrivateProfileStringA("Audio", "Long", "", buffer, 4, ARCHIVED);
    CHECK(length == 3 && qintest_same(buffer, "012"), "short-buffer");
    buffer[0] = 'x';
    length = GetPrivateProfileStringA("Audio", "Long", "", buffer, 1, ARCHIVED);
    CHECK(length == 0 && buffer[0] == 0, "one-character-buffer");
    buffer[0] = 'x';
    length = GetPrivateProfileStringA("Audio", "Long", "", buffer, 0, ARCHIVED);
    CHECK(length == 0 && buffer[0] == 'x', "no-buffer");
    length = GetPrivateProfileStringA("Video", "Width", "gone", buffer, sizeof buffer, "data\\Missing.ini");
    CHECK(length == 4 && qintest_same(buffer, "gone"), "missing-file-default");

    CHECK_EQ(GetPrivateProfileIntA("Video", "Width", 5, ARCHIVED), 800, "int");
    CHECK_EQ(GetPrivateProfileIntA("Audio", "Volume", 5, ARCHIVED), 12, "int-leading-digits");
    CHECK_EQ(GetPrivateProfileIntA("Audio", "Blank", 7, ARCHIVED), 7, "int-empty-default");
    CHECK_EQ(GetPrivateProfileIntW(L"audio", L"volume", 5, L"data\\archived.ini"), 12, "int-wide");

    WCHAR wide[8];
    length = GetPrivateProfileStringW(L"Video", L"Height", L"", wide, 8, L"data\\Archived.ini");
    CHECK(length == 3 && qintest_same_wide(wide, L"600"), "wide-read");
    length = GetPrivateProfileStringW(L"Audio", L"Long", L"", wide, 4, L"data\\Archived.ini");
    CHECK(length == 3 && qintest_same_wide(wide, L"012"), "wide-short-buffer");
    /* A size far beyond the buffer, as "big enough": the answer is what
       the value needs, not what the size could hold. */
    length = GetPrivateProfileStringW(L"Video", L"Height", L"", wide, 0x7FFFFFFF, L"data\\Archived.ini");
    CHECK(length == 3 && qintest_same_wide(wide, L"600"), "wide-size-beyond-memory");
}

static void WriteArchived(void)
{
    char buffer[16];
    CHECK(WritePrivateProfileStringA("VIDEO", "width", "1024", ARCHIVED), "archived-write");
    CHECK_EQ(GetPrivateProfileIntA("Video", "Width", 0, ARCHIVED), 1024, "archived-write-read-back");
    GetPrivateProfileStringA("Video", "Title", "", buffer, sizeof buffer, ARCHIVED);
    CHECK(qintest_same(buffer, "\"A;B\""), "archived-write-keeps-others");
    /* The last line has no line break: a new key must not join it. */
    CHECK(WritePrivateProfileStringA("A", "y", "2", "data\\NoBreak.ini"), "no-break-write");
    CHECK(GetPrivateProfileIntA("A", "x", 0, "data\\NoBreak.ini") == 1 &&
              GetPrivateProfileIntA("A", "y", 0, "data\\NoBreak.ini") == 2, "no-break-keys-apart");
}

static void WriteNew(void)
{
    char buffer[16];
    CHECK(WritePrivateProfileStringA("Game", "Name", "Hero", SETTINGS), "create");
    CHECK(WritePrivateProfileStringA("Game", "Level", "3", SETTINGS), "add-key");
    CHECK(WritePrivateProfileStringA("Old", "Gone", "1", SETTINGS), "add-section");
    CHECK(WritePrivateProfileStringA("Keys", "Jump", "Space", SETTINGS), "add-second-section");
    CHECK(WritePrivateProfileStringA("game", "NAME", "Heroine", SETTINGS), "replace-value");
    CHECK(WritePrivateProfileStringW(L"Keys", L"Fire", L"Ctrl", L"settings.ini"), "wide-write");
    CHECK(WritePrivateProfileStringA("Old", NULL, NULL, SETTINGS), "remove-section");
    CHECK(WritePrivateProfileStringA("Game", "Level", NULL, SETTINGS), "remove-key");
    DWORD length = GetPrivateProfileStringA("Game", "Name", "", buffer, sizeof buffer, SETTINGS);
    CHECK(length == 7 && qintest_same(buffer, "Heroine"), "read-back");
    CHECK_EQ(GetPrivateProfileIntA("Old", "Gone", 9, SETTINGS), 9, "removed-section-gone");
    CHECK_EQ(GetPrivateProfileIntA("Game", "Level", 9, SETTINGS), 9, "removed-key-gone");
    WCHAR wide[8];
    length = GetPrivateProfileStringW(L"keys", L"fire", L"", wide, 8, L"settings.ini");
    CHECK(length == 4 && qintest_same_wide(wide, L"Ctrl"), "wide-read-back");

    CHECK(!WritePrivateProfileStringA("Game", "Name", "x", "nofolder\\settings.ini"), "missing-folder-fails");
}

void entry(void)
{
    ReadArchived();
    WriteArchived();
    WriteNew();
    CHECK_EQ(GetProfileIntA("Windows", "Beep", 42), 42, "system-profile-default");
    qintest_finish();
}
