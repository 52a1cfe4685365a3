/*
 * Pins what the kernel32 layer answers a game about its system and process: version, folders,
 * drives, computer name, startup data, identity, times, pointer encoding and MulDiv. Sized string
 * queries answer the size needed, terminator included, and write nothing when the buffer is short.
 * When the text fits, they answer its length without the terminator.
 */
#include "common/winerror.h"
#include "kernel32/memory/memoryVirtual.h"
#include "kernel32/process/process.h"
#include "kernel32/threads/threads.h"
#include "main/startup.h"
#include "memory_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(ProcessInfo, VersionIsWindowsXpServicePack3)
{
    EXPECT_EQ(Qin_GetVersion(), 0x105u);
    // 148 and 156 are the sizes of OSVERSIONINFOA and OSVERSIONINFOEXA. Any other size fails with
    // ERROR_INSUFFICIENT_BUFFER, and wServicePackMajor is filled only for the extended size.
    struct Case {
        DWORD size;
        BOOL ok;
        WORD servicePackMajor;
    } cases[] = {{148, TRUE_, 0}, {156, TRUE_, 3}, {152, FALSE_, 0}, {0, FALSE_, 0}};
    for (const Case& c : cases) {
        OSVERSIONINFOEXA info{};
        info.dwOSVersionInfoSize = c.size;
        Qin_SetLastError(0);
        EXPECT_EQ(Qin_GetVersionExA(&info), c.ok) << c.size;
        EXPECT_EQ(info.wServicePackMajor, c.servicePackMajor) << c.size;
        if (c.ok) {
            EXPECT_EQ(info.dwBuildNumber, 2600u);
            EXPECT_STREQ(info.szCSDVersion, "Service Pack 3");
        } else {
            EXPECT_EQ(Qin_GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        }
    }
    OSVERSIONINFOEXW wide{};
    // 284 is the size of OSVERSIONINFOEXW. The ANSI extended size, 156, is refused by the wide
    // call.
    wide.dwOSVersionInfoSize = 284;
    EXPECT_TRUE(Qin_GetVersionExW(&wide));
    EXPECT_EQ(wide.wProductType, 1);
    EXPECT_EQ(std::u16string(wide.szCSDVersion), u"Service Pack 3");
    wide.dwOSVersionInfoSize = 156;
    EXPECT_FALSE(Qin_GetVersionExW(&wide));
}

TEST(ProcessInfo, FoldersFitOrAskForTheirSize)
{
    char buffer[32];
    std::memset(buffer, '#', sizeof buffer);
    // "C:\Windows" is 10 characters. Size 10 leaves no room for the terminator, so the call
    // answers 11 and writes nothing. Size 11 fits and answers 10.
    EXPECT_EQ(Qin_GetWindowsDirectoryA(buffer, 10), 11u);
    EXPECT_EQ(buffer[0], '#') << "nothing written when it does not fit";
    EXPECT_EQ(Qin_GetWindowsDirectoryA(buffer, 11), 10u);
    EXPECT_STREQ(buffer, "C:\\Windows");
    WCHAR wide[32];
    EXPECT_EQ(Qin_GetSystemDirectoryW(wide, 32), 19u);
    EXPECT_EQ(std::u16string(wide), u"C:\\Windows\\System32");
}

TEST(ProcessInfo, MulDivRoundsHalfAwayFromZero)
{
    // -5 * 3 / 2 is -7.5 and gives -8, while 10 * 10 / 3 is 33.3 and gives 33. A zero denominator
    // and 0x7FFFFFFF * 2, which leaves the int range, both answer -1.
    struct Case {
        int number, numerator, denominator, result;
    } cases[] = {
        {-5, 3, 2, -8}, {5, 3, 2, 8}, {5, 3, -2, -8}, {0x7FFFFFFF, 2, 1, -1}, {7, 9, 0, -1}, {10, 10, 3, 33},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Qin_MulDiv(c.number, c.numerator, c.denominator), c.result)
            << c.number << " * " << c.numerator << " / " << c.denominator;
}

TEST(ProcessInfo, PointerEncodingIsItsOwnInverseWithTheTopBitsSet)
{
    // Decoding must undo encoding, and an encoded pointer must differ from the plain one.
    void* key = Qin_EncodePointer(nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(key) & 0xC0000000u, 0xC0000000u);
    int value = 0;
    EXPECT_EQ(Qin_DecodePointer(Qin_EncodePointer(&value)), &value);
    EXPECT_NE(Qin_EncodePointer(&value), static_cast<void*>(&value));
}

TEST(ProcessInfo, ProcessorFeaturesAndErrorMode)
{
    EXPECT_TRUE(Qin_IsProcessorFeaturePresent(3));
    EXPECT_TRUE(Qin_IsProcessorFeaturePresent(6));
    EXPECT_FALSE(Qin_IsProcessorFeaturePresent(10));
    char text[128];
    // Named flags are joined with '|'. A mode with no named bit, 0x10 here, is written as "0".
    Qin_Int_ErrorModeString(0x8001, text, sizeof text);
    EXPECT_STREQ(text, "SEM_FAILCRITICALERRORS|SEM_NOOPENFILEERRORBOX");
    Qin_Int_ErrorModeString(0x10, text, sizeof text);
    EXPECT_STREQ(text, "0");
    // SetErrorMode answers the previous mode, so setting back what it returned checks the change
    // and restores the mode.
    UINT before = Qin_SetErrorMode(0x8001);
    EXPECT_EQ(Qin_SetErrorMode(before), 0x8001u);
}

// A caller that retries with the size it was told must succeed.
TEST(ProcessInfo, ComputerNameRetryWithTheReportedSizeSucceeds)
{
    DWORD size = 0;
    Qin_SetLastError(0);
    // With no buffer, the call fails with ERROR_BUFFER_OVERFLOW and writes the needed size,
    // terminator included, into size.
    EXPECT_FALSE(Qin_GetComputerNameA(nullptr, &size));
    EXPECT_EQ(Qin_GetLastError(), ERROR_BUFFER_OVERFLOW);
    ASSERT_GT(size, 1u);
    std::string name(size, '#');
    // One less than that fails and writes the full size back. Retrying with that size succeeds and
    // leaves the length without the terminator.
    DWORD exact = size - 1;
    EXPECT_FALSE(Qin_GetComputerNameA(name.data(), &exact)) << "no room for the terminator";
    EXPECT_EQ(exact, size);
    EXPECT_TRUE(Qin_GetComputerNameA(name.data(), &exact));
    EXPECT_EQ(exact, size - 1);
    EXPECT_EQ(std::strlen(name.c_str()), size - 1);
    WCHAR wide[256];
    DWORD wideSize = 256;
    EXPECT_TRUE(Qin_GetComputerNameW(wide, &wideSize));
}

TEST(ProcessInfo, DrivesAndVolume)
{
    EXPECT_EQ(Qin_GetLogicalDrives(), 12u);
    char drives[8];
    // Size 4 cannot hold "C:\" plus the two ending zeros, so the call answers the 5 it needs. With
    // room it answers 4, and the list ends in a double zero.
    EXPECT_EQ(Qin_GetLogicalDriveStringsA(4, drives), 5u);
    EXPECT_EQ(Qin_GetLogicalDriveStringsA(sizeof drives, drives), 4u);
    EXPECT_EQ(std::string(drives, 5), std::string("C:\\\0\0", 5));
    for (const char16_t* root : {u"C:", u"c:\\", u"D:\\"})
        EXPECT_FALSE(Qin_GetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0));
    char volume[4], fileSystem[16];
    DWORD serial = 0, flags = 0;
    EXPECT_TRUE(Qin_GetVolumeInformationA("C:\\", volume, sizeof volume, &serial, nullptr, &flags, fileSystem,
                                          sizeof fileSystem));
    EXPECT_STREQ(volume, "Qin");
    EXPECT_STREQ(fileSystem, "NTFS");
    EXPECT_EQ(serial, 0xDEADBEEFu);
    EXPECT_EQ(flags, 0x16u);
}

