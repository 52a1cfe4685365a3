// The ntdll queries: answered classes are filled, others fail with a status.
#include "common/winerror.h"
#include "kernel32/threads/threads.h"
#include "ntdll/ntdll.h"
#include "thread_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Calls EnsureThreadRuntime once for the whole suite, before any of its tests run.
class Ntdll : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureThreadRuntime(); }
};

// Truncates a host pointer to 32 bits so it can be compared with DWORD fields and with values read
// through fs.
DWORD Address(const void* pointer)
{
    return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(pointer));
}

TEST_F(Ntdll, ThreadBasicInformationDescribesTheCallingThread)
{
    // The query runs on an emulated thread, so the current-thread pseudo-handle and the
    // fs-relative reads describe the same thread.
    RunOnEmulatedThread([] {
        THREAD_BASIC_INFORMATION info;
        ULONG written = 0;
        ASSERT_EQ(Qin_NtQueryInformationThread(kCurrentThreadPseudoHandle, ThreadBasicInformation, &info, sizeof info,
                                               &written),
                  STATUS_SUCCESS);
        // 28 is the byte count the call reports writing; the next test shows that a 27-byte buffer
        // is rejected.
        EXPECT_EQ(written, 28u);
        EXPECT_EQ(info.ExitStatus, static_cast<NTSTATUS>(STILL_ACTIVE));
        EXPECT_EQ(info.TebBaseAddress, ReadFs(0x18));
        EXPECT_EQ(info.UniqueThread, Qin_GetCurrentThreadId());
        EXPECT_EQ(info.AffinityMask, Threads_ProcessorMask());
    });
}

TEST_F(Ntdll, QueriesThatAreNotAnsweredFailAndWriteNothing)
{
    BYTE buffer[64];
    // The buffer is filled with 0xCC and the length is seeded with 0xABCD, so the test can show
    // that failing calls change neither.
    std::memset(buffer, 0xCC, sizeof buffer);
    ULONG written = 0xABCD;
    struct Query {
        const char* name;
        NTSTATUS status;
    };
    // All six calls run while the array is built, and they share one buffer and one length
    // variable.
    const Query queries[] = {
        {"thread class 9", Qin_NtQueryInformationThread(kCurrentThreadPseudoHandle, 9, buffer, sizeof buffer, &written)},
        {"thread, short buffer",
         Qin_NtQueryInformationThread(kCurrentThreadPseudoHandle, ThreadBasicInformation, buffer, 27, &written)},
        {"another thread's handle",
         Qin_NtQueryInformationThread(reinterpret_cast<HANDLE>(0x1234), ThreadBasicInformation, buffer, sizeof buffer,
                                      &written)},
        {"process class 7 (debug port)",
         Qin_NtQueryInformationProcess(kCurrentProcessPseudoHandle, 7, buffer, sizeof buffer, &written)},
        {"process, short buffer", Qin_NtQueryInformationProcess(kCurrentProcessPseudoHandle, ProcessBasicInformation,
                                                                buffer, 23, &written)},
        {"system class 0", Qin_NtQuerySystemInformation(0, buffer, sizeof buffer, &written)},
    };
    for (const Query& q : queries) {
        SCOPED_TRACE(q.name);
        // An NTSTATUS error is negative when read as a signed value, so less than zero accepts any
        // failure status.
        EXPECT_LT(q.status, 0) << "an error status, not success";
    }
    // Only the first three statuses are fixed exactly; the process and system queries only have to
    // fail.
    EXPECT_EQ(queries[0].status, STATUS_INVALID_INFO_CLASS);
    EXPECT_EQ(queries[1].status, STATUS_INFO_LENGTH_MISMATCH);
    EXPECT_EQ(queries[2].status, STATUS_INVALID_HANDLE);
    for (BYTE b : buffer)
        ASSERT_EQ(b, 0xCC);
    EXPECT_EQ(written, 0xABCDu);
}

TEST_F(Ntdll, ProcessBasicInformationPointsAtTheSharedPeb)
{
    PROCESS_BASIC_INFORMATION info;
    // A null length pointer is accepted, and the call still fills the structure.
    ASSERT_EQ(Qin_NtQueryInformationProcess(kCurrentProcessPseudoHandle, ProcessBasicInformation, &info, sizeof info,
                                            nullptr),
              STATUS_SUCCESS);
    // The PEB reached through fs:0x30 and the one returned by Threads_GetPEB must both equal the
    // reported PebBaseAddress.
    EXPECT_EQ(info.PebBaseAddress, ReadFs(0x30));
    EXPECT_EQ(info.PebBaseAddress, Address(Threads_GetPEB()));
    EXPECT_EQ(info.UniqueProcessId, ReadFs(0x20));
}

TEST_F(Ntdll, VersionNumbersAreThoseOfWindowsXp)
{
    DWORD major = 0, minor = 0, build = 0;
    Qin_RtlGetNtVersionNumbers(&major, &minor, &build);
    EXPECT_EQ(major, 5u);
    EXPECT_EQ(minor, 1u);
    EXPECT_EQ(build, 2600u);
    // All-null out-pointers must be tolerated; the test passes as long as this call returns.
    Qin_RtlGetNtVersionNumbers(nullptr, nullptr, nullptr);
}

} // namespace
