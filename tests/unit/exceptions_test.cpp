// Structured exceptions: what processor faults become, the x87 and SSE
// state a floating-point fault carries to its handler, dispatch and unwind
// along a chain built here, the thrown C++ type read for the log, and which
// threads' faults are the game's.
#include "common/logging.h"
#include "common/winexcept.h"
#include "common/winteb.h"
#include "kernel32/memory/memoryVirtual.h"
#include "kernel32/process/exceptions_handling.h"
#include "kernel32/threads/threads.h"
#include "test_support.h"
#include "thread_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <initializer_list>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

// Faults on unmapped memory just below this limit count as a stack overflow: 4 bytes below gives
// EXCEPTION_STACK_OVERFLOW, while 0x20000 below gives an access violation.
constexpr DWORD kStackLimit = 0x00300000;
// The value every record must report as ExceptionAddress.
constexpr DWORD kFaultingEip = 0x00401234;

// Truncates to 32 bits, the width of the emulated addresses, so it names the same address only for
// pointers below 4 GiB.
DWORD Address(const void* pointer)
{
    return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(pointer));
}

// esp is set 0x8000 above the stack limit, so only the fault address decides whether a case is a
// stack overflow.
host::Fault MakeFault(host::Fault::Kind kind, host::Fault::Access access = host::Fault::Access::Unknown,
                      DWORD address = 0)
{
    host::Fault fault;
    fault.kind = kind;
    fault.access = access;
    fault.address = address;
    fault.registers.eip = kFaultingEip;
    fault.registers.esp = kStackLimit + 0x8000;
    return fault;
}

std::vector<ULONG_PTR> Parameters(const EXCEPTION_RECORD& record)
{
    // Copies only the first NumberParameters entries, so entries past the count are not compared.
    return {record.ExceptionInformation, record.ExceptionInformation + record.NumberParameters};
}

// --- What a fault becomes ------------------------------------------------------------

struct FaultCase {
    const char* name;
    host::Fault fault;
    DWORD code;
    std::vector<ULONG_PTR> parameters;
};

class FaultRecord : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultRecord, CarriesTheWindowsCodeAndParameters)
{
    const FaultCase& c = GetParam();
    EXCEPTION_RECORD record;
    // Filled with 0xCC so any field that the call leaves unset fails its check.
    std::memset(&record, 0xCC, sizeof record);
    Exceptions_DescribeFault(c.fault, kStackLimit, &record);
    EXPECT_EQ(record.ExceptionCode, c.code);
    EXPECT_EQ(record.ExceptionFlags, 0u);
    EXPECT_EQ(record.ExceptionRecord, nullptr);
    EXPECT_EQ(Address(record.ExceptionAddress), kFaultingEip);
    EXPECT_EQ(Parameters(record), c.parameters);
}

using Kind = host::Fault::Kind;
using Access = host::Fault::Access;

