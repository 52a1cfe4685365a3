/* What the benchmarks' Windows programs print on standard output, which
   the runtime copies into its log for the benchmark to read: plain text,
   and a name followed by a number on a line of its own. */
#ifndef BENCHSAY_H
#define BENCHSAY_H

#include <windows.h>

static void say(const char *text)
{
    DWORD written, length = 0;
    while (text[length])
        ++length;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, length, &written, NULL);
}

static void say_number(const char *name, DWORD value)
{
    char text[64];
    int at = 0;
    while (name[at] && at < 40) {
        text[at] = name[at];
        ++at;
    }
    text[at++] = ' ';
    char digits[12];
    int count = 0;
    do {
        digits[count++] = (char)('0' + value % 10);
        value /= 10;
    } while (value);
    while (count)
        text[at++] = digits[--count];
    text[at++] = '\n';
    text[at] = 0;
    say(text);
}

#endif
