// Thread records, thread environment blocks, TLS and the last error.
#include "kernel32/threads/threads.h"

#include "common/logging.h"
#include "common/winerror.h"
#include "host/ldt.h"
#include "host/process.h"
#include "host/signals.h"
#include "kernel32/memory/memoryHeap.h"
#include "kernel32/memory/memoryVirtual.h"
#include "kernel32/process/process.h"
#include "kernel32/threads/messageQueues.h"
#include "kernel32/threads/synchronisationInternal.h"
#include "kernel32/threads/threadRecord.h"
#include "kernel32/threads/time.h"

#include <algorithm>
#include <bitset>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

// Recursive, because holders of the guard call functions that take it again:
// Qin_Int_GetThreadHandleFromId calls Threads_FindRecord, and Qin_TlsAlloc reaches TlsSlot, which
// locks it for host threads.
std::recursive_mutex gThreadCreationGuard;
// The calling thread's record, id and suspend counter. It stays empty on a host thread until
// PrepareThreadEnvironmentBlock fills it.
constinit thread_local Threads_CurrentState tCurrentThread;

namespace {

constexpr DWORD kUnknownThreadId = 0xFFFFFFFF;
constexpr DWORD kEmulatedLocale = 0x0809;
// Indexes below kTebTlsSlots live in the TEB itself. The rest live in the TEB's expansion array,
// at index minus kTebTlsSlots.
constexpr DWORD kTlsIndexCount = kTebTlsSlots + kTebTlsExpansionSlots;

// Never destroyed: threads keep running while the process exits.
std::map<DWORD, Qin_ThreadInfo*>& gThreadData = *new std::map<DWORD, Qin_ThreadInfo*>;
// Set by the first successful PrepareThreadEnvironmentBlock on any thread. Until then,
// Qin_Internal_IAmMainThread answers true for every caller.
std::atomic<bool> sMainTebPrepared{false};
Qin_PEB* sPeb = nullptr;

// Pre-incremented, so the first identity handed out is 0x80000001.
std::atomic<DWORD> sNextHostIdentity{0x80000000u};

// TLS indexes; values live in the TEB slots and the expansion array.
std::bitset<kTlsIndexCount> sTlsUsed;
// One past the highest index ever allocated. TlsFree never lowers it. Example: after allocating 0,
// 1 and 2 it is 3, and freeing 2 leaves it at 3.
std::atomic<DWORD> gMinUnallocatedTls{0};

// TLS values of host threads that are not emulated but run Windows code
// (callbacks on audio threads), so TlsFree can clear them too.
struct HostTlsValues {
    // Indexed like the TEB slots and expansion array together, so one index means the same value
    // on either kind of thread.
    DWORD values[kTlsIndexCount];
};
// Allocated and never destroyed, so a HostTlsHolder destructor that runs late in process exit
// still erases from a live set.
std::set<HostTlsValues*>& sHostTlsValues = *new std::set<HostTlsValues*>;

struct HostTlsHolder {
    HostTlsValues* values = nullptr;
    ~HostTlsHolder()
    {
        // Runs when a host thread exits. It erases under the guard so ClearTlsIndexEverywhere
        // never writes into freed values.
        if (!values)
            return;
        std::lock_guard<std::recursive_mutex> guard(gThreadCreationGuard);
        sHostTlsValues.erase(values);
        delete values;
    }
};
thread_local HostTlsHolder tHostTls;

std::vector<StaticTlsTemplate>& sStaticTls = *new std::vector<StaticTlsTemplate>;
DWORD sStaticTlsTotal = 0;

DWORD Address(const void* pointer)
{
    // Windows code holds 32-bit addresses. The upper bits are dropped, so only pointers below 4
    // GiB survive the round trip.
    return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(pointer));
}