TEST(ProcessInfo, PointerProbesTellReservedFromCommitted)
{
    static bool managed = VirtualMemoryManager_Initialize();
    ASSERT_TRUE(managed);
    void* block = VirtualMemory_AllocateInternal(0x10000);
    ASSERT_NE(block, nullptr);
    EXPECT_FALSE(Qin_IsBadReadPtr(block, 4));
    EXPECT_FALSE(Qin_IsBadWritePtr(block, 4));
    EXPECT_TRUE(Qin_IsBadReadPtr(reinterpret_cast<void*>(0x30000000), 4)) << "reserved, not committed";
    EXPECT_TRUE(Qin_IsBadCodePtr(nullptr));
    VirtualMemory_FreeInternal(block);
}

TEST(ProcessInfo, CommandLineAndStartupInformation)
{
    // The texts the game reads come from the process heap.
    PrepareMemoryManagers();
    std::strcpy(gCmdLine, "\"C:\\My Game\\game.exe\"");
    std::u16string wide(u"\"C:\\My Game\\game.exe\"");
    std::copy(wide.c_str(), wide.c_str() + wide.size() + 1, gCmdLineW);
    EXPECT_STREQ(Qin_GetCommandLineA(), gCmdLine);
    EXPECT_EQ(std::u16string(Qin_GetCommandLineW()), wide);
    STARTUPINFOA info;
    // Filled with 0xAB so that each checked field, lpTitle's null included, is known to be written
    // by the call.
    std::memset(&info, 0xAB, sizeof info);
    Qin_GetStartupInfoA(&info);
    EXPECT_EQ(info.cb, 68u);
    EXPECT_STREQ(info.lpDesktop, "WinSta0\\Default");
    EXPECT_EQ(info.lpTitle, nullptr);
    EXPECT_EQ(info.dwFlags, 1u);
    EXPECT_EQ(info.wShowWindow, 1);
    STARTUPINFOW infoW;
    Qin_GetStartupInfoW(&infoW);
    EXPECT_EQ(std::u16string(infoW.lpDesktop), u"WinSta0\\Default");
}

