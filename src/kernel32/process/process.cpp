/*
 * Answers process-level kernel32 calls with fixed or host-derived values: version reports, system
 * folders, volume and drive queries, startup info, pointer encoding, memory probes and process
 * times, while the process-creation, pipe and activation-context calls only log or return fixed
 * results. sProcessGuard serialises the two pieces of mutable shared state, the error mode and the
 * console control handler list. PrepareCommandLineStrings turns the host path left in gCmdLine
 * into the Windows command line that the game later reads, so it has to run before those buffers
 * are read. Exit_Qin orders shutdown: for an orderly exit it detaches modules once, writes any
 * kept sound and releases the device list, and on both kinds of exit it flushes streams,
 * delete-on-close files and the log before the host exit.
 */
#include "kernel32/process/process.h"

#include "common/commonWindowsFunctions.h"
#include "common/hidDeviceList.h"
#include "common/logging.h"
#include "common/winerror.h"
#include "host/app.h"
#include "host/audio.h"
#include "host/memory.h"
#include "host/process.h"
#include "kernel32/files/fileObject.h"
#include "kernel32/files/filesystem.h"
#include "kernel32/files/zafs.h"
#include "kernel32/loader/peformat.h"
#include "kernel32/memory/gameBlock.h"
#include "kernel32/memory/memoryVirtual.h"
#include "kernel32/strings/strings.h"
#include "kernel32/threads/threads.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// GetVersion packs these two into its low word, and GetVersionEx copies all four values, with the
// build number and platform, into the caller's structure.
constexpr DWORD kMajorVersion = 5;
constexpr DWORD kMinorVersion = 1;
constexpr DWORD kBuildNumber = 2600;
constexpr DWORD kPlatformWin32NT = 2;
// FillVersion copies this text into szCSDVersion, and the extended structure also gets service
// pack 3.0 in numbers.
constexpr const char* kServicePack = "Service Pack 3";
constexpr WORD kSuiteMask = 0x300;
constexpr BYTE kProductWorkstation = 1;
constexpr BYTE kVersionReserved = 30;
// These are the only dwOSVersionInfoSize values FillVersion accepts. For example, 148 is five
// DWORDs (20 bytes) plus the 128-char service-pack text, and each Ex size adds 8 bytes for the
// extended fields.
constexpr DWORD kVersionInfoSizeA = 148, kVersionInfoExSizeA = 156;
constexpr DWORD kVersionInfoSizeW = 276, kVersionInfoExSizeW = 284;

// GetSystemWindowsDirectory and GetSystemWow64Directory answer with kWindowsFolder as well.
constexpr const char* kWindowsFolder = "C:\\Windows";
constexpr const char* kSystemFolder = "C:\\Windows\\System32";

// The process's status after FatalAppExit (STATUS_FATAL_APP_EXIT).
constexpr DWORD kStatusFatalAppExit = 0x40000015;

// IsProcessorFeaturePresent returns TRUE only for these three feature numbers; it reports every
// other feature as absent.
constexpr DWORD kFeatureMMX = 3, kFeatureSSE = 6, kFeatureRDTSC = 8;

// In the drive mask, bit n stands for letter 'A' + n, so 12 sets bits 2 and 3, which are C and D.
constexpr DWORD kLogicalDrivesCAndD = 12;
// These fixed answers are given only for root "C:\\", and only by GetVolumeInformationW and its A
// wrapper.
constexpr const char* kVolumeName = "QinVolume";
constexpr const char* kFileSystemName = "NTFS";
constexpr DWORD kVolumeSerial = 0xDEADBEEF;
constexpr DWORD kVolumeMaximumComponentLength = 255;
constexpr DWORD kVolumeFlags = 0x16;

// Guards sErrorMode and gConsoleCtrlHandlers.
std::mutex sProcessGuard;
// Holds the mode from the last SetErrorMode call, which the next call returns; before any call it
// is 0.
UINT sErrorMode = 0;
// Holds registered console control handlers in order of registration, each at most once.
std::vector<void*> gConsoleCtrlHandlers;

// Widens each char to one UTF-16 unit with no decoding, so only ASCII text comes through
// unchanged; it is used here for fixed texts and the A root name.
std::u16string Widen(const char* text)
{
    return std::u16string(text, text + std::strlen(text));
}

std::string NarrowForLog(LPCWSTR text)
{
    if (!text)
        return "(null)";
    std::string narrow;
    for (; *text; ++text)
        narrow += *text < 0x80 ? static_cast<char>(*text) : '?';
    return narrow;
}

