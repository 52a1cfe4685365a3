// Structured exceptions: RaiseException and the dispatcher walking the
// calling thread's chain of registration records, RtlUnwind, the
// unhandled-exception filter, and the end of the process for exceptions
// nobody handles.
#include "kernel32/process/exceptions_handling.h"

#include "common/logging.h"
#include "common/winteb.h"
#include "kernel32/memory/memoryVirtual.h"
#include "kernel32/process/exceptionsInternal.h"
#include "kernel32/process/process.h"
#include "kernel32/threads/threads.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

constexpr DWORD kChainEnd = kExceptionChainEnd;
// Longest C++ type name read for the log.
constexpr std::size_t kLongestTypeName = 255;
constexpr DWORD kPageSize = 4096;

std::atomic<LPTOP_LEVEL_EXCEPTION_FILTER> gExceptionFilter{nullptr};
// Set while the game's top-level filter runs on this thread: an exception
// the filter itself lets through ends the process instead of calling it
// again without end.
thread_local bool tInTopLevelFilter = false;

DWORD Address(const void* pointer)
{
    return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(pointer));
}

// The exception code as the process's status. The host keeps only its low
// byte; a code whose low byte is 0 must not end the process as a success.
int ProcessStatusOf(DWORD code)
{
    constexpr int kFailure = 1;
    return (code & 0xFF) ? static_cast<int>(code) : kFailure;
}

template <typename T>
T* At(DWORD address)
{
    return reinterpret_cast<T*>(static_cast<std::uintptr_t>(address));
}

// The record the dispatcher puts at the head of the chain while a handler
// runs: an exception raised inside the handler meets it first and learns
// which frame's handler was running.
struct NestedRegistration {
    DWORD Next;
    DWORD Handler;
    DWORD EstablisherFrame;
};

bool FrameIsValid(const Qin_TEB* teb, DWORD frame)
{
    return frame % 4 == 0 && frame >= teb->StackLimit && frame <= teb->StackBase &&
           teb->StackBase - frame >= sizeof(EXCEPTION_REGISTRATION_RECORD);
}

extern "C" DWORD __attribute__((force_align_arg_pointer))
NestedHandlerForRaise(EXCEPTION_RECORD* record, void* establisher, CONTEXT*, void* dispatcherContext)
{
    if (record->ExceptionFlags & EXCEPTION_UNWIND)
        return ExceptionContinueSearch;
    *static_cast<DWORD*>(dispatcherContext) = static_cast<NestedRegistration*>(establisher)->EstablisherFrame;
    return ExceptionNestedException;
}

extern "C" DWORD __attribute__((force_align_arg_pointer))
NestedHandlerForUnwind(EXCEPTION_RECORD* record, void* establisher, CONTEXT*, void* dispatcherContext)
{
    if (!(record->ExceptionFlags & EXCEPTION_UNWIND))
        return ExceptionContinueSearch;
    *static_cast<DWORD*>(dispatcherContext) = static_cast<NestedRegistration*>(establisher)->EstablisherFrame;
    return ExceptionCollidedUnwind;
}

DWORD CallExceptionHandler(Qin_TEB* teb, EXCEPTION_RECORD* record, DWORD frame, CONTEXT* context,
                           DWORD* dispatcherContext, PEXCEPTION_ROUTINE nestedHandler)
{
    NestedRegistration nested{teb->ExceptionList, Address(reinterpret_cast<void*>(nestedHandler)), frame};
    teb->ExceptionList = Address(&nested);
    DWORD handler = Address(reinterpret_cast<void*>(At<EXCEPTION_REGISTRATION_RECORD>(frame)->Handler));
    DWORD result = Internal_CallExceptionHandler(handler, record, frame, context, dispatcherContext);
    teb->ExceptionList = nested.Next;
    return result;
}

// Raises `status` about `cause` (a handler's or the chain's fault); such an
// exception cannot be continued, so raising never returns.
[[noreturn]] void RaiseExceptionStatus(EXCEPTION_RECORD* cause, DWORD status)
{
    EXCEPTION_RECORD record{};
    record.ExceptionCode = status;
    record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
    record.ExceptionRecord = cause;
    for (;;)
        Qin_RtlRaiseException(&record);
}

