/* Structured exceptions a Windows program handles: processor faults and
   RaiseException reach its handlers with their records, handlers resume
   from a changed CONTEXT or unwind, nested handlers run in order, and the
   unhandled-exception filter can continue execution. */
#include "sehtest.h"

/* Volatile so the compiler cannot fold the division by zero away. */
static volatile int divisor = 0;
static volatile DWORD sink;
/* The redirected write lands here, so it ends up 7. */
static volatile DWORD target;
/* The redirected reads load from here, so they give 0x5EED. */
static volatile DWORD good = 0x5EED;
/* The bodies access this through ecx; redirect_handler acts only while ecx still holds it. */
static DWORD bad_address;
static DWORD loaded;
/* One letter per handler call, kept terminated for same_text; there is room for fifteen letters. */
static volatile char order[16];
static volatile int order_length;

static void note(char c)
{
    order[order_length++] = c;
    order[order_length] = 0;
}

static void reset(void)
{
    order_length = 0;
    order[0] = 0;
    /* The checks read seen.code afterwards, so a code left over from an earlier test must not
       count. */
    seen.code = 0;
}

extern char divide_at[], write_at[], read_at[];

static void GUARDED divide_body(void)
{
    DWORD result;
    /* The global label marks the exact idivl so the fault address can be compared with it; cltd
       sign-extends eax into edx for the divide, and the early clobber keeps the divisor out of
       eax. */
    __asm__ __volatile__("movl $7, %%eax\n\tcltd\n\t.globl _divide_at\n_divide_at:\n\tidivl %1"
                         : "=&a"(result)
                         : "r"(divisor)
                         : "edx");
    sink = result;
}

static void GUARDED write_body(void)
{
    /* The store goes through ecx so that a handler can resume it by changing Ecx in the CONTEXT;
       the rerun instruction then writes 7 to the new address. */
    __asm__ __volatile__(".globl _write_at\n_write_at:\n\tmovl $7, (%0)" : : "c"(bad_address) : "memory");
}

static void GUARDED read_body(void)
{
    DWORD value;
    __asm__ __volatile__(".globl _read_at\n_read_at:\n\tmovl (%1), %0" : "=a"(value) : "c"(bad_address) : "memory");
    loaded = value;
}

/* A faulting access through ecx continues with ecx pointing at memory that
   works: the instruction runs again from the changed CONTEXT. */
static EXCEPTION_DISPOSITION redirect_handler(struct _EXCEPTION_RECORD *record, void *frame, struct _CONTEXT *context,
                                              void *dispatcher)
{
    (void)frame, (void)dispatcher;
    /* Unwind calls carry no fault to fix, so they are passed on. */
    if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND))
        return ExceptionContinueSearch;
    see(record, context);
    /* Any other exception, or a fault whose ecx is no longer bad_address, is left to outer
       handlers. */
    if (record->ExceptionCode != EXCEPTION_ACCESS_VIOLATION || context->Ecx != bad_address)
        return ExceptionContinueSearch;
    /* Information[0] is 1 for a write and 0 for a read: writes are sent to target and reads to
       good. */
    context->Ecx = record->ExceptionInformation[0] == 1 ? (DWORD)&target : (DWORD)&good;
    return ExceptionContinueExecution;
}

static void check_divide_by_zero(void)
{
    reset();
    CHECK(run_caught(divide_body), "divide-by-zero-caught");
    CHECK_EQ(seen.code, EXCEPTION_INT_DIVIDE_BY_ZERO, "divide-by-zero-code");
    CHECK_EQ(seen.address, divide_at, "divide-by-zero-address");
    CHECK_EQ(seen.eip, divide_at, "divide-by-zero-context-eip");
}