// The calling thread's slot for a TLS index; null when the slot has no
// storage yet and `create` is false.
DWORD* TlsSlot(DWORD index, bool create)
{
    // Emulated threads keep values in their TEB. Host threads without one fall back to tHostTls.
    if (Qin_TEB* teb = CurrentThread_Teb()) {
        if (index < kTebTlsSlots)
            return &teb->TlsSlots[index];
        auto* expansion = reinterpret_cast<DWORD*>(static_cast<std::uintptr_t>(teb->TlsExpansionSlots));
        // The expansion array is made only when `create` is set. TlsGetValue passes false, so a
        // thread that never stored a high index reads null without allocating.
        if (!expansion && create) {
            // Windows code reads the slots through the block: low memory.
            expansion = static_cast<DWORD*>(
                Qin_HeapAlloc(Qin_GetProcessHeap(), HEAP_ZERO_MEMORY, kTebTlsExpansionSlots * sizeof(DWORD)));
            if (!expansion)
                return nullptr;
            teb->TlsExpansionSlots = Address(expansion);
        }
        // Index kTebTlsSlots maps to expansion[0].
        return expansion ? &expansion[index - kTebTlsSlots] : nullptr;
    }
    // The values are allocated outside the lock. Only the insert into sHostTlsValues needs it,
    // since TlsFree walks that set.
    if (!tHostTls.values && create) {
        auto* values = new HostTlsValues{};
        std::lock_guard<std::recursive_mutex> guard(gThreadCreationGuard);
        sHostTlsValues.insert(values);
        tHostTls.values = values;
    }
    return tHostTls.values ? &tHostTls.values->values[index] : nullptr;
}

void ClearTlsIndexEverywhere(DWORD index)
{
    // The caller must hold gThreadCreationGuard, as TlsFree does. Finished threads are skipped,
    // since their storage may already be released. A TEB without an expansion array has no high
    // slots to clear.
    for (auto& [id, record] : gThreadData) {
        Qin_TEB* teb = record->Teb;
        if (!teb || record->ThreadFinished.load())
            continue;
        if (index < kTebTlsSlots) {
            teb->TlsSlots[index] = 0;
        } else if (teb->TlsExpansionSlots) {
            reinterpret_cast<DWORD*>(static_cast<std::uintptr_t>(teb->TlsExpansionSlots))[index - kTebTlsSlots] = 0;
        }
    }
    for (HostTlsValues* values : sHostTlsValues)
        values->values[index] = 0;
}

void FreeStaticTls(Qin_ThreadInfo* record)
{
    if (!record->StaticTlsArray)
        return;
    // Element 0 points at the start of the single block from Threads_BuildStaticTls. Freeing it
    // releases every module's area at once.
    Qin_HeapFree(Qin_GetProcessHeap(), 0, record->StaticTlsArray[0]);
    Qin_HeapFree(Qin_GetProcessHeap(), 0, record->StaticTlsArray);
    record->StaticTlsArray = nullptr;
}

bool PreparePeb()
{
    // Built once, by the first PrepareThreadEnvironmentBlock; later calls return true at once.
    if (sPeb)
        return true;
    sPeb = static_cast<Qin_PEB*>(VirtualMemory_AllocateInternal(sizeof(Qin_PEB)));
    if (!sPeb)
        return false;
    std::memset(sPeb, 0, sizeof(Qin_PEB));
    sPeb->NumberOfProcessors = Threads_ProcessorCount();
    return true;
}

} // namespace

// --- The calling thread -------------------------------------------------------

void Threads_DetachCurrent()
{
    DWORD id = tCurrentThread.id;
    // The reset drops the record, the id and the suspend counter pointer, so nothing later on this
    // thread reaches the record.
    tCurrentThread = Threads_CurrentState{};
    CurrentThread_SetTeb(nullptr);
    // The log still names the thread while it leaves.
    tCurrentThread.id = id;
}

DWORD Qin_Safe_GetCurrentThreadId()
{
    return tCurrentThread.id;
}

namespace {

// Log lines name the thread they come from by its Windows id.
unsigned LoggedThreadId()
{
    return Qin_Safe_GetCurrentThreadId();
}
// The comma expression registers the log's id source during static initialisation; the bool exists
// only to run it.
const bool sLogsNameThreads = (Log_SetThreadIdSource(LoggedThreadId), true);

} // namespace