// The game's top-level filter, at the end of the chain. Returns when the
// filter continues execution.
void ConsultTopLevelFilter(EXCEPTION_RECORD* record, CONTEXT* context)
{
    LPTOP_LEVEL_EXCEPTION_FILTER filter = gExceptionFilter.load();
    if (!filter || tInTopLevelFilter || (record->ExceptionFlags & EXCEPTION_STACK_INVALID))
        Exceptions_EndProcessUnhandled(*record);
    EXCEPTION_POINTERS pointers{record, context};
    tInTopLevelFilter = true;
    LONG answer = filter(&pointers);
    tInTopLevelFilter = false;
    if (answer == EXCEPTION_CONTINUE_EXECUTION) {
        if (record->ExceptionFlags & EXCEPTION_NONCONTINUABLE)
            RaiseExceptionStatus(record, EXCEPTION_NONCONTINUABLE_EXCEPTION);
        Qin_Log(QIN_LOG_DEBUG, "Exception 0x%x continued by the unhandled-exception filter.", record->ExceptionCode);
        return;
    }
    if (answer == EXCEPTION_EXECUTE_HANDLER) {
        Qin_Log(QIN_LOG_ERROR, "The unhandled-exception filter ends the process - code 0x%x, address %p",
                record->ExceptionCode, record->ExceptionAddress);
        Exit_Qin(ProcessStatusOf(record->ExceptionCode), "immediate");
    }
    Exceptions_EndProcessUnhandled(*record);
}

// Walks the chain from its head, calling each handler, until one continues
// execution (dispatch returns and the thread resumes from the CONTEXT) or
// none is left (the top-level filter decides).
void DispatchException(EXCEPTION_RECORD* record, CONTEXT* context)
{
    Qin_TEB* teb = Threads_CurrentTeb();
    if (!teb)
        Exceptions_EndProcessUnhandled(*record);
    DWORD nestedFrame = 0;
    for (DWORD frame = teb->ExceptionList; frame != kChainEnd;
         frame = Address(At<EXCEPTION_REGISTRATION_RECORD>(frame)->Next)) {
        if (!FrameIsValid(teb, frame)) {
            record->ExceptionFlags |= EXCEPTION_STACK_INVALID;
            break;
        }
        DWORD dispatcherContext = 0;
        DWORD result = CallExceptionHandler(teb, record, frame, context, &dispatcherContext, &NestedHandlerForRaise);
        if (frame == nestedFrame) {
            record->ExceptionFlags &= ~EXCEPTION_NESTED_CALL;
            nestedFrame = 0;
        }
        switch (result) {
        case ExceptionContinueExecution:
            if (record->ExceptionFlags & EXCEPTION_NONCONTINUABLE)
                RaiseExceptionStatus(record, EXCEPTION_NONCONTINUABLE_EXCEPTION);
            Qin_Log(QIN_LOG_DEBUG, "Exception handled by one of the stack handlers.");
            return;
        case ExceptionContinueSearch:
            break;
        case ExceptionNestedException:
            // Frames up to the one whose handler raised this exception see
            // it as nested in that handler.
            record->ExceptionFlags |= EXCEPTION_NESTED_CALL;
            nestedFrame = std::max(nestedFrame, dispatcherContext);
            break;
        default:
            RaiseExceptionStatus(record, EXCEPTION_INVALID_DISPOSITION);
        }
    }
    ConsultTopLevelFilter(record, context);
}

bool IsReadable(DWORD address, std::size_t size)
{
    if (address == 0 || size == 0 || address + size < address)
        return false;
    constexpr DWORD kReadable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                                PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    std::uint64_t end = static_cast<std::uint64_t>(address) + size;
    for (std::uint64_t at = address; at < end;) {
        MEMORY_BASIC_INFORMATION info{};
        if (!Qin_VirtualQuery(At<void>(static_cast<DWORD>(at)), &info, sizeof info) || info.State != MEM_COMMIT ||
            !(info.Protect & kReadable) || (info.Protect & PAGE_GUARD) || info.RegionSize == 0)
            return false;
        at = static_cast<std::uint64_t>(Address(info.BaseAddress)) + info.RegionSize;
    }
    return true;
}

