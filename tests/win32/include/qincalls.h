/* What test programs without a C runtime share beyond qintest.h: the few
   C library functions the compiler may ask for, and a call that checks a
   stdcall callee's stack clean-up. */
#ifndef QINCALLS_H
#define QINCALLS_H

#include "qintest.h"

/* The compiler turns struct copies and clears into these calls. */
void *memset(void *destination, int value, size_t size)
{
    unsigned char *d = destination;
    while (size--)
        *d++ = (unsigned char)value;
    return destination;
}

void *memcpy(void *destination, const void *source, size_t size)
{
    unsigned char *d = destination;
    const unsigned char *s = source;
    while (size--)
        *d++ = *s++;
    return destination;
}

/* Calls `function` with `count` 32-bit stack arguments, args[0] first, as
   Windows code calls a stdcall function; *balanced tells whether the callee
   removed exactly those arguments. */
__attribute__((unused)) static DWORD call_stdcall(void *function, const DWORD *args, int count, int *balanced)
{
    DWORD result, after, before;
    __asm__ volatile("movl %%esp, %%edi\n\t"
                     "movl %[count], %%ecx\n"
                     "1:\n\t"
                     "testl %%ecx, %%ecx\n\t"
                     "jz 2f\n\t"
                     "pushl -4(%[args],%%ecx,4)\n\t"
                     "decl %%ecx\n\t"
                     "jmp 1b\n"
                     "2:\n\t"
                     "call *%[function]\n\t"
                     "movl %%esp, %%edx\n\t"
                     "movl %%edi, %%esp\n\t"
                     : "=a"(result), "=d"(after), "=&D"(before)
                     : [function] "r"(function), [args] "r"(args), [count] "r"(count)
                     : "ecx", "memory", "cc");
    *balanced = after == before;
    return result;
}

#endif