// UTF-8 to UTF-16, for host names.
std::u16string FromUtf8(const std::string& text)
{
    std::u16string result;
    for (size_t i = 0; i < text.size();) {
        unsigned char lead = text[i];
        unsigned codePoint = lead;
        // The lead byte sets the number of trail bytes: 0xC0-0xDF takes one, 0xE0-0xEF two and
        // 0xF0 and up three. Bytes below 0xC0, stray continuation bytes included, pass through as
        // one unit each.
        size_t extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
        if (extra) {
            // The mask keeps the lead's payload bits, 0x1F, 0x0F or 0x07. For example, C3 A9 gives
            // (0x03 << 6) | 0x29 = 0xE9.
            codePoint = lead & (0x3F >> extra);
            // A sequence cut short by the end of the text decodes from only the bytes present.
            for (size_t k = 1; k <= extra && i + k < text.size(); ++k)
                codePoint = (codePoint << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        // Steps past the whole sequence even when it was cut short, so i can pass size() and the
        // loop still ends.
        i += extra + 1;
        // Code points above the BMP become a surrogate pair. For U+1F600: 0xF600 >> 10 = 0x3D
        // gives 0xD83D, and 0xF600 & 0x3FF = 0x200 gives 0xDE00.
        if (codePoint >= 0x10000) {
            codePoint -= 0x10000;
            result += static_cast<char16_t>(0xD800 + (codePoint >> 10));
            result += static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
        } else {
            result += static_cast<char16_t>(codePoint);
        }
    }
    return result;
}

// A fixed folder into a caller's buffer: its length when it fits, else the
// size needed.
template <typename Char>
UINT CopyFolder(const char* function, const char* folder, Char* buffer, UINT size)
{
    Qin_Log(QIN_LOG_DEBUG, "%s called", function);
    UINT length = std::strlen(folder);
    // The buffer must hold the text and its terminator. "C:\\Windows" is 10 chars, so a size of 10
    // or less returns 11, while a size of 11 gets the copy and a return of 10.
    if (!buffer || size <= length) {
        Qin_Log(QIN_LOG_DEBUG, "    returning %d ( buffer too small - %u )", length + 1, size);
        return length + 1;
    }
    // Copies the terminator too; for wide buffers each byte becomes one unit.
    std::copy(folder, folder + length + 1, buffer);
    Qin_Log(QIN_LOG_DEBUG, "    returning %d ( and '%s' in buffer )", length, folder);
    return length;
}

// Copies at most size - 1 units and a terminator, like lstrcpyn.
void CopyTruncated(LPWSTR target, const std::u16string& source, DWORD size)
{
    // With a size of zero nothing is written, not even a terminator.
    if (!target || size == 0)
        return;
    // "NTFS" into a size of 3 gives "NT" followed by the terminator.
    DWORD count = std::min<DWORD>(source.size(), size - 1);
    std::copy(source.begin(), source.begin() + count, target);
    target[count] = 0;
}

// The computer name in the caller's units: it fits with its terminator or
// the call fails with the size the name needs.
template <typename Char>
BOOL ReturnComputerName(const std::basic_string<Char>& name, Char* buffer, DWORD* size)
{
    // A null size pointer fails before anything is read or written.
    if (!size) {
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE_;
    }
    // When the buffer is missing or too small, *size gets the length with its terminator; on
    // success it gets the length without it. For "HOST", a size of 4 fails and sets 5, while a
    // size of 5 succeeds and sets 4.
    if (!buffer || *size < name.size() + 1) {
        *size = name.size() + 1;
        Qin_SetLastError(ERROR_BUFFER_OVERFLOW);
        return FALSE_;
    }
    std::copy(name.c_str(), name.c_str() + name.size() + 1, buffer);
    *size = name.size();
    return TRUE_;
}

// The key is made once per process, on first use, by a thread-safe static initialiser, and Encode
// and Decode share it. Its top two bits are forced on, so it is never zero.
DWORD PointerKey()
{
    static const DWORD key = [] {
        std::random_device entropy;
        return static_cast<DWORD>(entropy()) | 0xC0000000u;
    }();
    return key;
}

// Splits a 64-bit count into the two FILETIME halves; a null target is skipped.
void StoreFileTime(FILETIME* time, unsigned long long value)
{
    if (!time)
        return;
    time->dwLowDateTime = static_cast<DWORD>(value);
    time->dwHighDateTime = static_cast<DWORD>(value >> 32);
}

} // namespace

// Each entry of QIN_KERNEL32_FIXED_RESULTS becomes a WINAPI function that returns its constant,
// with the parameters spelled by the matching QIN_STACK_ARGUMENTS_ macro.
#define QIN_DEFINE_FIXED_RESULT(name, result, arguments) \
    DWORD WINAPI Qin_##name(QIN_STACK_ARGUMENTS_##arguments) { return result; }
QIN_KERNEL32_FIXED_RESULTS(QIN_DEFINE_FIXED_RESULT)
#undef QIN_DEFINE_FIXED_RESULT

namespace {

// The record a process started from Windows XP's shell gets; built on
// first request and kept. Its texts are the game's to read: low memory.
template <typename Info, typename Char>
Info BuildStartupInfo(const Char* desktopText, std::size_t desktopLength)
{
    Qin_Log(QIN_LOG_DEBUG, "WARNING!!! GetStartupInfo currently returns info that imitates running game straight from Windows XP. For processes created in other way, this info may be inaccurate");
    // An empty reserved text, then the desktop's name.
    auto* texts = static_cast<Char*>(GameMemory_Allocate(desktopLength + 2, sizeof(Char)));
    // The block holds desktopLength + 2 units: index 0 is for the reserved text, and the desktop
    // name and its terminator follow from index 1.
    Info built{};
    built.cb = sizeof built;
    // If the allocation fails, both text pointers stay null and the rest of the record is still
    // filled.
    if (texts) {
        std::memcpy(texts + 1, desktopText, (desktopLength + 1) * sizeof(Char));
        built.lpReserved = texts;
        built.lpDesktop = texts + 1;
    }
    built.dwFlags = 1;     // STARTF_USESHOWWINDOW
    built.wShowWindow = 1; // SW_SHOWNORMAL
    // The standard handles are read once, when the record is first built; later changes are not
    // reflected.
    built.hStdInput = Qin_GetStdHandle(STD_INPUT_HANDLE);
    built.hStdOutput = Qin_GetStdHandle(STD_OUTPUT_HANDLE);
    built.hStdError = Qin_GetStdHandle(STD_ERROR_HANDLE);
    return built;
}

} // namespace

// The record is built on the first call and kept in a function static, so every later call copies
// the same record and its texts are allocated once. A null info pointer is ignored.
void WINAPI Qin_GetStartupInfoA(STARTUPINFOA* info)
{
    static const char kDesktop[] = "WinSta0\\Default";
    static const STARTUPINFOA record = BuildStartupInfo<STARTUPINFOA>(kDesktop, sizeof kDesktop - 1);
    if (info)
        *info = record;
}

void WINAPI Qin_GetStartupInfoW(STARTUPINFOW* info)
{
    static const WCHAR kDesktop[] = u"WinSta0\\Default";
    // std::size counts the terminator, so subtracting 1 gives 15 units, the same length as sizeof
    // - 1 gives for the A text.
    static const STARTUPINFOW record = BuildStartupInfo<STARTUPINFOW>(kDesktop, std::size(kDesktop) - 1);
    if (info)
        *info = record;
}

// A null second argument makes this an orderly exit: modules are detached and the kept sound is
// written before the process ends.
void WINAPI Qin_ExitProcess(UINT code)
{
    Qin_Log(QIN_LOG_DEBUG, "ExitProcess( %u )", code);
    Exit_Qin(static_cast<int>(code), nullptr);
}

// The handle is ignored, and any non-null second argument to Exit_Qin skips the orderly steps.
BOOL WINAPI Qin_TerminateProcess(HANDLE, UINT code)
{
    Qin_Log(QIN_LOG_DEBUG, "TerminateProcess( %u )", code);
    Exit_Qin(static_cast<int>(code), "immediate");
}

void WINAPI Qin_FatalExit(int code)
{
    Qin_Log(QIN_LOG_ERROR, "Exiting through Windows call FatalExit( %d )!", code);
    Exit_Qin(code, "immediate");
}

// The action is ignored. The text is shown in an alert and then the process ends at once with
// kStatusFatalAppExit; a null text is treated as empty.
void WINAPI Qin_FatalAppExitA(UINT, LPCSTR text)
{
    const char* message = text ? text : "";
    Qin_Log(QIN_LOG_ERROR, "Exiting through Windows call FatalAppExit: %s", message);
    Log_Alert("Fatal Application Exit", message);
    Exit_Qin(static_cast<int>(kStatusFatalAppExit), "immediate");
}

void WINAPI Qin_FatalAppExitW(UINT action, LPCWSTR text)
{
    // Converts through the ANSI code page and takes the A path, so both forms show the same alert.
    std::string message = text ? CodePage_WideToAnsi(text) : std::string();
    Qin_FatalAppExitA(action, message.c_str());
}

HANDLE WINAPI Qin_GetCurrentProcess()
{
    return kCurrentProcessPseudoHandle;
}

DWORD WINAPI Qin_GetCurrentProcessId()
{
    // The host id is read once and cached for every later call.
    static const DWORD id = static_cast<DWORD>(host::Process::Id());
    return id;
}

DWORD WINAPI Qin_GetProcessId(HANDLE process)
{
    // Only the current-process pseudo-handle is recognised; any other handle gives 0.
    return process == kCurrentProcessPseudoHandle ? Qin_GetCurrentProcessId() : 0;
}

BOOL WINAPI Qin_IsDebuggerPresent()
{
    return FALSE_;
}

DWORD WINAPI Qin_GetVersion()
{
    // 5 | (1 << 8) = 0x105; the high word, where the build number would go, stays 0.
    return kMajorVersion | (kMinorVersion << 8);
}

namespace {

template <typename Info>
BOOL FillVersion(Info* info, DWORD plainSize, DWORD extendedSize)
{
    // Only an exact declared size is accepted, which keeps the writes below inside the caller's
    // structure.
    if (!info || (info->dwOSVersionInfoSize != plainSize && info->dwOSVersionInfoSize != extendedSize)) {
        Qin_Log(QIN_LOG_WARNING, "wrong OSVERSIONINFO size from app (got: %d)\n",
                info ? static_cast<int>(info->dwOSVersionInfoSize) : 0);
        Qin_SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE_;
    }
    info->dwMajorVersion = kMajorVersion;
    info->dwMinorVersion = kMinorVersion;
    info->dwBuildNumber = kBuildNumber;
    info->dwPlatformId = kPlatformWin32NT;
    // The text is cleared first so it stays terminated after the 14-char copy; for W each char
    // widens to one unit.
    std::fill(std::begin(info->szCSDVersion), std::end(info->szCSDVersion), 0);
    std::copy(kServicePack, kServicePack + std::strlen(kServicePack), info->szCSDVersion);
    // The extended fields are written only when the caller declared an Ex size, so a plain
    // structure is never written past its end.
    if (info->dwOSVersionInfoSize == extendedSize) {
        info->wServicePackMajor = 3;
        info->wServicePackMinor = 0;
        info->wSuiteMask = kSuiteMask;
        info->wProductType = kProductWorkstation;
        info->wReserved = kVersionReserved;
    }
    return TRUE_;
}

} // namespace

BOOL WINAPI Qin_GetVersionExA(OSVERSIONINFOEXA* info)
{
    return FillVersion(info, kVersionInfoSizeA, kVersionInfoExSizeA);
}

BOOL WINAPI Qin_GetVersionExW(OSVERSIONINFOEXW* info)
{
    return FillVersion(info, kVersionInfoSizeW, kVersionInfoExSizeW);
}

namespace {

DWORD AddressOf(LPCVOID pointer)
{
    // Gives the pointer as the 32-bit address the memory manager's page records use.
    return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(pointer));
}

BOOL Bad(bool good)
{
    // Inverts the accessibility result, because the IsBad calls return TRUE when memory cannot be
    // used.
    return good ? FALSE_ : TRUE_;
}

} // namespace