bool ReadWord(DWORD address, DWORD* value)
{
    if (!IsReadable(address, sizeof(DWORD)))
        return false;
    std::memcpy(value, At<void>(address), sizeof(DWORD));
    return true;
}

void LogThrownType(const EXCEPTION_RECORD& record)
{
    if (gCurrentLogLevel > QIN_LOG_DEBUG)
        return;
    Qin_Log(QIN_LOG_DEBUG, "\texception is C++ exception.");
    char name[kLongestTypeName + 1];
    if (Exceptions_ThrownTypeName(record, name, sizeof name))
        Qin_Log(QIN_LOG_DEBUG, "\tthe class of thrown object seems to be '%s'", name);
    else
        Qin_Log(QIN_LOG_DEBUG, "\tthe thrown object's type cannot be read");
}

} // namespace

void SetupArithmeticExceptionSignalHandler()
{
    if (!host::Signals::InstallFaultHandler(&Exceptions_OnFault))
        Qin_Log(QIN_LOG_ERROR, "The processor fault signals could not be taken; faults end the process");
}

[[noreturn]] void Exceptions_EndProcessUnhandled(const EXCEPTION_RECORD& record)
{
    if (record.ExceptionFlags & EXCEPTION_STACK_INVALID)
        Qin_Log(QIN_LOG_ERROR, "Exception frame is not in stack limits! Unable to dipatch exception!");
    else if (record.ExceptionCode == EXCEPTION_NONCONTINUABLE_EXCEPTION)
        Qin_Log(QIN_LOG_ERROR, "Can't execute after noncontinuable exception!");
    Qin_Log(QIN_LOG_ERROR, "Unhandled exception - code 0x%x, flags 0x%x, address %p", record.ExceptionCode,
            record.ExceptionFlags, record.ExceptionAddress);
    if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record.NumberParameters >= 2)
        Qin_Log(QIN_LOG_ERROR, "\tthe access was a %s of address 0x%x",
                record.ExceptionInformation[0] == EXCEPTION_WRITE_FAULT     ? "write"
                : record.ExceptionInformation[0] == EXCEPTION_EXECUTE_FAULT ? "jump"
                                                                            : "read",
                record.ExceptionInformation[1]);
    Exit_Qin(ProcessStatusOf(record.ExceptionCode), "immediate");
}

extern "C" void ___sros_internal_RtlRaiseException(EXCEPTION_RECORD* record, CONTEXT* context)
{
    record->ExceptionAddress = At<void>(context->Eip);
    DispatchException(record, context);
    Exceptions_PrepareResume(context);
}

extern "C" void Seh_DispatchFault(EXCEPTION_RECORD* record, CONTEXT* context)
{
    Exceptions_CompleteFaultContext(record, context);
    Qin_Log(QIN_LOG_DEBUG, "Processor fault: exception 0x%x at %p", record->ExceptionCode, record->ExceptionAddress);
    DispatchException(record, context);
    Exceptions_PrepareResume(context);
}

extern "C" void ___sros_internal_Qin_RtlUnwind(void* targetFrame, void*, EXCEPTION_RECORD* givenRecord,
                                               DWORD returnValue, CONTEXT* context)
{
    context->Eax = returnValue;
    EXCEPTION_RECORD ownRecord{};
    EXCEPTION_RECORD* record = givenRecord;
    if (!record) {
        ownRecord.ExceptionCode = STATUS_UNWIND;
        ownRecord.ExceptionAddress = At<void>(context->Eip);
        record = &ownRecord;
    }
    record->ExceptionFlags |= EXCEPTION_UNWINDING;
    if (!targetFrame)
        record->ExceptionFlags |= EXCEPTION_EXIT_UNWIND;

    Qin_TEB* teb = Threads_CurrentTeb();
    DWORD target = Address(targetFrame);
    DWORD frame = teb ? teb->ExceptionList : kChainEnd;
    while (frame != kChainEnd && frame != 0 && frame != target) {
        if (target && target < frame)
            RaiseExceptionStatus(record, STATUS_INVALID_UNWIND_TARGET);
        if (!FrameIsValid(teb, frame))
            RaiseExceptionStatus(record, STATUS_BAD_STACK);
        DWORD dispatcherContext = 0;
        DWORD result =
            CallExceptionHandler(teb, record, frame, context, &dispatcherContext, &NestedHandlerForUnwind);
        if (result == ExceptionCollidedUnwind)
            // Another unwind already went past here: go on from where it got.
            frame = dispatcherContext;
        else if (result != ExceptionContinueSearch)
            RaiseExceptionStatus(record, EXCEPTION_INVALID_DISPOSITION);
        DWORD next = Address(At<EXCEPTION_REGISTRATION_RECORD>(frame)->Next);
        teb->ExceptionList = next;
        frame = next;
    }
    if (target && frame != target)
        Qin_Log(QIN_LOG_WARNING, "RtlUnwind() did not find its target frame 0x%x in the chain", target);
    Exceptions_PrepareResume(context);
}

