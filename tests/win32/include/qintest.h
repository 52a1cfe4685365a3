/* Checks for Windows test programs. No C runtime: output goes through
   kernel32 to standard output, which the runtime logs. A program ends with
   qintest_finish(), whose exit code is 77 when every check passed. */
#ifndef QINTEST_H
#define QINTEST_H

#include <windows.h>

__attribute__((unused)) static int qintest_failures;

__attribute__((unused)) static void qintest_write(const char *text)
{
    DWORD written;
    DWORD length = 0;
    while (text[length])
        ++length;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, length, &written, NULL);
}

__attribute__((unused)) static void qintest_write_hex(DWORD value)
{
    char digits[11] = "0x";
    for (int i = 0; i < 8; ++i)
        digits[2 + i] = "0123456789abcdef"[(value >> (28 - 4 * i)) & 0xF];
    digits[10] = 0;
    qintest_write(digits);
}

static inline void qintest_write_int(LONG value)
{
    char digits[12];
    int at = 11;
    DWORD magnitude = value < 0 ? (DWORD)(-value) : (DWORD)value;
    digits[at] = 0;
    do {
        digits[--at] = (char)('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (value < 0)
        digits[--at] = '-';
    qintest_write(digits + at);
}

/* Records one check: "PASS name", or "FAIL name: detail (value)". */
__attribute__((unused)) static void qintest_check(int ok, const char *name, const char *detail, DWORD value)
{
    if (ok) {
        qintest_write("PASS ");
        qintest_write(name);
        qintest_write("\n");
        return;
    }
    ++qintest_failures;
    qintest_write("FAIL ");
    qintest_write(name);
    qintest_write(": ");
    qintest_write(detail);
    qintest_write(" (");
    qintest_write_hex(value);
    qintest_write(")\n");
}

/* Each side is evaluated once: checks often call the function under test. */
__attribute__((unused)) static void qintest_check_eq(DWORD actual, DWORD expected, const char *name, const char *detail)
{
    qintest_check(actual == expected, name, detail, actual);
}

/* Text comparisons for checks: there is no C runtime to call. */
__attribute__((unused)) static int qintest_same(const char *a, const char *b)
{
    while (*a && *a == *b)
        ++a, ++b;
    return *a == *b;
}

__attribute__((unused)) static int qintest_same_wide(const WCHAR *a, const WCHAR *b)
{
    while (*a && *a == *b)
        ++a, ++b;
    return *a == *b;
}

/* Byte comparisons and whole-file writes, without a C runtime. */
__attribute__((unused)) static int qintest_same_bytes(const void *a, const void *b, DWORD size)
{
    const BYTE *x = a, *y = b;
    for (DWORD i = 0; i < size; ++i)
        if (x[i] != y[i])
            return 0;
    return 1;
}

__attribute__((unused)) static BOOL qintest_write_file(const char *path, const void *data, DWORD size)
{
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return FALSE;
    DWORD written = 0;
    BOOL ok = WriteFile(file, data, size, &written, NULL) && written == size;
    CloseHandle(file);
    return ok;
}

/* A file's first `size` bytes at most; the count read, 0 when it cannot
   be read. */
__attribute__((unused)) static DWORD qintest_read_bytes(const char *path, void *buffer, DWORD size)
{
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    DWORD read = 0;
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    if (!ReadFile(file, buffer, size, &read, NULL))
        read = 0;
    CloseHandle(file);
    return read;
}

/* A small text file's contents, terminated, with a trailing line end cut;
   -1 when it cannot be read (a test's optional expectations). */
__attribute__((unused)) static int qintest_read_text(const char *path, char *buffer, DWORD size)
{
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return -1;
    DWORD read = 0;
    BOOL ok = ReadFile(file, buffer, size - 1, &read, NULL);
    CloseHandle(file);
    if (!ok)
        return -1;
    while (read && (buffer[read - 1] == '\n' || buffer[read - 1] == '\r'))
        --read;
    buffer[read] = 0;
    return (int)read;
}

/* A poll's bound: true while fewer than `ms` milliseconds have passed
   since `start` (a GetTickCount reading). Polls are bounded by time, never
   by a count of tries, which a fast machine uses up in no time at all. */
__attribute__((unused)) static int qintest_within(DWORD start, DWORD ms)
{
    return GetTickCount() - start < ms;
}

#define CHECK(cond, name) qintest_check((cond) != 0, (name), #cond, 0)
#define CHECK_EQ(actual, expected, name) \
    qintest_check_eq((DWORD)(actual), (DWORD)(expected), (name), #actual " != " #expected)

__attribute__((unused)) static void qintest_finish(void)
{
    ExitProcess(qintest_failures ? 1 : 77);
}

#endif