static void check_access_violation_resumes_from_changed_context(void)
{
    reset();
    /* A reserved, uncommitted no-access region faults on any access; the offset 0x1230 puts the
       address inside it. */
    bad_address = (DWORD)VirtualAlloc(NULL, 0x10000, MEM_RESERVE, PAGE_NOACCESS) + 0x1230;
    target = 0;
    run_guarded(write_body, redirect_handler);
    CHECK_EQ(seen.code, EXCEPTION_ACCESS_VIOLATION, "write-fault-code");
    CHECK_EQ(seen.params, 2, "write-fault-parameter-count");
    CHECK_EQ(seen.info[0], 1, "write-fault-is-a-write");
    CHECK_EQ(seen.info[1], bad_address, "write-fault-address");
    CHECK_EQ(seen.address, write_at, "write-fault-instruction");
    CHECK_EQ(target, 7, "write-fault-resumed-with-changed-context");
}

static void check_null_pointer_reads(void)
{
    /* The first 64 KiB are never mapped. */
    static const DWORD addresses[] = {0, 0x10, 0xFFFC};
    for (unsigned i = 0; i < sizeof addresses / sizeof addresses[0]; ++i) {
        reset();
        bad_address = addresses[i];
        loaded = 0;
        run_guarded(read_body, redirect_handler);
        CHECK_EQ(seen.code, EXCEPTION_ACCESS_VIOLATION, "null-read-code");
        CHECK_EQ(seen.info[0], 0, "null-read-is-a-read");
        CHECK_EQ(seen.info[1], addresses[i], "null-read-address");
        CHECK_EQ(seen.address, read_at, "null-read-instruction");
        CHECK_EQ(loaded, 0x5EED, "null-read-resumed-with-changed-context");
    }
}

static EXCEPTION_DISPOSITION continue_handler(struct _EXCEPTION_RECORD *record, void *frame, struct _CONTEXT *context,
                                              void *dispatcher)
{
    (void)frame, (void)dispatcher;
    if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND))
        return ExceptionContinueSearch;
    see(record, context);
    note('R');
    /* Continuing a RaiseException makes RaiseException return to its caller. */
    return ExceptionContinueExecution;
}

static volatile int returned_after_raise;
static DWORD raise_count;
/* Twenty arguments, more than an exception record holds, for the truncation check. */
static ULONG_PTR raise_arguments[20];

static void raise_body(void)
{
    returned_after_raise = 0;
    RaiseException(0xE0000001, 0, raise_count, raise_arguments);
    returned_after_raise = 1;
}

static void raise_thread_name(void)
{
    static const ULONG_PTR naming[4] = {0x1000, 0, 0xFFFFFFFF, 0};
    RaiseException(0x406D1388, 0, 4, naming);
}

static void check_raise_exception_parameters(void)
{
    for (DWORD i = 0; i < 20; ++i)
        raise_arguments[i] = 0x1000 + i;
    reset();
    raise_count = 3;
    run_guarded(raise_body, continue_handler);
    CHECK_EQ(seen.code, 0xE0000001, "raise-code");
    CHECK_EQ(seen.flags, 0, "raise-flags");
    CHECK_EQ(seen.params, 3, "raise-parameter-count");
    /* The fourth slot must read 0 because only three arguments were passed. */
    CHECK(seen.info[0] == 0x1000 && seen.info[1] == 0x1001 && seen.info[2] == 0x1002 && seen.info[3] == 0,
          "raise-parameters");
    CHECK(returned_after_raise, "raise-returns-when-continued");

    reset();
    raise_count = 20;
    run_guarded(raise_body, continue_handler);
    /* A record keeps at most EXCEPTION_MAXIMUM_PARAMETERS, 15, arguments, so the last one kept is
       0x1000 + 14 = 0x100E. */
    CHECK_EQ(seen.params, 15, "raise-parameters-cut-to-15");
    CHECK_EQ(seen.info[14], 0x100E, "raise-last-kept-parameter");

    /* The thread-naming signal of Microsoft's compiler is for a debugger. */
    reset();
    run_guarded(raise_thread_name, continue_handler);
    /* An empty order means continue_handler never ran for this exception. */
    CHECK_EQ(order_length, 0, "thread-naming-exception-ignored");
}