// The first parameter is the access (0 read, 1 write, 8 execute) and the second the address. An
// unknown access counts as a read; a general fault has address 0xFFFFFFFF; a bus error becomes an
// in-page error with STATUS_END_OF_FILE; any other kind becomes an illegal instruction.
INSTANTIATE_TEST_SUITE_P(
    Table, FaultRecord,
    ::testing::Values(
        FaultCase{"null_read", MakeFault(Kind::Unmapped, Access::Read, 0), EXCEPTION_ACCESS_VIOLATION, {0, 0}},
        FaultCase{"write_to_read_only", MakeFault(Kind::Protection, Access::Write, 0x00501000),
                  EXCEPTION_ACCESS_VIOLATION, {1, 0x00501000}},
        FaultCase{"jump_to_data", MakeFault(Kind::Protection, Access::Execute, 0x00601000), EXCEPTION_ACCESS_VIOLATION,
                  {8, 0x00601000}},
        FaultCase{"unknown_access_counts_as_read", MakeFault(Kind::Unmapped, Access::Unknown, 0x10),
                  EXCEPTION_ACCESS_VIOLATION, {0, 0x10}},
        FaultCase{"protection_fault_without_address", MakeFault(Kind::General), EXCEPTION_ACCESS_VIOLATION,
                  {0, 0xFFFFFFFF}},
        FaultCase{"just_below_the_stack", MakeFault(Kind::Unmapped, Access::Write, kStackLimit - 4),
                  EXCEPTION_STACK_OVERFLOW, {1, kStackLimit - 4}},
        FaultCase{"far_below_the_stack", MakeFault(Kind::Unmapped, Access::Write, kStackLimit - 0x20000),
                  EXCEPTION_ACCESS_VIOLATION, {1, kStackLimit - 0x20000}},
        FaultCase{"misaligned", MakeFault(Kind::Misaligned), EXCEPTION_DATATYPE_MISALIGNMENT, {}},
        FaultCase{"file_view_past_its_end", MakeFault(Kind::BusError, Access::Read, 0x00701000),
                  EXCEPTION_IN_PAGE_ERROR, {0, 0x00701000, STATUS_END_OF_FILE}},
        FaultCase{"illegal_instruction", MakeFault(Kind::IllegalInstruction), EXCEPTION_ILLEGAL_INSTRUCTION, {}},
        FaultCase{"privileged_instruction", MakeFault(Kind::PrivilegedInstruction), EXCEPTION_PRIV_INSTRUCTION, {}},
        FaultCase{"integer_divide", MakeFault(Kind::IntegerDivide), EXCEPTION_INT_DIVIDE_BY_ZERO, {}},
        FaultCase{"integer_overflow", MakeFault(Kind::IntegerOverflow), EXCEPTION_INT_OVERFLOW, {}},
        FaultCase{"float_divide_as_the_host_names_it", MakeFault(Kind::FloatDivide), EXCEPTION_FLT_DIVIDE_BY_ZERO,
                  {}},
        FaultCase{"unknown", MakeFault(Kind::Other), EXCEPTION_ILLEGAL_INSTRUCTION, {}}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST(FaultContext, HoldsTheInterruptedRegistersAndNamesItsParts)
{
    // Every value is distinct, so each check below shows which field it was copied from.
    host::RegisterSnapshot registers{1, 2, 3, 4, 5, 6, 7, 8, 9, 0x246, 0x23, 0x2B, 0x2B, 0x67, 0x63, 0x2B};
    CONTEXT context;
    std::memset(&context, 0xCC, sizeof context);
    Exceptions_ContextFromRegisters(registers, &context);
    EXPECT_EQ(context.ContextFlags, CONTEXT_FULL | CONTEXT_FLOATING_POINT | CONTEXT_EXTENDED_REGISTERS);
    EXPECT_EQ(context.Eax, 1u);
    EXPECT_EQ(context.Ebx, 2u);
    EXPECT_EQ(context.Ecx, 3u);
    EXPECT_EQ(context.Edx, 4u);
    EXPECT_EQ(context.Esi, 5u);
    EXPECT_EQ(context.Edi, 6u);
    EXPECT_EQ(context.Ebp, 7u);
    EXPECT_EQ(context.Esp, 8u);
    EXPECT_EQ(context.Eip, 9u);
    EXPECT_EQ(context.EFlags, 0x246u);
    EXPECT_EQ(context.SegCs, 0x23u);
    EXPECT_EQ(context.SegFs, 0x67u);
    EXPECT_EQ(context.SegGs, 0x63u);
    // Debug registers are left at zero rather than the 0xCC fill.
    EXPECT_EQ(context.Dr7, 0u);
}

// --- Floating-point faults -------------------------------------------------------------

// An FXSAVE image in a fault's CONTEXT, as the fault entry saves it.
struct FloatState {
    // 0x037F has all six low mask bits set and 0x1F80 masks every SSE exception, so by default
    // nothing is pending.
    WORD control = 0x037F;
    WORD status = 0;
    DWORD mxcsr = 0x1F80;
};

// The CONTEXT comes from a register snapshot, and then only the FXSAVE fields that a case varies
// are overwritten.
CONTEXT FaultContextWith(const FloatState& state)
{
    CONTEXT context;
    host::RegisterSnapshot registers{};
    registers.eip = kFaultingEip;
    Exceptions_ContextFromRegisters(registers, &context);
    auto* image = reinterpret_cast<FXSAVE_IMAGE*>(context.ExtendedRegisters);
    image->ControlWord = state.control;
    image->StatusWord = state.status;
    image->MxCsr = state.mxcsr;
    image->MxCsrMask = 0xFFFF;
    return context;
}

struct FloatCase {
    const char* name;
    Kind hostKind;
    FloatState state;
    DWORD code;
};

class FloatingPointFault : public ::testing::TestWithParam<FloatCase> {};

TEST_P(FloatingPointFault, IsNamedByThePendingExceptions)
{
    const FloatCase& c = GetParam();
    EXCEPTION_RECORD record;
    Exceptions_DescribeFault(MakeFault(c.hostKind), kStackLimit, &record);
    CONTEXT context = FaultContextWith(c.state);
    // The code comes from the pending exceptions and can replace the host's kind. For example,
    // control 0x037B clears ZE's mask and status 0x0084 sets ZE with ES, so a host FloatInvalid
    // becomes divide by zero. With 0x0340 all are unmasked and 0x00A6 sets DE, ZE and PE, and the
    // denormal wins.
    Exceptions_CompleteFaultContext(&record, &context);
    // If nothing is pending, as with 0x037F over 0x0004, the host's kind stands; MXCSR 0x1D84
    // clears only ZM and sets ZE, giving multiple faults.
    EXPECT_EQ(record.ExceptionCode, c.code);
}

// x87 status bits: IE 0x1, DE 0x2, ZE 0x4, OE 0x8, UE 0x10, PE 0x20, SF 0x40,
// ES 0x80; the control word's low six bits mask them.
INSTANTIATE_TEST_SUITE_P(
    Table, FloatingPointFault,
    ::testing::Values(
        FloatCase{"x87_divide_by_zero", Kind::FloatInvalid, {0x037B, 0x0084}, EXCEPTION_FLT_DIVIDE_BY_ZERO},
        FloatCase{"x87_stack_fault", Kind::FloatInvalid, {0x037E, 0x00C1}, EXCEPTION_FLT_STACK_CHECK},
        FloatCase{"x87_invalid_operation", Kind::FloatDivide, {0x037E, 0x0081}, EXCEPTION_FLT_INVALID_OPERATION},
        FloatCase{"x87_denormal_then_divide_and_precision", Kind::FloatInvalid, {0x0340, 0x00A6},
                  EXCEPTION_FLT_DENORMAL_OPERAND},
        FloatCase{"x87_overflow", Kind::FloatInvalid, {0x0377, 0x0088}, EXCEPTION_FLT_OVERFLOW},
        FloatCase{"x87_underflow", Kind::FloatInvalid, {0x036F, 0x0090}, EXCEPTION_FLT_UNDERFLOW},
        FloatCase{"x87_precision", Kind::FloatInvalid, {0x035F, 0x00A0}, EXCEPTION_FLT_INEXACT_RESULT},
        FloatCase{"x87_masked_flags_are_not_pending", Kind::FloatOverflow, {0x037F, 0x0004},
                  EXCEPTION_FLT_OVERFLOW},
        FloatCase{"sse_unmasked_divide", Kind::FloatDivide, {0x037F, 0, 0x1D84}, STATUS_FLOAT_MULTIPLE_FAULTS},
        FloatCase{"integer_divide_is_no_float_fault", Kind::IntegerDivide, {0x037B, 0x0084},
                  EXCEPTION_INT_DIVIDE_BY_ZERO}),
    [](const ::testing::TestParamInfo<FloatCase>& info) { return std::string(info.param.name); });

// 80-bit values as the x87 unit keeps them.
void PutFloat(BYTE* slot, std::uint64_t significand, WORD signAndExponent)
{
    // The 8-byte significand followed by the 2-byte sign and exponent fill the 10 bytes of an
    // 80-bit register.
    std::memcpy(slot, &significand, 8);
    std::memcpy(slot + 8, &signAndExponent, 2);
}

TEST(FloatingPointFault, SaveAreaIsRebuiltFromTheImage)
{
    // Status 0x3084 holds TOP = 6 in bits 11 to 13, with ZE and ES set.
    CONTEXT context = FaultContextWith({0x037B, 0x3084});
    auto* image = reinterpret_cast<FXSAVE_IMAGE*>(context.ExtendedRegisters);
    // TOP = 6: ST(0) is physical register 6, ST(1) 7, ST(2) 0.
    image->AbridgedTagWord = 0xC1;
    PutFloat(image->FloatRegisters[0], 0x8000000000000000ull, 0x3FFF); // 1.0: valid
    PutFloat(image->FloatRegisters[1], 0, 0);                          // zero
    PutFloat(image->FloatRegisters[2], 0x8000000000000000ull, 0x7FFF); // infinity: special
    image->ErrorOffset = 0x00401000;
    image->ErrorSelector = 0x23;
    image->Opcode = 0x1F1;
    image->DataOffset = 0x00402000;
    image->DataSelector = 0x2B;
    EXCEPTION_RECORD record;
    Exceptions_DescribeFault(MakeFault(Kind::FloatDivide), kStackLimit, &record);
    Exceptions_CompleteFaultContext(&record, &context);

    const FLOATING_SAVE_AREA& save = context.FloatSave;
    // The 16-bit words are widened with 0xFFFF in their upper halves.
    EXPECT_EQ(save.ControlWord, 0xFFFF037Bu);
    EXPECT_EQ(save.StatusWord, 0xFFFF3084u);
    // Two bits per physical register: 0 special (the infinity), 6 valid, 7
    // zero, the rest empty.
    EXPECT_EQ(save.TagWord & 0xFFFF, 0x4FFEu);
    EXPECT_EQ(save.ErrorOffset, 0x00401000u);
    // The opcode 0x1F1 goes in the upper half and the code selector 0x23 in the lower.
    EXPECT_EQ(save.ErrorSelector, 0x01F10023u);
    EXPECT_EQ(save.DataOffset, 0x00402000u);
    EXPECT_EQ(save.DataSelector & 0xFFFF, 0x2Bu);
    // The register area packs 10-byte slots in ST order, so ST(2) starts at byte 20.
    EXPECT_EQ(0, std::memcmp(save.RegisterArea, image->FloatRegisters[0], 10)) << "ST(0) first";
    EXPECT_EQ(0, std::memcmp(save.RegisterArea + 20, image->FloatRegisters[2], 10));
}

// --- Dispatch along a chain built here -----------------------------------------------

// Registration records on the calling emulated thread's chain while the
// object lives (unless an unwind took them off first), the first handler
// innermost. As on a real stack, inner records lie at lower addresses.
class ScopedFrames {
public:
    // Builds the records from the outermost inward, so each Next points at the record outside it,
    // and the innermost record, index 0, becomes the chain's head; at most four handlers fit.
    ScopedFrames(std::initializer_list<PEXCEPTION_ROUTINE> handlers)
    {
        Qin_TEB* teb = Threads_CurrentTeb();
        mOuterNext = teb->ExceptionList;
        mCount = handlers.size();
        DWORD next = mOuterNext;
        for (size_t i = mCount; i-- > 0;) {
            mRecords[i].Next = reinterpret_cast<EXCEPTION_REGISTRATION_RECORD*>(static_cast<std::uintptr_t>(next));
            mRecords[i].Handler = handlers.begin()[i];
            next = Address(&mRecords[i]);
        }
        teb->ExceptionList = next;
    }
    // Restores the chain the object found, whatever dispatch or unwind did meanwhile.
    ~ScopedFrames() { Threads_CurrentTeb()->ExceptionList = mOuterNext; }
    EXCEPTION_REGISTRATION_RECORD* Record(size_t i) { return &mRecords[i]; }

private:
    EXCEPTION_REGISTRATION_RECORD mRecords[4];
    size_t mCount;
    DWORD mOuterNext;
};

struct Seen {
    DWORD code;
    DWORD flags;
    std::vector<ULONG_PTR> parameters;
    DWORD statusWord;
};
// Handlers are plain functions with no captured state, so they report through this global, which
// each test clears first.
std::vector<Seen> gSeen;

DWORD RecordingHandler(EXCEPTION_RECORD* record, void*, CONTEXT* context, void*)
{
    gSeen.push_back(
        {record->ExceptionCode, record->ExceptionFlags, Parameters(*record), context->FloatSave.StatusWord});
    // Continuing the search makes dispatch go on to the next outer handler.
    return ExceptionContinueSearch;
}

// Takes the exception, clearing its x87 exceptions the way a game's handler
// does before it continues.
DWORD ContinuingHandler(EXCEPTION_RECORD* record, void* frame, CONTEXT* context, void* dispatcher)
{
    RecordingHandler(record, frame, context, dispatcher);
    // Unwind calls pass straight through, so only dispatch clears the status and resumes.
    if (record->ExceptionFlags & EXCEPTION_UNWIND)
        return ExceptionContinueSearch;
    // Clears the low eight status bits (the exception flags and ES) before resuming.
    context->FloatSave.StatusWord &= ~0xFFu;
    return ExceptionContinueExecution;
}

class Dispatch : public ::testing::Test {
protected:
    // Emulated threads need the thread runtime to be up.
    static void SetUpTestSuite() { EnsureThreadRuntime(); }
    void SetUp() override { gSeen.clear(); }
};

TEST_F(Dispatch, X87FaultReachesTheHandlerWithItsCodeAndStatus)
{
    // Under an emulator unmasked x87 exceptions never trap: the fault is
    // built as the fault signal's handler and the fault entry build it.
    RunOnEmulatedThread([] {
        // The recording handler is innermost and sees the fault first; the continuing handler then
        // records before clearing, so both see 0x0084.
        ScopedFrames frames{&RecordingHandler, &ContinuingHandler};
        EXCEPTION_RECORD record;
        Exceptions_DescribeFault(MakeFault(Kind::FloatInvalid), Threads_CurrentTeb()->StackLimit, &record);
        alignas(16) BYTE space[sizeof(CONTEXT) + 16];
        // Dispatch is run with a CONTEXT lying 4 bytes past a 16-byte boundary.
        auto* context = reinterpret_cast<CONTEXT*>(space + 4);
        *context = FaultContextWith({0x037B, 0x0084});
        Seh_DispatchFault(&record, context);

        auto* image = reinterpret_cast<FXSAVE_IMAGE*>(context->ExtendedRegisters);
        EXPECT_EQ(image->StatusWord, 0u) << "the handler's change to the save area is what the thread resumes with";
    });
    ASSERT_EQ(gSeen.size(), 2u);
    for (const Seen& seen : gSeen) {
        EXPECT_EQ(seen.code, EXCEPTION_FLT_DIVIDE_BY_ZERO);
        EXPECT_EQ(seen.flags, 0u);
        // Both handlers record before any clearing, so each sees the original status.
        EXPECT_EQ(seen.statusWord & 0xFFFF, 0x0084u);
    }
}

// Overwrites ebx, esi and edi, the callee-saved registers.
DWORD UnwindHandler(EXCEPTION_RECORD* record, void* frame, CONTEXT* context, void* dispatcher)
{
    // A handler may use every register C code keeps; the unwind's caller
    // must not notice.
    asm volatile("movl $0x11111111, %%ebx\n\tmovl $0x22222222, %%esi\n\tmovl $0x33333333, %%edi"
                 :
                 :
                 : "ebx", "esi", "edi");
    return RecordingHandler(record, frame, context, dispatcher);
}

using RtlUnwindReturning = DWORD(__attribute__((stdcall)) *)(void*, void*, EXCEPTION_RECORD*, DWORD);

TEST_F(Dispatch, UnwindRunsTheHandlersAboveItsTargetAndReturnsTheValue)
{
    RunOnEmulatedThread([] {
        auto unwind = reinterpret_cast<RtlUnwindReturning>(reinterpret_cast<void*>(&Qin_RtlUnwind));
        // The unwind to record 2 runs the handlers of records 0 and 1 only and leaves record 2 at
        // the head of the chain.
        ScopedFrames frames{&UnwindHandler, &UnwindHandler, &RecordingHandler};
        EXPECT_EQ(unwind(frames.Record(2), nullptr, nullptr, 0x1234), 0x1234u);
        EXPECT_EQ(Threads_CurrentTeb()->ExceptionList, Address(frames.Record(2)));

        // An exit unwind (no target) empties the chain.
        EXPECT_EQ(unwind(nullptr, nullptr, nullptr, 0), 0u);
        EXPECT_EQ(Threads_CurrentTeb()->ExceptionList, kExceptionChainEnd);
    });
    ASSERT_EQ(gSeen.size(), 3u);
    EXPECT_EQ(gSeen[0].code, STATUS_UNWIND);
    EXPECT_EQ(gSeen[0].flags, EXCEPTION_UNWINDING);
    EXPECT_EQ(gSeen[1].flags, EXCEPTION_UNWINDING);
    EXPECT_EQ(gSeen[2].flags, EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND) << "the former target, at the exit unwind";
}

TEST_F(Dispatch, ContinuedRaiseReturnsToItsCaller)
{
    RunOnEmulatedThread([] {
        ScopedFrames frames{&ContinuingHandler};
        // Volatile, so the check reads it again from a frame that must still hold it after the
        // raise returns.
        volatile int before = 41;
        const ULONG_PTR arguments[] = {7, 8};
        Qin_RaiseException(0xE0000001, 0, 2, arguments);
        EXPECT_EQ(before + 1, 42);
    });
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(gSeen[0].code, 0xE0000001u);
    EXPECT_EQ(gSeen[0].parameters, (std::vector<ULONG_PTR>{7, 8}));
}

// --- The thrown C++ type, read for the log ------------------------------------------------

// Microsoft's throw information for one type, in committed Windows memory,
// followed by a page that cannot be read.
class ThrownType : public ::testing::Test {
public:
    static void SetUpTestSuite() { EnsureThreadRuntime(); }

    void SetUp() override
    {
        // Three pages are reserved with no access and only the first is committed, so the last two
        // cannot be read.
        mPages = static_cast<BYTE*>(Qin_VirtualAlloc(nullptr, 0x3000, MEM_RESERVE, PAGE_NOACCESS));
        ASSERT_NE(mPages, nullptr);
        ASSERT_NE(Qin_VirtualAlloc(mPages, 0x1000, MEM_COMMIT, PAGE_READWRITE), nullptr);
        // Throw information lies at +0x100 with its catchable-type list pointer at +0x10C. The
        // list at 0x200 holds a count and then entries, the catchable type at 0x300 points to its
        // descriptor at +4, and the name sits at descriptor + 8.
        Word(0x10C) = Address(mPages + 0x200);                // throw info -> catchable types
        Word(0x200) = 1;                                       // one catchable type
        Word(0x204) = Address(mPages + 0x300);                 // -> the catchable type
        Word(0x304) = Address(mPages + 0x400);                 // -> its type descriptor
        std::strcpy(reinterpret_cast<char*>(mPages + 0x408), ".?AVrunaway_error@@");
        mRecord = EXCEPTION_RECORD{};
        mRecord.ExceptionCode = EXCEPTION_MSVC_CPP;
        mRecord.NumberParameters = 3;
        mRecord.ExceptionInformation[0] = 0x19930520;
        // The third parameter points at the throw information.
        mRecord.ExceptionInformation[2] = Address(mPages + 0x100);
    }
    void TearDown() override { Qin_VirtualFree(mPages, 0, MEM_RELEASE); }

    DWORD& Word(DWORD offset) { return *reinterpret_cast<DWORD*>(mPages + offset); }
    std::string Name()
    {
        char name[64];
        // The buffer is prefilled with 'x'; the check below expects an empty string exactly when
        // the call reports failure.
        std::memset(name, 'x', sizeof name);
        bool found = Exceptions_ThrownTypeName(mRecord, name, sizeof name);
        EXPECT_EQ(found, name[0] != '\0');
        return name;
    }

    BYTE* mPages = nullptr;
    EXCEPTION_RECORD mRecord{};
};

TEST_F(ThrownType, IsReadThroughTheThrowInformation)
{
    EXPECT_EQ(Name(), ".?AVrunaway_error@@");
}

TEST_F(ThrownType, IsNotReadThroughAnythingButCommittedMemory)
{
    // Host memory outside the Windows memory the name must come from.
    const std::string hostText = ".?AVhost@@";
    struct Damage {
        const char* what;
        void (*apply)(ThrownType&, const std::string&);
    };
    const Damage damages[] = {
        {"too few parameters", [](ThrownType& t, const std::string&) { t.mRecord.NumberParameters = 2; }},
        {"no throw information", [](ThrownType& t, const std::string&) { t.mRecord.ExceptionInformation[2] = 0; }},
        {"throw information in reserved memory",
         [](ThrownType& t, const std::string&) { t.mRecord.ExceptionInformation[2] = Address(t.mPages + 0x1100); }},
        {"no catchable type", [](ThrownType& t, const std::string&) { t.Word(0x200) = 0; }},
        {"catchable type past the committed page",
         [](ThrownType& t, const std::string&) { t.Word(0x204) = Address(t.mPages + 0xFFE); }},
        {"descriptor outside Windows memory",
         [](ThrownType& t, const std::string& text) { t.Word(0x304) = Address(text.data()) - 8; }},
        {"name running into a page that cannot be read",
         [](ThrownType& t, const std::string&) {
             // 0x100 bytes of 'A' run to the end of the committed page with no terminator, so
             // reading the name runs into the reserved page at 0x1000.
             std::memset(t.mPages + 0xF00, 'A', 0x100);
             t.Word(0x304) = Address(t.mPages + 0xF00 - 8);
         }},
    };
    for (const Damage& damage : damages) {
        // Each damage starts from freshly built pages, so no damage carries into the next.
        SetUp();
        damage.apply(*this, hostText);
        EXPECT_EQ(Name(), "") << damage.what;
        TearDown();
    }
}

TEST_F(ThrownType, RaiseWithDamagedThrowInformationIsLoggedAndDispatched)
{
    ScopedDataFolder data;
    int previous = Qin_SetLogLevel(QIN_LOG_DEBUG);
    gSeen.clear();
    // Address 0x10 is not committed; the raise must still be logged and dispatched.
    mRecord.ExceptionInformation[2] = 0x00000010;
    RunOnEmulatedThread([this] {
        ScopedFrames frames{&ContinuingHandler};
        Qin_RaiseException(EXCEPTION_MSVC_CPP, 0, 3, mRecord.ExceptionInformation);
    });
    Qin_SetLogLevel(previous);
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(gSeen[0].code, EXCEPTION_MSVC_CPP);
    std::string log = ReadFile(data.LogPath());
    EXPECT_NE(log.find("\texception is C++ exception."), std::string::npos) << log;
    EXPECT_NE(log.find("\tthe thrown object's type cannot be read"), std::string::npos) << log;
}

// --- Whose faults are the game's ------------------------------------------------------------

void NullRead()
{
    // Through a pointer the compiler cannot know to be null: a null read it
    // can see is undefined, and the optimiser may drop it.
    volatile int* volatile nothing = nullptr;
    (void)*nothing;
}

// In the child of a death test: the runtime up and faults taken, no core
// file left behind.
void PrepareFaultingChild()
{
    // A core limit of 0 leaves no core file from the deliberate crash.
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    EnsureThreadRuntime();
    SetupArithmeticExceptionSignalHandler();
}

class FaultOwner : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
    ScopedDataFolder mData;
};

TEST_F(FaultOwner, EmulatedThreadsFaultEndsTheProcessWithItsCode)
{
    auto run = [] {
        PrepareFaultingChild();
        HANDLE thread = StartEmulatedThread([] {
            NullRead();
            return DWORD{0};
        });
        JoinEmulatedThread(thread);
        _exit(0);
    };
    // The exit status keeps only the code's low byte: 0xC0000005 & 0xFF is 5.
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(EXCEPTION_ACCESS_VIOLATION & 0xFF), "");
    std::string log = ReadFile(mData.LogPath());
    EXPECT_NE(log.find("Unhandled exception - code 0xc0000005, flags 0x0, address 0x"), std::string::npos) << log;
    EXPECT_NE(log.find("the access was a read of address 0x0"), std::string::npos) << log;
}

TEST_F(FaultOwner, HostThreadsFaultIsNotAGameException)
{
    auto run = [] {
        PrepareFaultingChild();
        // A std::thread is a host thread, not an emulated one, so its fault is not turned into an
        // exception and the process dies by SIGSEGV.
        std::thread audio(NullRead);
        audio.join();
        _exit(0);
    };
    EXPECT_EXIT(run(), ::testing::KilledBySignal(SIGSEGV), "on a thread that runs no game code");
    // A host thread's fault writes no unhandled-exception line.
    EXPECT_EQ(ReadFile(mData.LogPath()).find("Unhandled exception"), std::string::npos);
}

TEST_F(FaultOwner, HostMainThreadsFaultIsNotAGameException)
{
    auto run = [] {
        PrepareFaultingChild();
        // The child's main thread runs no game code either.
        NullRead();
        _exit(0);
    };
    EXPECT_EXIT(run(), ::testing::KilledBySignal(SIGSEGV), "on a thread that runs no game code");
}

} // namespace
