// The table of live WinINet handles.
#include "wininet/internetHandles.h"

#include "common/fail.h"
#include "common/logging.h"

#include <atomic>
#include <unordered_map>

namespace {

// Values that look like no pointer, counting up by 4 and never reused.
constexpr std::uintptr_t kFirstHandle = 0x00CC0004;
// One minute: the time-out of a request when neither it, its connection nor its internet handle
// sets one and no process-wide value was set.
constexpr DWORD kDefaultTimeoutMs = 60000;

// Allocated with new and never freed, so the table and its lock survive static destruction and
// stay usable by calls made during exit.
std::mutex& sHandlesLock = *new std::mutex;
std::unordered_map<std::uintptr_t, std::shared_ptr<InternetObject>>& sHandles =
    *new std::unordered_map<std::uintptr_t, std::shared_ptr<InternetObject>>;
// Changed only under sHandlesLock; since it only counts up, a closed value is never found again.
std::uintptr_t sNextHandle = kFirstHandle;
std::atomic<DWORD> sDefaultConnectMs{kDefaultTimeoutMs};
std::atomic<DWORD> sDefaultReceiveMs{kDefaultTimeoutMs};

// Takes the first non-zero value of the request, its connection and its internet handle, else the
// fallback: 0, 5000 and 30000 give 5000. The connection and its internet pointer must be set.
template <typename Pick>
DWORD Inherited(const InternetRequest& request, Pick pick, const std::atomic<DWORD>& fallback)
{
    if (DWORD own = pick(request))
        return own;
    if (DWORD own = pick(*request.connection))
        return own;
    if (DWORD own = pick(*request.connection->internet))
        return own;
    return fallback.load();
}

} // namespace

// The table owns the object until InternetHandles_Remove; values run 0x00CC0004, 0x00CC0008 and
// upward.
HINTERNET InternetHandles_Add(std::shared_ptr<InternetObject> object)
{
    std::lock_guard<std::mutex> guard(sHandlesLock);
    std::uintptr_t value = sNextHandle;
    sNextHandle += 4;
    sHandles.emplace(value, std::move(object));
    return reinterpret_cast<HINTERNET>(value);
}

// The shared_ptr is copied under the lock, so the caller keeps the object alive even if another
// thread closes the handle next.
std::shared_ptr<InternetObject> InternetHandles_Find(HINTERNET handle, const char* call)
{
    {
        std::lock_guard<std::mutex> guard(sHandlesLock);
        auto found = sHandles.find(reinterpret_cast<std::uintptr_t>(handle));
        if (found != sHandles.end())
            return found->second;
    }
    return Qin_Fail<std::shared_ptr<InternetObject>>(nullptr, ERROR_INVALID_HANDLE, QIN_LOG_WARNING,
                                                     "%s(%p): no open internet handle", call, handle);
}

std::shared_ptr<InternetObject> InternetHandles_FindKind(HINTERNET handle, InternetKind kind, const char* call)
{
    std::shared_ptr<InternetObject> object = InternetHandles_Find(handle, call);
    if (object && object->kind != kind)
        return Qin_Fail<std::shared_ptr<InternetObject>>(nullptr, ERROR_INTERNET_INCORRECT_HANDLE_TYPE,
                                                         QIN_LOG_WARNING, "%s(%p): a handle of kind %d, not %d",
                                                         call, handle, static_cast<int>(object->kind),
                                                         static_cast<int>(kind));
    return object;
}

bool InternetHandles_Remove(HINTERNET handle)
{
    // Declared before the guard, so it is destroyed after the unlock: the object, and a parent
    // that only it held, are freed outside the lock.
    std::shared_ptr<InternetObject> released;
    std::lock_guard<std::mutex> guard(sHandlesLock);
    auto found = sHandles.find(reinterpret_cast<std::uintptr_t>(handle));
    if (found == sHandles.end())
        return false;
    released = std::move(found->second);
    sHandles.erase(found);
    return true;
}

DWORD InternetHandles_ConnectTimeout(const InternetRequest& request)
{
    return Inherited(request, [](const InternetObject& object) { return object.connectTimeoutMs.load(); },
                     sDefaultConnectMs);
}

DWORD InternetHandles_ReceiveTimeout(const InternetRequest& request)
{
    return Inherited(request, [](const InternetObject& object) { return object.receiveTimeoutMs.load(); },
                     sDefaultReceiveMs);
}

// A zero leaves that default unchanged, so one time-out can be set without the other.
void InternetHandles_SetDefaultTimeouts(DWORD connectMs, DWORD receiveMs)
{
    if (connectMs)
        sDefaultConnectMs = connectMs;
    if (receiveMs)
        sDefaultReceiveMs = receiveMs;
}