DWORD Threads_HostIdentity()
{
    // Assigned on a thread's first call and kept for its life.
    if (!tCurrentThread.hostIdentity)
        tCurrentThread.hostIdentity = ++sNextHostIdentity;
    return tCurrentThread.hostIdentity;
}

bool Qin_Internal_IAmMainThread()
{
    // Id 1 is the id Threads_InitializeMainThread gives the main record.
    return !sMainTebPrepared.load() || tCurrentThread.id == 1;
}

DWORD WINAPI Qin_GetLastError()
{
    return CurrentThread_LastError();
}

void WINAPI Qin_SetLastError(DWORD error)
{
    CurrentThread_SetLastError(error);
}

DWORD WINAPI Qin_GetCurrentThreadId()
{
    Qin_TEB* teb = CurrentThread_Teb();
    // The TEB's id is VisibleId when one is set, so service threads present their fixed id.
    // Threads without a TEB get Threads_CurrentIdentity.
    return teb ? teb->ClientId.UniqueThread : Threads_CurrentIdentity();
}

HANDLE WINAPI Qin_GetCurrentThread()
{
    return kCurrentThreadPseudoHandle;
}

namespace {

// The command line as the game reads it: in low memory, one place for the
// process's life (games keep the pointer), brought up to date with
// start-up's copy on every call.
template <typename Char>
Char* CommandLineForGame(const Char* current)
{
    // Each character type gets its own static copy and lock, so the A and W lines never share a
    // buffer.
    static std::mutex guard;
    static Char* copy = nullptr;
    std::lock_guard<std::mutex> lock(guard);
    if (!copy)
        copy = static_cast<Char*>(
            Qin_HeapAlloc(Qin_GetProcessHeap(), HEAP_ZERO_MEMORY, kCommandLineSize * sizeof(Char)));
    // If the allocation fails, the game gets the start-up buffer itself.
    if (!copy)
        return const_cast<Char*>(current);
    // kCommandLineSize characters are copied every call, so `current` must be at least that long.
    // The last character is forced to 0 even if the source fills the buffer.
    std::memcpy(copy, current, kCommandLineSize * sizeof(Char));
    copy[kCommandLineSize - 1] = 0;
    return copy;
}

} // namespace

LPSTR WINAPI Qin_GetCommandLineA()
{
    return CommandLineForGame(gCmdLine);
}

LPWSTR WINAPI Qin_GetCommandLineW()
{
    return CommandLineForGame(gCmdLineW);
}

DWORD WINAPI Qin_GetThreadLocale()
{
    // The one locale the runtime presents (English, United Kingdom).
    return kEmulatedLocale;
}

Qin_PEB* Threads_GetPEB()
{
    return sPeb;
}

DWORD Threads_ProcessorCount()
{
    // Capped at 32 because the affinity mask is built from 32 bits.
    return std::min(host::Thread::ProcessorCount(), 32u);
}

DWORD_PTR Threads_ProcessorMask()
{
    DWORD count = Threads_ProcessorCount();
    // The 32 case is handled apart because 1u << 32 is undefined. Example: 8 processors give (1 <<
    // 8) - 1 = 0xFF.
    return count >= 32 ? 0xFFFFFFFFu : (1u << count) - 1;
}

// --- Records -------------------------------------------------------------------

Qin_ThreadInfo* Threads_FindRecord(DWORD threadId)
{
    std::lock_guard<std::recursive_mutex> guard(gThreadCreationGuard);
    auto found = gThreadData.find(threadId);
    return found == gThreadData.end() ? nullptr : found->second;
}

void Threads_RegisterRecord(Qin_ThreadInfo* record)
{
    std::lock_guard<std::recursive_mutex> guard(gThreadCreationGuard);
    // operator[] replaces any record already under the same id.
    gThreadData[record->ThreadId] = record;
}

