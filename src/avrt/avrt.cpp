/*
 * Answers the multimedia thread calls with a constant task index and handle once both pointers are
 * checked. The ANSI form converts its name to wide text and passes it to the wide form, so both
 * forms share one set of checks and one log line. A null ANSI name is passed on as null, so the
 * wide form sets the error.
 */
#include "avrt/avrt.h"

#include "common/logging.h"
#include "common/winerror.h"
#include "kernel32/strings/strings.h"
#include "kernel32/threads/threads.h"

#include <vector>

namespace {

constexpr DWORD kTaskIndex = 0x58585858;
constexpr std::uintptr_t kTaskHandle = 0x59595959;
constexpr DWORD ERROR_INVALID_TASK_NAME = 1550;
constexpr DWORD ERROR_INVALID_HANDLE_VALUE = 6;

} // namespace

HANDLE WINAPI Qin_AvSetMmThreadCharacteristicsW(LPCWSTR taskName, DWORD* taskIndex)
{
    // A null name fails with ERROR_INVALID_TASK_NAME before the index pointer is looked at.
    if (!taskName) {
        Qin_SetLastError(ERROR_INVALID_TASK_NAME);
        return nullptr;
    }
    if (!taskIndex) {
        Qin_SetLastError(ERROR_INVALID_HANDLE_VALUE);
        return nullptr;
    }
    // The name is measured first, with the -1 length running up to its terminator, and then
    // converted into a buffer of that size.
    int bytes = Qin_WideCharToMultiByte(0, 0, taskName, -1, nullptr, 0, nullptr, nullptr);
    // The buffer is at least one zeroed byte, so the log line gets an empty name when measuring
    // fails.
    std::vector<char> name(bytes > 0 ? static_cast<std::size_t>(bytes) : 1, '\0');
    if (bytes > 0)
        Qin_WideCharToMultiByte(0, 0, taskName, -1, name.data(), bytes, nullptr, nullptr);
    Qin_Log(QIN_LOG_DEBUG, "AvSetMmThreadCharacteristicsW( TaskName = '%s', TaskIndex = 0x%x )", name.data(),
            static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(taskIndex)));
    *taskIndex = kTaskIndex;
    return reinterpret_cast<HANDLE>(kTaskHandle);
}

HANDLE WINAPI Qin_AvSetMmThreadCharacteristicsA(LPCSTR taskName, DWORD* taskIndex)
{
    if (!taskName)
        return Qin_AvSetMmThreadCharacteristicsW(nullptr, taskIndex);
    int units = Qin_MultiByteToWideChar(0, 0, taskName, -1, nullptr, 0);
    std::vector<WCHAR> name(units > 0 ? static_cast<std::size_t>(units) : 1, 0);
    if (units > 0)
        Qin_MultiByteToWideChar(0, 0, taskName, -1, name.data(), units);
    return Qin_AvSetMmThreadCharacteristicsW(name.data(), taskIndex);
}
