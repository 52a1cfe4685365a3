/* Copying, moving, replacing and deleting files through the archive layer:
   the save pattern (write save.tmp, move it over save.dat) for an archived,
   a redirected and a data-folder save, ReplaceFile, CopyFile's refusals,
   deletions and temporary names. copymove_host.sh checks the host side.
   Run with a loose "limit.txt" (copymove.sh does it under a file-size
   limit), the program only tries to move a big archived file over a small
   one, which must fail and keep the small one's bytes. */
#include "qintest.h"

static char sSaved[MAX_PATH]; /* the data folder's SavedGames, with a backslash */

/* Reads at most size - 1 bytes and ends them with a zero, so size must be at least 1. It returns
   the byte count, or 0xFFFFFFFF when the file cannot be opened, which keeps an unopenable file
   apart from an empty one. */
static DWORD ReadAll(const char *path, char *buffer, DWORD size)
{
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    DWORD got = 0;
    if (file == INVALID_HANDLE_VALUE)
        return 0xFFFFFFFF;
    ReadFile(file, buffer, size - 1, &got, NULL);
    buffer[got] = 0;
    CloseHandle(file);
    return got;
}

/* True only when the file opens and its first 255 bytes equal text, so a missing file never
   matches, not even an empty text. */
static int Holds(const char *path, const char *text)
{
    char buffer[256];
    return ReadAll(path, buffer, sizeof buffer) != 0xFFFFFFFF && qintest_same(buffer, text);
}

/* Both conditions are needed: a missing folder in the path gives ERROR_PATH_NOT_FOUND instead, so
   only a missing file in an existing folder counts. */
static int Missing(const char *path)
{
    return GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_FILE_NOT_FOUND;
}

/* There is no length check, so callers size out for both parts: "save-pattern-" (13 characters)
   plus "saved-games" (11) needs 25 of name's 64 bytes. */
static void Join(char *out, const char *a, const char *b)
{
    lstrcpyA(out, a);
    lstrcatA(out, b);
}

static void SavePattern(void)
{
    /* A non-null before first writes save.dat, so the move replaces an existing written file
       instead of creating one. */
    static const struct {
        const char *name;
        const char *folder; /* null: below the game folder */
        const char *before; /* written before, making a redirected copy */
    } cases[] = {
        {"archived", "Data\\Archived\\", NULL},
        {"redirected", "Data\\Redirected\\", "written once"},
        {"saved-games", NULL, "saved before"},
    };
    for (unsigned i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        char folder[MAX_PATH], save[MAX_PATH], temp[MAX_PATH], name[64];
        /* A null folder takes sSaved, so SavedGamesFolder must have run first. */
        lstrcpyA(folder, cases[i].folder ? cases[i].folder : sSaved);
        Join(save, folder, "save.dat");
        Join(temp, folder, "save.tmp");
        if (cases[i].before)
            qintest_write_file(save, cases[i].before, lstrlenA(cases[i].before));
        Join(name, "save-pattern-", cases[i].name);
        /* The && chain stops at the first failure, so a failed write never reaches the move.
           Afterwards save.dat must hold the nine new bytes and save.tmp must be gone. */
        CHECK(qintest_write_file(temp, "new bytes", 9) && MoveFileExA(temp, save, MOVEFILE_REPLACE_EXISTING) &&
                  Holds(save, "new bytes") && Missing(temp),
              name);
    }
    /* The archived save.tmp of Data\Archived moves over a file, its source
       then missing for every function. */
    CHECK(MoveFileExA("Data\\Archived\\old.tmp", "Data\\Archived\\save2.dat", MOVEFILE_REPLACE_EXISTING) &&
              Holds("Data\\Archived\\save2.dat", "archived old") && Missing("Data\\Archived\\old.tmp"),
          "move-archived-over-archived");
    /* The two names differ only in letter case and so name one file. The move must succeed and
       keep the "new bytes" that the archived loop case wrote, so this row depends on that case. */
    CHECK(MoveFileExA("Data\\Archived\\save.dat", "data\\archived\\SAVE.DAT", MOVEFILE_REPLACE_EXISTING) &&
              Holds("Data\\Archived\\save.dat", "new bytes"),
          "move-onto-itself-keeps-it");
    CHECK(!MoveFileExA("Data\\Archived\\nothing", "Data\\Archived\\save.dat", MOVEFILE_REPLACE_EXISTING) &&
              GetLastError() == ERROR_FILE_NOT_FOUND && Holds("Data\\Archived\\save.dat", "new bytes"),
          "move-missing-keeps-target");
}