void Qin_Int_EraseThreadInfo(Qin_ThreadInfo* record)
{
    std::lock_guard<std::recursive_mutex> guard(gThreadCreationGuard);
    // Only finished threads may be erased. The map entry goes first, so lookups stop finding the
    // record before its APCs, queue and memory are freed.
    assert(record->ThreadFinished.load());
    gThreadData.erase(record->ThreadId);
    while (ApcItem* item = record->ApcHead) {
        record->ApcHead = item->next;
        delete item;
    }
    MessageQueues().Qin_Internal_DeleteMessageQueue(record->MessageQueue);
    delete record;
}

HANDLE Qin_Internal_GetThreadEvent()
{
    return tCurrentThread.record ? tCurrentThread.record->ThreadEvent : nullptr;
}

HANDLE Qin_Int_GetCurrentThreadHandle()
{
    return tCurrentThread.record ? tCurrentThread.record->ThreadHandle : nullptr;
}

HANDLE Qin_Int_GetThreadHandleFromId(DWORD threadId)
{
    std::lock_guard<std::recursive_mutex> guard(gThreadCreationGuard);
    // The guard is held across the read, so the record cannot be erased between the lookup and
    // reading ThreadHandle.
    Qin_ThreadInfo* record = Threads_FindRecord(threadId);
    return record ? record->ThreadHandle : nullptr;
}

void* Qin_Int_GetThreadMessageQueue(DWORD threadId)
{
    std::lock_guard<std::recursive_mutex> guard(gThreadCreationGuard);
    Qin_ThreadInfo* record = Threads_FindRecord(threadId);
    return record ? record->MessageQueue : nullptr;
}

bool Qin_Int_SetThreadMessageQueue(DWORD threadId, void* queue)
{
    std::lock_guard<std::recursive_mutex> guard(gThreadCreationGuard);
    Qin_ThreadInfo* record = Threads_FindRecord(threadId);
    // A thread can end and lose its record while a message is on its way.
    if (!record)
        return false;
    record->MessageQueue = queue;
    return true;
}

bool Qin_Int_IsThreadFinished(DWORD threadId)
{
    std::lock_guard<std::recursive_mutex> guard(gThreadCreationGuard);
    Qin_ThreadInfo* record = Threads_FindRecord(threadId);
    // A thread with no record counts as finished.
    return !record || record->ThreadFinished.load();
}

// --- Environment blocks -------------------------------------------------------

bool PrepareThreadEnvironmentBlock(Qin_ThreadInfo* record, Qin_TEB* teb, std::uintptr_t stackLow,
                                   std::size_t stackSize)
{
    if (!PreparePeb())
        return false;
    std::memset(teb, 0, sizeof(Qin_TEB));
    // Marks an empty exception handler chain.
    teb->ExceptionList = kExceptionChainEnd;
    // Stacks grow down, so the base is the top. Example: stackLow 0x100000 and size 0x10000 give
    // base 0x110000 and limit 0x100000.
    teb->StackBase = static_cast<DWORD>(stackLow + stackSize);
    teb->StackLimit = static_cast<DWORD>(stackLow);
    teb->Self = Address(teb);
    teb->ClientId.UniqueProcess = static_cast<DWORD>(host::Process::Id());
    teb->ClientId.UniqueThread = record->VisibleId ? record->VisibleId : record->ThreadId;
    teb->ProcessEnvironmentBlock = Address(sPeb);
    teb->CurrentLocale = kEmulatedLocale;
    // Lets code that holds only the TEB reach the record.
    teb->RuntimeThreadInfo = Address(record);
    teb->DeallocationStack = teb->StackLimit;

    // The descriptor's base is the TEB, so FS-relative reads of Windows code land in this block.
    int slot = host::Ldt::Allocate(Address(teb), sizeof(Qin_TEB));
    if (slot < 0) {
        Qin_Log(QIN_LOG_ERROR, "Thread 0x%x got no descriptor-table slot for FS", record->ThreadId);
        return false;
    }
    record->LdtSlot = slot;
    std::uint16_t selector = host::Ldt::Selector(slot);
    Qin_Log(QIN_LOG_DEBUG, "Thread 0x%x has selector index %u", record->ThreadId, selector);
    host::Ldt::LoadFs(selector);

    // The signal stack sits inside the TEB's block at a fixed offset, so it needs no allocation of
    // its own.
    auto* signalStack = reinterpret_cast<BYTE*>(teb) + kSignalStackOffset;
    if (!host::Signals::SetAlternateStack(signalStack, kSignalStackSize)) {
        Qin_Log(QIN_LOG_ERROR, "Thread 0x%x could not install its signal stack", record->ThreadId);
        return false;
    }
    // The record becomes the thread's own only after every step above has succeeded.
    record->Teb = teb;
    tCurrentThread = Threads_CurrentState{record, record->ThreadId, &record->SuspendCount};
    CurrentThread_SetTeb(teb);
    sMainTebPrepared.store(true);
    return true;
}