TEST(ProcessInfo, ProcessIdentityAndTimes)
{
    EXPECT_EQ(Qin_GetCurrentProcess(), kCurrentProcessPseudoHandle);
    EXPECT_EQ(Qin_GetProcessId(Qin_GetCurrentProcess()), Qin_GetCurrentProcessId());
    EXPECT_EQ(Qin_GetProcessId(reinterpret_cast<HANDLE>(8)), 0u);
    // Creation is preset to nonzero, so a zero shows it was written. Handle 8 is not the pseudo
    // handle, so both calls refuse it.
    FILETIME creation{1, 1}, exit{7, 7}, kernel{}, user{};
    EXPECT_TRUE(Qin_GetProcessTimes(kCurrentProcessPseudoHandle, &creation, &exit, &kernel, &user));
    EXPECT_EQ(creation.dwLowDateTime, 0u);
    EXPECT_EQ(exit.dwLowDateTime, 7u) << "the exit time is not written";
    EXPECT_FALSE(Qin_GetProcessTimes(reinterpret_cast<HANDLE>(8), &creation, &exit, &kernel, &user));
    // early has the larger low word but the smaller high word. The high word decides first, so
    // early compares as earlier.
    FILETIME early{0xFFFFFFFF, 1}, late{0, 2};
    EXPECT_EQ(Qin_CompareFileTime(&early, &late), -1);
    EXPECT_EQ(Qin_CompareFileTime(&late, &early), 1);
    EXPECT_EQ(Qin_CompareFileTime(&late, &late), 0);
}

TEST(ProcessInfo, ExitAndTerminateEndTheProcessWithTheGameCode)
{
    // Death tests run the call in a child process, so the exit code is checked without ending the
    // suite.
    EXPECT_EXIT(Qin_ExitProcess(3), ::testing::ExitedWithCode(3), "");
    EXPECT_EXIT(Qin_TerminateProcess(kCurrentProcessPseudoHandle, 5), ::testing::ExitedWithCode(5), "");
}

TEST(ProcessInfo, FixedAnswers)
{
    // 65001 is the UTF-8 code page.
    EXPECT_EQ(Qin_GetConsoleOutputCP(), 65001u);
    EXPECT_EQ(Qin_CreateMailslotA(0, 0, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(Qin_AllocConsole(), 1u);
    EXPECT_EQ(Qin_CreateToolhelp32Snapshot(0, 0), 0u);
    SYSTEM_POWER_STATUS power{};
    EXPECT_TRUE(Qin_GetSystemPowerStatus(&power));
    EXPECT_EQ(power.ACLineStatus, 1);
    EXPECT_EQ(power.BatteryFlag, 128);
    ULONG_PTR cookie = 0;
    EXPECT_TRUE(Qin_ActivateActCtx(nullptr, &cookie));
    EXPECT_EQ(cookie, 0xDEAD9999u);
}

} // namespace
