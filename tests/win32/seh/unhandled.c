/* Exceptions nobody handles end the process with the exception code as its
   status (its low byte, as a process status holds). The scenario is the
   command line's last word; the test reads the log and the status. */
#include "sehtest.h"

/* write_at is the label on the faulting store inside null_write, so the fault scenario can log the
   address where the test expects the exception to be reported. */
extern char write_at[];

static void GUARDED null_write(void)
{
    /* The store of 7 goes through ecx to address 0x10. The global label sits on exactly this
       instruction, so null_write must stay one non-inlined copy, or the label would be defined
       twice. */
    __asm__ __volatile__(".globl _write_at\n_write_at:\n\tmovl $7, (%0)" : : "c"(0x10) : "memory");
}

static volatile int divisor = 0;
static volatile int sink;

static void GUARDED divide(void)
{
    /* divisor is a volatile zero, so the division is done at run time and faults instead of being
       folded away. */
    sink = 7 / divisor;
}

static void GUARDED illegal(void)
{
    __asm__ __volatile__("ud2");
}

static DWORD own_code = 0xE0000042;

static void raise_own(void)
{
    RaiseException(own_code, 0, 0, NULL);
}

static void recurse(void);
/* Calling through a volatile pointer keeps the compiler from turning the recursion into a loop or
   a tail jump. Each level therefore keeps its 512-byte frame, and the stack runs out. */
static void (*volatile again)(void) = recurse;

static void recurse(void)
{
    volatile char page[512];
    page[0] = 1;
    again();
    sink = page[0];
}

static LONG answer;

/* The filter's answer comes from answer, which each filter scenario sets before installing it. It
   logs first, so the test can tell whether it ran. */
static LONG WINAPI answering_filter(EXCEPTION_POINTERS *pointers)
{
    (void)pointers;
    qintest_write("filter ran\n");
    return answer;
}

static EXCEPTION_DISPOSITION continuing_handler(struct _EXCEPTION_RECORD *record, void *frame,
                                                struct _CONTEXT *context, void *dispatcher)
{
    (void)frame, (void)context, (void)dispatcher;
    /* Only 0xE0000025 is answered with continue-execution. The noncontinuable scenario raises that
       code, so the answer has to be refused rather than resuming. */
    return record->ExceptionCode == 0xE0000025 ? ExceptionContinueExecution : ExceptionContinueSearch;
}

static void raise_noncontinuable(void)
{
    RaiseException(0xE0000025, EXCEPTION_NONCONTINUABLE, 0, NULL);
}

/* A registration record on the stack, two bytes off a word boundary. */
static void misaligned_frame(void)
{
    volatile DWORD space[4];
    /* Adding 2 to the array's address puts the record off a DWORD boundary. It links to the
       current chain head before fs:0 is pointed at it. */
    DWORD *registration = (DWORD *)((char *)space + 2);
    registration[0] = chain_head();
    registration[1] = (DWORD)continuing_handler;
    __asm__ __volatile__("movl %0, %%fs:0" : : "r"(registration) : "memory");
    RaiseException(0xE0000043, 0, 0, NULL);
}

void entry(void)
{
    const char *scenario = last_argument();
    if (same_text(scenario, "fault")) {
        qintest_write("fault at ");
        qintest_write_hex((DWORD)write_at);
        qintest_write("\n");
        null_write();
    } else if (same_text(scenario, "divide")) {
        divide();
    } else if (same_text(scenario, "illegal")) {
        illegal();
    } else if (same_text(scenario, "raise")) {
        raise_own();
    } else if (same_text(scenario, "raise-round-code")) {
        /* This code's low byte is zero. */
        own_code = 0xE0000100;
        raise_own();
    } else if (same_text(scenario, "overflow")) {
        recurse();
    } else if (same_text(scenario, "filter-execute")) {
        answer = EXCEPTION_EXECUTE_HANDLER;
        SetUnhandledExceptionFilter(answering_filter);
        null_write();
    } else if (same_text(scenario, "filter-search")) {
        answer = EXCEPTION_CONTINUE_SEARCH;
        SetUnhandledExceptionFilter(answering_filter);
        null_write();
    } else if (same_text(scenario, "noncontinuable")) {
        run_guarded(raise_noncontinuable, continuing_handler);
    } else if (same_text(scenario, "misaligned-frame")) {
        misaligned_frame();
    } else {
        qintest_write("unknown scenario\n");
        ExitProcess(2);
    }
    /* Reaching here means the exception came back to entry. Status 3 tells the test this apart
       from a crash. */
    qintest_write("still running after the exception\n");
    ExitProcess(3);
}