static void Replace(void)
{
    /* The rows form one sequence on game.dat. The first leaves "replacement", which the second
       must find in game.bak once "second" takes its place, and the failing rows then expect
       "second" untouched. */
    qintest_write_file("Data\\Replace\\new.dat", "replacement", 11);
    CHECK(ReplaceFileA("Data\\Replace\\game.dat", "Data\\Replace\\new.dat", NULL, 0, NULL, NULL) &&
              Holds("Data\\Replace\\game.dat", "replacement") && Missing("Data\\Replace\\new.dat"),
          "replace-file");
    qintest_write_file("Data\\Replace\\new2.dat", "second", 6);
    CHECK(ReplaceFileW(L"Data\\Replace\\game.dat", L"Data\\Replace\\new2.dat", L"Data\\Replace\\game.bak", 0, NULL,
                       NULL) &&
              Holds("Data\\Replace\\game.dat", "second") && Holds("Data\\Replace\\game.bak", "replacement"),
          "replace-file-with-backup");
    CHECK(!ReplaceFileA("Data\\Replace\\game.dat", "Data\\Replace\\none.dat", NULL, 0, NULL, NULL) &&
              GetLastError() == ERROR_UNABLE_TO_MOVE_REPLACEMENT && Holds("Data\\Replace\\game.dat", "second"),
          "replace-missing-replacement");
    qintest_write_file("Data\\Replace\\new3.dat", "third", 5);
    /* The error code tells which side is missing: with the replaced file absent it is
       ERROR_UNABLE_TO_REMOVE_REPLACED, and new3.dat must survive. */
    CHECK(!ReplaceFileA("Data\\Replace\\absent.dat", "Data\\Replace\\new3.dat", NULL, 0, NULL, NULL) &&
              GetLastError() == ERROR_UNABLE_TO_REMOVE_REPLACED && Holds("Data\\Replace\\new3.dat", "third"),
          "replace-missing-replaced");
}

static void Copy(void)
{
    /* A value that no checked call returns is stored first, so the comparison can only pass if the
       failing call set its code itself. */
    SetLastError(12345);
    CHECK(!CopyFileA("Data\\settings.txt", "Data\\Copy\\existing.txt", TRUE) && GetLastError() == ERROR_FILE_EXISTS &&
              Holds("Data\\Copy\\existing.txt", "existing"),
          "copy-fail-if-exists");
    CHECK(CopyFileA("Data\\settings.txt", "Data\\Copy\\existing.txt", FALSE) &&
              Holds("Data\\Copy\\existing.txt", "volume=3"),
          "copy-overwrites");
    CHECK(CopyFileW(L"Data\\settings.txt", L"Data\\Copy\\fresh.txt", TRUE) && Holds("Data\\Copy\\fresh.txt", "volume=3"),
          "copy-new-name");
    CHECK(!CopyFileA("Data\\settings.txt", "Data\\Copy\\readonly.txt", FALSE) && GetLastError() == ERROR_ACCESS_DENIED &&
              Holds("Data\\Copy\\readonly.txt", "read only"),
          "copy-onto-readonly");
    /* Windows refuses to overwrite a hidden file with one that lacks the hidden attribute. Marking
       hidden.txt hidden first is what makes this copy fail. */
    SetFileAttributesA("Data\\Copy\\hidden.txt", FILE_ATTRIBUTE_HIDDEN);
    CHECK(!CopyFileA("Data\\settings.txt", "Data\\Copy\\hidden.txt", FALSE) && GetLastError() == ERROR_ACCESS_DENIED &&
              Holds("Data\\Copy\\hidden.txt", "hidden"),
          "copy-onto-hidden");
    /* The target differs in case and has a "." component but resolves to the source itself.
       Copying a file onto itself must fail and leave it whole rather than truncated. */
    CHECK(!CopyFileA("Data\\settings.txt", "data\\.\\SETTINGS.TXT", FALSE) &&
              GetLastError() == ERROR_SHARING_VIOLATION && Holds("Data\\settings.txt", "volume=3"),
          "copy-onto-itself");
    qintest_write_file("Data\\Copy\\written.txt", "written", 7); /* now a redirected copy */
    /* The written file now exists as a redirected copy, and the case-changed target must still
       resolve to that copy. */
    CHECK(!CopyFileA("Data\\Copy\\written.txt", "Data\\Copy\\WRITTEN.txt", FALSE) &&
              GetLastError() == ERROR_SHARING_VIOLATION && Holds("Data\\Copy\\written.txt", "written"),
          "copy-onto-itself-redirected");
    CHECK(!CopyFileA("Data\\Copy\\missing.txt", "Data\\Copy\\x.txt", FALSE) && GetLastError() == ERROR_FILE_NOT_FOUND &&
              Missing("Data\\Copy\\x.txt"),
          "copy-missing");
}