// The probes answer from the memory manager's page records: the whole range
// must be committed with the access asked for.
BOOL WINAPI Qin_IsBadReadPtr(LPCVOID pointer, UINT_PTR size)
{
    return Bad(VirtualMemory_IsAccessible(AddressOf(pointer), size, host::Memory::Read));
}

BOOL WINAPI Qin_IsBadWritePtr(LPVOID pointer, UINT_PTR size)
{
    return Bad(VirtualMemory_IsAccessible(AddressOf(pointer), size, host::Memory::Write));
}

// As on Windows, a code pointer is good when its byte can be read.
BOOL WINAPI Qin_IsBadCodePtr(LPCVOID pointer)
{
    return Bad(VirtualMemory_IsAccessible(AddressOf(pointer), 1, host::Memory::Read | host::Memory::Execute));
}

BOOL WINAPI Qin_IsBadStringPtrA(LPCSTR text, UINT_PTR maxLength)
{
    // Passes the unit width, so one probe serves both the byte and the wide string forms.
    return Bad(VirtualMemory_IsReadableString(AddressOf(text), sizeof(CHAR), maxLength));
}

BOOL WINAPI Qin_IsBadStringPtrW(LPCWSTR text, UINT_PTR maxLength)
{
    return Bad(VirtualMemory_IsReadableString(AddressOf(text), sizeof(WCHAR), maxLength));
}