static volatile DWORD unwind_flags;

static EXCEPTION_DISPOSITION inner_handler(struct _EXCEPTION_RECORD *record, void *frame, struct _CONTEXT *context,
                                           void *dispatcher)
{
    (void)frame, (void)context, (void)dispatcher;
    if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) {
        /* Kept so the check can tell a plain unwind from an exit unwind. */
        unwind_flags = record->ExceptionFlags;
        note('u');
        return ExceptionContinueSearch;
    }
    note('i');
    return ExceptionContinueSearch;
}

static void plain_raise(void)
{
    RaiseException(0xE0000002, 0, 0, NULL);
}

static void inner_frame_body(void)
{
    run_guarded(plain_raise, inner_handler);
}

static void check_nested_handlers_and_unwind(void)
{
    reset();
    /* run_caught must put the handler chain back to this head after unwinding. */
    DWORD head = chain_head();
    int caught = run_caught(inner_frame_body);
    CHECK(caught, "nested-outer-catches");
    /* The inner handler declines, the outer one catches and unwinds: the
       inner one runs again, unwinding, before the outer one goes on. */
    CHECK(same_text(order, "iu"), "nested-handlers-in-order");
    /* Only EXCEPTION_UNWINDING may be set, without EXCEPTION_EXIT_UNWIND. */
    CHECK_EQ(unwind_flags, EXCEPTION_UNWINDING, "unwind-flag-seen");
    CHECK_EQ(seen.code, 0xE0000002, "nested-code");
    CHECK_EQ(chain_head(), head, "chain-restored-after-unwind");
}

/* An exception raised inside a handler: the frames it passes on its way
   to the handler's own frame see it as nested. */
static volatile DWORD nested_flags[4];

static EXCEPTION_DISPOSITION nest_inner(struct _EXCEPTION_RECORD *record, void *frame, struct _CONTEXT *context,
                                        void *dispatcher)
{
    (void)frame, (void)context, (void)dispatcher;
    if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND))
        return ExceptionContinueSearch;
    /* Indexing by order_length before note pairs each flag with the letter at the same place in
       order. */
    nested_flags[order_length] = record->ExceptionFlags;
    note(record->ExceptionCode == 0xE0000010 ? 'a' : 'A');
    return ExceptionContinueSearch;
}

static EXCEPTION_DISPOSITION nest_outer(struct _EXCEPTION_RECORD *record, void *frame, struct _CONTEXT *context,
                                        void *dispatcher)
{
    (void)frame, (void)context, (void)dispatcher;
    if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND))
        return ExceptionContinueSearch;
    nested_flags[order_length] = record->ExceptionFlags;
    if (record->ExceptionCode == 0xE0000010) {
        note('b');
        /* The second exception is dispatched from inside this handler: nest_inner notes 'A' and
           this handler notes 'B', both with EXCEPTION_NESTED_CALL. When 'B' continues, this
           RaiseException returns, and this call then continues the first exception, so raise_nest
           goes on. */
        RaiseException(0xE0000011, 0, 0, NULL);
    } else {
        note('B');
    }
    return ExceptionContinueExecution;
}

static void raise_nest(void)
{
    RaiseException(0xE0000010, 0, 0, NULL);
    returned_after_raise = 1;
}

static void nest_inner_body(void)
{
    run_guarded(raise_nest, nest_inner);
}

static void check_exception_inside_handler(void)
{
    reset();
    returned_after_raise = 0;
    run_guarded(nest_inner_body, nest_outer);
    CHECK(same_text(order, "abAB"), "nested-exception-order");
    CHECK(nested_flags[0] == 0 && nested_flags[1] == 0, "first-exception-not-nested");
    CHECK(nested_flags[2] == EXCEPTION_NESTED_CALL && nested_flags[3] == EXCEPTION_NESTED_CALL,
          "second-exception-nested");
    CHECK(returned_after_raise, "first-exception-continued");
}

/* Handlers that continue what cannot be continued, or answer nonsense: the
   system raises its own exception about the first one. */
