/* Frames of the exception chain for the structured-exception programs,
   built with mingw's __try1/__except1. The guarded code is a function of
   its own called without arguments, and the programs are compiled with a
   frame pointer and pushed call arguments, so nothing the compiler writes
   relative to the stack pointer lands on the record __try1 pushes. */
#ifndef SEHTEST_H
#define SEHTEST_H

#include "qintest.h"
#include <excpt.h>

typedef void (*guarded_fn)(void);

/* Guarded code with a label inside: exactly one copy of it. */
#define GUARDED __attribute__((noinline, noclone))
typedef EXCEPTION_DISPOSITION (*handler_fn)(struct _EXCEPTION_RECORD *, void *, struct _CONTEXT *, void *);

/* What the last handler to look saw. Handlers run where the compiler sees
   no call, so whatever they write is volatile. */
static volatile struct {
    DWORD code, flags, params, chained_code;
    ULONG_PTR info[EXCEPTION_MAXIMUM_PARAMETERS];
    void *address;
    DWORD eip;
} seen;

static void see(const EXCEPTION_RECORD *record, const CONTEXT *context)
{
    seen.code = record->ExceptionCode;
    seen.flags = record->ExceptionFlags;
    seen.params = record->NumberParameters;
    seen.chained_code = record->ExceptionRecord ? record->ExceptionRecord->ExceptionCode : 0;
    for (DWORD i = 0; i < EXCEPTION_MAXIMUM_PARAMETERS; ++i)
        seen.info[i] = i < record->NumberParameters ? record->ExceptionInformation[i] : 0;
    seen.address = record->ExceptionAddress;
    seen.eip = context->Eip;
}

static DWORD chain_head(void)
{
    DWORD head;
    __asm__ __volatile__("movl %%fs:0, %0" : "=r"(head));
    return head;
}

/* Runs body inside one frame of handler. */
static void __attribute__((noinline)) run_guarded(guarded_fn body, handler_fn handler)
{
    __try1(handler);
    body();
    __except1;
}

/* Catching the way compilers' except blocks do: the handler unwinds the
   frames above its own, then continues in its function. */
static void *landing[5];

static EXCEPTION_DISPOSITION catch_handler(struct _EXCEPTION_RECORD *record, void *frame, struct _CONTEXT *context,
                                           void *dispatcher)
{
    (void)dispatcher;
    if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND))
        return ExceptionContinueSearch;
    see(record, context);
    RtlUnwind(frame, 0, record, 0);
    __builtin_longjmp(landing, 1);
}

/* 1 when body raised an exception that reached catch_handler. */
static int __attribute__((noinline)) run_caught(guarded_fn body)
{
    if (__builtin_setjmp(landing)) {
        /* RtlUnwind left catch_handler's frame at the head of the chain. */
        __asm__ __volatile__("movl %%fs:0, %%eax\n\tmovl (%%eax), %%eax\n\tmovl %%eax, %%fs:0" ::: "eax", "memory");
        return 1;
    }
    run_guarded(body, catch_handler);
    return 0;
}

/* The command line's last word. */
static const char *last_argument(void)
{
    const char *line = GetCommandLineA();
    const char *last = line;
    for (const char *c = line; *c; ++c)
        if (*c == ' ' && c[1])
            last = c + 1;
    return last;
}

static int same_text(const volatile char *a, const char *b)
{
    while (*a && *a == *b)
        ++a, ++b;
    return *a == *b;
}

#endif