BOOL WINAPI Qin_IsProcessorFeaturePresent(DWORD feature)
{
    return feature == kFeatureMMX || feature == kFeatureSSE || feature == kFeatureRDTSC;
}

// Debug output is discarded in both forms.
void WINAPI Qin_OutputDebugStringA(LPCSTR)
{
}

void WINAPI Qin_OutputDebugStringW(LPCWSTR)
{
}

void Qin_Int_ErrorModeString(UINT mode, char* text, unsigned size)
{
    // Flags appear in table order, bits not in the table are omitted, and the output is cut to
    // size by snprintf. For example, 0x8001 gives "SEM_FAILCRITICALERRORS|SEM_NOOPENFILEERRORBOX".
    static const struct {
        UINT flag;
        const char* name;
    } kFlags[] = {{0x1, "SEM_FAILCRITICALERRORS"},
                  {0x4, "SEM_NOALIGNMENTFAULTEXCEPT"},
                  {0x2, "SEM_NOGPFAULTERRORBOX"},
                  {0x8000, "SEM_NOOPENFILEERRORBOX"}};
    std::string joined;
    for (const auto& flag : kFlags) {
        if (mode & flag.flag)
            joined += (joined.empty() ? "" : "|") + std::string(flag.name);
    }
    std::snprintf(text, size, "%s", joined.empty() ? "0" : joined.c_str());
}

