// What the game learns of its process and machine: start-up information,
// the command line, exit, version, processor, folders, names and drives,
// and the console, pipe, toolhelp and similar functions that answer with
// fixed values. The machine is a Windows XP SP3 (5.1.2600) workstation.
#pragma once

#include "common/winsync.h"
#include "common/wintypes.h"
#include "kernel32/memory/winmemory.h"
#include "kernel32/threads/threads.h"

// --- The process's start and end ----------------------------------------

constexpr int kCommandLineSize = 1024;
// A nonzero exit status, for a run that ends in failure; zero is the usual success status.
constexpr int kExitFailure = 1;

// The game executable's command line: its Windows path, quoted when it has
// a blank. Written before the game thread starts, read-only afterwards.
extern char gCmdLine[kCommandLineSize];
// The UTF-16 form of the command line, with the same capacity of kCommandLineSize units including
// the terminator.
extern WCHAR gCmdLineW[kCommandLineSize];
// The executable's Windows path on its own, one of the Windows forms that
// PrepareCommandLineStrings writes from the host path in gCmdLine.
extern char gWin32ExePath[kCommandLineSize];
// Turns the executable's host path in gCmdLine into the Windows forms.
void PrepareCommandLineStrings();

// Ends the process with `status`; with `immediate` non-null at once.
// Otherwise the game's modules hear of the end once (DLL_PROCESS_DETACH in
// reverse load order) and the log is flushed; no exit handlers or static
// destructors run either way. Never returns.
[[noreturn]] void Exit_Qin(int status, const void* immediate);
// The modules' DLL_PROCESS_DETACH, once for the process.
void RunProcessDetachOnce();

// The 32-bit Win32 layout: cb (4), three string pointers (12), eight DWORDs (32), two WORDs (4),
// one byte pointer (4) and three handles (12) add up to 68 bytes.
struct STARTUPINFOA {
    // The structure's size in bytes, which is 68 for this layout.
    DWORD cb;
    LPSTR lpReserved;
    LPSTR lpDesktop;
    LPSTR lpTitle;
    DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute, dwFlags;
    WORD wShowWindow;
    // Reserved in Win32; a byte count that goes together with the pointer below.
    WORD cbReserved2;
    BYTE* lpReserved2;
    HANDLE hStdInput, hStdOutput, hStdError;
};
// Holds only while pointers and handles are 4 bytes, so a build with 8-byte pointers fails here
// instead of writing a layout the game cannot read.
static_assert(sizeof(STARTUPINFOA) == 68);

// The same layout as STARTUPINFOA, field for field; only the three string pointers aim at UTF-16
// text, so the size is again 68.
struct STARTUPINFOW {
    DWORD cb;
    LPWSTR lpReserved;
    LPWSTR lpDesktop;
    LPWSTR lpTitle;
    DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute, dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    BYTE* lpReserved2;
    HANDLE hStdInput, hStdOutput, hStdError;
};
// Like the A form, this size only holds with 4-byte pointers and handles.
static_assert(sizeof(STARTUPINFOW) == 68);

// Five DWORDs (20 bytes) and 128 chars put wServicePackMajor at 148; three WORDs reach 154, and
// two bytes reach 156, with no padding.
struct OSVERSIONINFOEXA {
    DWORD dwOSVersionInfoSize, dwMajorVersion, dwMinorVersion, dwBuildNumber, dwPlatformId;
    // The service-pack text; its fixed length of 128 sets the offsets of every field after it.
    CHAR szCSDVersion[128];
    WORD wServicePackMajor, wServicePackMinor, wSuiteMask;
    BYTE wProductType, wReserved;
};
// Checks the offset as well as the size, so that a change to the fields before the service-pack
// numbers is caught even when the total stays the same.
static_assert(sizeof(OSVERSIONINFOEXA) == 156 && offsetof(OSVERSIONINFOEXA, wServicePackMajor) == 148);

// The same fields as the A form, but the 128 WCHARs take 256 bytes: 20 + 256 = 276 for
// wServicePackMajor, then 282, then 284.
struct OSVERSIONINFOEXW {
    DWORD dwOSVersionInfoSize, dwMajorVersion, dwMinorVersion, dwBuildNumber, dwPlatformId;
    WCHAR szCSDVersion[128];
    WORD wServicePackMajor, wServicePackMinor, wSuiteMask;
    BYTE wProductType, wReserved;
};
static_assert(sizeof(OSVERSIONINFOEXW) == 284 && offsetof(OSVERSIONINFOEXW, wServicePackMajor) == 276);