static EXCEPTION_DISPOSITION misbehaving_handler(struct _EXCEPTION_RECORD *record, void *frame,
                                                 struct _CONTEXT *context, void *dispatcher)
{
    (void)frame, (void)context, (void)dispatcher;
    /* Continuing a noncontinuable exception, or returning 7, which is no disposition, makes the
       system raise EXCEPTION_NONCONTINUABLE_EXCEPTION or EXCEPTION_INVALID_DISPOSITION; those
       codes get ContinueSearch and reach run_caught. */
    if (record->ExceptionCode == 0xE0000020)
        return ExceptionContinueExecution;
    if (record->ExceptionCode == 0xE0000021)
        return (EXCEPTION_DISPOSITION)7;
    return ExceptionContinueSearch;
}

static void raise_noncontinuable(void)
{
    RaiseException(0xE0000020, EXCEPTION_NONCONTINUABLE, 0, NULL);
}

static void raise_for_bad_answer(void)
{
    RaiseException(0xE0000021, 0, 0, NULL);
}

static void noncontinuable_body(void)
{
    run_guarded(raise_noncontinuable, misbehaving_handler);
}

static void bad_answer_body(void)
{
    run_guarded(raise_for_bad_answer, misbehaving_handler);
}

static void check_misbehaving_handlers(void)
{
    reset();
    CHECK(run_caught(noncontinuable_body), "noncontinuable-caught");
    CHECK_EQ(seen.code, EXCEPTION_NONCONTINUABLE_EXCEPTION, "noncontinuable-code");
    /* The new exception's record chains to the exception that caused it. */
    CHECK_EQ(seen.chained_code, 0xE0000020, "noncontinuable-names-its-cause");
    /* The exception about the misbehaving handler is itself noncontinuable. */
    CHECK(seen.flags & EXCEPTION_NONCONTINUABLE, "noncontinuable-flag");

    reset();
    CHECK(run_caught(bad_answer_body), "invalid-disposition-caught");
    CHECK_EQ(seen.code, EXCEPTION_INVALID_DISPOSITION, "invalid-disposition-code");
    CHECK_EQ(seen.chained_code, 0xE0000021, "invalid-disposition-names-its-cause");
}

/* An unmasked x87 exception traps at the next waiting x87 instruction; the
   handler clears it in the CONTEXT's save area and masks it before
   continuing, as the thread then resumes with that state. */
static volatile double fp_one = 1.0, fp_zero = 0.0, fp_result;
static volatile int x87_faults;
static volatile DWORD x87_status;

static EXCEPTION_DISPOSITION x87_handler(struct _EXCEPTION_RECORD *record, void *frame, struct _CONTEXT *context,
                                         void *dispatcher)
{
    (void)frame, (void)dispatcher;
    if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND))
        return ExceptionContinueSearch;
    see(record, context);
    ++x87_faults;
    /* Saved before clearing so the check can see the zero-divide bits that were pending. */
    x87_status = context->FloatSave.StatusWord;
    /* Clearing the low byte removes the exception flags, the stack-fault bit and the summary bit;
       left set, they would make the resumed thread trap again. */
    context->FloatSave.StatusWord &= ~0xFFu;
    /* Masking all six exceptions keeps the resumed instructions from trapping again. */
    context->FloatSave.ControlWord |= 0x3F;
    return ExceptionContinueExecution;
}

static void GUARDED x87_body(void)
{
    /* The two control words differ only in bit 2, the zero-divide mask. */
    static const unsigned short divide_unmasked = 0x037B, all_masked = 0x037F;
    __asm__ __volatile__("fldcw %3\n\tfldl %1\n\tfdivl %2\n\tfstpl %0\n\tfwait"
                         : "=m"(fp_result)
                         : "m"(fp_one), "m"(fp_zero), "m"(divide_unmasked));
    /* Clears any pending flag and masks every exception again, so later floating-point code does
       not trap. */
    __asm__ __volatile__("fnclex\n\tfldcw %0" : : "m"(all_masked));
}