// Only records and logs the mode; holding the lock makes the read and replace a single step
// between threads.
UINT WINAPI Qin_SetErrorMode(UINT mode)
{
    std::lock_guard<std::mutex> lock(sProcessGuard);
    char now[128], before[128];
    Qin_Int_ErrorModeString(mode, now, sizeof now);
    Qin_Int_ErrorModeString(sErrorMode, before, sizeof before);
    Qin_Log(QIN_LOG_DEBUG, "SetErrorMode( uMode = %s ) ( previously %s )", now, before);
    UINT previous = sErrorMode;
    sErrorMode = mode;
    return previous;
}

// Plays nothing and reports failure.
BOOL WINAPI Qin_Beep(DWORD frequency, DWORD duration)
{
    Qin_Log(QIN_LOG_DEBUG, "Beep( dwFreq = %u Hz, dwDuration = %u ms )", frequency, duration);
    return FALSE_;
}

UINT WINAPI Qin_GetWindowsDirectoryA(LPSTR buffer, UINT size)
{
    return CopyFolder("GetWindowsDirectoryA", kWindowsFolder, buffer, size);
}

UINT WINAPI Qin_GetWindowsDirectoryW(LPWSTR buffer, UINT size)
{
    return CopyFolder("GetWindowsDirectoryW", kWindowsFolder, buffer, size);
}

UINT WINAPI Qin_GetSystemWindowsDirectoryA(LPSTR buffer, UINT size)
{
    return CopyFolder("GetWindowsDirectoryA", kWindowsFolder, buffer, size);
}

UINT WINAPI Qin_GetSystemWindowsDirectoryW(LPWSTR buffer, UINT size)
{
    return CopyFolder("GetWindowsDirectoryW", kWindowsFolder, buffer, size);
}

UINT WINAPI Qin_GetSystemWow64DirectoryA(LPSTR buffer, UINT size)
{
    return CopyFolder("GetWindowsDirectoryA", kWindowsFolder, buffer, size);
}

UINT WINAPI Qin_GetSystemDirectoryA(LPSTR buffer, UINT size)
{
    return CopyFolder("GetSystemDirectoryA", kSystemFolder, buffer, size);
}

UINT WINAPI Qin_GetSystemDirectoryW(LPWSTR buffer, UINT size)
{
    return CopyFolder("GetSystemDirectoryW", kSystemFolder, buffer, size);
}

BOOL WINAPI Qin_GetComputerNameA(LPSTR buffer, DWORD* size)
{
    // Non-ASCII characters are spelled as backslash-u escapes, so the name
    // stays plain ASCII whatever the host calls itself.
    std::string name;
    for (char16_t unit : FromUtf8(host::MachineName())) {
        char escaped[8];
        if (unit < 0x80) {
            name += static_cast<char>(unit);
        } else {
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(unit));
            name += escaped;
        }
    }
    return ReturnComputerName(name, buffer, size);
}

BOOL WINAPI Qin_GetComputerNameW(LPWSTR buffer, DWORD* size)
{
    // The wide form keeps the decoded host name unchanged.
    return ReturnComputerName(FromUtf8(host::MachineName()), buffer, size);
}

DWORD WINAPI Qin_GetLogicalDrives()
{
    return kLogicalDrivesCAndD;
}

DWORD WINAPI Qin_GetLogicalDriveStringsA(DWORD size, LPSTR buffer)
{
    Qin_Log(QIN_LOG_WARNING, "GetLogicalDriveStringsA() returns hardcoded drive C:\\ now. Modify it if your game needs something else to run.");
    // "C:\\" followed by the list's empty terminator, 5 bytes counting the implicit final zero.
    // Too small a size returns 5, the size needed; a fitting copy returns 4, which leaves out the
    // final zero.
    static const char kDrives[] = "C:\\\0";
    if (size < sizeof kDrives)
        return sizeof kDrives;
    if (!buffer)
        return 0;
    std::memcpy(buffer, kDrives, sizeof kDrives);
    return sizeof kDrives - 1;
}

DWORD WINAPI Qin_GetLogicalDriveStringsW(DWORD, LPWSTR)
{
    // The wide form reports no drives.
    return 0;
}

BOOL WINAPI Qin_GetVolumeInformationW(LPCWSTR root, LPWSTR volumeName, DWORD volumeNameSize, DWORD* serial,
                                      DWORD* maximumComponentLength, DWORD* flags, LPWSTR fileSystemName,
                                      DWORD fileSystemNameSize)
{
    // Only exactly "C:\\" is accepted; any other root fails without setting a last error.
    if (!root || std::u16string(root) != u"C:\\")
        return FALSE_;
    CopyTruncated(volumeName, Widen(kVolumeName), volumeNameSize);
    CopyTruncated(fileSystemName, Widen(kFileSystemName), fileSystemNameSize);
    if (serial)
        *serial = kVolumeSerial;
    if (maximumComponentLength)
        *maximumComponentLength = kVolumeMaximumComponentLength;
    if (flags)
        *flags = kVolumeFlags;
    return TRUE_;
}