// Four one-byte fields fill the first 4 bytes, so both DWORDs start aligned and the total is 12,
// with no padding.
struct SYSTEM_POWER_STATUS {
    BYTE ACLineStatus, BatteryFlag, BatteryLifePercent, SystemStatusFlag;
    DWORD BatteryLifeTime, BatteryFullLifeTime;
};
static_assert(sizeof(SYSTEM_POWER_STATUS) == 12);


// Both forms fill a caller's structure of the 68-byte layout asserted above.
void WINAPI Qin_GetStartupInfoA(STARTUPINFOA* info);
void WINAPI Qin_GetStartupInfoW(STARTUPINFOW* info);
// Never returns; `code` becomes the process's exit status.
[[noreturn]] void WINAPI Qin_ExitProcess(UINT code);
// Declared never to return, like ExitProcess, so no caller ever receives the BOOL.
[[noreturn]] BOOL WINAPI Qin_TerminateProcess(HANDLE process, UINT code);
[[noreturn]] void WINAPI Qin_FatalExit(int code);
void WINAPI Qin_FatalAppExitA(UINT action, LPCSTR text);
void WINAPI Qin_FatalAppExitW(UINT action, LPCWSTR text);
HANDLE WINAPI Qin_GetCurrentProcess();
DWORD WINAPI Qin_GetCurrentProcessId();
DWORD WINAPI Qin_GetProcessId(HANDLE process);
BOOL WINAPI Qin_IsDebuggerPresent();
DWORD WINAPI Qin_GetVersion();
// Take the EX layouts, which are 156 and 284 bytes and were checked above.
BOOL WINAPI Qin_GetVersionExA(OSVERSIONINFOEXA* info);
BOOL WINAPI Qin_GetVersionExW(OSVERSIONINFOEXW* info);
BOOL WINAPI Qin_IsBadReadPtr(LPCVOID pointer, UINT_PTR size);
BOOL WINAPI Qin_IsBadWritePtr(LPVOID pointer, UINT_PTR size);
BOOL WINAPI Qin_IsBadCodePtr(LPCVOID pointer);
BOOL WINAPI Qin_IsBadStringPtrA(LPCSTR text, UINT_PTR size);
BOOL WINAPI Qin_IsBadStringPtrW(LPCWSTR text, UINT_PTR size);
BOOL WINAPI Qin_IsProcessorFeaturePresent(DWORD feature);
void WINAPI Qin_OutputDebugStringA(LPCSTR text);
void WINAPI Qin_OutputDebugStringW(LPCWSTR text);
UINT WINAPI Qin_SetErrorMode(UINT mode);
BOOL WINAPI Qin_Beep(DWORD frequency, DWORD duration);
UINT WINAPI Qin_GetWindowsDirectoryA(LPSTR buffer, UINT size);
UINT WINAPI Qin_GetWindowsDirectoryW(LPWSTR buffer, UINT size);
UINT WINAPI Qin_GetSystemWindowsDirectoryA(LPSTR buffer, UINT size);
UINT WINAPI Qin_GetSystemWindowsDirectoryW(LPWSTR buffer, UINT size);
UINT WINAPI Qin_GetSystemWow64DirectoryA(LPSTR buffer, UINT size);
UINT WINAPI Qin_GetSystemDirectoryA(LPSTR buffer, UINT size);
UINT WINAPI Qin_GetSystemDirectoryW(LPWSTR buffer, UINT size);
BOOL WINAPI Qin_GetComputerNameA(LPSTR buffer, DWORD* size);
BOOL WINAPI Qin_GetComputerNameW(LPWSTR buffer, DWORD* size);
DWORD WINAPI Qin_GetLogicalDrives();
DWORD WINAPI Qin_GetLogicalDriveStringsA(DWORD size, LPSTR buffer);
DWORD WINAPI Qin_GetLogicalDriveStringsW(DWORD size, LPWSTR buffer);
BOOL WINAPI Qin_GetVolumeInformationA(LPCSTR root, LPSTR volumeName, DWORD volumeNameSize, DWORD* serial,
                                      DWORD* maximumComponentLength, DWORD* flags, LPSTR fileSystemName,
                                      DWORD fileSystemNameSize);