bool Threads_InitializeMainThread()
{
    // The suspend handler is installed before any record exists.
    Threads_InstallSuspendHandler();
    auto* record = new Qin_ThreadInfo;
    record->ThreadId = 1;
    record->RuntimeService = true;
    record->HostThreadId = host::Thread::CurrentId();
    record->ThreadHandle = Synchronisation_CreateThreadObject(record);
    // The main thread runs on the host's own stack, so its block holds only the TEB.
    record->MemoryBlock = VirtualMemory_AllocateInternal(kTebBlockSize);
    std::uintptr_t stackLow = 0;
    std::size_t stackSize = 0;
    // On failure the record is never registered, so lookups cannot find a half-built thread.
    if (!record->MemoryBlock || !host::Thread::CurrentStack(&stackLow, &stackSize) ||
        !PrepareThreadEnvironmentBlock(record, static_cast<Qin_TEB*>(record->MemoryBlock), stackLow, stackSize))
        return false;
    Threads_RegisterRecord(record);
    record->ThreadEvent = Synchronisation_CreateEvent(false, false, nullptr);
    Qin_Int_GetCurrentTimeInFILETIME(&record->CreationTime);
    return true;
}

// --- TLS ---------------------------------------------------------------------------

DWORD WINAPI Qin_TlsAlloc()
{
    std::lock_guard<std::recursive_mutex> guard(gThreadCreationGuard);
    DWORD index = 0;
    // A first-free linear scan, so the lowest freed index is reused first.
    while (index < kTlsIndexCount && sTlsUsed.test(index))
        ++index;
    if (index == kTlsIndexCount) {
        Qin_Log(QIN_LOG_ERROR, "TlsAlloc() has no free index left");
        Qin_SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return TLS_OUT_OF_INDEXES;
    }
    // Storage is made only for the calling thread. Other threads read 0, because TlsFree cleared
    // the index everywhere.
    DWORD* slot = TlsSlot(index, true);
    if (!slot) {
        Qin_SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return TLS_OUT_OF_INDEXES;
    }
    sTlsUsed.set(index);
    *slot = 0;
    // Raises the high-water mark that TlsSetValue and TlsGetValue check against.
    if (index + 1 > gMinUnallocatedTls.load())
        gMinUnallocatedTls.store(index + 1);
    return index;
}

BOOL WINAPI Qin_TlsFree(DWORD index)
{
    std::lock_guard<std::recursive_mutex> guard(gThreadCreationGuard);
    if (index >= kTlsIndexCount || !sTlsUsed.test(index)) {
        Qin_Log(QIN_LOG_WARNING, "TlsFree() of index %u, which is not allocated", index);
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE_;
    }
    sTlsUsed.reset(index);
    // A later TlsAlloc may hand the index out again: it must read 0 in
    // every thread, not what the previous owner left.
    ClearTlsIndexEverywhere(index);
    return TRUE_;
}

BOOL WINAPI Qin_TlsSetValue(DWORD index, LPVOID value)
{
    // Only the high-water mark is checked, so an index below it is accepted even after TlsFree.
    if (index >= gMinUnallocatedTls.load()) {
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE_;
    }
    DWORD* slot = TlsSlot(index, true);
    if (!slot) {
        Qin_SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE_;
    }
    *slot = Address(value);
    return TRUE_;
}