BOOL WINAPI Qin_GetVolumeInformationA(LPCSTR root, LPSTR volumeName, DWORD volumeNameSize, DWORD* serial,
                                      DWORD* maximumComponentLength, DWORD* flags, LPSTR fileSystemName,
                                      DWORD fileSystemNameSize)
{
    if (!root)
        return FALSE_;
    std::u16string wideRoot = Widen(root);
    // Each wide buffer has one spare unit. A null caller buffer becomes a null argument, so the W
    // call writes nothing for it, and the results are converted back with code page 0.
    std::u16string wideVolume(volumeNameSize + 1, u'\0'), wideFileSystem(fileSystemNameSize + 1, u'\0');
    if (!Qin_GetVolumeInformationW(wideRoot.c_str(), volumeName ? wideVolume.data() : nullptr, volumeNameSize,
                                   serial, maximumComponentLength, flags,
                                   fileSystemName ? wideFileSystem.data() : nullptr, fileSystemNameSize))
        return FALSE_;
    if (volumeName && volumeNameSize)
        Qin_WideCharToMultiByte(0, 0, wideVolume.c_str(), -1, volumeName, volumeNameSize, nullptr, nullptr);
    if (fileSystemName && fileSystemNameSize)
        Qin_WideCharToMultiByte(0, 0, wideFileSystem.c_str(), -1, fileSystemName, fileSystemNameSize, nullptr, nullptr);
    return TRUE_;
}

BOOL WINAPI Qin_GetBinaryTypeA(LPCSTR name, DWORD*)
{
    Qin_Log(QIN_LOG_DEBUG, "Checking application %s", name ? name : "(null)");
    return FALSE_;
}

int WINAPI Qin_MulDiv(int number, int numerator, int denominator)
{
    // A zero denominator gives -1.
    if (denominator == 0)
        return -1;
    // The product is formed in 64 bits, so it cannot overflow before the division.
    long long product = static_cast<long long>(number) * numerator;
    long long divisor = denominator;
    // Moving the sign to the product keeps the divisor positive for the rounding step below.
    if (divisor < 0) {
        product = -product;
        divisor = -divisor;
    }
    // Rounds half away from zero: MulDiv(5, 1, 2) = (5 + 1) / 2 = 3, and MulDiv(-5, 1, 2) = (-5 -
    // 1) / 2 = -3.
    product += product >= 0 ? divisor / 2 : -(divisor / 2);
    long long quotient = product / divisor;
    // A quotient outside this range gives -1.
    if (quotient > 0x7FFFFFFFLL || quotient <= -0x80000000LL)
        return -1;
    return static_cast<int>(quotient);
}

LPVOID WINAPI Qin_EncodePointer(LPVOID pointer)
{
    // XOR with the process key; applying it twice returns the original pointer, so decoding is the
    // same operation.
    return reinterpret_cast<LPVOID>(reinterpret_cast<std::uintptr_t>(pointer) ^ PointerKey());
}

LPVOID WINAPI Qin_DecodePointer(LPVOID pointer)
{
    return Qin_EncodePointer(pointer);
}

BOOL WINAPI Qin_GetProcessTimes(HANDLE process, FILETIME* creation, FILETIME*, FILETIME* kernel, FILETIME* user)
{
    // Only the current-process pseudo-handle is answered; the exit-time argument is left untouched
    // and the creation time is reported as 0.
    if (process != kCurrentProcessPseudoHandle)
        return FALSE_;
    host::ProcessTimes times = host::CurrentProcessTimes();
    StoreFileTime(creation, 0);
    StoreFileTime(kernel, times.system);
    StoreFileTime(user, times.user);
    return TRUE_;
}

LONG WINAPI Qin_CompareFileTime(const FILETIME* a, const FILETIME* b)
{
    if (!a || !b)
        return a == b ? 0 : (a ? 1 : -1);
    // The halves are joined into one unsigned 64-bit count before comparing.
    unsigned long long first = (static_cast<unsigned long long>(a->dwHighDateTime) << 32) | a->dwLowDateTime;
    unsigned long long second = (static_cast<unsigned long long>(b->dwHighDateTime) << 32) | b->dwLowDateTime;
    return first < second ? -1 : first > second ? 1 : 0;
}

DWORD_PTR WINAPI Qin_SetThreadAffinityMask(HANDLE, DWORD_PTR)
{
    // The mask is not applied.
    Qin_Log(QIN_LOG_WARNING, "SetThreadAffinityMask - ignoring this call in Qin!");
    return 0;
}

DWORD WINAPI Qin_SetThreadIdealProcessor(HANDLE, DWORD)
{
    // (DWORD)-1, so the ideal processor is never changed.
    return 0xFFFFFFFF;
}

// A scheduling point the game asks for: a thread TerminateThread asked to
// end does so here, as in a wait.
BOOL WINAPI Qin_SwitchToThread()
{
    // This comes before the yield, so a thread that TerminateThread asked to end stops instead of
    // being scheduled again.
    Threads_EndIfTerminated();
    std::this_thread::yield();
    return TRUE_;
}

