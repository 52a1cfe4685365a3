/* The demo game: a small kernel32-only Windows program bundled in the
   archive. It reads a data file that travels with it in the archive, writes
   a save file (which the runtime redirects into the game data folder, as the
   archive is read-only) and reports both on its standard output. It ends
   with status 0 when both worked and 1 otherwise. */
#include <windows.h>

static HANDLE sOut;

static DWORD Length(const char *text)
{
    DWORD length = 0;
    while (text[length])
        ++length;
    return length;
}

static void Say(const char *text)
{
    DWORD written;
    WriteFile(sOut, text, Length(text), &written, NULL);
}

static void SayNumber(DWORD value)
{
    char digits[11];
    int at = 10;
    digits[at] = 0;
    do {
        digits[--at] = (char)('0' + value % 10);
        value /= 10;
    } while (value && at > 0);
    Say(digits + at);
}

/* The data file sits beside the executable in the archive. */
static int ReadGreeting(char *text, DWORD size, DWORD *length)
{
    HANDLE file = CreateFileA("data\\greeting.txt", GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    BOOL ok = ReadFile(file, text, size - 1, length, NULL);
    CloseHandle(file);
    if (!ok)
        return 0;
    text[*length] = 0;
    return 1;
}

static int WriteSave(const char *text, DWORD length, DWORD *written)
{
    CreateDirectoryA("save", NULL);
    HANDLE file = CreateFileA("save\\demo.sav", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    BOOL ok = WriteFile(file, text, length, written, NULL) && *written == length;
    CloseHandle(file);
    return ok;
}

void entry(void)
{
    char greeting[256];
    DWORD length = 0, written = 0;
    sOut = GetStdHandle(STD_OUTPUT_HANDLE);

    Say("Grylhold demo\n");
    if (!ReadGreeting(greeting, sizeof greeting, &length)) {
        Say("Could not read data\\greeting.txt from the archive\n");
        ExitProcess(1);
    }
    Say("Read ");
    SayNumber(length);
    Say(" bytes from data\\greeting.txt: ");
    Say(greeting);
    if (!WriteSave(greeting, length, &written)) {
        Say("Could not write save\\demo.sav\n");
        ExitProcess(1);
    }
    Say("Saved ");
    SayNumber(written);
    Say(" bytes to save\\demo.sav\n");
    ExitProcess(0);
}