LPVOID WINAPI Qin_TlsGetValue(DWORD index)
{
    if (index >= gMinUnallocatedTls.load()) {
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Set to success first, so a caller can tell a stored null from a failure.
    Qin_SetLastError(ERROR_SUCCESS);
    DWORD* slot = TlsSlot(index, false);
    // A thread with no storage for the index yet reads null.
    return slot ? reinterpret_cast<LPVOID>(static_cast<std::uintptr_t>(*slot)) : nullptr;
}

// --- Static TLS ------------------------------------------------------------------

void Threads_SetStaticTlsTemplates(const StaticTlsTemplate* templates, DWORD count)
{
    std::lock_guard<std::recursive_mutex> guard(gThreadCreationGuard);
    // Replaces all earlier templates. Example: modules of 16+8 and 4+0 bytes give a total of 28.
    sStaticTls.assign(templates, templates + count);
    sStaticTlsTotal = 0;
    for (const StaticTlsTemplate& module : sStaticTls)
        sStaticTlsTotal += module.rawDataSize + module.zeroFillSize;
}

bool Threads_BuildStaticTls(Qin_ThreadInfo* record)
{
    std::lock_guard<std::recursive_mutex> guard(gThreadCreationGuard);
    // Cleared first, so a thread built with no templates reads 0.
    record->Teb->ThreadLocalStoragePointer = 0;
    if (sStaticTls.empty())
        return true;
    // The game's own thread variables live here: low memory, as all it
    // reads through its pointers.
    HANDLE heap = Qin_GetProcessHeap();
    auto** array = static_cast<void**>(Qin_HeapAlloc(heap, HEAP_ZERO_MEMORY, sStaticTls.size() * sizeof(void*)));
    // At least one byte is requested, so the allocation is never zero-sized when every module is
    // empty.
    auto* block = static_cast<BYTE*>(Qin_HeapAlloc(heap, 0, std::max<DWORD>(sStaticTlsTotal, 1)));
    if (!array || !block) {
        if (array)
            Qin_HeapFree(heap, 0, array);
        if (block)
            Qin_HeapFree(heap, 0, block);
        return false;
    }
    BYTE* position = block;
    for (size_t i = 0; i < sStaticTls.size(); ++i) {
        const StaticTlsTemplate& module = sStaticTls[i];
        // Modules are laid out back to back in template order. In the example above, they start at
        // offsets 0 and 24.
        array[i] = position;
        std::memcpy(position, module.rawData, module.rawDataSize);
        std::memset(position + module.rawDataSize, 0, module.zeroFillSize);
        position += module.rawDataSize + module.zeroFillSize;
    }
    record->StaticTlsArray = array;
    record->Teb->ThreadLocalStoragePointer = Address(array);
    return true;
}

void Threads_ReleaseThreadStorage(Qin_ThreadInfo* record)
{
    std::lock_guard<std::recursive_mutex> guard(gThreadCreationGuard);
    FreeStaticTls(record);
    if (Qin_TEB* teb = record->Teb) {
        teb->ThreadLocalStoragePointer = 0;
        // The expansion array from TlsSlot is freed here along with the static block.
        if (DWORD slots = teb->TlsExpansionSlots)
            Qin_HeapFree(Qin_GetProcessHeap(), 0, reinterpret_cast<void*>(static_cast<std::uintptr_t>(slots)));
        teb->TlsExpansionSlots = 0;
    }
}

bool InitializeImplicitTLSForThread()
{
    Qin_ThreadInfo* record = tCurrentThread.record;
    // Host threads without a record have nothing to build and get false.
    if (!record)
        return false;
    std::lock_guard<std::recursive_mutex> guard(gThreadCreationGuard);
    // The old array is freed before the rebuild, so repeated calls replace it rather than leak it.
    FreeStaticTls(record);
    return Threads_BuildStaticTls(record);
}