void WINAPI Qin_GetNativeSystemInfo(SYSTEM_INFO* info)
{
    Qin_GetSystemInfo(info);
}

void WINAPI Qin_RtlMoveMemory(void* destination, const void* source, SIZE_T length)
{
    std::memmove(destination, source, length);
}

BOOL WINAPI Qin_GetSystemPowerStatus(SYSTEM_POWER_STATUS* status)
{
    if (!status)
        return FALSE_;
    // A fixed answer: running on mains power, with no battery details.
    status->ACLineStatus = 1;
    status->BatteryFlag = 128;
    status->BatteryLifePercent = 255;
    status->SystemStatusFlag = 0;
    status->BatteryLifeTime = 0xFFFFFFFF;
    status->BatteryFullLifeTime = 0xFFFFFFFF;
    return TRUE_;
}

namespace {

void LogCreateProcess(const char* function, const std::string& application, const std::string& commandLine,
                      void* processAttributes, void* threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                      LPVOID environment, const std::string& currentDirectory, void* startupInfo,
                      void* processInformation)
{
    // Pointers are logged as 32-bit hex values.
    Qin_Log(QIN_LOG_DEBUG,
            "%s( lpApplicationName = '%s', lpCommandLine = '%s', lpProcessAttributes = 0x%x, lpThreadAttributes = 0x%x, bInheritHandles = %s, dwCreationFlags = %u, lpEnvironment = 0x%x, lpCurrentDirectory = '%s', lpStartupInfo = 0x%x, lpProcessInformation = 0x%x",
            function, application.c_str(), commandLine.c_str(),
            static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(processAttributes)),
            static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(threadAttributes)), inheritHandles ? "TRUE" : "FALSE",
            creationFlags, static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(environment)),
            currentDirectory.c_str(), static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(startupInfo)),
            static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(processInformation)));
}

} // namespace

BOOL WINAPI Qin_CreateProcessA(LPCSTR application, LPSTR commandLine, void* processAttributes, void* threadAttributes,
                               BOOL inheritHandles, DWORD creationFlags, LPVOID environment, LPCSTR currentDirectory,
                               void* startupInfo, void* processInformation)
{
    LogCreateProcess("CreateProcessA", application ? application : "(null)", commandLine ? commandLine : "(null)",
                     processAttributes, threadAttributes, inheritHandles, creationFlags, environment,
                     currentDirectory ? currentDirectory : "(null)", startupInfo, processInformation);
    // No process is started; the call is logged and fails.
    return FALSE_;
}

BOOL WINAPI Qin_CreateProcessW(LPCWSTR application, LPWSTR commandLine, void* processAttributes, void* threadAttributes,
                               BOOL inheritHandles, DWORD creationFlags, LPVOID environment, LPCWSTR currentDirectory,
                               void* startupInfo, void* processInformation)
{
    // The wide texts are narrowed for the log only, with non-ASCII units shown as '?'.
    LogCreateProcess("CreateProcessW", NarrowForLog(application), NarrowForLog(commandLine), processAttributes,
                     threadAttributes, inheritHandles, creationFlags, environment, NarrowForLog(currentDirectory),
                     startupInfo, processInformation);
    return FALSE_;
}

BOOL WINAPI Qin_PeekNamedPipe(HANDLE pipe, LPVOID buffer, DWORD bufferSize, DWORD* bytesRead, DWORD* totalAvailable,
                              DWORD* bytesLeftThisMessage)
{
    Qin_Log(QIN_LOG_DEBUG,
            "PeekNamedPipe( hNamedPipe = 0x%x, lpBuffer = 0x%x, nBufferSize = %u, lpBytesRead = 0x%x, lpTotalBytesAvail = 0x%x, lpBytesLeftThisMessage = 0x%x )",
            static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(pipe)),
            static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(buffer)), bufferSize,
            static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(bytesRead)),
            static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(totalAvailable)),
            static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(bytesLeftThisMessage)));
    // The call is only logged; the output pointers are left untouched.
    return FALSE_;
}

BOOL WINAPI Qin_GetNumberOfConsoleInputEvents(HANDLE, DWORD* count)
{
    static std::once_flag logOnce;
    // The warning is logged once per process, however many threads call.
    std::call_once(logOnce, [] {
        Qin_Log(QIN_LOG_WARNING, "Application is using GetNumberOfConsoleInputEvents() functions - make sure it's handled correctly.");
    });
    // Reports that no input events are pending.
    if (!count)
        return FALSE_;
    *count = 0;
    return TRUE_;
}