static void MoveAndDelete(void)
{
    /* Data\Moved exists only if this move succeeds, and the delete-folder row below relies on it. */
    CHECK(MoveFileA("Data\\Folder", "Data\\Moved") && Holds("Data\\Moved\\inner.txt", "inner") &&
              GetFileAttributesA("Data\\Folder") == INVALID_FILE_ATTRIBUTES,
          "move-folder");
    /* This row and the next show that a refused move leaves the source in place and creates
       nothing at the target. */
    CHECK(!MoveFileExA("Data\\settings.txt", "Data\\later.txt", MOVEFILE_DELAY_UNTIL_REBOOT) &&
              Holds("Data\\settings.txt", "volume=3") && Missing("Data\\later.txt"),
          "move-delay-until-reboot");
    CHECK(!MoveFileExA("Data\\settings.txt", "Data\\link.txt", MOVEFILE_CREATE_HARDLINK) &&
              Holds("Data\\settings.txt", "volume=3") && Missing("Data\\link.txt"),
          "move-create-hardlink");
    CHECK(!DeleteFileA("Data\\Moved") && GetLastError() == ERROR_ACCESS_DENIED, "delete-folder");
    SetFileAttributesA("Data\\Delete\\readonly.txt", FILE_ATTRIBUTE_READONLY);
    CHECK(!DeleteFileA("Data\\Delete\\readonly.txt") && GetLastError() == ERROR_ACCESS_DENIED &&
              Holds("Data\\Delete\\readonly.txt", "keep me"),
          "delete-readonly");
    WIN32_FIND_DATAA found;
    /* The deleted archived file must be gone by every lookup: attributes, FindFirstFile, opening
       it and copying from it. */
    CHECK(DeleteFileA("Data\\Delete\\archived.txt") && Missing("Data\\Delete\\archived.txt") &&
              FindFirstFileA("Data\\Delete\\archived.txt", &found) == INVALID_HANDLE_VALUE &&
              CreateFileA("Data\\Delete\\archived.txt", GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL) ==
                  INVALID_HANDLE_VALUE &&
              !CopyFileA("Data\\Delete\\archived.txt", "Data\\Delete\\c.txt", FALSE),
          "delete-archived");
    HANDLE folder = CreateFileA("Data", GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, NULL);
    char buffer[256];
    DWORD returned = 0;
    /* With no OVERLAPPED and no completion routine the call is synchronous and would wait for a
       change. Only a prompt FALSE lets the run go on. */
    CHECK(!ReadDirectoryChangesW(folder, buffer, sizeof buffer, TRUE, FILE_NOTIFY_CHANGE_FILE_NAME, &returned, NULL,
                                 NULL),
          "read-directory-changes-fails");
    CloseHandle(folder);
}