BOOL WINAPI Qin_GetVolumeInformationW(LPCWSTR root, LPWSTR volumeName, DWORD volumeNameSize, DWORD* serial,
                                      DWORD* maximumComponentLength, DWORD* flags, LPWSTR fileSystemName,
                                      DWORD fileSystemNameSize);
BOOL WINAPI Qin_GetBinaryTypeA(LPCSTR name, DWORD* type);
int WINAPI Qin_MulDiv(int number, int numerator, int denominator);
LPVOID WINAPI Qin_EncodePointer(LPVOID pointer);
LPVOID WINAPI Qin_DecodePointer(LPVOID pointer);
BOOL WINAPI Qin_GetProcessTimes(HANDLE process, FILETIME* creation, FILETIME* exit, FILETIME* kernel, FILETIME* user);
LONG WINAPI Qin_CompareFileTime(const FILETIME* a, const FILETIME* b);
DWORD_PTR WINAPI Qin_SetThreadAffinityMask(HANDLE thread, DWORD_PTR mask);
DWORD WINAPI Qin_SetThreadIdealProcessor(HANDLE thread, DWORD processor);
BOOL WINAPI Qin_SwitchToThread();
// A 32-bit machine: the same answer as GetSystemInfo.
void WINAPI Qin_GetNativeSystemInfo(SYSTEM_INFO* info);
void WINAPI Qin_RtlMoveMemory(void* destination, const void* source, SIZE_T length);
BOOL WINAPI Qin_GetSystemPowerStatus(SYSTEM_POWER_STATUS* status);
// The attribute, startup and process-information arguments are taken as untyped pointers, and this
// header gives them no layout.
BOOL WINAPI Qin_CreateProcessA(LPCSTR application, LPSTR commandLine, void* processAttributes, void* threadAttributes,
                               BOOL inheritHandles, DWORD creationFlags, LPVOID environment, LPCSTR currentDirectory,
                               void* startupInfo, void* processInformation);
BOOL WINAPI Qin_CreateProcessW(LPCWSTR application, LPWSTR commandLine, void* processAttributes, void* threadAttributes,
                               BOOL inheritHandles, DWORD creationFlags, LPVOID environment, LPCWSTR currentDirectory,
                               void* startupInfo, void* processInformation);
BOOL WINAPI Qin_PeekNamedPipe(HANDLE pipe, LPVOID buffer, DWORD bufferSize, DWORD* bytesRead, DWORD* totalAvailable,
                              DWORD* bytesLeftThisMessage);
BOOL WINAPI Qin_GetNumberOfConsoleInputEvents(HANDLE console, DWORD* count);
BOOL WINAPI Qin_SetConsoleCtrlHandler(void* handler, BOOL add);
BOOL WINAPI Qin_FindActCtxSectionStringA(DWORD flags, const GUID* extension, ULONG section, LPCSTR text, void* data);
BOOL WINAPI Qin_FindActCtxSectionStringW(DWORD flags, const GUID* extension, ULONG section, LPCWSTR text, void* data);
BOOL WINAPI Qin_ActivateActCtx(HANDLE context, ULONG_PTR* cookie);
HANDLE WINAPI Qin_CreateActCtxA(const void* context);
HANDLE WINAPI Qin_CreateActCtxW(const void* context);

// The error-mode flags' names joined by "|", or "0".
void Qin_Int_ErrorModeString(UINT mode, char* text, unsigned size);