BOOL WINAPI Qin_SetConsoleCtrlHandler(void* handler, BOOL add)
{
    Qin_Log(QIN_LOG_DEBUG, "SetConsoleCtrlHandler( HandlerRouting = %p, Add = %s )", handler, add ? "TRUE" : "FALSE");
    // A null handler is accepted without any change to the list.
    if (!handler)
        return TRUE_;
    std::lock_guard<std::mutex> lock(sProcessGuard);
    auto found = std::find(gConsoleCtrlHandlers.begin(), gConsoleCtrlHandlers.end(), handler);
    // Adding a handler already present, or removing one that is absent, changes nothing and still
    // returns TRUE.
    if (add && found == gConsoleCtrlHandlers.end())
        gConsoleCtrlHandlers.push_back(handler);
    else if (!add && found != gConsoleCtrlHandlers.end())
        gConsoleCtrlHandlers.erase(found);
    return TRUE_;
}

BOOL WINAPI Qin_FindActCtxSectionStringA(DWORD, const GUID*, ULONG, LPCSTR, void*)
{
    // No activation-context section is ever found.
    return FALSE_;
}

BOOL WINAPI Qin_FindActCtxSectionStringW(DWORD, const GUID*, ULONG, LPCWSTR, void*)
{
    return FALSE_;
}

BOOL WINAPI Qin_ActivateActCtx(HANDLE, ULONG_PTR* cookie)
{
    // Returns a fixed cookie; CreateActCtx likewise returns a fixed non-null handle.
    if (cookie)
        *cookie = 0xDEAD9999;
    return TRUE_;
}

HANDLE WINAPI Qin_CreateActCtxA(const void*)
{
    return reinterpret_cast<HANDLE>(0xDEADBEEF);
}

HANDLE WINAPI Qin_CreateActCtxW(const void*)
{
    return reinterpret_cast<HANDLE>(0xDEADBEEF);
}

// --- The process's start and end ---------------------------------------------------

char gCmdLine[kCommandLineSize];
// gCmdLineW is the wide copy of gCmdLine, and gWin32ExePath is the unquoted path; both are filled
// by PrepareCommandLineStrings.
WCHAR gCmdLineW[kCommandLineSize];
char gWin32ExePath[kCommandLineSize];

void PrepareCommandLineStrings()
{
    char work[kCommandLineSize];
    // gCmdLine holds a host path on entry. If it cannot be converted, all three buffers become
    // empty.
    if (MacToWinPath(gCmdLine, work, sizeof work) < 0)
        work[0] = '\0';
    // A path with a space is quoted, so C:\\My Game\\a.exe becomes "C:\\My Game\\a.exe" with the
    // quotes included in the text.
    if (std::strchr(work, ' '))
        std::snprintf(gCmdLine, sizeof gCmdLine, "\"%s\"", work);
    else
        std::snprintf(gCmdLine, sizeof gCmdLine, "%s", work);
    std::snprintf(gWin32ExePath, sizeof gWin32ExePath, "%s", work);
    // The path's bytes come from the archive directory; each is widened to
    // one unit, as the command line is only ever shown back to the game.
    size_t i = 0;
    // Stops one unit short of the end, so the terminator always fits.
    for (; gCmdLine[i] && i + 1 < kCommandLineSize; ++i)
        gCmdLineW[i] = static_cast<unsigned char>(gCmdLine[i]);
    gCmdLineW[i] = 0;
}

void RunProcessDetachOnce()
{
    static std::atomic<bool> detached{false};
    // exchange lets only the first caller, on any thread, run the detach.
    if (!detached.exchange(true))
        Loader_ProcessDetach();
}

namespace {
// With QIN_AUDIO_KEEP set, the sound of the last seconds lands beside the
// log as Logs/mixed.wav.
void WriteKeptSound()
{
    char folder[kQinMaxPath];
    // If the logs folder cannot be converted to a host path, no file is written.
    if (WinToMacPath(GetSystemFolderForLogs(), folder) >= 0)
        host::AudioDevices::WriteKeptOutput(std::string(folder) + "/mixed.wav");
}
} // namespace

void Exit_Qin(int status, const void* immediate)
{
    // Any non-null pointer means an immediate exit; the pointer's contents are never read.
    if (!immediate) {
        // The first orderly exit tells the modules; a thread that asks for
        // another meanwhile waits for the process to end, as Windows would
        // have ended it. The exiting thread's own second request (from a
        // DllMain) ends at once.
        static std::atomic<DWORD> exitingThread{0};
        DWORD self = Threads_CurrentIdentity();
        DWORD first = 0;
        // The first caller stores its identity and continues. Another thread finds a different
        // identity and sleeps for good, while the same thread passes again and its detach is
        // already done.
        if (!exitingThread.compare_exchange_strong(first, self) && first != self)
            for (;;)
                host::Process::SleepMilliseconds(1000);
        RunProcessDetachOnce();
        WriteKeptSound();
        if (HIDHaveDeviceList())
            HIDReleaseDeviceList();
    }
    // The process's handles close with it.
    StandardStreams_FlushAll(!immediate);
    ZAFS_DeleteOnCloseFilesAtExit(!immediate);
    Qin_LogFlush();
    // Without exit handlers: static destructors must not run while game
    // threads still do.
    host::Process::Exit(status, immediate != nullptr);
}