void WINAPI Qin_RaiseException(DWORD code, DWORD flags, DWORD argumentCount, const ULONG_PTR* arguments)
{
    if (code == EXCEPTION_MSVC_SET_THREAD_NAME) {
        Qin_Log(QIN_LOG_WARNING, "MS Visual C exception was trigered by the game. Ignoring it.");
        return;
    }
    Qin_Log(QIN_LOG_DEBUG, "RaiseException() called!");
    EXCEPTION_RECORD record{};
    record.ExceptionCode = code;
    record.ExceptionFlags = flags & EXCEPTION_NONCONTINUABLE;
    if (arguments) {
        record.NumberParameters = std::min(argumentCount, EXCEPTION_MAXIMUM_PARAMETERS);
        std::memcpy(record.ExceptionInformation, arguments, record.NumberParameters * sizeof(ULONG_PTR));
    }
    if (code == EXCEPTION_MSVC_CPP)
        LogThrownType(record);
    Qin_RtlRaiseException(&record);
}

LPTOP_LEVEL_EXCEPTION_FILTER WINAPI Qin_SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter)
{
    return gExceptionFilter.exchange(filter);
}

LONG WINAPI Qin_UnhandledExceptionFilter(EXCEPTION_POINTERS* pointers)
{
    LPTOP_LEVEL_EXCEPTION_FILTER filter = gExceptionFilter.load();
    return filter ? filter(pointers) : EXCEPTION_CONTINUE_SEARCH;
}

bool Exceptions_ThrownTypeName(const EXCEPTION_RECORD& record, char* name, std::size_t size)
{
    // Microsoft's compiler throws with {magic, object, throw information}; the
    // throw information's fourth word leads to the catchable types, the
    // first of which names the thrown type through its type descriptor.
    constexpr DWORD kThrowInfoArgument = 2;
    constexpr DWORD kCatchableTypesOffset = 12;
    constexpr DWORD kTypeDescriptorOffset = 4;
    constexpr DWORD kTypeNameOffset = 8;
    if (size == 0)
        return false;
    name[0] = '\0';
    if (record.NumberParameters <= kThrowInfoArgument)
        return false;
    DWORD throwInfo = record.ExceptionInformation[kThrowInfoArgument];
    DWORD catchableTypes = 0, count = 0, firstType = 0, descriptor = 0;
    if (!IsReadable(throwInfo, kCatchableTypesOffset + 4) ||
        !ReadWord(throwInfo + kCatchableTypesOffset, &catchableTypes) || !ReadWord(catchableTypes, &count) ||
        count == 0 || !ReadWord(catchableTypes + 4, &firstType) ||
        !ReadWord(firstType + kTypeDescriptorOffset, &descriptor))
        return false;
    DWORD text = descriptor + kTypeNameOffset;
    if (text < descriptor)
        return false;
    std::size_t length = 0;
    for (; length + 1 < size && length < kLongestTypeName; ++length) {
        // Asked again at each page the name enters.
        if ((length == 0 || (text + length) % kPageSize == 0) && !IsReadable(text + length, 1))
            break;
        char c = *At<char>(text + length);
        if (c == '\0') {
            name[length] = '\0';
            return length > 0;
        }
        name[length] = c;
    }
    // No terminator within committed memory or the limit.
    name[0] = '\0';
    return false;
}