static void TemporaryNames(void)
{
    char first[MAX_PATH], second[MAX_PATH], named[MAX_PATH], expected[MAX_PATH];
    /* With uUnique 0 each call picks an unused number and creates an empty file under it. Two
       calls must therefore give different names, both of size zero. */
    UINT a = GetTempFileNameA(sSaved, "sav", 0, first);
    UINT b = GetTempFileNameA(sSaved, "sav", 0, second);
    WIN32_FILE_ATTRIBUTE_DATA data;
    CHECK(a && b && !qintest_same(first, second) && GetFileAttributesExA(first, GetFileExInfoStandard, &data) &&
              data.nFileSizeLow == 0 && GetFileAttributesExA(second, GetFileExInfoStandard, &data) &&
              data.nFileSizeLow == 0,
          "temp-name-unique-files");
    /* A nonzero uUnique is used as given and creates no file. Only the first three letters of
       "ABCD" are kept, followed by 1234 in hexadecimal, which gives "ABC1234.tmp". */
    Join(expected, sSaved, "ABC1234.tmp");
    CHECK(GetTempFileNameA(sSaved, "ABCD", 0x1234, named) == 0x1234 && qintest_same(named, expected) &&
              Missing(named),
          "temp-name-given-number");
    CHECK(!GetTempFileNameA("Data\\NoSuchFolder", "x", 0, named) && GetLastError() == ERROR_DIRECTORY,
          "temp-name-missing-folder");
    /* copymove.sh filled SavedGames\Full with ful0001.tmp to fulFFFF.tmp:
       no number is left, and asking makes nothing. */
    char full[MAX_PATH], zero[MAX_PATH];
    Join(full, sSaved, "Full");
    named[0] = 0;
    UINT number = GetTempFileNameA(full, "ful", 0, named);
    /* Saved at once, since Missing below calls GetFileAttributesA, which sets its own code. */
    DWORD error = GetLastError();
    /* Number 0000 lies outside the 0001 to FFFF range that copymove.sh filled. Its absence shows
       that the failed call created no file. */
    Join(zero, full, "\\ful0000.tmp");
    CHECK(number == 0 && error == ERROR_FILE_EXISTS && Missing(zero), "temp-name-every-number-taken");
    /* Only "ful" names are used up there, so a "fum" name must still be made and created. */
    CHECK(GetTempFileNameA(full, "fum", 0, named) != 0 && !Missing(named), "temp-name-other-prefix-after");
}

static void SavedGamesFolder(void)
{
    DWORD length = GetTempPathA(sizeof sSaved, sSaved);
    /* GetTempPathA returns the length without the zero, and the path ends in a backslash. The loop
       starts one character before that backslash and walks back to the previous one, and cutting
       after it keeps the parent folder. For "C:\Users\x\Temp\" (16 characters) it starts at index
       14, stops at 10 and leaves "C:\Users\x\". */
    for (length -= 2; length > 0 && sSaved[length] != '\\'; --length)
        ;
    sSaved[length + 1] = 0;
    lstrcatA(sSaved, "SavedGames\\");
    CreateDirectoryA(sSaved, NULL);
}

void entry(void)
{
    /* Data\limit.txt marks copymove.sh's size-limited run, in which only this move is tried. It
       must fail and leave both small.dat's "small" and Big.bin in place. */
    if (GetFileAttributesA("Data\\limit.txt") != INVALID_FILE_ATTRIBUTES) {
        CHECK(!MoveFileExA("Data\\Big.bin", "Data\\small.dat", MOVEFILE_REPLACE_EXISTING) &&
                  Holds("Data\\small.dat", "small") && GetFileAttributesA("Data\\Big.bin") != INVALID_FILE_ATTRIBUTES,
              "limit-move-fails-target-kept");
        qintest_finish();
    }
    /* This call comes first because SavePattern and TemporaryNames read the sSaved path it builds. */
    SavedGamesFolder();
    SavePattern();
    Replace();
    Copy();
    MoveAndDelete();
    TemporaryNames();
    qintest_finish();
}