// Functions that answer with a fixed value, write nothing and set no last
// error: X(name, result, argument count).
#define QIN_KERNEL32_FIXED_RESULTS(X)                                                                    \
    X(CreatePipe, 0, 4) X(GetNamedPipeHandleStateA, 0, 7) X(GetNamedPipeHandleStateW, 0, 7)             \
    X(ReadConsoleA, 0, 5) X(ReadConsoleW, 0, 5) X(WriteConsoleA, 0, 5) X(WriteConsoleW, 0, 5)            \
    X(SetConsoleMode, 0, 2) X(GetConsoleMode, 0, 2) X(FlushConsoleInputBuffer, 0, 1)                     \
    X(ReadConsoleInputA, 0, 4) X(ReadConsoleInputW, 0, 4) X(PeekConsoleInputA, 0, 4)                     \
    X(GetConsoleWindow, 0, 0) X(GetConsoleScreenBufferInfo, 0, 2) X(GetConsoleCursorInfo, 0, 2)          \
    X(LockFile, 0, 5) X(UnlockFile, 0, 5) X(IsDBCSLeadByte, 0, 1) X(IsDBCSLeadByteEx, 0, 2)              \
    X(DeviceIoControl, 0, 8)                                                                            \
    X(VirtualQueryEx, 0, 4) X(GetPriorityClass, 0, 1) X(ReadProcessMemory, 0, 5)                         \
    X(WriteProcessMemory, 0, 5) X(Process32First, 0, 2) X(Process32FirstW, 0, 2)                        \
    X(Process32Next, 0, 2) X(Process32NextW, 0, 2) X(Thread32First, 0, 2) X(Thread32Next, 0, 2)         \
    X(Module32First, 0, 2) X(Module32Next, 0, 2) X(CreateToolhelp32Snapshot, 0, 2)                      \
    X(QueryDosDeviceA, 0, 3) X(QueryDosDeviceW, 0, 3) X(FlushInstructionCache, 0, 3)                    \
    X(QueueUserWorkItem, 0, 3) X(GetNumaNodeProcessorMask, 0, 2) X(GetNumaProcessorNode, 0, 2)        \
    X(SetVolumeLabelA, 0, 2) X(SetVolumeLabelW, 0, 2) X(CreateIoCompletionPort, 0, 4)                   \
    X(GetQueuedCompletionStatus, 0, 5) X(PostQueuedCompletionStatus, 0, 4) X(DeactivateActCtx, 0, 2)    \
    X(CreateHardLinkA, 0, 3) X(CreateHardLinkW, 0, 3) X(WinExec, 0, 2)                                  \
    X(AllocConsole, 1, 0) X(FreeConsole, 1, 0) X(AttachConsole, 1, 1) X(SetConsoleTitleA, 1, 1)         \
    X(SetConsoleTitleW, 1, 1) X(SetConsoleTextAttribute, 1, 2) X(SetConsoleScreenBufferSize, 1, 2)      \
    X(SetConsoleActiveScreenBuffer, 1, 1) X(SetConsoleWindowInfo, 1, 3) X(CloseToolhelp32Snapshot, 1, 1) \
    X(GetProcessWorkingSetSize, 1, 3) X(SetProcessWorkingSetSize, 1, 3) X(SetDllDirectoryW, 1, 1)       \
    X(WaitCommEvent, 1, 3) X(SetCommMask, 1, 2) X(PurgeComm, 1, 2) X(SetCommState, 1, 2)                 \
    X(GetCommState, 1, 2) X(SetCommConfig, 1, 3) X(GetCommConfig, 1, 3) X(SetCommTimeouts, 1, 2)        \
    X(SetupComm, 1, 3) X(CreateMailslotA, 0xFFFFFFFF, 4) X(CreateMailslotW, 0xFFFFFFFF, 4)               \
    X(CreateConsoleScreenBuffer, 0xFFFFFFFF, 5) X(GetConsoleOutputCP, 65001, 0) X(ReleaseActCtx, 0, 1)

// Each argument is one 32-bit stack slot, which the callee removes.
#define QIN_STACK_ARGUMENTS_0
// Only the counts that the table uses have a form: there is no _6, so a table entry with six
// arguments would not compile.
#define QIN_STACK_ARGUMENTS_1 DWORD
#define QIN_STACK_ARGUMENTS_2 DWORD, DWORD
#define QIN_STACK_ARGUMENTS_3 DWORD, DWORD, DWORD
#define QIN_STACK_ARGUMENTS_4 DWORD, DWORD, DWORD, DWORD
#define QIN_STACK_ARGUMENTS_5 DWORD, DWORD, DWORD, DWORD, DWORD
#define QIN_STACK_ARGUMENTS_7 DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD
#define QIN_STACK_ARGUMENTS_8 DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD

// Pastes the count onto QIN_STACK_ARGUMENTS_. For example, X(LockFile, 0, 5) declares DWORD WINAPI
// Qin_LockFile(DWORD, DWORD, DWORD, DWORD, DWORD), and the callee pops 20 bytes. Every entry
// returns a DWORD, so results such as 0xFFFFFFFF or 65001 fit.
#define QIN_DECLARE_FIXED_RESULT(name, result, arguments) DWORD WINAPI Qin_##name(QIN_STACK_ARGUMENTS_##arguments);
// Expands to one declaration per table entry. The definitions must keep these exact signatures, or
// the callee would pop a different number of bytes than the game pushed.
QIN_KERNEL32_FIXED_RESULTS(QIN_DECLARE_FIXED_RESULT)
#undef QIN_DECLARE_FIXED_RESULT