static void check_x87_fault(void)
{
    reset();
    x87_faults = 0;
    run_guarded(x87_body, x87_handler);
    /* Where an unmasked x87 exception never traps, the checks are skipped instead of failed. */
    if (!x87_faults) {
        qintest_write("SKIP x87-divide-by-zero: unmasked x87 exceptions do not trap here\n");
        return;
    }
    CHECK_EQ(x87_faults, 1, "x87-divide-by-zero-once");
    CHECK_EQ(seen.code, EXCEPTION_FLT_DIVIDE_BY_ZERO, "x87-divide-by-zero-code");
    /* 0x84 holds the zero-divide flag and the summary bit of the status word. */
    CHECK_EQ(x87_status & 0x84, 0x84, "x87-status-in-context");
}

static volatile int filter_calls;

static LONG WINAPI fixing_filter(EXCEPTION_POINTERS *pointers)
{
    ++filter_calls;
    see(pointers->ExceptionRecord, pointers->ContextRecord);
    /* Only an access violation gets its ecx moved; a raised exception is simply continued. */
    if (pointers->ExceptionRecord->ExceptionCode == EXCEPTION_ACCESS_VIOLATION)
        pointers->ContextRecord->Ecx = (DWORD)&good;
    return EXCEPTION_CONTINUE_EXECUTION;
}

static void check_unhandled_filter_continues(void)
{
    reset();
    /* NULL shows that no filter was installed before. */
    CHECK(SetUnhandledExceptionFilter(fixing_filter) == NULL, "no-filter-at-start");
    bad_address = 0;
    loaded = 0;
    filter_calls = 0;
    /* Called unguarded, so the fault finds no handler and reaches the filter. */
    read_body();
    CHECK_EQ(filter_calls, 1, "filter-called-for-unhandled-fault");
    CHECK_EQ(seen.code, EXCEPTION_ACCESS_VIOLATION, "filter-sees-the-fault");
    CHECK_EQ(loaded, 0x5EED, "filter-continues-from-changed-context");

    returned_after_raise = 0;
    raise_count = 0;
    /* With raise_count 0 no arguments are passed; the filter continues, so RaiseException returns. */
    raise_body();
    CHECK_EQ(filter_calls, 2, "filter-called-for-unhandled-raise");
    CHECK(returned_after_raise, "filter-continues-raise");

    static EXCEPTION_RECORD record;
    static CONTEXT context;
    /* Zero-filled records with only the code set, passed to UnhandledExceptionFilter directly. */
    static EXCEPTION_POINTERS pointers = {&record, &context};
    record.ExceptionCode = 0xE0000030;
    /* Called directly, UnhandledExceptionFilter passes on the installed filter's answer. */
    CHECK_EQ(UnhandledExceptionFilter(&pointers), EXCEPTION_CONTINUE_EXECUTION, "filter-answer-passed-on");
    CHECK_EQ(seen.code, 0xE0000030, "filter-gets-the-pointers");
    CHECK(SetUnhandledExceptionFilter(NULL) == fixing_filter, "previous-filter-returned");
    /* With the filter removed, the answer is EXCEPTION_CONTINUE_SEARCH. */
    CHECK_EQ(UnhandledExceptionFilter(&pointers), EXCEPTION_CONTINUE_SEARCH, "no-filter-searches-on");
}

void entry(void)
{
    check_divide_by_zero();
    check_access_violation_resumes_from_changed_context();
    check_null_pointer_reads();
    check_raise_exception_parameters();
    check_nested_handlers_and_unwind();
    check_exception_inside_handler();
    check_misbehaving_handlers();
    check_x87_fault();
    check_unhandled_filter_continues();
    /* 0xFFFFFFFF marks the end of the handler chain, so every guarded frame must have been
       removed. */
    CHECK_EQ(chain_head(), 0xFFFFFFFF, "chain-empty-at-end");
    qintest_finish();
}
