/* A copy-out that does not finish. Loose Data\mode.txt says how:
   "limit": the runtime runs under a file-size limit below the 5 MiB file's
   size, so the copy fails: the write fails with ERROR_DISK_FULL and the
   handle still reads the original. "kill": the runtime is killed while it
   copies a 64 MiB file out; the next run reads the archived original. */
#include "qintest.h"

static BYTE Expected(DWORD i)
{
    return (BYTE)((i & 0xFF) ^ ((i >> 16) & 0xFF));
}

static int Original(HANDLE file, DWORD from, DWORD count)
{
    static BYTE buffer[1 << 16];
    while (count) {
        DWORD chunk = count < sizeof buffer ? count : sizeof buffer, done = 0;
        if (SetFilePointer(file, (LONG)from, NULL, FILE_BEGIN) != from || !ReadFile(file, buffer, chunk, &done, NULL) ||
            done != chunk)
            return 0;
        for (DWORD i = 0; i < chunk; ++i)
            if (buffer[i] != Expected(from + i))
                return 0;
        from += chunk;
        count -= chunk;
    }
    return 1;
}

static void UnderALimit(void)
{
    HANDLE file = CreateFileA("Data\\Big.bin", GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
    CHECK(file != INVALID_HANDLE_VALUE, "limit-open");
    BYTE first = Expected(0);
    DWORD done = 7;
    SetLastError(0);
    CHECK(!WriteFile(file, &first, 1, &done, NULL), "limit-write-fails");
    CHECK_EQ(GetLastError(), ERROR_DISK_FULL, "limit-write-disk-full");
    CHECK_EQ(done, 0, "limit-nothing-written");
    CHECK(Original(file, 0, 4096) && Original(file, 5 * 1024 * 1024 - 4096, 4096), "limit-handle-reads-original");
    CHECK_EQ(GetFileSize(file, NULL), 5 * 1024 * 1024, "limit-size");
    CloseHandle(file);
}

static void Killed(void)
{
    DWORD done = 0;
    if (GetFileAttributesA("Data\\KillRun.txt") == INVALID_FILE_ATTRIBUTES) {
        /* The first run: the write that starts the copy, during which the
           test's script kills the runtime. The byte written is the one
           already there, so a copy that did finish holds the original. */
        CHECK(qintest_write_file("Data\\KillRun.txt", "1", 1), "kill-marker");
        HANDLE file = CreateFileA("Data\\Huge.bin", GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
        BYTE first = Expected(0);
        CHECK(WriteFile(file, &first, 1, &done, NULL), "kill-write-finished-before-the-kill");
        CloseHandle(file);
        return;
    }
    HANDLE file = CreateFileA("Data\\Huge.bin", GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    CHECK_EQ(GetFileSize(file, NULL), 64 * 1024 * 1024, "after-kill-size");
    CHECK(Original(file, 0, 64 * 1024 * 1024), "after-kill-reads-original");
    CloseHandle(file);
}

void entry(void)
{
    char mode[8] = {0};
    DWORD done = 0;
    HANDLE file = CreateFileA("Data\\mode.txt", GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    ReadFile(file, mode, sizeof mode - 1, &done, NULL);
    CloseHandle(file);
    if (qintest_same(mode, "limit"))
        UnderALimit();
    else if (qintest_same(mode, "kill"))
        Killed();
    else
        CHECK(0, "mode");
    qintest_finish();
}
